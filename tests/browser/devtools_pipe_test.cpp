// The debugging-protocol pipe: starting and answering,
// failures that must be errors rather than hangs, and the browser's end with the object.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "browser/devtools_pipe.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using std::chrono::milliseconds;

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

// A stand-in browser: a shell script that records its process id, then does what it is told.
std::string FakeBrowser(const testing::ScratchFolder& scratch, const std::string& body) {
  const std::string path = scratch / "browser.sh";
  testing::WriteFile(path, "#!/bin/sh\necho $$ > '" + scratch / "pid" + "'\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(DevToolsPipe, StartFailuresAreErrorsAndLeaveNothingRunning) {
  testing::ScratchFolder scratch;
  {
    TBrowserLaunch launch;
    launch.Program = "/nonexistent/chromium";
    try {
      TDevToolsPipe pipe(launch);
      FAIL() << "started a missing program";
    } catch (const BrowserError& error) {
      EXPECT_NE(std::string(error.what()).find("/nonexistent/chromium is not installed"), std::string::npos)
          << error.what();
    }
  }
  const struct {
    const char* body;
    const char* said;
  } cases[] = {
      {"echo 'cannot open display' >&2; exit 3", "cannot open display"},  // its last words
      {"exec sleep 30", "did not answer Browser.getVersion within 500 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    TBrowserLaunch launch;
    launch.Program = FakeBrowser(scratch, c.body);
    launch.StartTimeout = milliseconds(500);
    const auto started = std::chrono::steady_clock::now();
    try {
      TDevToolsPipe pipe(launch);
      FAIL() << "a browser that never answers was taken as started";
    } catch (const BrowserError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    const pid_t pid = std::stoi(testing::ReadFile(scratch / "pid"));
    EXPECT_TRUE(ProcessGone(pid)) << pid;
  }
}

TEST(DevToolsPipe, TalksToChromiumAndEndsItWithTheObject) {
  const std::string chromium = FindExecutable("chromium");
  if (chromium.empty()) GTEST_SKIP() << "needs Chromium (apt-get install chromium)";
  pid_t pid = -1;
  std::string profile;
  {
    TDevToolsPipe pipe(TBrowserLaunch{chromium, {}, milliseconds(30000)});
    pid = pipe.ProcessId();
    profile = pipe.ProfileFolder();
    EXPECT_TRUE(std::filesystem::is_directory(profile));
    const auto version = pipe.Call("Browser.getVersion");
    EXPECT_NE(version.value("product", std::string()).find("Chrom"), std::string::npos) << version.dump();

    try {
      pipe.Call("No.suchMethod");
      FAIL() << "an error answer was taken as a result";
    } catch (const BrowserError& error) {
      EXPECT_NE(std::string(error.what()).find("No.suchMethod failed: "), std::string::npos) << error.what();
    }

    // Events are handed over as they come and can be waited for afterwards.
    int created = 0;
    pipe.OnEvent = [&created](const TDevToolsEvent& event) { created += event.Method == "Target.targetCreated"; };
    pipe.Call("Target.setDiscoverTargets", {{"discover", true}});
    pipe.Call("Target.createTarget", {{"url", "about:blank"}});
    const TDevToolsEvent event = pipe.WaitForEvent("Target.targetCreated");
    EXPECT_TRUE(event.Params.contains("targetInfo"));
    EXPECT_GE(created, 1);
    EXPECT_THROW(pipe.WaitForEvent("Never.happens", {}, milliseconds(200)), BrowserError);
    EXPECT_TRUE(pipe.Running());
  }
  EXPECT_TRUE(ProcessGone(pid));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(profile).parent_path()));
}

TEST(DevToolsPipe, ABrowserThatDiesIsAnErrorNotAHang) {
  const std::string chromium = FindExecutable("chromium");
  if (chromium.empty()) GTEST_SKIP() << "needs Chromium (apt-get install chromium)";
  TDevToolsPipe pipe(TBrowserLaunch{chromium, {}, milliseconds(30000)});
  ::kill(pipe.ProcessId(), SIGKILL);
  EXPECT_THROW(pipe.Call("Browser.getVersion", {}, {}, milliseconds(10000)), BrowserError);
  EXPECT_FALSE(pipe.Running());
  EXPECT_THROW(pipe.Call("Browser.getVersion"), BrowserError);  // and again, at once
}

}  // namespace
}  // namespace kiv
