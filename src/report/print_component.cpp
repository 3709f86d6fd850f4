#include "report/print_component.h"

#include <algorithm>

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

double TPrintComponent::DecimalAttribute(std::string_view name) const {
  return TextToFloat(Element.AttributeByName(name));
}

double TPrintComponent::PlaceBitmap(double x, double width, double height,
                                    std::shared_ptr<const TBitmap> bitmap) {
  TBaseReport& canvas = *Canvas;
  double y = canvas.CursorY();
  if (!Printer.Fits(height)) {
    Printer.NewPage();
    y = canvas.MarginTop();
  }
  canvas.DrawBitmapInRect(x, y, x + width, y + height, std::move(bitmap));
  canvas.SetCursorY(y + height);
  canvas.NewLine();
  return y;
}

}  // namespace kiv
