#include "report/font_metrics.h"

#include <hpdf.h>

#include "platform/codepage.h"
#include "report/report_error.h"
#include "report/unicode_font.h"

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

bool IsSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

}  // namespace

const char* PdfFontName(bool italic) { return italic ? "Helvetica-Oblique" : "Helvetica"; }

const TFontMetrics& ReportFontMetrics(bool italic) {
  static const TFontMetrics regular = Measure(false);
  static const TFontMetrics oblique = Measure(true);
  return italic ? oblique : regular;
}

TGlyphFont GlyphFont(char16_t ch) {
  if (ch < 0x80 || ch == u'?' || WideToAnsiChar(ch) != '?') return TGlyphFont::Standard;
  if (IsSurrogate(ch)) return TGlyphFont::Missing;
  return UnicodeFontAvailable() ? TGlyphFont::Unicode : TGlyphFont::Missing;
}

TCharAdvances::TCharAdvances(bool italic) : italic_(italic), table_(0x10000, -1.0f) {
  const TFontMetrics& metrics = ReportFontMetrics(italic);
  for (char16_t ch = 0; ch < 0x80; ++ch) table_[ch] = static_cast<float>(metrics.Widths[ch]);
}

double TCharAdvances::Fill(char16_t ch) const {
  const TFontMetrics& metrics = ReportFontMetrics(italic_);
  double width = metrics.Widths['?'];
  switch (GlyphFont(ch)) {
    case TGlyphFont::Standard:
      width = metrics.Widths[static_cast<unsigned char>(WideToAnsiChar(ch))];
      break;
    case TGlyphFont::Unicode:
      width = UnicodeFontAdvance(ch, italic_);
      break;
    case TGlyphFont::Missing:
      break;
  }
  table_[ch] = static_cast<float>(width);
  return width;
}

const TCharAdvances& ReportCharAdvances(bool italic) {
  static const TCharAdvances regular(false);
  static const TCharAdvances oblique(true);
  return italic ? oblique : regular;
}

double TextWidthInches(const TCharAdvances& advances, std::u16string_view text,
                       double size_points) {
  double units = 0;
  for (char16_t ch : text) units += advances[ch];
  return units / 1000.0 * size_points / 72.0;
}

}  // namespace kiv
