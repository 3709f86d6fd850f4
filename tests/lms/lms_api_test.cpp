#include "lms/lms_api.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>

#include "lms/lms_testing.h"
#include "lms/stored_text.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/registry.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

using testing::PinnedDate;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::ScratchFolder;
using testing::ThreeScoCourse;
using testing::WriteFile;

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

// A scratch folder for file storage and a registry database of its own, for one test.
class Storage {
 public:
  Storage()
      : registry_("KIV_REGISTRY", folder / "registry.sqlite"),
        data_("XDG_DATA_HOME", folder / "data") {}

  ScratchFolder folder;
  std::unique_ptr<TParcours> course = ThreeScoCourse();
  std::vector<std::string> log;

  // A runtime as the home movie sets it up: mode, path, identifier and login.
  std::unique_ptr<TLMSAPI> Runtime(std::u16string mode, std::u16string id, std::u16string login) {
    auto api = std::make_unique<TLMSAPI>(course.get());
    api->TrackMode = std::move(mode);
    api->TrackPath = AnsiToWide(folder / "track");
    api->TrackingId = std::move(id);
    api->Login = std::move(login);
    api->OnLog = [this](const std::string& line) { log.push_back(line); };
    return api;
  }

  std::string TrackingFile(std::string_view id, std::string_view login) const {
    return folder / ("track/" + std::string(id) + "/" + std::string(login) + "/tracking.xml");
  }
  std::string UsersFile(std::string_view id) const {
    return folder / ("track/" + std::string(id) + "/users.xml");
  }

  // The stored tracking bytes of a learner in either mode.
  std::string StoredTracking(std::u16string_view mode, std::u16string_view id,
                             std::u16string_view login, std::u16string_view name = u"tracking") {
    if (mode == u"reg") {
      return RegistryStore().ReadString(
          u"\\Software\\vedrix\\tracking\\" + std::u16string(id) + u"\\" + std::u16string(login),
          name);
    }
    std::string file = TrackingFile(WideToAnsi(id), WideToAnsi(login));
    if (name != u"tracking") file += WideToAnsi(name.substr(8));  // "tracking.1" -> ".1"
    return Exists(file) ? ReadFile(file) : std::string();
  }
  // The stored users bytes (or a backup, "users.1" ...) in either mode.
  std::string StoredUsers(std::u16string_view mode, std::u16string_view id,
                          std::u16string_view name = u"users") {
    if (mode == u"reg") {
      return RegistryStore().ReadString(u"\\Software\\vedrix\\tracking\\" + std::u16string(id),
                                        name);
    }
    std::string file = UsersFile(WideToAnsi(id));
    if (name != u"users") file += WideToAnsi(name.substr(5));  // "users.1" -> ".1"
    return Exists(file) ? ReadFile(file) : std::string();
  }
  // Stores a learner's tracking bytes as another program would have.
  void StoreTracking(std::u16string_view mode, std::u16string_view id, std::u16string_view login,
                     std::string_view bytes) {
    if (mode == u"reg") {
      RegistryStore().WriteString(
          u"\\Software\\vedrix\\tracking\\" + std::u16string(id) + u"\\" + std::u16string(login),
          u"tracking", bytes);
    } else {
      WriteFile(TrackingFile(WideToAnsi(id), WideToAnsi(login)), bytes);
    }
  }
  void StoreUsers(std::u16string_view mode, std::u16string_view id, std::string_view bytes) {
    if (mode == u"reg") {
      RegistryStore().WriteString(u"\\Software\\vedrix\\tracking\\" + std::u16string(id),
                                  u"users", bytes);
    } else {
      WriteFile(UsersFile(WideToAnsi(id)), bytes);
    }
  }

 private:
  ScopedEnv registry_;
  ScopedEnv data_;
};

class LmsModeTest : public ::testing::TestWithParam<std::u16string> {};

INSTANTIATE_TEST_SUITE_P(Modes, LmsModeTest, ::testing::Values(u"file", u"reg"),
                         [](const auto& info) { return WideToAnsi(info.param); });

