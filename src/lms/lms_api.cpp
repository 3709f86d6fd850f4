#include "lms/lms_api.h"

#include <algorithm>
#include <functional>

#include "course/parcours.h"
#include "lms/stored_document.h"
#include "lms/stored_text.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "platform/utf8.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

constexpr std::u16string_view kRegistryBase = u"\\Software\\vedrix\\tracking";

std::u16string JoinLevel(std::u16string base, std::u16string_view level) {
  if (!level.empty()) {
    base += u'\\';
    base += level;
  }
  return base;
}

}  // namespace

// The learner's tracking document as this run last loaded or stored it: where, which version,
// and whether this run took all of it into its sessions (a document it could not parse, or one
// holding more than it reads, is kept as a backup before it is replaced).
struct TLMSAPI::SeenTracking {
  std::string identity;
  std::string version;
  const char* not_understood = nullptr;  // why, when this run did not take all of it
};

TLMSAPI::TLMSAPI(TParcours* course) : Course(course), Users(std::make_unique<TUsers>()) {}

TLMSAPI::~TLMSAPI() = default;

void TLMSAPI::Log(const std::string& line) const {
  if (OnLog) OnLog(line);
}

std::string TLMSAPI::UnsafeNameReason(std::u16string_view name, bool registry) {
  if (name == u"." || name == u"..") return "it is \"" + EncodeUtf8(name) + "\"";
  for (char16_t ch : name) {
    // In the registry store only the key separator can misplace a value; a file path also
    // breaks at "/", at a drive's ":" (as a course's network folder reads it) and at controls.
    if (ch == u'\\' || (!registry && (ch == u'/' || ch == u':'))) {
      return std::string("it holds \"") + static_cast<char>(ch) + "\"";
    }
    if (!registry && (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F))) {
      return "it holds a control character";
    }
  }
  return {};
}

std::u16string TLMSAPI::UsersKey() const {
  return JoinLevel(std::u16string(kRegistryBase), TrackingId);
}

std::u16string TLMSAPI::UserTrackingKey(std::u16string_view login) const {
  return JoinLevel(UsersKey(), login.empty() ? std::u16string_view(Login) : login);
}

std::u16string TLMSAPI::UsersFolder() const {
  return JoinLevel(TrackPath, TrackingId);
}

std::u16string TLMSAPI::UserTrackingFolder(std::u16string_view login) const {
  return JoinLevel(UsersFolder(), login.empty() ? std::u16string_view(Login) : login);
}

namespace {

// A stored file's 8-bit path: the folder the movie gave rides through the code page as the
// native bytes it stands for, while identifiers and logins are text, named in UTF-8 as Linux
// names files, so that no two of them share a folder.
std::string FilePath(std::u16string_view track_path,
                     std::initializer_list<std::u16string_view> levels) {
  std::string path = WideToAnsi(track_path);
  for (std::u16string_view level : levels) {
    if (level.empty()) continue;
    path += '\\';
    path += WideToUtf8(level);
  }
  return path;
}

}  // namespace

bool TLMSAPI::Refused(const char* what, std::u16string_view name) const {
  const std::string reason = UnsafeNameReason(name, TrackMode == u"reg");
  if (reason.empty()) return false;
  // Said once per value, however often the movie asks.
  const std::string line = std::string("Nothing is read or stored for the ") + what + " \"" +
                           EncodeUtf8(name) + "\": " + reason;
  if (refusals_logged_.insert(line).second) Log(line);
  return true;
}

std::unique_ptr<TStoredDocument> TLMSAPI::TrackingStore(std::u16string_view login) const {
  const bool registry = TrackMode == u"reg";
  if (!registry && TrackMode != u"file") return nullptr;
  const std::u16string_view learner = login.empty() ? std::u16string_view(Login) : login;
  if (Refused("tracking identifier", TrackingId) || Refused("login", learner)) return nullptr;
  const int wait_ms = store_waited_ ? 0 : StoreWaitMs;
  if (registry) return StoredRegistryValue(UserTrackingKey(login), u"tracking", wait_ms);
  return StoredFile(FilePath(TrackPath, {TrackingId, learner, TrackingFileName}), wait_ms);
}

