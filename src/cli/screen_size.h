// The size of the X screen the browser window opens on.
#pragma once

#include <optional>

namespace kiv::cli {

struct TScreenSize {
  int Width = 0;
  int Height = 0;
};

// The default screen of the X display named by DISPLAY, in pixels. Nothing when DISPLAY is unset,
// the display cannot be opened or the X library is not on the machine: the X library is loaded
// when asked, so that kivplayer itself does not depend on it.
std::optional<TScreenSize> XScreenSize();

}  // namespace kiv::cli
