// Opening documents with the desktop, through a launcher of ours that records its arguments
// and answers with the status it is told to.
#include "platform/shell_open.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

class ShellOpenTest : public ::testing::Test {
 protected:
  // A launcher that writes each argument on a line of its own into calls, then sleeps and
  // exits as the files beside it say.
  void SetUp() override {
    testing::WriteFile(launcher_,
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + calls_ +
                           "'; done\nsleep $(cat '" + scratch_ / "sleep" + "' 2>/dev/null || echo 0)\n"
                           "exit $(cat '" + scratch_ / "status" + "' 2>/dev/null || echo 0)\n");
    chmod(launcher_.c_str(), 0700);
  }
  void Answer(int status, int seconds = 0) {
    testing::WriteFile(scratch_ / "status", std::to_string(status));
    testing::WriteFile(scratch_ / "sleep", std::to_string(seconds));
  }
  std::string Calls() { return ReadFileBytes(calls_).value_or(""); }

  testing::ScratchFolder scratch_;
  const std::string launcher_ = scratch_ / "open";
  const std::string calls_ = scratch_ / "calls";
  testing::ScopedEnv command_{"KIV_OPEN_COMMAND", launcher_};
};

TEST_F(ShellOpenTest, LocalFilesMustExistAndAddressesPassUnchanged) {
  const std::string document = scratch_ / "my notes; $(true).pdf";
  testing::WriteFile(document, "%PDF");
  struct Case {
    std::string target;
    std::optional<std::string> result;
    std::string argument;  // what the launcher got; empty: not started
  };
  const Case cases[] = {
      {document, std::nullopt, document},
      {scratch_.path(), std::nullopt, scratch_.path()},
      {"https://example.org/a b?x=1&y=2", std::nullopt, "https://example.org/a b?x=1&y=2"},
      {"mailto:someone@example.org", std::nullopt, "mailto:someone@example.org"},
      {scratch_ / "missing.pdf", "No such file or directory", ""},
      {"", "No such file or directory", ""},
      {"C:\\docs\\missing.pdf", "No such file or directory", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RemoveFile(calls_);
    EXPECT_EQ(ShellOpen(c.target), c.result);
    EXPECT_EQ(Calls(), c.argument.empty() ? "" : c.argument + "\n");
  }
}

TEST_F(ShellOpenTest, LauncherFailuresWithinTwoSecondsAreFailures) {
  Answer(4);
  const auto failed = ShellOpen("https://example.org/");
  ASSERT_TRUE(failed.has_value());
  EXPECT_NE(failed->find("exit status 4"), std::string::npos) << *failed;
  Answer(2);
  EXPECT_EQ(ShellOpen("https://example.org/"), "No such file or directory");

  // Still running after two seconds: it has the target, whatever it does later.
  Answer(1, 3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ShellOpen("https://example.org/"), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));

  testing::ScopedEnv missing{"KIV_OPEN_COMMAND", scratch_ / "no-such-launcher"};
  const auto not_started = ShellOpen("https://example.org/");
  ASSERT_TRUE(not_started.has_value());
  EXPECT_NE(not_started->find("No such file or directory"), std::string::npos) << *not_started;
}

TEST(ShellOpen, UrlSchemes) {
  for (const char* url : {"http://x", "https://x", "mailto:a@b", "file:///tmp/x", "ms-help+x.y:z"}) {
    EXPECT_TRUE(HasUrlScheme(url)) << url;
  }
  for (const char* path : {"C:\\x.pdf", "c:x", "/tmp/a:b", "doc.pdf", "1http://x", ":x", "a b:c"}) {
    EXPECT_FALSE(HasUrlScheme(path)) << path;
  }
}

}  // namespace
}  // namespace kiv
