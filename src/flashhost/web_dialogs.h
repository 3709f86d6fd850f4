#pragma once
// The desktop's own dialogs, through zenity (when it is installed), and the printers that the
// print setup dialog lists (CUPS destinations with their default paper).
#include <optional>
#include <string>
#include <vector>

#include "flashhost/host.h"

namespace kiv {

// True when zenity can be started (found on PATH).
bool ZenityAvailable();

// The save dialog through zenity: true with dialog.FileName set (the default extension added
// when the chosen name has none), false when the user cancels.
bool ZenitySaveDialog(TSaveDialog& dialog);
void ZenityMessageBox(const std::string& text_utf8, const std::string& caption_utf8);

struct TPrinterChoice {
  std::string Name;
  std::string Paper;  // the destination's default media, as CUPS names it; empty when unknown
  bool IsDefault = false;
};

// The CUPS destinations, the default one first; empty when there is none or CUPS cannot be asked.
std::vector<TPrinterChoice> ListPrinters();

// The print setup dialog through zenity: the chosen destination, or nullopt.
std::optional<std::string> ZenityPrintSetupDialog(const std::vector<TPrinterChoice>& printers,
                                                  const std::string& current);

// The name with the default extension added when it has none (extension without its dot).
std::string WithDefaultExtension(const std::string& name, const std::string& extension);

}  // namespace kiv
