// kivplayer probe FILE...: the pixel size of each media file, as the report printer sees it.
#include <cstdio>

#include "cli/commands.h"
#include "platform/paths.h"
#include "support/media_probe.h"

namespace kiv::cli {

int ProbeCommand(const Arguments& args) {
  if (args.empty()) {
    std::fprintf(stderr, "Usage: kivplayer probe FILE...\n");
    return 2;
  }
  int status = 0;
  for (const std::string& file : args) {
    const MediaSizeProbe probe = ProbeMediaSizeWithReason(FromWorkingFolder(file));
    if (probe.has_size) {
      std::printf("%s: %dx%d\n", file.c_str(), probe.width, probe.height);
    } else {
      std::printf("%s: no size (%s)\n", file.c_str(), probe.reason.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace kiv::cli
