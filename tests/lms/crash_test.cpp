// A learner's tracking file survives a player killed at any moment of a commit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "lms/lms_api.h"
#include "lms/lms_testing.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "testing/scratch.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

using testing::PinnedDate;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::ScratchFolder;
using testing::ThreeScoCourse;

std::unique_ptr<TLMSAPI> Runtime(TParcours* course, const std::string& folder,
                                 std::u16string mode = u"file") {
  auto api = std::make_unique<TLMSAPI>(course);
  api->TrackMode = std::move(mode);
  api->TrackPath = AnsiToWide(folder);
  api->TrackingId = u"course";
  api->Login = u"marie";
  return api;
}

// Kills per test: KIV_CRASH_KILLS (the soak run of scripts/crash-soak.sh uses 1,000), else a
// number that keeps ./test.sh quick.
int Kills(int quick) {
  const char* given = std::getenv("KIV_CRASH_KILLS");
  return given && std::atoi(given) > 0 ? std::atoi(given) : quick;
}

// Large enough that a kill often lands while the file is being written.
const std::u16string kPayload(100000, u'x');

std::u16string SuspendData(long n) {
  return u"n=" + Wide(std::to_string(n)) + u";" + kPayload;
}

TEST(CrashTest, KilledCommitsLeaveTheOldOrTheNewDocument) {
  PinnedDate pinned;
  ScratchFolder folder;
  auto course = ThreeScoCourse();
  {
    auto api = Runtime(course.get(), folder.path());
    api->LMSInitialize();
    api->CurrentSCO = 1;
    api->LMSSetValue(u"suspend_data", SuspendData(0));
    api->LMSCommit();
  }
  std::mt19937 random(20240305);
  long last = 0;
  const int kills = Kills(60);
  for (int kill = 1; kill <= kills; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The writer never leaves this block: it is killed, or stops at its first failure.
      try {
        auto api = Runtime(course.get(), folder.path());
        api->LMSLoad();
        api->CurrentSession = 1;
        api->CurrentSCO = 1;
        for (long i = 0;; ++i) {
          api->LMSSetValue(u"suspend_data", SuspendData(kill * 1000000L + i));
          api->LMSCommit();
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(500, 12000)(random));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";

    auto reader = Runtime(course.get(), folder.path());
    ASSERT_NO_THROW(reader->LMSLoad()) << "after kill " << kill;
    ASSERT_EQ(reader->Sessions.size(), 1u) << "after kill " << kill;
    const std::u16string& data = reader->Sessions[0]->Units[0]->SuspendData;
    ASSERT_TRUE(data.starts_with(u"n=") && data.ends_with(u";" + kPayload))
        << "after kill " << kill;
    const long n = std::stol(WideToUtf8(data.substr(2, data.find(u';') - 2)));
    ASSERT_GE(n, last) << "an older document came back after kill " << kill;
    last = n;
  }
  EXPECT_GT(last, 0) << "no commit of a killed writer ever landed";
  // Each writer had loaded the document it replaced, so no backup was made.
  EXPECT_FALSE(std::filesystem::exists(folder / "course/marie/tracking.xml.1"));
}

// A writer that never loads keeps the stored document as a numbered backup before each commit:
// killed at any moment, it leaves the document whole, and each backup whole or absent.
class CrashBackupTest : public ::testing::TestWithParam<std::u16string> {};

INSTANTIATE_TEST_SUITE_P(Modes, CrashBackupTest, ::testing::Values(u"file", u"reg"),
                         [](const auto& info) { return WideToAnsi(info.param); });

TEST_P(CrashBackupTest, KilledBackupsLeaveWholeDocuments) {
  PinnedDate pinned;
  ScratchFolder folder;
  ScopedEnv registry("KIV_REGISTRY", folder / "registry.sqlite");
  const std::u16string mode = GetParam();
  auto course = ThreeScoCourse();
  const std::u16string key = u"\\Software\\vedrix\\tracking\\course\\marie";
  auto stored = [&](int n) -> std::string {
    const std::string suffix = n == 0 ? "" : "." + std::to_string(n);
    if (mode == u"reg") return RegistryStore().ReadString(key, Wide("tracking" + suffix));
    const std::string file = folder / ("course/marie/tracking.xml" + suffix);
    return std::filesystem::exists(file) ? ReadFile(file) : std::string();
  };
  auto whole = [&](const std::string& bytes) {
    auto reader = Runtime(course.get(), folder.path(), mode);
    reader->ReadStoredTracking(bytes);
    return reader->Sessions.size() == 1 &&
           reader->Sessions[0]->Units[0]->SuspendData.ends_with(u";" + kPayload);
  };
  std::mt19937 random(20261212);
  const int kills = Kills(30);
  for (int kill = 1; kill <= kills; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (long i = 0;; ++i) {
          auto api = Runtime(course.get(), folder.path(), mode);
          api->LMSInitialize();
          api->CurrentSCO = 1;
          api->LMSSetValue(u"suspend_data", SuspendData(kill * 1000000L + i));
          api->LMSCommit();
        }
      } catch (...) {
      }
      ::_exit(1);
    }
    // Long enough, even on a busy machine, for most writers to commit a few times.
    ::usleep(std::uniform_int_distribution<useconds_t>(2000, 60000)(random));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
    const std::string document = stored(0);
    if (document.empty()) continue;  // killed before the first commit
    ASSERT_TRUE(whole(document)) << "after kill " << kill;
  }
  int backups = 0;
  for (int n = 1; !stored(n).empty(); ++n, ++backups) {
    ASSERT_TRUE(whole(stored(n))) << "backup " << n;
  }
  EXPECT_GT(backups, 0) << "no commit kept a backup";
  if (mode == u"file") {
    // A kill may leave a temporary file of an unfinished write, but never a backup that is not
    // whole under a backup's name, nor one past a gap.
    int named = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "course/marie")) {
      named += entry.path().filename().string().starts_with("tracking.xml.");
    }
    EXPECT_EQ(named, backups);
  }
}

}  // namespace
}  // namespace kiv
