#pragma once
// Metrics of the report fonts, taken from the PDF writer's own standard fonts so that what the
// paragraph buffer wraps is exactly what the PDF shows. The report font Arial is written as the
// standard font Helvetica, which has Arial's metrics; every other name is measured the same way.
#include <array>
#include <string_view>

namespace kiv {

struct TFontMetrics {
  std::array<double, 256> Widths{};  // advance of each code page byte, in 1/1000 of the size
  double Ascent = 0;                 // above the baseline, 1/1000 of the size
  double Descent = 0;                // below the baseline, positive, 1/1000 of the size
};

// The metrics of the regular or italic face; computed once.
const TFontMetrics& ReportFontMetrics(bool italic);

// The standard PDF font that stands for a report font.
const char* PdfFontName(bool italic);

// Width of 8-bit text in inches at a size in points.
double TextWidthInches(const TFontMetrics& metrics, std::string_view text, double size_points);

}  // namespace kiv
