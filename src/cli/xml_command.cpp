// kivplayer xml FILE: loads an XML file as the program reads its course files (line by line
// through the code page, in 8-bit mode) and writes the root element back, indented.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/file_functions.h"
#include "support/xml_document.h"

namespace kiv::cli {

int XmlCommand(const Arguments& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "Usage: kivplayer xml FILE\n");
    return 2;
  }
  const std::string& path = args[0];  // as given, for the messages
  const std::string file = FromWorkingFolder(path);
  if (!FileExists(file)) {
    std::fprintf(stderr, "%s: no such file\n", path.c_str());
    return 1;
  }
  TXmlDocument document;
  document.OutputLayout = TXmlOutputLayout::Indented;
  try {
    document.ReadFromText(WideToAnsi(ReadTextFile(file)));
  } catch (const Error& error) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.what());
    return 1;
  }
  std::string text = document.Root()->WriteToText();
  text += "\r\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kiv::cli
