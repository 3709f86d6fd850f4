#pragma once
// An export document laid out on preview pages with half-inch margins, as the report benchmarks
// time it before writing the PDF.
#include <string>
#include <utility>

#include "report/report_printer.h"
#include "report/report_system.h"

template <typename Text>
kiv::TPageDescription LayOutPreview(const Text& document) {
  kiv::TReportSystem system;
  system.DefaultDest = kiv::TReportDest::rdPreview;
  kiv::TReportPrinter printer;
  printer.SetXmlText(document);
  printer.SetReportSystem(&system);
  printer.SetMargins(0.5, 0.5, 0.5, 0.5);
  printer.Execute();
  return std::move(system.PreviewPages);
}
