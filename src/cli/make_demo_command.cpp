// kivplayer make-demo FOLDER: writes the demo course's movies from its manifest.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "flashhost/demo_movies.h"
#include "platform/paths.h"

namespace kiv::cli {

int MakeDemoCommand(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "Usage: kivplayer make-demo FOLDER\n");
    return 2;
  }
  const std::vector<std::string> written = WriteDemoMovies(FromWorkingFolder(args[0]));
  for (const std::string& file : written) std::printf("wrote %s\n", file.c_str());
  if (written.empty()) std::printf("the movies of %s are up to date\n", args[0].c_str());
  return 0;
}

}  // namespace kiv::cli
