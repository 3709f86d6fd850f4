// The demo course's committed movies through the executable: swf-info reads them, and make-demo
// writes the same bytes into a copy of the course.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

const std::string kCourse = std::string(KIV_SOURCE_DIR) + "/examples/demo-course";

struct CliRun {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

CliRun Kivplayer(const std::string& arguments) {
  const std::string command =
      std::string(KIV_BINARY_DIR) + "/src/kivplayer " + arguments + " 2>&1";
  CliRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(DemoCourseCli, SwfInfoReadsTheCommittedMovies) {
  const std::string home = kCourse + "/cdrom/cdrom.swf";
  const std::string sco = kCourse + "/SCO_0002/kiv.swf";
  const CliRun run = Kivplayer("swf-info '" + home + "' '" + sco + "'");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, home + "\n  version: 8\n  compressed: no\n  frame size: 800 x 600 pixels\n"
                               "  frame rate: 12 frames a second\n  frame count: 3\n" +
                            sco + "\n  version: 8\n  compressed: no\n  frame size: 800 x 600 pixels\n"
                                  "  frame rate: 12 frames a second\n  frame count: 1\n");
}

TEST(DemoCourseCli, MakeDemoWritesTheCommittedMoviesAndNamesAMissingManifest) {
  ScratchFolder scratch;
  const std::string copy = scratch / "course";
  WriteFile(copy + "/imsmanifest.xml", ReadFile(kCourse + "/imsmanifest.xml"));
  CliRun run = Kivplayer("make-demo '" + copy + "'");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("wrote SCO_0003/kiv.swf"), std::string::npos) << run.output;
  for (const char* movie : {"/cdrom/cdrom.swf", "/SCO_0001/kiv.swf", "/SCO_0003/kiv.swf"}) {
    EXPECT_EQ(ReadFile(copy + movie), ReadFile(kCourse + movie)) << movie;
  }
  run = Kivplayer("make-demo '" + copy + "'");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("up to date"), std::string::npos) << run.output;

  run = Kivplayer("make-demo '" + (scratch / "nothing") + "'");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.output.find(scratch / "nothing/imsmanifest.xml"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kiv
