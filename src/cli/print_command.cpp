// kivplayer print EXPORT.xml -o OUT.pdf | --printer [NAME]: lays an export document out as the
// print commands do (0.5-inch margins), into a PDF file or onto a CUPS printer (the default
// destination when no name is given).
#include <cstdio>
#include <optional>
#include <string>

#include "app/browser_media_renderer.h"
#include "cli/commands.h"
#include "platform/paths.h"
#include "report/cups_printer.h"
#include "report/export_print.h"
#include "report/print_setup.h"

namespace kiv::cli {
namespace {

// The print setup dialog answered from the command line.
class CommandLinePrinter : public TPrintSetupDialog {
 public:
  explicit CommandLinePrinter(std::string name) : name_(std::move(name)) {}
  std::optional<std::string> ExecutePrintSetupDialog(const std::string&) override {
    std::string chosen = name_.empty() ? DefaultPrinterName() : name_;
    if (chosen.empty()) return std::nullopt;
    return chosen;
  }

 private:
  std::string name_;
};

int Usage() {
  std::fprintf(stderr, "Usage: kivplayer print EXPORT.xml -o OUT.pdf\n"
                       "       kivplayer print EXPORT.xml --printer [NAME]\n");
  return 2;
}

}  // namespace

int PrintCommand(const Arguments& args) {
  std::optional<std::string> input, output, printer;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-o") {
      if (i + 1 >= args.size() || output) return Usage();
      output = FromWorkingFolder(args[++i]);
    } else if (arg == "--printer") {
      if (printer) return Usage();
      printer = "";
      if (i + 1 < args.size() && !args[i + 1].starts_with("-") && input) printer = args[++i];
    } else if (!arg.starts_with("-") && !input) {
      input = FromWorkingFolder(arg);
    } else {
      return Usage();
    }
  }
  if (!input || output.has_value() == printer.has_value()) return Usage();
  if (ReadExportText(*input).empty()) {
    std::fprintf(stderr, "kivplayer print: %s holds nothing to print\n", input->c_str());
    return 1;
  }
  TReportMediaScope media;  // movies and formulas drawn by a browser, ended with the report
  if (output) {
    PrintExportToPdf(*input, *output);
    return 0;
  }
  CommandLinePrinter dialog(*printer);
  if (!PrintExportToPrinter(*input, dialog)) {
    std::fprintf(stderr, "kivplayer print: no printer is available (no default destination)\n");
    return 1;
  }
  return 0;
}

}  // namespace kiv::cli
