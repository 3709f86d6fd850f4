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

  if (buffer.RemainingHeight() > 0) Printer.KeepClearOfLineAbove(canvas.LineHeight());
  while (buffer.RemainingHeight() > 0) {
    const double height = buffer.RemainingHeight();
    if (Printer.Fits(height)) {
      buffer.PrintToHeight(height, false);
      continue;
    }
    double printed = 0;
    if (Printer.Fits(0.5)) printed = buffer.PrintToHeight(Printer.SpaceLeft(), false);
    // At the top of a page on which not even one line fits (a font taller than the page) the
    // paragraph still takes one line, so that it ends and leaves no page blank.
    if (printed == 0 && Printer.AtPageTop()) buffer.PrintToHeight(canvas.LineHeight(), false);
    Printer.NewPage();
  }

  canvas.SetFontSize(10);
  canvas.RefreshLineMetrics();
}

}  // namespace kiv