TEST_P(LmsModeTest, RoadOfAHomeMovie) {
  Storage storage;
  const std::u16string mode = GetParam();
  {
    ScopedEnv today("KIV_TODAY", "2024-03-05");
    ScopedEnv format("KIV_DATE_FORMAT", "%d/%m/%Y");
    auto api = storage.Runtime(mode, u"course42", u"marie");
    api->LMSLoad();
    EXPECT_TRUE(api->Sessions.empty());
    api->LMSInitialize();
    EXPECT_EQ(api->CurrentSession, 1);
    api->CurrentSCO = 2;
    EXPECT_EQ(api->LMSGetValue(u"cmi.core.lesson_status"), u"not attempted");
    api->LMSSetValue(u"lesson_location", u"p7");
    api->LMSSetValue(u"lesson_status", u"completed");
    api->LMSSetValue(u"score", u"90");
    api->LMSSetValue(u"session_time", u"00:12:30");
    api->LMSSetValue(u"suspend_data", u"q1=a;q2=b");
    api->LMSCommit();
    EXPECT_TRUE(storage.log.empty()) << storage.log.front();
  }
  if (mode == u"file") {
    EXPECT_TRUE(Exists(storage.TrackingFile("course42", "marie")));
    EXPECT_TRUE(Exists(storage.UsersFile("course42")));
  }

  ScopedEnv today("KIV_TODAY", "2024-03-06");
  ScopedEnv format("KIV_DATE_FORMAT", "%d/%m/%Y");
  auto api = storage.Runtime(mode, u"course42", u"marie");
  api->LMSLoad();
  ASSERT_EQ(api->Sessions.size(), 1u);
  EXPECT_EQ(api->CurrentSession, -1) << "loading does not open a session";
  api->LMSInitialize();
  ASSERT_EQ(api->Sessions.size(), 2u);
  EXPECT_EQ(api->CurrentSession, 2);
  const TSessionTracking& second = *api->Sessions[1];
  EXPECT_EQ(second.Id, 2);
  EXPECT_EQ(second.Date, u"06/03/2024");
  const TSCOTracking& record = *second.Units[1];
  EXPECT_EQ(record.Date, u"05/03/2024") << "records keep the dates of the copied session";
  EXPECT_EQ(record.LessonLocation, u"p7");
  EXPECT_EQ(record.LessonStatus, u"completed");
  EXPECT_EQ(record.Score, u"90");
  EXPECT_EQ(record.SessionTime, u"00:00:00");
  EXPECT_EQ(record.SuspendData, u"q1=a;q2=b");
  EXPECT_EQ(api->Sessions[0]->Units[1]->SessionTime, u"00:12:30");
  EXPECT_EQ(second.Units[0]->LessonStatus, u"not attempted");
}

TEST_P(LmsModeTest, ValuesRoundTripThroughCommitAndLoad) {
  PinnedDate pinned;
  Storage storage;
  const std::u16string mode = GetParam();
  struct Case {
    std::u16string id;
    std::u16string login;
    std::u16string suspend;
  };
  const Case cases[] = {
      {u"course", u"a\"b&c<d>e", u"plain"},
      {u"x-->y", u"marie", u"&amp; and &#233;"},
      {u"course", u"jean", u"a]]>b\rc\nd\r\ne]"},
      {u"course", u"h\u00E9l\u00E8ne", u"caf\u00E9 \u65E5\u672C \u0416 \xD83D\xDE00"},
      {u"course", u"paul", u"a=1&b=2"},
  };
  for (const Case& c : cases) {
    const std::string label = WideToUtf8(c.login + u" " + c.suspend);
    auto api = storage.Runtime(mode, c.id, c.login);
    api->LMSInitialize();
    api->CurrentSCO = 3;
    api->LMSSetValue(u"suspend_data", c.suspend);
    api->LMSSetValue(u"lesson_location", c.suspend);
    api->Users->AddUser(c.login, c.suspend, u"");
    api->LMSCommit();

    auto fresh = storage.Runtime(mode, c.id, c.login);
    fresh->LMSLoad();
    ASSERT_EQ(fresh->Sessions.size(), 1u) << label;
    EXPECT_EQ(fresh->Sessions[0]->Units[2]->SuspendData, c.suspend) << label;
    EXPECT_EQ(fresh->Sessions[0]->Units[2]->LessonLocation, c.suspend) << label;
    EXPECT_EQ(fresh->GetTrackingXml(), api->GetTrackingXml()) << label;
    fresh->LoadUsers();
    ASSERT_FALSE(fresh->Users->UserList.empty()) << label;
    EXPECT_EQ(fresh->Users->UserList.back()->Login, c.login) << label;
    EXPECT_EQ(fresh->Users->UserList.back()->Password, c.suspend) << label;
    EXPECT_EQ(fresh->Users->CdromId, c.id) << label;
    // What the home movie is given for the learner reads back too.
    auto element = ParseStoredDocument(WideToUtf8(fresh->GetUserSessionByName(c.login, false)));
    EXPECT_EQ(Utf8ToWide(element->Root()->Child(0)->AttributeByName("login")), c.login) << label;
    EXPECT_EQ(Utf8ToWide(element->Root()->Child(0)->AttributeByName("id")), c.id) << label;
  }
  // Stored as the original wrote it: nothing escaped where the reader keeps the value.
  EXPECT_NE(storage.StoredTracking(mode, u"course", u"paul").find("<![CDATA[a=1&b=2]]>"),
            std::string::npos);
  EXPECT_TRUE(storage.log.empty()) << storage.log.front();
}

