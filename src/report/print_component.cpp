#include "report/print_component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/codepage.h"
#include "platform/utf8.h"
#include "report/base_report.h"
#include "report/number_text.h"
#include "report/report_printer.h"
#include "support/xml_document.h"

namespace kiv {
std::string ReportPath(std::string_view value) {
  const std::u16string characters = Utf8ToWide(value);
  const bool in_code_page = std::all_of(characters.begin(), characters.end(), [](char16_t ch) {
    return ch == u'?' || WideToAnsiChar(ch) != '?';
  });
  return in_code_page ? WideToAnsi(characters) : EncodeUtf8(characters);
}

TPrintComponent::TPrintComponent(TBaseReport& canvas, const TXmlNode& element, TReportPrinter& printer)
    : Element(element), Printer(printer) {
  Canvas = &canvas;
}

std::u16string TPrintComponent::ElementText() const { return NodeText(Element); }

int PixelCount(double inches, int dpi) {
  const double pixels = std::nearbyint(inches * dpi);
  if (!(pixels > 0)) return 0;  // NaN too
  constexpr int kMost = std::numeric_limits<int>::max();
  return pixels < static_cast<double>(kMost) ? static_cast<int>(pixels) : kMost;
}

double TPrintComponent::DecimalAttribute(std::string_view name) const {
  return TextToFloat(Element.AttributeByName(name));
}

double TPrintComponent::PlaceBitmap(double x, double width, double height,
                                    std::shared_ptr<const TBitmap> bitmap) {
  TBaseReport& canvas = *Canvas;
  double y = canvas.CursorY();
  if (!Printer.Fits(height)) {
    Printer.NewPageToFit();
    y = canvas.MarginTop();
  }
  canvas.DrawBitmapInRect(x, y, x + width, y + height, std::move(bitmap));
  canvas.SetCursorY(y + height);
  canvas.NewLine();
  return y;
}

}  // namespace kiv
