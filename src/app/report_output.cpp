#include "app/report_output.h"

#include "app/browser_media_renderer.h"
#include "report/pdf_renderer.h"
#include "report/print_setup.h"
#include "report/report_error.h"
#include "report/report_printer.h"
#include "report/report_system.h"

namespace kiv {

class TReportOutput {
 public:
  TReportSystem ReportSystem;
  TPdfRenderer PdfRenderer;
};

namespace {

constexpr double kPrintMargin = 0.5;

void Run(TReportSystem& system, const std::string& export_text) {
  // The report printer makes nothing of an empty document, silently: the learner is told.
  if (export_text.empty()) throw ReportError("the document holds nothing to print");
  TReportMediaScope media;  // movies and formulas drawn by a browser, ended with the report
  TReportPrinter printer;
  printer.SetXmlText(export_text);
  printer.SetReportSystem(&system);
  printer.SetMargins(kPrintMargin, kPrintMargin, kPrintMargin, kPrintMargin);
  printer.Execute();
}

}  // namespace

void TReportOutputDeleter::operator()(TReportOutput* output) const noexcept { delete output; }

TReportOutputPtr NewReportOutput() { return TReportOutputPtr(new TReportOutput); }

void PrintExportTextToPdf(TReportOutput& output, const std::string& export_text,
                          const std::string& pdf_path) {
  TReportSystem& system = output.ReportSystem;
  system.DefaultDest = TReportDest::rdFile;
  system.Renderer = &output.PdfRenderer;
  system.OutputFileName = pdf_path;
  system.AllowSetup = false;
  Run(system, export_text);
}

bool PrintExportTextToPrinter(TReportOutput& output, const std::string& export_text,
                              TPrintSetupDialog& dialog) {
  TReportSystem& system = output.ReportSystem;
  if (!PrinterSetupCheck(system, dialog)) return false;
  system.DefaultDest = TReportDest::rdPrinter;
  system.AllowSetup = false;
  Run(system, export_text);
  return true;
}

std::string CurrentPrinterName(const TReportOutput& output) { return output.ReportSystem.PrinterName; }

}  // namespace kiv
