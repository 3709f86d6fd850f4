// Several players committing to one learner and one user store at once lose nothing: every value
// one of them stored is in the stored document or in a numbered backup, and every user added is
// in the stored users.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "lms/lms_api.h"
#include "lms/lms_testing.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::PinnedDate;
using testing::ReadFile;
using testing::ScopedEnv;
using testing::ScratchFolder;
using testing::ThreeScoCourse;

constexpr int kPlayers = 4;
constexpr int kRounds = 10;

class ConcurrencyTest : public ::testing::TestWithParam<std::u16string> {};

INSTANTIATE_TEST_SUITE_P(Modes, ConcurrencyTest, ::testing::Values(u"file", u"reg"),
                         [](const auto& info) { return WideToAnsi(info.param); });

std::string Mark(int player, int round) {
  return "p" + std::to_string(player) + "r" + std::to_string(round) + "!";
}

TEST_P(ConcurrencyTest, PlayersCommittingAtOnceLoseNothing) {
  PinnedDate pinned;
  ScratchFolder folder;
  ScopedEnv registry("KIV_REGISTRY", folder / "registry.sqlite");
  const std::u16string mode = GetParam();
  auto course = ThreeScoCourse();
  auto runtime = [&](std::u16string login) {
    auto api = std::make_unique<TLMSAPI>(course.get());
    api->TrackMode = mode;
    api->TrackPath = AnsiToWide(folder / "track");
    api->TrackingId = u"course";
    api->Login = std::move(login);
    return api;
  };

  std::vector<pid_t> players;
  for (int player = 0; player < kPlayers; ++player) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int round = 0; round < kRounds; ++round) {
        try {
          // As a home movie does: the user list, a new user, the learner's tracking, one SCO.
          auto api = runtime(u"marie");
          api->LoadUsers();
          api->AddUser(Wide("u" + Mark(player, round)), u"pw");
          api->LMSLoad();
          api->LMSInitialize();
          api->CurrentSCO = 1 + round % 3;
          api->LMSSetValue(u"suspend_data", Wide(Mark(player, round)));
          api->LMSCommit();
        } catch (...) {
          ++failures;
        }
      }
      ::_exit(failures);
    }
    players.push_back(child);
  }
  for (pid_t child : players) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a player failed";
  }

  // Everything stored for the learner: the document and its numbered backups.
  std::string tracking;
  const std::u16string key = u"\\Software\\vedrix\\tracking\\course\\marie";
  for (int n = 0;; ++n) {
    const std::string suffix = n == 0 ? "" : "." + std::to_string(n);
    std::string bytes;
    if (mode == u"reg") {
      bytes = RegistryStore().ReadString(key, Wide("tracking" + suffix));
    } else if (const std::string file = folder / ("track/course/marie/tracking.xml" + suffix);
               ::access(file.c_str(), F_OK) == 0) {
      bytes = ReadFile(file);
    }
    if (bytes.empty() && n > 0) break;
    tracking += bytes;
  }
  auto reader = runtime(u"nobody");
  reader->LoadUsers();
  const TextList logins = reader->Users->Logins();
  const std::set<std::u16string> users(logins.begin(), logins.end());

  int lost_values = 0;
  int lost_users = 0;
  for (int player = 0; player < kPlayers; ++player) {
    for (int round = 0; round < kRounds; ++round) {
      lost_values += tracking.find("[" + Mark(player, round) + "]") == std::string::npos;
      lost_users += users.count(Wide("u" + Mark(player, round))) == 0;
    }
  }
  EXPECT_EQ(lost_values, 0) << "suspend data in neither the document nor a backup";
  EXPECT_EQ(lost_users, 0) << "users missing from the stored users";
  EXPECT_EQ(logins.size(), size_t{kPlayers * kRounds}) << "a user stored twice";
}

}  // namespace
}  // namespace kiv
