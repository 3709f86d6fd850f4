// kivplayer run [COURSE] [--road FILE] [--work FOLDER] [--record]: plays a course on the
// headless host.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/road_runner.h"
#include "cli/commands.h"
#include "cli/install_layout.h"
#include "platform/paths.h"

namespace kiv::cli {

namespace {

constexpr const char* kUsage =
    "usage: kivplayer run [COURSE] [--road FILE] [--work FOLDER]\n"
    "  COURSE  the course folder (default: the demo course)\n"
    "  --road  the road to play (default: COURSE/demo.road)\n"
    "  --work  the folder ${WORK} names in the road (default: a temporary folder, removed)\n"
    "  --record  write the found value into each missing file of \"same FILE\" (review it!)\n";

}  // namespace

int RunCommand(const Arguments& args) {
  TRoadRunOptions options;
  std::optional<std::string> course;
  std::optional<std::string> road;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == "--road" || arg == "--work") && i + 1 < args.size()) {
      if (arg == "--road") {
        road = FromWorkingFolder(args[i + 1]);
      } else {
        options.WorkFolder = FromWorkingFolder(args[i + 1]);
      }
      ++i;
    } else if (arg == "--record") {
      options.RecordMissing = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.starts_with("--") && !course) {
      course = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  course = CourseOrDemo(course, "run");
  if (!course) return 2;
  if (!road) {
    road = (std::filesystem::path(*course) / "demo.road").string();
    if (!std::filesystem::exists(*road)) {
      std::fprintf(stderr,
                   "kivplayer run: %s has no demo.road; give the road to play with --road FILE, "
                   "or play the course in a window with kivplayer play\n",
                   course->c_str());
      return 2;
    }
  }
  options.CourseFolder = *course;
  options.RoadPath = *road;
  return RunRoad(options, std::cout, std::cerr);
}

}  // namespace kiv::cli
