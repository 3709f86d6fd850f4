#pragma once
// Helpers for the report tests: laying export documents out into page descriptions, and reading
// the text runs and lines back in inches.
#include <string>
#include <vector>

#include "report/page_description.h"

namespace kiv::testing {

// Descent of the 10-point report font, in inches.
inline constexpr double kDescent10 = 207.0 / 1000.0 * 10.0 / 72.0;
inline constexpr double kLine10 = 10.0 / 60.0;

struct PlacedText {
  int page;  // 1-based
  double x, y;
  std::string text;  // in UTF-8
  double size;
  bool italic;
};

struct PlacedLine {
  int page;
  double x1, y1, x2, y2;
};

std::vector<PlacedText> Texts(const TPageDescription& pages);
std::vector<PlacedLine> Lines(const TPageDescription& pages);

struct LayoutOptions {
  double margin = 0.5;
  bool page_numbers = false;
};

// Lays the export document out through the report printer and a preview report system, with no
// CUPS server reachable (so the paper is 8.5 by 11 inches).
TPageDescription LayOut(const std::string& xml, LayoutOptions options = {});

// Points a CUPS client at a server that does not exist, for the scope.
class NoCupsServer {
 public:
  NoCupsServer();
  ~NoCupsServer();

 private:
  std::string old_;
  bool had_ = false;
};

// Runs a command line, returning its exit status and standard output.
struct CommandResult {
  int status;
  std::string output;
};
CommandResult RunCommand(const std::string& command_line);

}  // namespace kiv::testing