TEST_P(LmsModeTest, NothingStoredIsOverwrittenByWhatWasNotLoaded) {
  PinnedDate pinned;
  Storage storage;
  const std::u16string mode = GetParam();
  {
    auto api = storage.Runtime(mode, u"c", u"marie");
    api->LoadUsers();
    api->Users->AddUser(u"marie", u"pw", u"");
    api->LMSInitialize();
    api->CurrentSCO = 1;
    api->LMSSetValue(u"suspend_data", u"first run");
    api->LMSCommit();
    api->LMSCommit();  // this run loaded what it stored: no backup
  }
  const std::string first = storage.StoredTracking(mode, u"c", u"marie");
  EXPECT_EQ(storage.StoredTracking(mode, u"c", u"marie", u"tracking.1"), "");

  // A run that set the login but never loaded: the stored tracking is kept as backup 1, and the
  // user added without GetUserList joins the stored users.
  {
    auto api = storage.Runtime(mode, u"c", u"marie");
    api->Users->AddUser(u"jean", u"pw2", u"");
    api->SaveUsers();
    api->LMSInitialize();
    api->LMSCommit();
  }
  EXPECT_EQ(storage.StoredTracking(mode, u"c", u"marie", u"tracking.1"), first);
  EXPECT_NE(storage.StoredTracking(mode, u"c", u"marie"), first);
  {
    auto api = storage.Runtime(mode, u"c", u"other");
    api->LMSCommit();  // users only (and an empty tracking of its own)
    api->LoadUsers();
    EXPECT_EQ(api->Users->Logins(), (TextList{u"marie", u"jean"}));
    const std::u16string sent = api->Users->ToXml(u"\t");
    api->LoadUsers();
    EXPECT_EQ(api->Users->ToXml(u"\t"), sent) << "a second GetUserList sends the same list";
  }

  // Two players of one learner: the second commit keeps the first one's document.
  {
    auto first = storage.Runtime(mode, u"c2", u"marie");
    auto second = storage.Runtime(mode, u"c2", u"marie");
    first->LMSLoad();
    second->LMSLoad();
    first->LMSInitialize();
    first->LMSCommit();
    const std::string kept = storage.StoredTracking(mode, u"c2", u"marie");
    second->LMSInitialize();
    second->LMSCommit();
    EXPECT_EQ(storage.StoredTracking(mode, u"c2", u"marie", u"tracking.1"), kept);
    first->LMSCommit();
    EXPECT_NE(storage.StoredTracking(mode, u"c2", u"marie", u"tracking.2"), "");
  }

  // Two players that loaded the same users and each add one keep both.
  {
    auto first = storage.Runtime(mode, u"c", u"marie");
    auto second = storage.Runtime(mode, u"c", u"jean");
    first->LoadUsers();
    second->LoadUsers();
    first->Users->AddUser(u"anne", u"a", u"");
    first->SaveUsers();
    second->Users->AddUser(u"paul", u"p", u"");
    second->SaveUsers();
    auto check = storage.Runtime(mode, u"c", u"x");
    check->LoadUsers();
    EXPECT_EQ(check->Users->Logins(), (TextList{u"marie", u"jean", u"anne", u"paul"}));
  }

  // A stored document that does not parse is kept before it is replaced.
  const std::string broken = "<trackings><tracking><sessions>";
  if (mode == u"reg") {
    RegistryStore().WriteString(u"\\Software\\vedrix\\tracking\\c\\marie", u"tracking", broken);
  } else {
    WriteFile(storage.TrackingFile("c", "marie"), broken);
  }
  auto api = storage.Runtime(mode, u"c", u"marie");
  EXPECT_THROW(api->LMSLoad(), XmlError);
  EXPECT_TRUE(api->Sessions.empty());
  api->LMSInitialize();
  api->LMSCommit();
  EXPECT_EQ(storage.StoredTracking(mode, u"c", u"marie", u"tracking.2"), broken);
  auto reloaded = storage.Runtime(mode, u"c", u"marie");
  reloaded->LMSLoad();
  EXPECT_EQ(reloaded->Sessions.size(), 1u);
  EXPECT_EQ(storage.log.size(), 4u) << "each backup is logged";
}

