#include "report/table_elements.h"

#include <cmath>

#include "platform/paths.h"
#include "report/base_report.h"
#include "report/media_converter.h"
#include "report/memo_buf.h"
#include "report/number_text.h"
#include "report/print_component.h"
#include "report/report_printer.h"
#include "support/media_probe.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

// A cell whose width is no positive length (the share of a negative free width, say) has no
// room for a picture.
bool HasRoom(double width) { return width > 0 && std::isfinite(width); }

}  // namespace

TTableDivision::TTableDivision() = default;
TTableDivision::~TTableDivision() = default;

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
    if (!HasRoom(Width)) {
      ContentWidth = ContentHeight = 0;
    } else if (TReportPrinter::Exceeds(static_cast<double>(w) / Dpi, Width)) {
      ContentWidth = Width - 2 * Inset;
      // The height follows the whole cell width, not the width inside the inset.
      ContentHeight = (static_cast<double>(h) / Dpi) * Width / (static_cast<double>(w) / Dpi);
    } else {
      ContentWidth = static_cast<double>(w) / Dpi;
      ContentHeight = static_cast<double>(h) / Dpi;
    }
    // Taller than a page, the picture would be cut off: it is shrunk, keeping its shape, so that
    // the cell fits between the page margins.
    const double room =
        Canvas->PageHeight() - Canvas->MarginTop() - Canvas->MarginBottom() - 2 * Inset;
    if (room > 0 && TReportPrinter::Exceeds(ContentHeight, room)) {
      ContentWidth *= room / ContentHeight;
      ContentHeight = room;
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
  TextLines = static_cast<int>(buffer.WrappedLines().size());
  Height = 2 * Inset + ContentHeight;
  return Height;
}

void TTableDivision::Draw(double x, double y) {
  // A picture cell without room draws nothing, not even its box.
  if (Kind == "img" && !HasRoom(Width)) return;
  TBaseReport& canvas = *Canvas;
  if (Kind == "text") {
    canvas.RefreshLineMetrics();
    canvas.SetCursor(x, y + 1.0 / 6.0);
    TMemoBuf buffer;
    StartText(buffer, x);
    buffer.PrintToHeight(ContentHeight, true);
  } else if (Kind == "img") {
    DrawPicture(x, y);
  }
  if (Border) DrawEdges(x, y, Width, Row != nullptr ? Row->Height : Height);
}

void TTableDivision::DrawPart(double x, double y, double height, int lines, bool first, bool last) {
  if (Kind == "img" && !HasRoom(Width)) return;
  TBaseReport& canvas = *Canvas;
  if (Kind == "text") {
    canvas.RefreshLineMetrics();
    canvas.SetCursor(x, y + 1.0 / 6.0);
    if (first) {
      parts_text_ = std::make_unique<TMemoBuf>();
      StartText(*parts_text_, x);
    }
    if (lines > 0 && parts_text_) parts_text_->PrintToHeight(lines * canvas.LineHeight(), true);
  } else if (Kind == "img" && first) {
    DrawPicture(x, y);
  }
  if (Border) DrawSides(x, y, Width, height, EdgeTop && first, EdgeBottom && last);
}

void TTableDivision::StartText(TMemoBuf& buffer, double x) const {
  buffer.BaseReport = Canvas;
  buffer.PrintStart = x + Inset;
  buffer.PrintEnd = x + Inset + ContentWidth;
  const std::string align = Element->AttributeByName("align");
  if (align == "center") {
    buffer.Alignment = TPrintJustify::pjCenter;
  } else if (align == "right") {
    buffer.Alignment = TPrintJustify::pjRight;
  }
  buffer.AppendText(Text);
}

void TTableDivision::DrawPicture(double x, double y) const {
  TMediaConverter converter;
  converter.SetSize(PixelCount(ContentWidth, Dpi), PixelCount(ContentHeight, Dpi));
  converter.SetFolder(std::string(FolderPart(Content)));
  converter.Load(std::string(NamePart(Content)));
  Canvas->DrawBitmapInRect(x + Inset, y + Inset, x + Inset + ContentWidth,
                           y + Inset + ContentHeight, converter.Capture());
}

void TTableDivision::SetEdges(bool right, bool top, bool left, bool bottom) {
  EdgeRight = right;
  EdgeTop = top;
  EdgeLeft = left;
  EdgeBottom = bottom;
}

void TTableDivision::DrawEdges(double x, double y, double width, double height) {
  DrawSides(x, y, width, height, EdgeTop, EdgeBottom);
}

void TTableDivision::DrawSides(double x, double y, double width, double height, bool top,
                               bool bottom) const {
  TBaseReport& canvas = *Canvas;
  if (EdgeRight) {
    canvas.MoveTo(x + width, y);
    canvas.LineTo(x + width, y + height);
  }
  if (top) {
    canvas.MoveTo(x, y);
    canvas.LineTo(x + width, y);
  }
  if (EdgeLeft) {
    canvas.MoveTo(x, y);
    canvas.LineTo(x, y + height);
  }
  if (bottom) {
    canvas.MoveTo(x, y + height);
    canvas.LineTo(x + width, y + height);
  }
}

}  // namespace kiv
