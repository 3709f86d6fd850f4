#pragma once
// The main window's report output: its ReportSystem and PdfRenderer, kept between the print
// commands so that the printer chosen in the print setup stays the current printer (whose paper
// the PDF pages take too).
#include <memory>
#include <string>

namespace kiv {

class TPrintSetupDialog;
class TReportOutput;

struct TReportOutputDeleter {
  void operator()(TReportOutput* output) const noexcept;
};
using TReportOutputPtr = std::unique_ptr<TReportOutput, TReportOutputDeleter>;

TReportOutputPtr NewReportOutput();

// Lays the export document (code page text) out into the PDF file: destination file through
// the PDF renderer, no setup dialog, margins of 0.5 inch. Errors of the report pass on; an empty
// text is a ReportError saying that the document holds nothing to print (no file is made).
void PrintExportTextToPdf(TReportOutput& output, const std::string& export_text,
                          const std::string& pdf_path);

// The printer setup check first: false, printing nothing, when it is cancelled. Then the export
// document on the chosen printer, as PrintExportTextToPdf lays it out.
bool PrintExportTextToPrinter(TReportOutput& output, const std::string& export_text,
                              TPrintSetupDialog& dialog);

// The printer that the print setup chose last; empty for the system's default.
std::string CurrentPrinterName(const TReportOutput& output);

}  // namespace kiv
