#include "report/font_metrics.h"

#include <hpdf.h>

#include "report/report_error.h"

namespace kiv {
namespace {

void IgnoreError(HPDF_STATUS, HPDF_STATUS, void*) {}

TFontMetrics Measure(bool italic) {
  HPDF_Doc pdf = HPDF_New(IgnoreError, nullptr);
  if (pdf == nullptr) throw ReportError("The PDF writer could not be started");
  TFontMetrics metrics;
  HPDF_Font font = HPDF_GetFont(pdf, PdfFontName(italic), "WinAnsiEncoding");
  if (font == nullptr) {
    HPDF_Free(pdf);
    throw ReportError("The PDF writer has no font " + std::string(PdfFontName(italic)));
  }
  for (int byte = 0; byte < 256; ++byte) {
    const HPDF_BYTE text = static_cast<HPDF_BYTE>(byte);
    metrics.Widths[byte] = byte < 0x20 ? 0 : HPDF_Font_TextWidth(font, &text, 1).width;
  }
  metrics.Ascent = HPDF_Font_GetAscent(font);
  metrics.Descent = -HPDF_Font_GetDescent(font);
  HPDF_Free(pdf);
  return metrics;
}

}  // namespace

const char* PdfFontName(bool italic) { return italic ? "Helvetica-Oblique" : "Helvetica"; }

const TFontMetrics& ReportFontMetrics(bool italic) {
  static const TFontMetrics regular = Measure(false);
  static const TFontMetrics oblique = Measure(true);
  return italic ? oblique : regular;
}

double TextWidthInches(const TFontMetrics& metrics, std::string_view text, double size_points) {
  double units = 0;
  for (unsigned char byte : text) units += metrics.Widths[byte];
  return units / 1000.0 * size_points / 72.0;
}

}  // namespace kiv
