// kivplayer swf-info FILE...: the header of each SWF movie, as our reader reads it.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "platform/paths.h"
#include "support/swf_stream_reader.h"

namespace kiv::cli {

namespace {

// Twips and 8.8 frame rates are exact in a few decimals; print no more than they hold.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.11g", value);
  return text;
}

}  // namespace

int SwfInfoCommand(const Arguments& args) {
  if (args.empty()) {
    std::fprintf(stderr, "Usage: kivplayer swf-info FILE...\n");
    return 2;
  }
  int status = 0;
  for (const std::string& file : args) {
    const TSWFStreamReader reader(FromWorkingFolder(file));
    std::printf("%s\n", file.c_str());
    if (!reader.Valid()) {
      std::printf("  not an SWF movie\n");
      status = 1;
      continue;
    }
    std::printf("  version: %u\n", static_cast<unsigned>(reader.Version()));
    std::printf("  compressed: %s\n", reader.Compressed() ? "yes" : "no");
    std::printf("  frame size: %s x %s pixels\n", Number(reader.FrameWidth() / 20.0).c_str(),
                Number(reader.FrameHeight() / 20.0).c_str());
    std::printf("  frame rate: %s frames a second\n", Number(reader.FrameRate() / 256.0).c_str());
    std::printf("  frame count: %u\n", static_cast<unsigned>(reader.FrameCount()));
  }
  return status;
}

}  // namespace kiv::cli