std::unique_ptr<TStoredDocument> TLMSAPI::UsersStore(bool any_mode) const {
  const bool registry = TrackMode == u"reg";
  if (!registry && !any_mode && TrackMode != u"file") return nullptr;
  if (Refused("tracking identifier", TrackingId)) return nullptr;
  const int wait_ms = store_waited_ ? 0 : StoreWaitMs;
  if (registry) return StoredRegistryValue(UsersKey(), u"users", wait_ms);
  return StoredFile(FilePath(TrackPath, {TrackingId, UsersFileName}), wait_ms);
}

void TLMSAPI::LMSLoad() {
  Sessions.clear();
  if (Login.empty()) return;
  const std::unique_ptr<TStoredDocument> stored = TrackingStore(u"");
  if (!stored) return;
  auto seen = std::make_unique<SeenTracking>();
  seen->identity = stored->Identity();
  std::string bytes = stored->Read(&seen->version);
  if (bytes.empty()) {
    seen_tracking_ = std::move(seen);
    return;
  }
  try {
    ReadStoredTracking(bytes);
  } catch (const XmlError&) {
    // Kept as a backup by the next commit, which would otherwise replace it.
    Sessions.clear();
    seen->not_understood = "that did not parse";
    seen_tracking_ = std::move(seen);
    throw;
  }
  // What this run would write back is what is stored only when it took all of it: no comment
  // or element of another tool, no record of a SCO the course no longer has.
  if (!TrackingDocumentIs(bytes, TrackingId, Login, Sessions)) {
    seen->not_understood = "that held more than this run read";
  }
  seen_tracking_ = std::move(seen);
}

void TLMSAPI::ReadTracking(std::u16string_view text) {
  ReadStoredTracking(WideToUtf8(text));
}

void TLMSAPI::ReadStoredTracking(std::string bytes) {
  LoadedDocument = NewStoredDocument();
  ReadStoredBytes(*LoadedDocument, std::move(bytes));
  for (const TXmlNode* element : StoredSessions(*LoadedDocument)) {
    auto session = std::make_unique<TSessionTracking>(Course);
    session->ReadFromNode(element, false);
    AddSession(std::move(session));
  }
}

void TLMSAPI::AddSession(std::unique_ptr<TSessionTracking> session) {
  if (!session) return;
  Sessions.push_back(std::move(session));
  Sessions.back()->Id = static_cast<int32_t>(Sessions.size());
}

void TLMSAPI::LMSInitialize() {
  AddSession(std::make_unique<TSessionTracking>(Course));
  TSessionTracking& session = *Sessions.back();
  if (session.Id > 1) {
    // The copy goes through the same text as a stored document, so it reads what a reload would.
    const TSessionTracking& previous = *Sessions[Sessions.size() - 2];
    const std::unique_ptr<TXmlDocument> copy = ParseStoredDocument(WideToUtf8(previous.ToXml(u"")));
    session.ReadFromNode(copy->Root(), true);
    session.Date = CurrentShortDate();
  }
  CurrentSession = session.Id;
}

namespace {

struct DataElement {
  std::u16string_view set_name;
  std::u16string_view get_name;
  std::u16string TSCOTracking::*field;
};

constexpr DataElement kDataElements[] = {
    {u"lesson_location", u"cmi.core.lesson_location", &TSCOTracking::LessonLocation},
    {u"lesson_status", u"cmi.core.lesson_status", &TSCOTracking::LessonStatus},
    {u"score", u"cmi.core.score.raw", &TSCOTracking::Score},
    {u"session_time", u"cmi.core.session_time", &TSCOTracking::SessionTime},
    {u"suspend_data", u"cmi.suspend_data", &TSCOTracking::SuspendData},
};

}  // namespace

void TLMSAPI::LMSSetValue(std::u16string_view name, std::u16string value) {
  if (CurrentSession < 1 || static_cast<size_t>(CurrentSession) > Sessions.size()) return;
  TSessionTracking& session = *Sessions[static_cast<size_t>(CurrentSession) - 1];
  if (CurrentSCO < 1 || static_cast<size_t>(CurrentSCO) > session.Units.size()) return;
  TSCOTracking& record = *session.Units[static_cast<size_t>(CurrentSCO) - 1];
  for (const DataElement& element : kDataElements) {
    if (element.set_name == name) {
      record.*element.field = std::move(value);
      return;
    }
  }
}

