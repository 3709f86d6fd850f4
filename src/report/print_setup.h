#pragma once
// The print setup dialog as the report subsystem needs it; the hosts implement it (a real dialog,
// the headless host's script, the command line's --printer).
#include <optional>
#include <string>

namespace kiv {

class TReportSystem;

class TPrintSetupDialog {
 public:
  virtual ~TPrintSetupDialog() = default;
  // Shows the dialog with the current printer (empty: the system's default). Returns the chosen
  // printer, or nullopt when the user cancels.
  virtual std::optional<std::string> ExecutePrintSetupDialog(const std::string& printer) = 0;
};

// The printer setup check: true when the user confirms, and the chosen printer (with its paper)
// becomes the report system's printer; false on cancel, which is not an error.
bool PrinterSetupCheck(TReportSystem& system, TPrintSetupDialog& dialog);

}  // namespace kiv
