#include "cli/install_layout.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"
#include "platform/source_tree.h"

namespace kiv::cli {

namespace fs = std::filesystem;

std::optional<fs::path> FindShipped(const fs::path& marker) {
  std::error_code error;
  std::vector<fs::path> starts;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) starts.push_back(program.parent_path());
  starts.push_back(fs::current_path(error));
  for (fs::path folder : starts) {
    for (; !folder.empty(); folder = folder.parent_path()) {
      if (fs::exists(folder / marker, error)) return folder;
      if (folder == folder.root_path()) break;
    }
  }
  const fs::path tree = SourceTreeFolder();
  if (fs::exists(tree / marker, error)) return tree;
  return std::nullopt;
}

std::optional<fs::path> FindDemoCourse() {
  if (const char* given = std::getenv("KIV_DEMO_COURSE"); given && *given) {
    return fs::path(FromWorkingFolder(given));
  }
  if (auto top = FindShipped("examples/demo-course/imsmanifest.xml")) {
    return *top / "examples" / "demo-course";
  }
  return std::nullopt;
}

std::optional<std::string> CourseOrDemo(const std::optional<std::string>& given,
                                        std::string_view command) {
  if (given) return FromWorkingFolder(*given);
  if (const std::optional<fs::path> demo = FindDemoCourse()) return demo->string();
  std::fprintf(stderr,
               "kivplayer %.*s: the demo course (examples/demo-course) was not found; give a "
               "course folder or set KIV_DEMO_COURSE\n",
               static_cast<int>(command.size()), command.data());
  return std::nullopt;
}

}  // namespace kiv::cli
