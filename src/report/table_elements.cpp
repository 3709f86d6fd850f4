#include "report/table_elements.h"

#include <cmath>

#include "platform/paths.h"
#include "report/base_report.h"
#include "report/media_converter.h"
#include "report/memo_buf.h"
#include "report/number_text.h"
#include "report/print_component.h"
#include "support/media_probe.h"
#include "support/xml_document.h"

namespace kiv {

double TTableDivision::Measure() {
  const TXmlNode* first = Element != nullptr ? Element->Child(0) : nullptr;
  if (first == nullptr) {
    Kind = "empty";
    Content.clear();
    Text.clear();
    return Height;
  }
  if (first->Name() == "img") {
    Kind = "img";
    Content = ReportPath(first->AttributeByName("src"));
    int w = 0, h = 0;
    if (first->HasAttribute("width") && first->HasAttribute("height")) {
      w = TextToInteger(first->AttributeByName("width"));
      h = TextToInteger(first->AttributeByName("height"));
    } else if (!ProbeMediaSize(Content, w, h)) {
      w = h = 0;
    }
    if (static_cast<double>(w) / Dpi > Width) {
      ContentWidth = Width - 2 * Inset;
      // The height follows the whole cell width, not the width inside the inset.
      ContentHeight = (static_cast<double>(h) / Dpi) * Width / (static_cast<double>(w) / Dpi);
    } else {
      ContentWidth = static_cast<double>(w) / Dpi;
      ContentHeight = static_cast<double>(h) / Dpi;
    }
    Height = 2 * Inset + ContentHeight;
    return Height;
  }
  Kind = "text";
  Text = first->ValueWide();
  ContentWidth = Width - 2 * Inset;
  TMemoBuf buffer;
  buffer.BaseReport = Canvas;
  buffer.PrintStart = 0;
  buffer.PrintEnd = ContentWidth;
  buffer.AppendText(Text);
  ContentHeight = buffer.RemainingHeight();
  Height = 2 * Inset + ContentHeight;
  return Height;
}

void TTableDivision::Draw(double x, double y) {
  TBaseReport& canvas = *Canvas;
  if (Kind == "text") {
    canvas.RefreshLineMetrics();
    canvas.SetCursor(x, y + 1.0 / 6.0);
    TMemoBuf buffer;
    buffer.BaseReport = &canvas;
    buffer.PrintStart = x + Inset;
    buffer.PrintEnd = x + Inset + ContentWidth;
    const std::string align = Element->AttributeByName("align");
    if (align == "center") {
      buffer.Alignment = TPrintJustify::pjCenter;
    } else if (align == "right") {
      buffer.Alignment = TPrintJustify::pjRight;
    }
    buffer.AppendText(Text);
    buffer.PrintToHeight(ContentHeight, true);
  } else if (Kind == "img") {
    TMediaConverter converter;
    converter.SetSize(static_cast<int>(std::nearbyint(Dpi * ContentWidth)),
                      static_cast<int>(std::nearbyint(Dpi * ContentHeight)));
    converter.SetFolder(std::string(FolderPart(Content)));
    converter.Load(std::string(NamePart(Content)));
    canvas.DrawBitmapInRect(x + Inset, y + Inset, x + Inset + ContentWidth, y + Inset + ContentHeight,
                            converter.Capture());
  }
  if (Border) DrawEdges(x, y, Width, Row != nullptr ? Row->Height : Height);
}

void TTableDivision::SetEdges(bool right, bool top, bool left, bool bottom) {
  EdgeRight = right;
  EdgeTop = top;
  EdgeLeft = left;
  EdgeBottom = bottom;
}

void TTableDivision::DrawEdges(double x, double y, double width, double height) {
  TBaseReport& canvas = *Canvas;
  if (EdgeRight) {
    canvas.MoveTo(x + width, y);
    canvas.LineTo(x + width, y + height);
  }
  if (EdgeTop) {
    canvas.MoveTo(x, y);
    canvas.LineTo(x + width, y);
  }
  if (EdgeLeft) {
    canvas.MoveTo(x, y);
    canvas.LineTo(x, y + height);
  }
  if (EdgeBottom) {
    canvas.MoveTo(x, y + height);
    canvas.LineTo(x + width, y + height);
  }
}

}  // namespace kiv
