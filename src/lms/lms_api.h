#pragma once
// The local SCORM 1.2 runtime: for one course (TrackingId) and one learner (Login) an ordered
// list of sessions, each with one record per SCO; stored in the registry store (TrackMode "reg")
// or as XML files under TrackPath (TrackMode "file").
//
// Stored documents are written as UTF-8 and read as whole bytes (UTF-8, or Windows-1252 when they
// are not valid UTF-8 as a whole). Nothing stored is overwritten by what this run never loaded:
// the user store is loaded from its source before it is saved, and a learner's stored tracking
// document that this run did not load, could not parse, or did not take whole into its sessions
// (a comment or element of another tool, records of SCOs the course no longer has) is kept as a
// numbered backup (tracking.xml.1, ...; registry value "tracking.1", ...) before it is replaced.
// A login or tracking identifier that cannot name a stored place is refused for storage. In files,
// TrackPath is used as the native bytes it stands for and identifier and login are named in UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lms/session_tracking.h"
#include "lms/users.h"
#include "platform/registry.h"

namespace kiv {

class TParcours;
class TStoredDocument;
class TXmlDocument;

class TLMSAPI {
 public:
  explicit TLMSAPI(TParcours* course);
  ~TLMSAPI();
  TLMSAPI(const TLMSAPI&) = delete;
  TLMSAPI& operator=(const TLMSAPI&) = delete;

  // Empties Sessions and reads the learner's stored tracking (nothing when Login is empty, the
  // mode is neither "reg" nor "file", or a name is refused). XmlError when the stored document
  // does not parse; Sessions are then empty and the next commit keeps that document as a backup.
  // IoError when it cannot be read.
  void LMSLoad();
  // Opens a further session; from the second on it copies the previous one with every session
  // time "00:00:00", and gets today's date.
  void LMSInitialize();
  // The short names "lesson_location", "lesson_status", "score", "session_time",
  // "suspend_data" of the current SCO in the current session; nothing otherwise.
  void LMSSetValue(std::u16string_view name, std::u16string value);
  // The names "cmi.core.lesson_location", "cmi.core.lesson_status", "cmi.core.score.raw",
  // "cmi.core.session_time", "cmi.suspend_data"; empty text otherwise.
  std::u16string LMSGetValue(std::u16string_view name) const;
  // Stores the tracking document (modes "reg" and "file"), then the user store. A place that
  // cannot be written is skipped and OnLog told why; files are replaced atomically.
  void LMSCommit();
  void LMSFinish();

  std::u16string GetTrackingXml() const;
  // Mode "reg" or "file": empties Users, sets its CdromId to TrackingId and reads the stored
  // user document. Other modes change nothing. A stored document that does not parse is logged
  // and leaves the list empty, for the users this run adds.
  void LoadUsers();
  // Appends a user (nothing when the login or the password is empty) and saves the store.
  void AddUser(std::u16string login, std::u16string password);
  // Writes the user document (one-TAB indent): the value "users" under UsersKey in mode "reg",
  // else the file UsersFolder/UsersFileName. When this run has not loaded the store of that
  // place, or it changed since, it is loaded first and the users added since the last load
  // are appended to it. A stored document that does not parse is kept as a numbered backup
  // (users.xml.1, ...; value "users.1", ...) and replaced by the users this run knows.
  void SaveUsers();
  std::u16string GetUsersSessions();
  // The learner's stored tracking text, or the empty-tracking text when nothing is stored (modes
  // "reg" and "file"; empty text in other modes). With element_only, the root element written
  // out in Indented layout.
  std::u16string GetUserSessionByName(std::u16string_view login, bool element_only);
  void SetUserData(std::u16string_view key, std::u16string_view value);
  std::u16string GetUserData(std::u16string_view key) const;
  // Adds the sessions of a tracking document (the elements "session" of "sessions" of the
  // root's "tracking", found by name), renumbered by position; the parsed document becomes LoadedDocument. XmlError when the text
  // does not parse.
  void ReadTracking(std::u16string_view text);
  // The same for a stored document's bytes (UTF-8, or Windows-1252 when not valid UTF-8).
  void ReadStoredTracking(std::string bytes);
  // Appends the session and sets its Id to the new count; null is ignored.
  void AddSession(std::unique_ptr<TSessionTracking> session);

  // Storage locations, built with "\" as the original built them.
  std::u16string UsersKey() const;
  std::u16string UserTrackingKey(std::u16string_view login) const;
  std::u16string UsersFolder() const;
  std::u16string UserTrackingFolder(std::u16string_view login) const;

  // Where the learner's tracking document and the user document are stored, for messages: the
  // native file path, or the registry key and value name. Empty in other modes.
  std::string TrackingDocumentName(std::u16string_view login) const;
  std::string UsersDocumentName() const;
  // The stored user document as text (empty when there is none); nothing is parsed.
  std::u16string ReadStoredUsers() const;

  // Why a login or tracking identifier cannot name a stored place, or empty when it can: "." and
  // "..", and a name holding "\"; in files also "/", ":" or a control character. An empty
  // text is safe: it adds no level.
  static std::string UnsafeNameReason(std::u16string_view name, bool registry);

  std::u16string TrackingId;
  std::u16string Login;
  int32_t CurrentSession = -1;
  int32_t CurrentSCO = -1;
  bool TrackInteractions = false;
  std::u16string TrackMode = u"reg";
  std::u16string TrackPath;
  std::unique_ptr<TXmlDocument> LoadedDocument;
  std::vector<std::unique_ptr<TSessionTracking>> Sessions;
  TParcours* Course = nullptr;  // not owned
  std::unique_ptr<TUsers> Users;
  std::u16string TrackingFileName = u"tracking.xml";
  std::u16string UsersFileName = u"users.xml";
  // How long storing waits for another player that holds the place; once per commit.
  int StoreWaitMs = RegistryStore::kWaitMs;

  // Told why something was not stored or read, and where a stored document was kept as a
  // backup: one line of UTF-8 text, for the debug log (names as their characters, native paths
  // and error texts as they are).
  std::function<void(const std::string&)> OnLog;
  // Told, besides OnLog, when storing a document fails: once per place, and again only after
  // that place worked once more. The learner is to know that progress was not saved.
  std::function<void(const std::string&)> OnStoreFailure;

 private:
  // Where the learner's tracking and the user document are stored; null in other modes and when
  // a name is refused (logged once per value).
  std::unique_ptr<TStoredDocument> TrackingStore(std::u16string_view login) const;
  std::unique_ptr<TStoredDocument> UsersStore(bool any_mode) const;
  bool Refused(const char* what, std::u16string_view name) const;
  void MergeStoredUsers(const std::string& bytes, bool* damaged);
  void StoreFailed(const TStoredDocument& place, const std::string& line);
  void StoreWorked(const TStoredDocument& place);
  void Log(const std::string& line) const;

  // What this run knows of the stored documents: where it last loaded or stored them.
  struct SeenTracking;
  std::unique_ptr<SeenTracking> seen_tracking_;
  std::string users_seen_at_;    // the place the user list came from, and what it held
  size_t users_from_store_ = 0;  // users in the list that came from that place
  mutable std::set<std::string> refusals_logged_;
  std::set<std::string> failing_places_;  // identities of places whose last store failed
  bool store_waited_ = false;  // a store of this commit already waited in vain
};

}  // namespace kiv
