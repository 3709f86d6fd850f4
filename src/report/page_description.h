#pragma once
// The report engine's own record of finished pages, between generation and delivery. Everything
// is in inches from the top-left paper corner, Y downwards; font sizes are in points. Text is
// characters (UTF-16); the PDF renderer chooses the font that prints each one.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "support/bitmap.h"

namespace kiv {

struct TTextRun {
  double X = 0;  // left end
  double Y = 0;  // baseline
  std::u16string Text;
  std::string FontName;
  double FontSize = 0;
  bool Italic = false;
};

struct TLineSegment {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

struct TBitmapPlacement {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // top-left and bottom-right corners
  std::shared_ptr<const TBitmap> Bitmap;
};

using TPageItem = std::variant<TTextRun, TLineSegment, TBitmapPlacement>;

struct TReportPage {
  double Width = 0;
  double Height = 0;
  std::vector<TPageItem> Items;  // in drawing order
};

struct TPageDescription {
  std::string Title;
  std::vector<TReportPage> Pages;
};

}  // namespace kiv
