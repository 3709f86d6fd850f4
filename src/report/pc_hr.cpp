#include "report/pc_hr.h"

#include <cmath>

#include "report/base_report.h"
#include "support/xml_document.h"

namespace kiv {

void TPCHr::Print() {
  TBaseReport& canvas = *Canvas;
  const double available = canvas.PageWidth() - canvas.MarginLeft() - canvas.MarginRight();
  double x1 = canvas.MarginLeft();
  double x2 = canvas.PageWidth() - canvas.MarginRight();
  if (Element.HasAttribute("width")) {
    double percent = std::fabs(DecimalAttribute("width"));
    if (percent > 100) percent = 100;
    const double length = available * percent / 100;
    const std::string align = Element.AttributeByName("align");
    if (align == "left") {
      x2 = x1 + length;
    } else if (align == "right") {
      x1 = x2 - length;
    } else {
      x1 = canvas.MarginLeft() + (available - length) / 2;
      x2 = x1 + length;
    }
  }
  const double y = canvas.CursorY();
  canvas.MoveTo(x1, y);
  canvas.LineTo(x2, y);
  canvas.NewLine();
}

}  // namespace kiv
