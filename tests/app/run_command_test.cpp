// The kivplayer executable's run command, as run.sh starts it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv::testing {
namespace {

const std::string kProgram = std::string(KIV_BINARY_DIR) + "/src/kivplayer";

struct Result {
  int code = -1;
  std::string out;
};

// Runs the program from the scratch folder, with a home of its own and no KIV_DEMO_COURSE.
Result RunProgram(const ScratchFolder& scratch, const std::string& arguments,
                  const std::string& program = kProgram) {
  const std::string line = "cd '" + scratch.path() + "' && env -u KIV_DEMO_COURSE HOME='" +
                           scratch.path() + "/home' XDG_DATA_HOME='" + scratch.path() +
                           "/data' TEMP='" + scratch.path() + "' '" + program + "' " + arguments +
                           " 2>&1";
  Result result;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, read);
  const int status = ::pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(RunCommand, WithoutArgumentsPlaysTheDemoRoadAndTouchesNothingElse) {
  if (!FileExists(kProgram)) GTEST_SKIP() << "kivplayer is not built";
  ScratchFolder scratch;
  const Result result = RunProgram(scratch, "run");
  EXPECT_EQ(result.code, 0) << result.out;
  EXPECT_NE(result.out.find("road complete"), std::string::npos) << result.out;
  // Tracking went to the run's own work folder, which is gone; no data folder was made.
  EXPECT_FALSE(FolderExists(scratch / "kivroad1"));
  EXPECT_FALSE(FolderExists(scratch / "data"));
  EXPECT_FALSE(FolderExists(scratch / "home"));
}

// Neither the program nor the working folder is inside the source tree: the program finds its
// demo course in the tree it was built from.
TEST(RunCommand, FindsTheDemoCourseWhereverTheProgramIs) {
  if (!FileExists(kProgram)) GTEST_SKIP() << "kivplayer is not built";
  ScratchFolder scratch;
  const std::string program = scratch / "bin/kivplayer";
  std::filesystem::create_directories(scratch / "bin");
  std::error_code error;
  std::filesystem::create_hard_link(kProgram, program, error);
  if (error) std::filesystem::copy_file(kProgram, program);
  const Result result = RunProgram(scratch, "run", program);
  EXPECT_EQ(result.code, 0) << result.out;
  EXPECT_NE(result.out.find("road complete"), std::string::npos) << result.out;
}

TEST(RunCommand, ReportsAFailedRoadAndBadArguments) {
  if (!FileExists(kProgram)) GTEST_SKIP() << "kivplayer is not built";
  ScratchFolder scratch;
  WriteFile(scratch / "r.road", "expect sco present\n");
  const std::string course = std::string(KIV_SOURCE_DIR) + "/examples/demo-course";
  Result result = RunProgram(scratch, "run '" + course + "' --road r.road");
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.out.find("r.road:1: expected \"expect sco present\": found nothing"),
            std::string::npos)
      << result.out;
  result = RunProgram(scratch, "run '" + scratch.path() + "'");
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.out.find("has no demo.road"), std::string::npos) << result.out;
  EXPECT_EQ(RunProgram(scratch, "run --bogus").code, 2);
}

}  // namespace
}  // namespace kiv::testing
