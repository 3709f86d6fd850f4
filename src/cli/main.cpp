#include <clocale>
#include <cstdio>
#include <exception>
#include <string_view>

#include "cli/commands.h"

namespace {

struct Command {
  std::string_view name;
  std::string_view usage;
  int (*run)(const kiv::cli::Arguments&);
};

constexpr Command kCommands[] = {
    {"probe", "probe FILE...      print the pixel size of SWF, JPEG and BMP files",
     kiv::cli::ProbeCommand},
    {"xml", "xml FILE           load an XML file and write it back indented",
     kiv::cli::XmlCommand},
    {"swf-info", "swf-info FILE...   print the header of SWF movies as our reader reads it",
     kiv::cli::SwfInfoCommand},
    {"run", "run [COURSE] [--road FILE]  play a course along a road on the headless host",
     kiv::cli::RunCommand},
    {"print", "print EXPORT.xml (-o OUT.pdf | --printer [NAME])  lay out an export document",
     kiv::cli::PrintCommand},
    {"play", "play [COURSE] [--no-browser]  play a course in a window (Ruffle in Chromium)",
     kiv::cli::PlayCommand},
    {"tracking", "tracking --mode reg|file [--path FOLDER] --id ID --login LOGIN [--summary]  print a learner's stored tracking",
     kiv::cli::TrackingCommand},
    {"users", "users --mode reg|file [--path FOLDER] --id ID  print the stored user document",
     kiv::cli::UsersCommand},
    {"make-demo", "make-demo FOLDER   write the demo course's movies from its manifest",
     kiv::cli::MakeDemoCommand},
};

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "Usage: kivplayer COMMAND [ARGUMENTS]\n\nCommands:\n");
  for (const Command& command : kCommands) {
    std::fprintf(to, "  %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  std::string_view name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") {
    PrintUsage(stdout);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    try {
      return command.run(kiv::cli::Arguments(argv + 2, argv + argc));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "kivplayer %s: %s\n", argv[1], error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "kivplayer: unknown command \"%s\"\n\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
