#include "lms/lms_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "course/parcours.h"
#include "lms/stored_text.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

constexpr std::u16string_view kRegistryBase = u"\\Software\\vedrix\\tracking";

// What a stored file was when this run last read or wrote it; another writer changes it.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;

  static FileStamp Of(const std::string& native) {
    FileStamp stamp;
    struct stat info;
    if (::stat(native.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified_ns = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
  }
  bool operator==(const FileStamp&) const = default;
};

// Keeps the file's bytes under the first free name path.1, path.2, ...; the backup's name, or
// the empty text when it could not be made.
std::string KeepNumberedFileCopy(const std::string& native) {
  for (int n = 1; n < 100000; ++n) {
    const std::string backup = native + "." + std::to_string(n);
    if (::link(native.c_str(), backup.c_str()) == 0) return backup;
    if (errno == EEXIST) continue;
    // A file system without hard links: copy the bytes into a new file of that name.
    if (FileExists(backup)) continue;
    const std::optional<std::string> bytes = ReadFileBytes(native);
    if (!bytes) return {};
    const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes->size()) {
      const ssize_t written = ::write(fd, bytes->data() + done, bytes->size() - done);
      if (written < 0 && errno == EINTR) continue;
      ok = written > 0;
      if (ok) done += static_cast<size_t>(written);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) return backup;
    ::unlink(backup.c_str());
    return {};
  }
  return {};
}

std::u16string JoinLevel(std::u16string base, std::u16string_view level) {
  if (!level.empty()) {
    base += u'\\';
    base += level;
  }
  return base;
}

}  // namespace

// A place where a document is stored: a registry value or a file.
struct TLMSAPI::Place {
  bool registry = false;
  std::u16string key;   // registry key
  std::u16string name;  // registry value name
  std::string folder;   // 8-bit folder path of a file
  std::string file;     // 8-bit path of a file
  std::string identity;

  std::string Native() const { return NativePath(file); }
};

// The learner's tracking document as this run last loaded or stored it: its place, and which
// version of it (file stamp, registry value version), so that another writer's is noticed.
struct TLMSAPI::SeenTracking {
  std::string identity;
  bool parse_failed = false;
  FileStamp stamp;
  std::optional<int64_t> version;
};

TLMSAPI::TLMSAPI(TParcours* course) : Course(course), Users(std::make_unique<TUsers>()) {}

TLMSAPI::~TLMSAPI() = default;

void TLMSAPI::Log(const std::string& line) const {
  if (OnLog) OnLog(line);
}

