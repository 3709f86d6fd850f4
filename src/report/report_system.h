#pragma once
// The report system: runs one report at a time to a destination. Execute creates a canvas with
// the current printer's paper (8.5 by 11 inches when there is none, for PDF output too), all
// margins 0 and the cursor on the first line, calls OnPrint once with it (which generates every
// page), and delivers the pages: to OutputFileName through the PDF renderer (rdFile), or as one
// PDF job on the printer (rdPrinter). An error raised by OnPrint ends Execute, nothing is
// delivered, and the error passes to the caller.
//
// The defaults are the settings the main window gives its report system.
#include <functional>
#include <string>

#include "report/base_report.h"

namespace kiv {

class TPdfRenderer;
class TPrintSetupDialog;

enum class TReportDest { rdFile, rdPrinter, rdPreview };

class TReportSystem {
 public:
  TReportDest DefaultDest = TReportDest::rdPrinter;
  // ssAllowSetup of the system setups: with it, a printer run first shows the print setup
  // dialog (when one is given) and prints nothing if it is cancelled. The print commands remove it.
  bool AllowSetup = true;
  TPrintSetupDialog* SetupDialog = nullptr;  // not owned
  // The PDF destination.
  TPdfRenderer* Renderer = nullptr;  // not owned
  std::string OutputFileName;
  // The printer chosen by the print setup dialog; empty: the system's default destination.
  std::string PrinterName;
  // Job title, and the PDF's title.
  std::string Title = "ReportPrinter Report";
  // The pages of the last rdPreview run.
  TPageDescription PreviewPages;

  std::function<void(TBaseReport&)> OnPrint;

  void Execute();
};

}  // namespace kiv
