#pragma once
// Metrics of the report fonts, taken from the PDF writer's own fonts so that what the paragraph
// buffer wraps is exactly what the PDF shows. The report font Arial is written as the standard
// font Helvetica, which has Arial's metrics, for every character that its WinAnsi encoding holds;
// other characters print in the Unicode font (report/unicode_font.h) with that font's advances,
// and those that no font can show print as "?". Line metrics are always the standard font's.
// Like the rest of the report engine, these are used from one thread at a time.
#include <array>
#include <string_view>
#include <vector>

namespace kiv {

struct TFontMetrics {
  std::array<double, 256> Widths{};  // advance of each WinAnsi byte, in 1/1000 of the size
  double Ascent = 0;                 // above the baseline, 1/1000 of the size
  double Descent = 0;                // below the baseline, positive, 1/1000 of the size
};

// The metrics of the standard font's regular or italic face; computed once.
const TFontMetrics& ReportFontMetrics(bool italic);

// The standard PDF font that stands for a report font.
const char* PdfFontName(bool italic);

// Which font prints a character.
enum class TGlyphFont : unsigned char {
  Standard,  // the standard font, as the WinAnsi byte of the character
  Unicode,   // the Unicode font
  Missing,   // neither: printed as "?" in the standard font
};

// Standard for what WinAnsi holds (control characters included); Unicode for the other
// characters of the Basic Multilingual Plane when the Unicode font is available; Missing for a
// surrogate code unit, or when the Unicode font is not. Only a character that needs the Unicode
// font makes it look for its files.
TGlyphFont GlyphFont(char16_t ch);

// The advances of the characters in one style, each in the font that prints it (a Missing one as
// "?"), in 1/1000 of the size; control characters below U+0020 have none.
class TCharAdvances {
 public:
  explicit TCharAdvances(bool italic);
  double operator[](char16_t ch) const {
    const float width = table_[ch];
    return width >= 0 ? width : Fill(ch);
  }

 private:
  double Fill(char16_t ch) const;
  bool italic_;
  mutable std::vector<float> table_;  // negative: not asked yet
};

// The advances of the regular or italic style; made once.
const TCharAdvances& ReportCharAdvances(bool italic);

// Width of text in inches at a size in points.
double TextWidthInches(const TCharAdvances& advances, std::u16string_view text, double size_points);

}  // namespace kiv
