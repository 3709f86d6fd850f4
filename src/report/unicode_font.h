#pragma once
// The Unicode font of reports: the characters that the standard font's WinAnsi encoding lacks
// (Greek, Cyrillic, Polish letters, mathematical signs, ...) print in DejaVu Sans, a TrueType font
// of the system's fonts, embedded in the PDF. Its files are looked for in the folder that
// KIV_REPORT_FONTS names when it is set, else in /usr/share/fonts/truetype/dejavu. The italic
// style prints in DejaVuSans-Oblique.ttf when that file is there, else in the regular face.
//
// Nothing is read until a report holds such a character. When the regular face cannot be read,
// standard error says so once for the process, and those characters print as "?".
//
// Only characters of the Basic Multilingual Plane are printed in it (the PDF writer's Unicode
// text is 16-bit). A character the font has no glyph for keeps its place and its text in the PDF
// and shows as the font's missing-glyph box.
#include <hpdf.h>

#include <string>

namespace kiv {

// Whether the font can be used; the first call looks for it (and writes the message when not).
bool UnicodeFontAvailable();

// The advance of a character in the font, in 1/1000 of the size; negative when the font is not
// available.
double UnicodeFontAdvance(char16_t ch, bool italic);

// Loads the font of a style into a PDF document, embedded, for text written as UTF-8 (the
// document's Unicode encodings are switched on). nullptr when the font is not available or the
// PDF writer refuses it; the writer's error is then reset and its error handler has been called.
HPDF_Font LoadUnicodeFont(HPDF_Doc pdf, bool italic);

}  // namespace kiv