std::u16string TLMSAPI::LMSGetValue(std::u16string_view name) const {
  if (CurrentSession < 1 || static_cast<size_t>(CurrentSession) > Sessions.size()) return {};
  const TSessionTracking& session = *Sessions[static_cast<size_t>(CurrentSession) - 1];
  if (CurrentSCO < 1 || static_cast<size_t>(CurrentSCO) > session.Units.size()) return {};
  const TSCOTracking& record = *session.Units[static_cast<size_t>(CurrentSCO) - 1];
  for (const DataElement& element : kDataElements) {
    if (element.get_name == name) return record.*element.field;
  }
  return {};
}

void TLMSAPI::LMSFinish() {
  CurrentSession = 0;
}

std::u16string TLMSAPI::GetTrackingXml() const {
  return TrackingDocument(TrackingId, Login, Sessions);
}

void TLMSAPI::LMSCommit() {
  if (const std::unique_ptr<TStoredDocument> stored = TrackingStore(u"")) {
    const std::string bytes = TrackingDocumentUtf8(TrackingId, Login, Sessions);
    const char* why = nullptr;
    try {
      const std::optional<TStoredDocument::TUpdated> updated =
          stored->Update([&](const TStoredDocument::TCurrent& current) {
            if (!seen_tracking_ || seen_tracking_->identity != stored->Identity()) {
              why = "that this run had not loaded";
            } else if (seen_tracking_->not_understood) {
              why = seen_tracking_->not_understood;
            } else if (seen_tracking_->version != current.Version()) {
              why = "that another player stored since this run loaded it";
            }
            return std::optional(TStoredDocument::TReplacement{bytes, why != nullptr});
          });
      if (!updated->backup.empty()) {
        Log(std::string("Kept the stored tracking ") + why + " as " + updated->backup);
      }
      seen_tracking_ = std::make_unique<SeenTracking>();
      seen_tracking_->identity = stored->Identity();
      seen_tracking_->version = updated->version;
      StoreWorked(*stored);
    } catch (const BusyError& error) {
      StoreFailed(*stored, std::string("Tracking not stored: ") + error.what());
      // One wait per commit: the users, stored in the same place, are not waited for again.
      store_waited_ = true;
    } catch (const IoError& error) {
      StoreFailed(*stored, std::string("Tracking not stored: ") + error.what());
    }
  }
  SaveUsers();
  store_waited_ = false;
}

namespace {

// What a user document held when this run last read or wrote it: the place and a fingerprint of
// the bytes (the document is small, so it is read again before every save).
std::string UsersSeen(const std::string& identity, std::string_view bytes) {
  return identity + "|" + std::to_string(bytes.size()) + ":" +
         std::to_string(std::hash<std::string_view>()(bytes));
}

}  // namespace

void TLMSAPI::LoadUsers() {
  const std::unique_ptr<TStoredDocument> stored = UsersStore(false);
  if (!stored) return;
  const std::string bytes = stored->Read(nullptr);
  Users->Clear();
  Users->CdromId = TrackingId;
  users_seen_at_.clear();
  users_from_store_ = 0;
  if (!bytes.empty()) {
    try {
      Users->LoadFromStored(bytes);
    } catch (const XmlError& error) {
      // The movie gets the users this run adds; the next save keeps the damaged document first.
      Users->Clear();
      Log("The stored users " + stored->Name() + " do not parse (" + error.what() +
          "): the next save keeps them as a backup");
      return;
    }
  }
  users_seen_at_ = UsersSeen(stored->Identity(), bytes);
  users_from_store_ = Users->UserList.size();
}

void TLMSAPI::AddUser(std::u16string login, std::u16string password) {
  Users->AddUser(std::move(login), std::move(password), u"");
  SaveUsers();
}