TEST_P(LmsModeTest, UnsafeNamesAreRefusedForStorageOnceEach) {
  PinnedDate pinned;
  Storage storage;
  const std::u16string mode = GetParam();
  const bool registry = mode == u"reg";
  struct Case {
    std::u16string id;
    std::u16string login;
    const char* why;
    bool file_only;  // the registry store takes it
  };
  const Case cases[] = {
      {u"c", u"..", "it is \"..\"", false},       {u"c", u".", "it is \".\"", false},
      {u"c", u"a\\b", "it holds \"\\\"", false}, {u"..", u"marie", "it is \"..\"", false},
      {u"c", u"a/b", "it holds \"/\"", true},      {u"c", u"c:x", "it holds \":\"", true},
      {u"c", u"a\nb", "control character", true},
  };
  for (const Case& c : cases) {
    if (registry && c.file_only) continue;
    storage.log.clear();
    auto api = storage.Runtime(mode, c.id, c.login);
    api->LMSInitialize();
    api->LMSCommit();
    api->LMSLoad();
    api->LMSCommit();
    EXPECT_EQ(api->GetUserSessionByName(u"", false), EmptyTrackingText(u""));
    ASSERT_EQ(storage.log.size(), 1u) << "said once: " << WideToUtf8(c.login);
    EXPECT_NE(storage.log.front().find(c.why), std::string::npos) << storage.log.front();
    EXPECT_NE(storage.log.front().find(WideToAnsi(c.id == u".." ? c.id : c.login)),
              std::string::npos)
        << "the line names the value: " << storage.log.front();
  }
  // Nothing was written anywhere but the users of the safe identifier.
  if (!registry) {
    std::vector<std::string> stored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(storage.folder.path())) {
      if (entry.is_regular_file() && entry.path().extension() != ".lock")
        stored.push_back(entry.path().lexically_relative(storage.folder.path()));
    }
    EXPECT_EQ(stored, (std::vector<std::string>{"track/c/users.xml"}));
  } else {
    EXPECT_EQ(storage.StoredTracking(mode, u"c", u"."), "");
    EXPECT_EQ(RegistryStore().ReadString(u"\\Software\\vedrix\\tracking\\c", u"tracking"), "");
    EXPECT_EQ(RegistryStore().ReadString(u"\\Software\\vedrix\\tracking", u"tracking"), "");
  }
}

// A learner's stored tracking of three SCOs and two sessions, written by this program.
std::string ThreeScoTracking(Storage& storage, std::u16string_view mode) {
  auto api = storage.Runtime(std::u16string(mode), u"c", u"marie");
  for (int session = 1; session <= 2; ++session) {
    api->LMSInitialize();
    for (int sco = 1; sco <= 3; ++sco) {
      api->CurrentSCO = sco;
      api->LMSSetValue(u"suspend_data", Wide("s" + std::to_string(session) + "-" +
                                             std::to_string(sco)));
    }
  }
  api->LMSCommit();
  return storage.StoredTracking(mode, u"c", u"marie");
}

// A course that lost its manifest, or its last resource, reads fewer records than are stored:
// the first commit keeps the stored document before it writes the shorter one.
TEST_P(LmsModeTest, ACourseWithFewerScosKeepsTheStoredRecords) {
  PinnedDate pinned;
  const std::u16string mode = GetParam();
  const char* const manifests[] = {
      nullptr,  // no manifest at all
      R"(<manifest><organizations><organization><item/><item/></organization></organizations>
         <resources><resource/><resource/></resources></manifest>)",
  };
  for (const char* manifest : manifests) {
    Storage storage;
    const std::string stored = ThreeScoTracking(storage, mode);
    if (manifest) WriteFile(storage.folder / "course/imsmanifest.xml", manifest);
    TParcours course;
    course.LoadManifest(storage.folder / "course/imsmanifest.xml");
    ASSERT_EQ(course.Count(), manifest ? 2 : 0);
    storage.course.reset(&course);
    auto api = storage.Runtime(mode, u"c", u"marie");
    api->LMSLoad();
    api->LMSInitialize();
    api->LMSCommit();
    api->LMSCommit();
    storage.course.release();
    EXPECT_EQ(storage.StoredTracking(mode, u"c", u"marie", u"tracking.1"), stored);
    EXPECT_EQ(storage.StoredTracking(mode, u"c", u"marie", u"tracking.2"), "")
        << "one backup for the run";
    ASSERT_EQ(storage.log.size(), 1u);
    EXPECT_NE(storage.log[0].find("Kept the stored tracking"), std::string::npos);
  }
}

