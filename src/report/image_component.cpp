#include "report/image_component.h"

#include "platform/paths.h"
#include "report/base_report.h"
#include "report/media_converter.h"
#include "report/report_printer.h"
#include "support/media_probe.h"
#include "support/xml_document.h"

namespace kiv {

void TPCImage::Print() {
  TBaseReport& canvas = *Canvas;
  TMediaConverter converter;
  Source = ReportPath(Element.AttributeByName("src"));
  if (Element.HasAttribute("width") && Element.HasAttribute("height")) {
    Width = DecimalAttribute("width") / Dpi;
    Height = DecimalAttribute("height") / Dpi;
  } else {
    int w = 0, h = 0;
    if (!ProbeMediaSize(Source, w, h)) w = h = 0;
    Width = static_cast<double>(w) / Dpi;
    Height = static_cast<double>(h) / Dpi;
  }
  const double available = Printer.AvailableWidth();
  if (Width >= Height && TReportPrinter::Exceeds(Width, available)) {
    Height = available / Width * Height;
    Width = available;
  }
  // Taller than a page, the picture would be cut off: it is shrunk, keeping its shape, to the
  // height between the margins, and to the width between them when it is still wider.
  const double room = Printer.PageRoom();
  if (room > 0 && TReportPrinter::Exceeds(Height, room)) {
    double scale = room / Height;
    if (available > 0 && TReportPrinter::Exceeds(Width * scale, available)) {
      scale = available / Width;
    }
    Width *= scale;
    Height *= scale;
  }
  Align = Element.AttributeByName("align");
  if (Align == "center") {
    X = (canvas.PageWidth() - Width) / 2;
  } else if (Align == "right") {
    X = canvas.PageWidth() - Width - canvas.MarginRight();
  } else {
    X = canvas.MarginLeft();
  }
  converter.SetSize(PixelCount(Width, Dpi), PixelCount(Height, Dpi));
  converter.SetFolder(std::string(FolderPart(Source)));
  converter.Load(std::string(NamePart(Source)));
  Y = PlaceBitmap(X, Width, Height, converter.Capture());
}

}  // namespace kiv
