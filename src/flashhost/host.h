#pragma once
// What the shell needs of the desktop around the players: players themselves, the player code,
// one-shot timers, the common dialogs and the end of the message loop. A host (headless for
// roads and tests, windowed for people) implements it; the shell never knows which one it has.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "flashhost/flash_player.h"

namespace kiv {

// A timer that calls its handler every Interval milliseconds while enabled. Enabling a disabled
// timer starts a fresh interval; enabling an enabled one changes nothing. The shell's timer is
// one-shot because its handler disables it first.
class TTimer {
 public:
  virtual ~TTimer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
  virtual int Interval() const = 0;
};

// The save-file dialog's properties. An operation sets those it needs and the others keep what
// the last one set, as a shared dialog does. FileName holds the chosen name after Execute.
struct TSaveDialog {
  std::string InitialDir;  // native or Windows-style path
  std::string DefaultExt;  // without the dot, as "pdf"
  std::string Filter;      // "description|pattern|..."
  std::string FileName;
  bool OverwritePrompt = true;
  bool HideReadOnly = true;
  bool Resizable = true;
};

class TFlashHost {
 public:
  virtual ~TFlashHost() = default;

  // Takes the player code before any window exists; Error naming the file when it cannot.
  virtual void LoadPlayerCode() = 0;

  // A new player owned by owner and placed in parent. Destroying it disposes of it: the window
  // and the movie go away.
  virtual std::unique_ptr<TFlashPlayerControl> CreatePlayer(TWinControl& owner,
                                                            TWinControl& parent) = 0;

  // A timer run on the user-interface thread; created disabled.
  virtual std::unique_ptr<TTimer> CreateTimer(int interval_ms, std::function<void()> on_timer) = 0;

  // Modal dialogs. ExecuteSaveDialog answers true with dialog.FileName set to the chosen name,
  // or false when the user cancels. ExecutePrintSetupDialog answers the chosen printer, or
  // nullopt when the user cancels.
  virtual bool ExecuteSaveDialog(TSaveDialog& dialog) = 0;
  virtual std::optional<std::string> ExecutePrintSetupDialog(const std::string& printer) = 0;
  virtual void ShowMessageBox(const std::u16string& text, const std::u16string& caption) = 0;

  // The main window was closed: the message loop ends and the program with it.
  virtual void Terminate() = 0;
  virtual bool Terminated() const = 0;
};

}  // namespace kiv