// Documents that parse but hold more than the runtime reads: their sessions and records are
// found by name, and the first commit keeps the document as it was.
TEST_P(LmsModeTest, AStoredDocumentWithMoreThanItsRecordsIsKept) {
  PinnedDate pinned;
  const std::u16string mode = GetParam();
  struct Case {
    const char* what;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"a comment inside units", "<units>\r\n", "<units>\r\n<!-- edited by hand -->"},
      {"an instruction before sessions", "<sessions>", "<?tool mark?><sessions>"},
      {"text between sessions", "</session>\r\n", "</session>\r\nloose text"},
      {"an element after the root's start", "<trackings>\r\n", "<trackings>\r\n<meta x=\"1\"/>"},
      {"another root name", "trackings>", "suivis>"},
  };
  for (const Case& c : cases) {
    Storage storage;
    std::string stored = ThreeScoTracking(storage, mode);
    // Every occurrence, so that the root's start and end tags both change.
    for (size_t at = stored.find(c.from); at != std::string::npos;
         at = stored.find(c.from, at + c.to.size())) {
      stored.replace(at, c.from.size(), c.to);
    }
    storage.StoreTracking(mode, u"c", u"marie", stored);

    auto api = storage.Runtime(mode, u"c", u"marie");
    api->LMSLoad();
    ASSERT_EQ(api->Sessions.size(), 2u) << c.what;
    for (int sco = 1; sco <= 3; ++sco) {
      EXPECT_EQ(api->Sessions[1]->Units[sco - 1]->SuspendData, Wide("s2-" + std::to_string(sco)))
          << c.what;
    }
    api->LMSInitialize();
    api->LMSCommit();
    EXPECT_EQ(storage.StoredTracking(mode, u"c", u"marie", u"tracking.1"), stored) << c.what;
    api->LMSCommit();
    EXPECT_EQ(storage.StoredTracking(mode, u"c", u"marie", u"tracking.2"), "") << c.what;
  }
}

// A users document that does not parse is kept, and the users this run knows are stored and
// given to the movie from then on.
TEST_P(LmsModeTest, ADamagedUsersDocumentIsKeptAndReplaced) {
  PinnedDate pinned;
  Storage storage;
  const std::u16string mode = GetParam();
  const std::string damaged = "<users cdrom_id=\"c\"><user login=\"ann\" password=";
  storage.StoreUsers(mode, u"c", damaged);

  auto api = storage.Runtime(mode, u"c", u"marie");
  ASSERT_NO_THROW(api->LoadUsers());
  EXPECT_TRUE(api->Users->UserList.empty());
  api->AddUser(u"marie", u"pw");
  EXPECT_EQ(storage.StoredUsers(mode, u"c", u"users.1"), damaged);
  api->LoadUsers();
  EXPECT_EQ(api->Users->Logins(), TextList{u"marie"});
  api->AddUser(u"jean", u"pw");
  api->LMSCommit();
  EXPECT_EQ(storage.StoredUsers(mode, u"c", u"users.2"), "") << "one backup";

  auto fresh = storage.Runtime(mode, u"c", u"jean");
  fresh->LoadUsers();
  EXPECT_EQ(fresh->Users->Logins(), (TextList{u"marie", u"jean"}));
  // Saved without GetUserList first: the damaged document is kept all the same.
  storage.StoreUsers(mode, u"c", damaged);
  auto other = storage.Runtime(mode, u"c", u"paul");
  other->AddUser(u"paul", u"pw");
  EXPECT_EQ(storage.StoredUsers(mode, u"c", u"users.2"), damaged);
  other->LoadUsers();
  EXPECT_EQ(other->Users->Logins(), TextList{u"paul"});
}

