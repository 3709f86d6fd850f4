#pragma once
// The player that every movie plays in. The shell only ever talks to this interface; a host
// (headless, windowed) provides the players. Texts are UTF-16 as the movie sees them; a movie
// address carries its native path through the code page unchanged (bytes -> text is lossless).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/bitmap.h"

namespace kiv {

// A window or panel of the shell, as far as a host needs to know it: players are created with
// an owner window and placed in a parent control, whose client size they fill.
struct TWinControl {
  std::string Name;
  int Width = 0;
  int Height = 0;
  std::string Color;  // "#RRGGBB", or empty for the toolkit's default
  bool Visible = true;
};

// A player operation failed (GetVariable on a movie that cannot answer, for instance).
class PlayerError : public Error {
 public:
  using Error::Error;
};

enum class TAlign { None, Client };

class TFlashPlayerControl {
 public:
  // The movie raised a command: sender, command name, argument. Raised synchronously on the
  // user-interface thread; the handler must not free the sender.
  using FSCommandEvent = std::function<void(TFlashPlayerControl& sender,
                                            const std::u16string& command,
                                            const std::u16string& args)>;

  virtual ~TFlashPlayerControl() = default;

  FSCommandEvent OnFSCommand;

  // Placement: Align Client fills the parent and follows its size.
  virtual void SetAlign(TAlign align) = 0;
  virtual void SetBounds(int left, int top, int width, int height) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;

  // Address of the movie, "path?name=value&...": loading starts at once.
  virtual void SetMovie(const std::u16string& movie) = 0;
  virtual std::u16string Movie() const = 0;
  virtual void SetAllowScriptAccess(const std::u16string& access) = 0;
  virtual void SetScaleMode(int mode) = 0;  // 0 shows all
  virtual void SetQuality(int quality) = 0;  // 1 is high
  virtual void SetBGColor(const std::u16string& color) = 0;  // "#RRGGBB"
  virtual void SetStandartMenu(bool on) = 0;

  // 4 once the movie is completely loaded.
  virtual int ReadyState() const = 0;

  // A movie variable. GetVariable may throw PlayerError; an unset variable reads as empty or
  // "undefined".
  virtual std::u16string GetVariable(const std::u16string& path) = 0;
  virtual void SetVariable(const std::u16string& path, const std::u16string& value) = 0;

  // Appends a message to the movie's queue variable in one step: the current value, "|" unless
  // it is empty or "undefined" (then the queue restarts), the message, written back. A failed read
  // counts as empty. The movie cannot empty the queue between the read and the write.
  virtual void AppendToQueueVariable(const std::u16string& path,
                                     const std::u16string& message) = 0;

  // Shows that part of the stage; twips (1/20 pixel).
  virtual void SetZoomRect(int left, int top, int right, int bottom) = 0;

  // The current frame, in a new bitmap of the player's client size.
  virtual TBitmap Capture() = 0;
};

// The queue rule of AppendToQueueVariable on plain texts: what the variable holds afterwards.
std::u16string AppendQueuedMessage(const std::u16string& current, const std::u16string& message);

}  // namespace kiv
