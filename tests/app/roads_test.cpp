// Whole runs of the program on the headless host: roads played on the demo course, with the
// stored documents compared byte for byte.
#include "app/road_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv::testing {
namespace {

const std::string kDemoCourse = std::string(KIV_SOURCE_DIR) + "/examples/demo-course";
const std::string kRoads = std::string(KIV_TEST_DATA) + "/app/roads/";

class Roads : public ::testing::Test {
 protected:
  // Plays a road; out and err keep what the runner printed.
  int Play(const std::string& road, std::string course = kDemoCourse,
           std::optional<std::string> work = std::nullopt) {
    TRoadRunOptions options;
    options.CourseFolder = std::move(course);
    options.RoadPath = road;
    options.WorkFolder = work.value_or(scratch_ / "work");
    std::ostringstream out_stream, err_stream;
    const int code = RunRoad(options, out_stream, err_stream);
    out = out_stream.str();
    err = err_stream.str();
    return code;
  }

  ScratchFolder scratch_;
  ScopedEnv today_{"KIV_TODAY", "2024-03-15"};
  ScopedEnv format_{"KIV_DATE_FORMAT", "%d/%m/%Y"};
  ScopedEnv data_{"XDG_DATA_HOME", scratch_ / "data"};
  ScopedEnv registry_{"KIV_REGISTRY", scratch_ / "registry.sqlite"};
  ScopedEnv config_{"XDG_CONFIG_HOME", scratch_ / "config"};
  ScopedEnv home_{"HOME", scratch_ / "home"};
  ScopedEnv temp_{"TEMP", scratch_.path()};
  std::string out;
  std::string err;
};

TEST_F(Roads, TypicalRoadInFileMode) {
  EXPECT_EQ(Play(kRoads + "typical_file.road"), 0) << err << out;
  EXPECT_NE(out.find("home <- onLoadTrackingCompleteEvent;<?xml"), std::string::npos);
  EXPECT_NE(out.find("log: GoToSCO : 3"), std::string::npos);
}

TEST_F(Roads, TypicalRoadInRegistryMode) {
  EXPECT_EQ(Play(kRoads + "typical_reg.road"), 0) << err << out;
  EXPECT_TRUE(FileExists(scratch_ / "registry.sqlite"));
}

TEST_F(Roads, AccentedLoginAndSuspendDataComeBackAfterAReload) {
  ASSERT_EQ(Play(kRoads + "accented_1.road"), 0) << err << out;
  EXPECT_EQ(Play(kRoads + "accented_2.road"), 0) << err << out;
}

TEST_F(Roads, NavigationBetweenScos) {
  EXPECT_EQ(Play(kRoads + "navigation.road"), 0) << err << out;
}

TEST_F(Roads, MissingScoMovieRestartsTheHomeMovie) {
  const std::string course = scratch_ / "course";
  std::filesystem::copy(kDemoCourse, course, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(RemoveFile(course + "/SCO_0002/kiv.swf"));
  EXPECT_EQ(Play(kRoads + "missing_sco.road", course), 0) << err << out;
}

TEST_F(Roads, DemoRoadPlaysAndCleansItsWorkFolder) {
  EXPECT_EQ(Play(kDemoCourse + "/demo.road", kDemoCourse, ""), 0) << err << out;
  EXPECT_NE(out.find("road complete"), std::string::npos);
  // Its own work folder was made under TEMP and removed.
  EXPECT_FALSE(FolderExists(scratch_ / "kivroad1"));
  EXPECT_NE(out.find("log: sendQuit : "), std::string::npos);
}

// A course folder with accents and spaces: the movies get it through the code page, one character
// a byte, and the demo road's ${COURSE} is compared as they see it.
TEST_F(Roads, DemoRoadPlaysInAnAccentedCourseFolder) {
  const std::string course = scratch_ / "Cours \u00E9t\u00E9";
  std::filesystem::copy(kDemoCourse, course, std::filesystem::copy_options::recursive);
  EXPECT_EQ(Play(course + "/demo.road", course), 0) << err << out;
  EXPECT_NE(out.find("road complete"), std::string::npos) << out;
  // A small road of characters outside the Basic Multilingual Plane.
  WriteFile(scratch_ / "r.road",
            "expect home param sCdromPath is ${COURSE}\n"
            "set home v \U0001F389 f\u00EAte\n"
            "expect home variable v is \U0001F389 f\u00EAte\n"
            "home SetLang \U0001F389\n"
            "expect log has SetLang : \U0001F389\n");
  EXPECT_EQ(Play(scratch_ / "r.road", course), 0) << err << out;
}

// Every log line shows the characters of its message: a command's code-page text, characters the
// code page lacks, and an error that names a native path.
TEST_F(Roads, LogLinesShowTheirCharacters) {
  const std::string work = scratch_ / "work";
  // A folder stands where the tracking document goes, so that storing it fails.
  ASSERT_TRUE(MakeFolders(work + "/enti\u00E8re/alice/tracking.xml/x"));
  WriteFile(scratch_ / "r.road",
            "home SetTrackMode file\n"
            "home SetTrackPath ${WORK}\n"
            "home SetTrackingId enti\u00E8re\n"
            "home SetLogin alice\n"
            "home SetLang Donn\u00E9es \u0141\n"
            "home LMSInitialize\n"
            "home LMSCommit\n"
            "expect log has SetLang : Donn\u00E9es \u0141\n"
            "expect log has ${WORK}/enti\u00E8re/alice/tracking.xml\n");
  // The road is played, but the progress it stored was not: the run says so.
  EXPECT_EQ(Play(scratch_ / "r.road", kDemoCourse, work), 1) << err << out;
  EXPECT_NE(err.find("progress was not saved (1 place(s) failed)"), std::string::npos) << err;
  EXPECT_NE(out.find("\nmessage box: Your progress could not be saved."), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nlog: SetLang : Donn\u00E9es \u0141\n"), std::string::npos) << out;
  const size_t stored = out.find("\nlog: Tracking not stored");
  ASSERT_NE(stored, std::string::npos) << out;
  EXPECT_NE(out.find(work + "/enti\u00E8re/alice/tracking.xml", stored), std::string::npos) << out;
}

TEST_F(Roads, FailuresNameTheLineAndStopTheRoad) {
  struct Case {
    const char* name;
    const char* road;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"unmet expectation", "home SetLang fr\n\nexpect home param sLang is de\nhome sendQuit\n", 1,
       "bad.road:3: expected \"expect home param sLang is de\": found \"\""},
      {"command for a missing player", "sco sendQuit\n", 1, "bad.road:1: there is no SCO player"},
      {"command after the window closed", "home sendQuit\nhome SetLang fr\n", 1,
       "bad.road:2: the program has ended"},
      {"same with a missing file", "expect message same nothing.txt\n", 1, "bad.road:1: expected"},
      {"a line that is no step plays nothing", "home sendQuit\nfly away\n", 2,
       "bad.road:2: unknown step \"fly\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string road = scratch_ / "bad.road";
    WriteFile(road, c.road);
    EXPECT_EQ(Play(road), c.code) << out;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    if (c.code == 2) {
      EXPECT_EQ(out.find("log: sendQuit"), std::string::npos);
    }
    if (c.code == 1 && std::string(c.name) == "unmet expectation") {
      EXPECT_EQ(out.find("log: sendQuit"), std::string::npos);  // stopped at the failure
    }
  }
}

TEST_F(Roads, MissingCourseOrRoadIsReported) {
  EXPECT_EQ(Play(scratch_ / "nothing.road"), 2);
  EXPECT_NE(err.find("nothing.road does not exist"), std::string::npos) << err;
  EXPECT_EQ(Play(kRoads + "typical_file.road", scratch_ / "no-course"), 2);
  EXPECT_NE(err.find("no-course does not exist"), std::string::npos) << err;
}

TEST_F(Roads, PlayerCodeThatCannotBeOpenedStopsStartUp) {
  WriteFile(scratch_ / "r.road", "expect open\n");
  TRoadRunOptions options;
  options.CourseFolder = kDemoCourse;
  options.RoadPath = scratch_ / "r.road";
  options.WorkFolder = scratch_ / "work";
  options.PlayerCodePath = scratch_ / "bin/flash.ocx";
  std::ostringstream out_stream, err_stream;
  EXPECT_EQ(RunRoad(options, out_stream, err_stream), 1);
  EXPECT_NE(err_stream.str().find(scratch_ / "bin/flash.ocx"), std::string::npos);
}

}  // namespace
}  // namespace kiv::testing
