#include "report/report_system.h"

#include <utility>

#include "report/cups_printer.h"
#include "report/pdf_renderer.h"
#include "report/print_setup.h"
#include "report/report_error.h"

namespace kiv {

bool PrinterSetupCheck(TReportSystem& system, TPrintSetupDialog& dialog) {
  const std::optional<std::string> chosen = dialog.ExecutePrintSetupDialog(system.PrinterName);
  if (!chosen) return false;
  system.PrinterName = *chosen;
  return true;
}

void TReportSystem::Execute() {
  if (DefaultDest == TReportDest::rdPrinter && AllowSetup && SetupDialog != nullptr &&
      !PrinterSetupCheck(*this, *SetupDialog)) {
    return;
  }
  if (DefaultDest == TReportDest::rdFile) {
    if (Renderer == nullptr) throw ReportError("No PDF renderer is set for the report");
    if (OutputFileName.empty()) throw ReportError("No output file name was given for the PDF");
  }
  const TPaperSize paper = PrinterPaperSize(PrinterName);
  TBaseReport canvas(paper.Width, paper.Height);
  canvas.BeginDocument(Title);
  if (OnPrint) OnPrint(canvas);
  TPageDescription pages = canvas.EndDocument();
  if (DefaultDest == TReportDest::rdPreview) {
    PreviewPages = std::move(pages);
  } else if (DefaultDest == TReportDest::rdFile) {
    Renderer->RenderToFile(pages, OutputFileName);
  } else {
    const TPdfRenderer renderer = Renderer != nullptr ? *Renderer : TPdfRenderer{};
    SubmitPdfJob(PrinterName, Title, renderer.Render(pages));
  }
}

}  // namespace kiv
