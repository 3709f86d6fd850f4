// The document commands played along a road on the demo course, as `kivplayer run` plays it.
#include <gtest/gtest.h>

#include <sstream>

#include "app/road_runner.h"
#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv::testing {
namespace {

TEST(DocumentRoad, ExportTextFileAndCancelledCapture) {
  ScratchFolder scratch;
  ScopedEnv data{"XDG_DATA_HOME", scratch / "data"};
  ScopedEnv registry{"KIV_REGISTRY", scratch / "registry.sqlite"};
  ScopedEnv home{"HOME", scratch / "home"};
  ScopedEnv temp{"TEMP", scratch.path()};
  ScopedEnv cups{"CUPS_SERVER", scratch / "no-cups.sock"};
  TRoadRunOptions options;
  options.CourseFolder = std::string(KIV_SOURCE_DIR) + "/examples/demo-course";
  options.RoadPath = std::string(KIV_TEST_DATA) + "/app/roads/documents.road";
  options.WorkFolder = scratch / "work";
  MakeFolders(options.WorkFolder);
  std::ostringstream out, err;
  EXPECT_EQ(RunRoad(options, out, err), 0) << err.str() << out.str();
  EXPECT_FALSE(FolderExists(scratch / "kivrunner1"));
}

}  // namespace
}  // namespace kiv::testing
