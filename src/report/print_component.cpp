#include "report/print_component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/codepage.h"
#include "report/base_report.h"
#include "report/number_text.h"
#include "report/report_printer.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

// The length of the UTF-8 sequence for one character at the start of bytes, and the character;
// 0 when there is none (a plain byte, or bytes that UTF-8 does not allow).
int Utf8Sequence(std::string_view bytes, char16_t* ch) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  int extra;
  unsigned value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() <= static_cast<std::size_t>(extra)) return 0;
  for (int k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if ((extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000)) return 0;
  // Beyond the code page either way; a character outside the 16-bit range is one the code page lacks.
  *ch = value > 0xFFFF ? u'?' : static_cast<char16_t>(value);
  return extra + 1;
}

}  // namespace

std::string ReportText(std::string value) {
  if (std::all_of(value.begin(), value.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
    return value;
  }
  std::string result;
  result.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    char16_t ch;
    const int length = static_cast<unsigned char>(value[i]) < 0x80
                           ? 0
                           : Utf8Sequence(std::string_view(value).substr(i), &ch);
    if (length == 0) {
      result += value[i++];
    } else {
      result += WideToAnsiChar(ch);
      i += length;
    }
  }
  return result;
}

TPrintComponent::TPrintComponent(TBaseReport& canvas, const TXmlNode& element, TReportPrinter& printer)
    : Element(element), Printer(printer) {
  Canvas = &canvas;
}

std::string TPrintComponent::ElementText() const {
  const TXmlNode* first = Element.Child(0);
  return ReportText(first != nullptr ? first->ValueText() : Element.ValueText());
}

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