std::string TLMSAPI::UnsafeNameReason(std::u16string_view name) {
  if (name == u"." || name == u"..") return "it is \"" + WideToAnsi(name) + "\"";
  for (char16_t ch : name) {
    if (ch == u'/' || ch == u'\\' || ch == u':') {
      return std::string("it holds \"") + static_cast<char>(ch) + "\"";
    }
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) return "it holds a control character";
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

std::optional<TLMSAPI::Place> TLMSAPI::TrackingPlace(std::u16string_view login) const {
  const bool registry = TrackMode == u"reg";
  if (!registry && TrackMode != u"file") return std::nullopt;
  const std::u16string_view learner = login.empty() ? std::u16string_view(Login) : login;
  for (auto [what, name] :
       {std::pair<const char*, std::u16string_view>{"tracking identifier", TrackingId},
        {"login", learner}}) {
    const std::string reason = UnsafeNameReason(name);
    if (!reason.empty()) {
      Log(std::string("Tracking of the ") + what + " \"" + WideToAnsi(name) +
          "\" is neither read nor stored: " + reason);
      return std::nullopt;
    }
  }
  Place place;
  place.registry = registry;
  if (registry) {
    place.key = UserTrackingKey(login);
    place.name = u"tracking";
    place.identity = "reg:" + RegistryFoldName(place.key);
  } else {
    place.folder = FilePath(TrackPath, {TrackingId, learner});
    place.file = FilePath(TrackPath, {TrackingId, learner, TrackingFileName});
    place.identity = "file:" + place.Native();
  }
  return place;
}

std::optional<TLMSAPI::Place> TLMSAPI::UsersPlace(bool any_mode) const {
  const bool registry = TrackMode == u"reg";
  if (!registry && !any_mode && TrackMode != u"file") return std::nullopt;
  const std::string reason = UnsafeNameReason(TrackingId);
  if (!reason.empty()) {
    Log("Users of the tracking identifier \"" + WideToAnsi(TrackingId) +
        "\" are neither read nor stored: " + reason);
    return std::nullopt;
  }
  Place place;
  place.registry = registry;
  if (registry) {
    place.key = UsersKey();
    place.name = u"users";
    place.identity = "reg:" + RegistryFoldName(place.key);
  } else {
    place.folder = FilePath(TrackPath, {TrackingId});
    place.file = FilePath(TrackPath, {TrackingId, UsersFileName});
    place.identity = "file:" + place.Native();
  }
  return place;
}

namespace {

// The stored bytes of a place; empty when there are none.
std::string ReadPlace(bool registry, const std::u16string& key, const std::u16string& name,
                      const std::string& file) {
  if (registry) return RegistryStore().ReadString(key, name);
  if (!FileExists(file)) return {};
  return ReadFileBytes(file).value_or(std::string());
}

// Makes the folder of a file; false (and nothing is to be written) when it cannot be made.
bool EnsureFolder(const std::string& folder) {
  return FolderExists(folder) || MakeFolders(folder + "\\");
}

}  // namespace

void TLMSAPI::LMSLoad() {
  Sessions.clear();
  if (Login.empty()) return;
  const std::optional<Place> place = TrackingPlace(u"");
  if (!place) return;
  auto seen = std::make_unique<SeenTracking>();
  seen->identity = place->identity;
  std::string bytes;
  if (place->registry) {
    if (std::optional<RegistryStore::Entry> entry =
            RegistryStore().ReadEntry(place->key, place->name)) {
      bytes = std::move(entry->value);
      seen->version = entry->version;
    }
  } else {
    seen->stamp = FileStamp::Of(place->Native());
    bytes = ReadPlace(false, place->key, place->name, place->file);
  }
  if (bytes.empty()) {
    seen_tracking_ = std::move(seen);
    return;
  }
  try {
    ReadStoredTracking(std::move(bytes));
  } catch (const XmlError&) {
    // Kept as a backup by the next commit, which would otherwise replace it.
    Sessions.clear();
    seen->parse_failed = true;
    seen_tracking_ = std::move(seen);
    throw;
  }
  seen_tracking_ = std::move(seen);
}

void TLMSAPI::ReadTracking(std::u16string_view text) {
  ReadStoredTracking(WideToUtf8(text));
}

void TLMSAPI::ReadStoredTracking(std::string bytes) {
  LoadedDocument = NewStoredDocument();
  ReadStoredBytes(*LoadedDocument, std::move(bytes));
  const TXmlNode* tracking = LoadedDocument->Root()->Child(0);
  const TXmlNode* sessions = tracking ? tracking->Child(0) : nullptr;
  if (!sessions) return;
  for (int i = 0; i < sessions->ChildCount(); ++i) {
    auto session = std::make_unique<TSessionTracking>(Course);
    session->ReadFromNode(sessions->Child(i), false);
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
  if (const std::optional<Place> place = TrackingPlace(u"")) {
    const bool unseen = !seen_tracking_ || seen_tracking_->identity != place->identity ||
                        seen_tracking_->parse_failed;
    try {
      if (place->registry) {
        RegistryStore store;
        if (unseen || store.ValueVersion(place->key, place->name) != seen_tracking_->version) {
          const std::string stored = store.ReadString(place->key, place->name);
          if (!stored.empty()) {
            int n = 1;
            while (store.ValueExists(place->key, place->name + u"." + Wide(std::to_string(n)))) ++n;
            const std::u16string backup = place->name + u"." + Wide(std::to_string(n));
            store.WriteString(place->key, backup, stored);
            Log("Kept the stored tracking that this run had not loaded as the value \"" +
                WideToAnsi(backup) + "\" of " + WideToAnsi(place->key));
          }
        }
        const int64_t version = store.WriteString(
            place->key, place->name, TrackingDocumentUtf8(TrackingId, Login, Sessions));
        seen_tracking_ = std::make_unique<SeenTracking>();
        seen_tracking_->identity = place->identity;
        seen_tracking_->version = version;
      } else if (!EnsureFolder(place->folder)) {
        Log("Tracking not stored: cannot make the folder " + place->folder);
      } else {
        const std::string native = place->Native();
        const FileStamp stamp = FileStamp::Of(native);
        bool keep = stamp.exists && (unseen || !(seen_tracking_->stamp == stamp));
        bool write = true;
        if (keep) {
          const std::string backup = KeepNumberedFileCopy(native);
          if (backup.empty()) {
            Log("Tracking not stored: cannot keep a backup of " + native);
            write = false;
          } else {
            Log("Kept the stored tracking that this run had not loaded as " + backup);
          }
        }
        if (write) {
          ReplaceFileAtomically(native, TrackingDocumentUtf8(TrackingId, Login, Sessions));
          seen_tracking_ = std::make_unique<SeenTracking>();
          seen_tracking_->identity = place->identity;
          seen_tracking_->stamp = FileStamp::Of(native);
        }
      }
    } catch (const IoError& error) {
      Log(std::string("Tracking not stored: ") + error.what());
    }
  }
  SaveUsers();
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
  const std::optional<Place> place = UsersPlace(false);
  if (!place) return;
  const std::string bytes = ReadPlace(place->registry, place->key, place->name, place->file);
  Users->Clear();
  Users->CdromId = TrackingId;
  users_seen_at_.clear();
  users_from_store_ = 0;
  if (!bytes.empty()) Users->LoadFromStored(bytes);
  users_seen_at_ = UsersSeen(place->identity, bytes);
  users_from_store_ = Users->UserList.size();
}

void TLMSAPI::SaveUsers() {
  const std::optional<Place> place = UsersPlace(true);
  if (!place) return;
  try {
    if (!place->registry && !EnsureFolder(place->folder)) {
      Log("Users not stored: cannot make the folder " + place->folder);
      return;
    }
    const std::string bytes = ReadPlace(place->registry, place->key, place->name, place->file);
    if (UsersSeen(place->identity, bytes) != users_seen_at_) {
      // This run has not loaded the store of this place, or another player changed it since:
      // take what is stored, and keep behind it the users added here since the last load.
      TUsers stored;
      try {
        if (!bytes.empty()) stored.LoadFromStored(bytes);
      } catch (const XmlError& error) {
        Log("Users not stored: the stored users of " +
            (place->registry ? WideToAnsi(place->key) : place->Native()) + " do not parse (" +
            error.what() + ")");
        return;
      }
      const size_t from_store = std::min(users_from_store_, Users->UserList.size());
      for (size_t i = from_store; i < Users->UserList.size(); ++i) {
        stored.UserList.push_back(std::move(Users->UserList[i]));
      }
      Users->UserList = std::move(stored.UserList);
      Users->LoadedDocument = std::move(stored.LoadedDocument);
      Users->CdromId = TrackingId;
    }
    const std::string text = WideToUtf8(Users->ToXml(u"\t"));
    if (place->registry) {
      RegistryStore().WriteString(place->key, place->name, text);
    } else {
      ReplaceFileAtomically(place->Native(), text);
    }
    users_seen_at_ = UsersSeen(place->identity, text);
    users_from_store_ = Users->UserList.size();
  } catch (const IoError& error) {
    Log(std::string("Users not stored: ") + error.what());
  }
}

std::u16string TLMSAPI::GetUserSessionByName(std::u16string_view login, bool element_only) {
  const bool registry = TrackMode == u"reg";
  if (!registry && TrackMode != u"file") return {};
  std::u16string result = EmptyTrackingText(login);
  if (const std::optional<Place> place = TrackingPlace(login)) {
    const std::string bytes = ReadPlace(place->registry, place->key, place->name, place->file);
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

namespace {

std::string PlaceName(bool registry, const std::u16string& key, const std::u16string& name,
                      const std::string& native) {
  if (!registry) return native;
  return "registry value \"" + WideToUtf8(name) + "\" of " + WideToUtf8(key);
}

}  // namespace

std::string TLMSAPI::TrackingDocumentName(std::u16string_view login) const {
  const std::optional<Place> place = TrackingPlace(login);
  if (!place) return {};
  return PlaceName(place->registry, place->key, place->name,
                   place->registry ? "" : place->Native());
}

std::string TLMSAPI::UsersDocumentName() const {
  const std::optional<Place> place = UsersPlace(false);
  if (!place) return {};
  return PlaceName(place->registry, place->key, place->name,
                   place->registry ? "" : place->Native());
}

std::u16string TLMSAPI::ReadStoredUsers() const {
  const std::optional<Place> place = UsersPlace(false);
  if (!place) return {};
  return StoredBytesToWide(ReadPlace(place->registry, place->key, place->name, place->file));
}

void TLMSAPI::SetUserData(std::u16string_view, std::u16string_view) {}

std::u16string TLMSAPI::GetUserData(std::u16string_view) const {
  return {};
}

}  // namespace kiv
