#pragma once
// The system printers, through the CUPS client library (the server that CUPS_SERVER or the
// client configuration names).
#include <string>
#include <string_view>

namespace kiv {

struct TPaperSize {
  double Width = 8.5;  // inches, portrait
  double Height = 11;
};

// The default destination's name; empty when there is none or no server answers.
std::string DefaultPrinterName();

// The default media of the printer (the default destination's when the name is empty), in
// portrait orientation; 8.5 by 11 inches when there is no such printer, no server, or no media
// size that can be read.
TPaperSize PrinterPaperSize(const std::string& printer);

// Submits a PDF document as one job on the printer (the default destination when the name is
// empty) and returns the job's id. ReportError naming the printer when it cannot.
int SubmitPdfJob(const std::string& printer, const std::string& title, std::string_view pdf);

}  // namespace kiv