void TLMSAPI::SaveUsers() {
  const std::unique_ptr<TStoredDocument> stored = UsersStore(true);
  if (!stored) return;
  bool damaged = false;
  std::string text;
  try {
    const std::optional<TStoredDocument::TUpdated> updated =
        stored->Update([&](const TStoredDocument::TCurrent& current) {
          if (UsersSeen(stored->Identity(), current.Bytes()) != users_seen_at_) {
            MergeStoredUsers(current.Bytes(), &damaged);
            // Taken: a failed write below must not merge the same users twice.
            users_seen_at_ = UsersSeen(stored->Identity(), current.Bytes());
          }
          text = WideToUtf8(Users->ToXml(u"\t"));
          return std::optional(TStoredDocument::TReplacement{text, damaged});
        });
    if (!updated->backup.empty()) {
      Log("Kept the stored users that did not parse as " + updated->backup);
    }
    users_seen_at_ = UsersSeen(stored->Identity(), text);
    users_from_store_ = Users->UserList.size();
    StoreWorked(*stored);
  } catch (const IoError& error) {
    if (damaged) users_seen_at_.clear();  // the damaged document is still there to keep
    StoreFailed(*stored, std::string("Users not stored: ") + error.what());
  }
}

void TLMSAPI::StoreFailed(const TStoredDocument& place, const std::string& line) {
  Log(line);
  if (failing_places_.insert(place.Identity()).second && OnStoreFailure) OnStoreFailure(line);
}

void TLMSAPI::StoreWorked(const TStoredDocument& place) {
  failing_places_.erase(place.Identity());
}

void TLMSAPI::MergeStoredUsers(const std::string& bytes, bool* damaged) {
  // This run has not loaded the store of this place, or another player changed it since: take
  // what is stored, and keep behind it the users added here since the last load.
  TUsers stored;
  try {
    if (!bytes.empty()) stored.LoadFromStored(bytes);
  } catch (const XmlError&) {
    *damaged = true;
    stored.Clear();
  }
  const size_t from_store = stored.UserList.size();
  for (size_t i = std::min(users_from_store_, Users->UserList.size());
       i < Users->UserList.size(); ++i) {
    stored.UserList.push_back(std::move(Users->UserList[i]));
  }
  Users->UserList = std::move(stored.UserList);
  Users->LoadedDocument = std::move(stored.LoadedDocument);
  Users->CdromId = TrackingId;
  users_from_store_ = from_store;
}

std::u16string TLMSAPI::GetUserSessionByName(std::u16string_view login, bool element_only) {
  const bool registry = TrackMode == u"reg";
  if (!registry && TrackMode != u"file") return {};
  std::u16string result = EmptyTrackingText(login);
  if (const std::unique_ptr<TStoredDocument> stored = TrackingStore(login)) {
    const std::string bytes = stored->Read(nullptr);
    if (!bytes.empty()) result = StoredBytesToWide(bytes);
  }
  if (element_only && !result.empty()) {
    const std::unique_ptr<TXmlDocument> document = ParseStoredDocument(WideToUtf8(result));
    result = Utf8ToWide(document->Root()->WriteToText());
  }
  return result;
}

std::u16string TLMSAPI::GetUsersSessions() {
  std::u16string out = u"<users>\r\n";
  for (const std::u16string& login : Users->Logins()) {
    out += u"<user login=\"";
    out += AttributeText(login);
    out += u"\">\r\n";
    out += GetUserSessionByName(login, true);
    out += u"</user>\r\n";
  }
  out += u"</users>";
  return out;
}

std::string TLMSAPI::TrackingDocumentName(std::u16string_view login) const {
  const std::unique_ptr<TStoredDocument> stored = TrackingStore(login);
  return stored ? stored->Name() : std::string();
}

std::string TLMSAPI::UsersDocumentName() const {
  const std::unique_ptr<TStoredDocument> stored = UsersStore(false);
  return stored ? stored->Name() : std::string();
}

std::u16string TLMSAPI::ReadStoredUsers() const {
  const std::unique_ptr<TStoredDocument> stored = UsersStore(false);
  return stored ? StoredBytesToWide(stored->Read(nullptr)) : std::u16string();
}

void TLMSAPI::SetUserData(std::u16string_view, std::u16string_view) {}

std::u16string TLMSAPI::GetUserData(std::u16string_view) const {
  return {};
}

}  // namespace kiv