// A FIFO in the place of a learner's tracking file neither holds the player nor is replaced.
TEST(LmsApiTest, AStoredPlaceThatIsNoRegularFileIsNamedAndLeftAlone) {
  PinnedDate pinned;
  Storage storage;
  const std::string fifo = storage.TrackingFile("c", "marie");
  std::filesystem::create_directories(std::filesystem::path(fifo).parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto api = storage.Runtime(u"file", u"c", u"marie");
  try {
    api->LMSLoad();
    ADD_FAILURE() << "a FIFO read as a document";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find(fifo + "\": it is not a regular file"),
              std::string::npos)
        << error.what();
  }
  api->LMSInitialize();
  api->LMSCommit();
  ASSERT_FALSE(storage.log.empty());
  EXPECT_NE(storage.log[0].find("Tracking not stored"), std::string::npos) << storage.log[0];
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// What a killed commit leaves behind is cleared by the next one; a tracking file its owner made
// read-only is respected.
TEST(LmsApiTest, StaleTemporariesGoAndReadOnlyDocumentsStay) {
  PinnedDate pinned;
  Storage storage;
  const std::string file = storage.TrackingFile("c", "marie");
  const std::string stale = storage.folder / "track/c/marie/.tracking.xml.Ab12Cd";
  WriteFile(stale, "half a document");
  WriteFile(storage.folder / "track/c/marie/notes.txt", "the learner's");
  auto api = storage.Runtime(u"file", u"c", u"marie");
  api->LMSLoad();
  api->LMSInitialize();
  api->LMSCommit();
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(Exists(storage.folder / "track/c/marie/notes.txt"));
  EXPECT_TRUE(storage.log.empty()) << storage.log.front();

  const std::string stored = ReadFile(file);
  std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  api->CurrentSCO = 1;
  api->LMSSetValue(u"suspend_data", u"changed");
  api->LMSCommit();
  EXPECT_EQ(ReadFile(file), stored);
  ASSERT_FALSE(storage.log.empty());
  EXPECT_NE(storage.log[0].find("read-only"), std::string::npos) << storage.log[0];
}

// Another program holding the registry makes a commit wait once, not once per document.
TEST(LmsApiTest, ALockedRegistryIsWaitedForOncePerCommit) {
  PinnedDate pinned;
  Storage storage;
  RegistryStore().WriteString(u"\\Software\\vedrix", u"made", "yes");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    RegistryStore store;
    store.InTransaction([&] {
      store.WriteString(u"\\Software\\other", u"value", "held");
      (void)!::write(ready[1], "!", 1);
      ::sleep(30);
    });
    ::_exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  auto api = storage.Runtime(u"reg", u"c", u"marie");
  api->StoreWaitMs = 1500;
  api->LMSInitialize();
  const auto start = std::chrono::steady_clock::now();
  api->LMSCommit();
  const auto waited = std::chrono::steady_clock::now() - start;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_LT(waited, std::chrono::milliseconds(2900)) << "waited once for each document";
  ASSERT_EQ(storage.log.size(), 2u);
  for (const std::string& line : storage.log) {
    EXPECT_NE(line.find("in use by another program"), std::string::npos) << line;
  }
}

// A full disk is said as such, in files and in the registry store; what was stored stays.
TEST(LmsApiTest, AFullDiskIsSaidAsSuch) {
  PinnedDate pinned;
  Storage storage;
  const std::string disk = storage.folder / "disk";
  std::filesystem::create_directories(disk);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A small disk of its own, seen by this process alone.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=96k") != 0) {
      ::_exit(77);
    }
    ::setenv("KIV_REGISTRY", (disk + "/registry.sqlite").c_str(), 1);
    int said = 0;
    for (const std::u16string mode : {u"file", u"reg"}) {
      std::vector<std::string>& log = storage.log;
      log.clear();
      auto api = storage.Runtime(mode, u"c", u"marie");
      api->TrackPath = AnsiToWide(disk + "/track");
      api->LMSInitialize();
      api->LMSCommit();  // small: it fits
      api->CurrentSCO = 1;
      api->LMSSetValue(u"suspend_data", std::u16string(200000, u'x'));
      api->LMSCommit();
      const bool full = log.size() == 1 && log[0].find("disk full") != std::string::npos;
      for (const std::string& line : log) {
        if (!full) std::fprintf(stderr, "%s\n", line.c_str());
      }
      said += full;
      auto reader = storage.Runtime(mode, u"c", u"marie");
      reader->TrackPath = api->TrackPath;
      reader->LMSLoad();
      said += reader->Sessions.size() == 1 && reader->Sessions[0]->Units[0]->SuspendData.empty();
    }
    ::_exit(said == 4 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small disk can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a full disk was not said as such";
}

// Names that only a file path cannot take are kept in the registry store, where only "\"
// separates keys: a course identified as a URN keeps its learners and users across runs.
TEST(LmsApiTest, TheRegistryStoresNamesThatNoFolderCouldTake) {
  PinnedDate pinned;
  Storage storage;
  for (const std::u16string login : {u"a/b", u"jean:paul", u"tab\tlogin"}) {
    storage.log.clear();
    {
      auto api = storage.Runtime(u"reg", u"urn:course:1", login);
      api->AddUser(login, u"pw");
      api->LMSInitialize();
      api->CurrentSCO = 2;
      api->LMSSetValue(u"suspend_data", u"kept");
      api->LMSCommit();
    }
    auto api = storage.Runtime(u"reg", u"urn:course:1", login);
    api->LMSLoad();
    ASSERT_EQ(api->Sessions.size(), 1u) << WideToUtf8(login);
    EXPECT_EQ(api->Sessions[0]->Units[1]->SuspendData, u"kept");
    api->LoadUsers();
    EXPECT_EQ(api->Users->Logins().back(), login);
    EXPECT_TRUE(storage.log.empty()) << storage.log.front();
  }
}

TEST(LmsApiTest, SetAndGetValueGuards) {
  PinnedDate pinned;
  auto course = ThreeScoCourse();
  struct Case {
    int session;
    int sco;
    bool acts;
  };
  const Case cases[] = {{-1, 1, false}, {0, 1, false}, {3, 1, false}, {1, 0, false},
                        {1, -1, false}, {1, 4, false}, {1, 1, true},  {2, 3, true}};
  for (const Case& c : cases) {
    TLMSAPI api(course.get());
    api.LMSInitialize();
    api.LMSInitialize();
    api.CurrentSession = c.session;
    api.CurrentSCO = c.sco;
    api.LMSSetValue(u"lesson_status", u"passed");
    const bool stored = api.Sessions[static_cast<size_t>(c.session == 2 ? 1 : 0)]
                            ->Units[static_cast<size_t>(c.sco == 3 ? 2 : 0)]
                            ->LessonStatus == u"passed";
    EXPECT_EQ(stored, c.acts) << "session " << c.session << " SCO " << c.sco;
    EXPECT_EQ(api.LMSGetValue(u"cmi.core.lesson_status"), c.acts ? u"passed" : u"")
        << "session " << c.session << " SCO " << c.sco;
  }

  TLMSAPI api(course.get());
  api.LMSSetValue(u"lesson_status", u"x");  // before any session
  api.LMSInitialize();
  api.CurrentSCO = 1;
  const std::pair<std::u16string_view, std::u16string_view> names[] = {
      {u"lesson_location", u"cmi.core.lesson_location"},
      {u"lesson_status", u"cmi.core.lesson_status"},
      {u"score", u"cmi.core.score.raw"},
      {u"session_time", u"cmi.core.session_time"},
      {u"suspend_data", u"cmi.suspend_data"}};
  for (auto [short_name, long_name] : names) {
    const std::u16string before = api.LMSGetValue(long_name);
    api.LMSSetValue(long_name, u"long");
    EXPECT_EQ(api.LMSGetValue(long_name), before) << "set with " << WideToUtf8(long_name);
    api.LMSSetValue(short_name, u"short");
    EXPECT_EQ(api.LMSGetValue(long_name), u"short");
    EXPECT_EQ(api.LMSGetValue(short_name), u"") << "get with " << WideToUtf8(short_name);
  }
  api.LMSSetValue(u"LESSON_STATUS", u"case");
  EXPECT_EQ(api.LMSGetValue(u"cmi.core.lesson_status"), u"short");
  api.LMSFinish();
  EXPECT_EQ(api.CurrentSession, 0);
  EXPECT_EQ(api.LMSGetValue(u"cmi.core.lesson_status"), u"");
}

TEST(LmsApiTest, PlacesOfTheStoredDocuments) {
  PinnedDate pinned;
  Storage storage;
  auto api = storage.Runtime(u"file", u"", u"marie");
  EXPECT_EQ(api->UsersKey(), u"\\Software\\vedrix\\tracking");
  EXPECT_EQ(api->UserTrackingKey(u""), u"\\Software\\vedrix\\tracking\\marie");
  EXPECT_EQ(api->UserTrackingKey(u"jean"), u"\\Software\\vedrix\\tracking\\jean");
  api->LMSInitialize();
  api->LMSCommit();
  EXPECT_TRUE(Exists(storage.folder / "track/marie/tracking.xml"));
  EXPECT_TRUE(Exists(storage.folder / "track/users.xml"));

  // Another mode stores no tracking but still the users, under the users folder.
  auto other = storage.Runtime(u"none", u"c2", u"marie");
  other->LMSInitialize();
  other->LMSCommit();
  EXPECT_FALSE(Exists(storage.TrackingFile("c2", "marie")));
  EXPECT_TRUE(Exists(storage.UsersFile("c2")));
  EXPECT_EQ(other->GetUserSessionByName(u"marie", false), u"");

  // Mode "reg" with no login stores the tracking under the users key itself.
  auto reg = storage.Runtime(u"reg", u"c3", u"");
  reg->LMSInitialize();
  reg->LMSCommit();
  RegistryStore store;
  EXPECT_NE(store.ReadString(u"\\SOFTWARE\\Vedrix\\tracking\\C3", u"Tracking"), "");
  EXPECT_NE(store.ReadString(u"\\Software\\vedrix\\tracking\\c3", u"users"), "");
  reg->LMSLoad();
  EXPECT_TRUE(reg->Sessions.empty()) << "no login, nothing read";
}

TEST(LmsApiTest, UserSessionsForTheHomeMovie) {
  PinnedDate pinned;
  Storage storage;
  auto api = storage.Runtime(u"file", u"c", u"marie");
  EXPECT_EQ(api->GetUserSessionByName(u"nobody", false), EmptyTrackingText(u"nobody"));
  EXPECT_EQ(api->GetUserSessionByName(u"nobody", true),
            u"<trackings>\r\n  <tracking/>\r\n</trackings>");
  api->LMSInitialize();
  api->LMSCommit();
  const std::string stored = ReadFile(storage.TrackingFile("c", "marie"));
  EXPECT_EQ(api->GetUserSessionByName(u"marie", false), Utf8ToWide(stored));

  api->Users->AddUser(u"marie", u"p", u"d");
  api->Users->AddUser(u"nobody", u"p", u"d");
  const std::u16string sessions = api->GetUsersSessions();
  EXPECT_TRUE(
      sessions.starts_with(u"<users>\r\n<user login=\"marie\">\r\n<trackings>\r\n"
                           u"  <tracking id=\"c\" login=\"marie\">\r\n"));
  EXPECT_TRUE(
      sessions.ends_with(u"</trackings></user>\r\n<user login=\"nobody\">\r\n"
                         u"<trackings>\r\n  <tracking/>\r\n</trackings></user>\r\n"
                         u"</users>"));
  EXPECT_EQ(api->GetUserData(u"k"), u"");
}

// Suspend data kept as a JSON array ends in "]": it is stored in its section as it is, and the
// home movie, whose XML parser decodes nothing in a CDATA section, gets it as it was set.
TEST_P(LmsModeTest, ValuesEndingInABracketAreStoredAndSentRaw) {
  PinnedDate pinned;
  Storage storage;
  const std::u16string mode = GetParam();
  auto api = storage.Runtime(mode, u"c", u"marie");
  api->LMSInitialize();
  api->CurrentSCO = 1;
  api->LMSSetValue(u"suspend_data", u"[1,2,3]");
  api->Users->AddUser(u"marie", u"p", u"");
  api->LMSCommit();
  EXPECT_TRUE(storage.log.empty()) << storage.log.front();

  EXPECT_NE(storage.StoredTracking(mode, u"c", u"marie")
                .find("<suspend_data><![CDATA[[1,2,3]]]></suspend_data>"),
            std::string::npos);
  auto fresh = storage.Runtime(mode, u"c", u"marie");
  fresh->LMSLoad();
  fresh->LoadUsers();
  ASSERT_EQ(fresh->Sessions.size(), 1u);
  EXPECT_EQ(fresh->Sessions[0]->Units[0]->SuspendData, u"[1,2,3]");
  // The element-only answers lay the section out on a line of its own.
  const std::u16string_view raw = u"<![CDATA[[1,2,3]]]>";
  EXPECT_NE(fresh->GetTrackingXml().find(raw), std::u16string::npos);
  EXPECT_NE(fresh->GetUserSessionByName(u"marie", false).find(raw), std::u16string::npos);
  EXPECT_NE(fresh->GetUserSessionByName(u"marie", true).find(raw), std::u16string::npos);
  EXPECT_NE(fresh->GetUsersSessions().find(raw), std::u16string::npos);
}

TEST(LmsApiTest, DocumentsTheOriginalWroteInTheCodePage) {
  PinnedDate pinned;
  Storage storage;
  // Code-page bytes under a UTF-8 declaration, nothing escaped, as the original stored them.
  WriteFile(
      storage.TrackingFile("c", "h\xC3\xA9l\xC3\xA8ne"),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<!-- Made with tavrel 250r019 -->\r\n"
      "<trackings>\r\n\t<tracking id=\"c\" login=\"h\xE9l\xE8ne\">\r\n\t\t<sessions>\r\n"
      "\t\t\t<session id=\"1\" date=\"05/03/2024\">\r\n\t\t\t\t<units>\r\n"
      "\t\t\t\t\t<sco id=\"1\" date=\"05/03/2024\">\r\n\t\t\t\t\t\t<cmi>\r\n"
      "<lesson_location><![CDATA[1]]></lesson_location>"
      "<lesson_status><![CDATA[compl\xE9t\xE9]]></lesson_status>"
      "<score><![CDATA[0]]></score><session_time><![CDATA[00:00:00]]></session_time>"
      "<suspend_data><![CDATA[r\xE9ponse=\x80 & co]]></suspend_data>"
      "</cmi></sco></units></session></sessions></tracking></trackings>\r\n");
  WriteFile(storage.UsersFile("c"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- Utilisateur du cdrom : c-->\r\n"
            "<users cdrom_id=\"c\">\r\n\t<user login=\"h\xE9l\xE8ne\" password=\"\xE9t\xE9\" "
            "date=\"01/01/2020\" />\r\n</users>");
  auto api = storage.Runtime(u"file", u"c", u"h\u00E9l\u00E8ne");
  api->LMSLoad();
  ASSERT_EQ(api->Sessions.size(), 1u);
  EXPECT_EQ(api->Sessions[0]->Units[0]->LessonStatus, u"compl\u00E9t\u00E9");
  EXPECT_EQ(api->Sessions[0]->Units[0]->SuspendData, u"r\u00E9ponse=\u20AC & co");
  api->LoadUsers();
  ASSERT_EQ(api->Users->UserList.size(), 1u);
  EXPECT_EQ(api->Users->UserList[0]->Login, u"h\u00E9l\u00E8ne");
  EXPECT_EQ(api->Users->UserList[0]->Password, u"\u00E9t\u00E9");
  EXPECT_NE(api->GetUserSessionByName(u"", false).find(u"compl\u00E9t\u00E9"),
            std::u16string::npos);
}

}  // namespace
}  // namespace kiv
