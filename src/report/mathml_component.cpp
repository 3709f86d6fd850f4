#include "report/mathml_component.h"

#include "platform/paths.h"
#include "report/base_report.h"
#include "report/media_converter.h"
#include "report/media_native_renderer.h"
#include "report/report_printer.h"
#include "support/xml_document.h"

namespace kiv {

std::string FormulaPlayerFolder() { return ProgramFolder() + "bin/"; }

std::string FormulaMovie(const std::string& markup) {
  return std::string(kFormulaMovieName) + "?sMML=" + markup + "&sWidth=200&sHeight=100";
}

void TPCMathml::Print() {
  const TXmlNode* first = Element.Child(0);
  if (first == nullptr) return;
  TBaseReport& canvas = *Canvas;
  TMediaConverter converter;
  Width = 200.0 / Dpi;
  Height = 100.0 / Dpi;
  Markup = first->WriteToText();
  converter.SetSize(200, 100);
  converter.SetFolder(FormulaPlayerFolder());
  converter.SetZoomArea(200, 100);
  converter.Load(FormulaMovie(Markup));
  X = canvas.MarginLeft();
  Y = PlaceBitmap(X, Width, Height, converter.Capture());
}

}  // namespace kiv
