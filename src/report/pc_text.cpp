#include "report/pc_text.h"

#include "report/base_report.h"
#include "report/memo_buf.h"
#include "report/report_printer.h"
#include "support/xml_document.h"

namespace kiv {

void TPCText::Print() {
  TBaseReport& canvas = *Canvas;
  if (Element.HasAttribute("fontsize")) canvas.SetFontSize(DecimalAttribute("fontsize"));
  double indent = 0;
  if (Element.HasAttribute("indent")) indent = DecimalAttribute("indent") / 72;

  TMemoBuf buffer;
  buffer.BaseReport = &canvas;
  buffer.PrintStart = canvas.MarginLeft() + indent;
  buffer.PrintEnd = canvas.PageWidth() - canvas.MarginRight();
  buffer.AppendText(ElementText());
  if (Element.HasAttribute("align")) {
    const std::string align = Element.AttributeByName("align");
    if (align == "center") buffer.Alignment = TPrintJustify::pjCenter;
    if (align == "right") buffer.Alignment = TPrintJustify::pjRight;
  }

  // Set after a page break of ours: a fresh page on which not even one line would fit (a font
  // taller than the page) still takes one line, so that the paragraph ends.
  bool fresh_page = false;
  while (buffer.RemainingHeight() > 0) {
    const double height = buffer.RemainingHeight();
    if (Printer.Fits(height)) {
      buffer.PrintToHeight(height, false);
      continue;
    }
    double printed = 0;
    if (Printer.SpaceLeft() > 0.5) printed = buffer.PrintToHeight(Printer.SpaceLeft(), false);
    if (printed == 0 && fresh_page) buffer.PrintToHeight(canvas.LineHeight(), false);
    Printer.NewPage();
    fresh_page = true;
  }

  canvas.SetFontSize(10);
  canvas.RefreshLineMetrics();
}

}  // namespace kiv
