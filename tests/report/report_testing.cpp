#include "report/report_testing.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "platform/utf8.h"
#include "report/report_printer.h"
#include "report/report_system.h"

namespace kiv::testing {

std::vector<PlacedText> Texts(const TPageDescription& pages) {
  std::vector<PlacedText> result;
  for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
    for (const TPageItem& item : pages.Pages[p].Items) {
      if (const auto* run = std::get_if<TTextRun>(&item)) {
        result.push_back({static_cast<int>(p + 1), run->X, run->Y, EncodeUtf8(run->Text),
                          run->FontSize, run->Italic});
      }
    }
  }
  return result;
}

std::vector<PlacedLine> Lines(const TPageDescription& pages) {
  std::vector<PlacedLine> result;
  for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
    for (const TPageItem& item : pages.Pages[p].Items) {
      if (const auto* line = std::get_if<TLineSegment>(&item)) {
        result.push_back({static_cast<int>(p + 1), line->X1, line->Y1, line->X2, line->Y2});
      }
    }
  }
  return result;
}

TPageDescription LayOut(const std::string& xml, LayoutOptions options) {
  NoCupsServer no_server;
  TReportSystem system;
  system.DefaultDest = TReportDest::rdPreview;
  TReportPrinter printer;
  printer.SetXmlText(xml);
  printer.SetReportSystem(&system);
  printer.SetMargins(options.margin, options.margin, options.margin, options.margin);
  printer.SetPageNumbers(options.page_numbers);
  printer.Execute();
  return system.PreviewPages;
}

NoCupsServer::NoCupsServer() {
  if (const char* value = std::getenv("CUPS_SERVER")) {
    had_ = true;
    old_ = value;
  }
  setenv("CUPS_SERVER", "/nonexistent/kiv-test/cups.sock", 1);
}

NoCupsServer::~NoCupsServer() {
  if (had_) {
    setenv("CUPS_SERVER", old_.c_str(), 1);
  } else {
    unsetenv("CUPS_SERVER");
  }
}

CommandResult RunCommand(const std::string& command_line) {
  CommandResult result{-1, {}};
  FILE* pipe = popen(command_line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kiv::testing
