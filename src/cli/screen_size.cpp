#include "cli/screen_size.h"

#include <dlfcn.h>

#include <cstdlib>

namespace kiv::cli {

std::optional<TScreenSize> XScreenSize() {
  const char* display_name = std::getenv("DISPLAY");
  if (!display_name || !*display_name) return std::nullopt;
  void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using DefaultScreen = int (*)(void*);
  using DisplaySize = int (*)(void*, int);
  const auto open = reinterpret_cast<OpenDisplay>(::dlsym(library, "XOpenDisplay"));
  const auto close = reinterpret_cast<CloseDisplay>(::dlsym(library, "XCloseDisplay"));
  const auto screen = reinterpret_cast<DefaultScreen>(::dlsym(library, "XDefaultScreen"));
  const auto width = reinterpret_cast<DisplaySize>(::dlsym(library, "XDisplayWidth"));
  const auto height = reinterpret_cast<DisplaySize>(::dlsym(library, "XDisplayHeight"));
  std::optional<TScreenSize> size;
  if (open && close && screen && width && height) {
    if (void* display = open(display_name)) {
      const int number = screen(display);
      const TScreenSize found{width(display, number), height(display, number)};
      if (found.Width > 0 && found.Height > 0) size = found;
      close(display);
    }
  }
  // libX11 registers handlers at load that unloading would leave dangling: it stays loaded.
  return size;
}

}  // namespace kiv::cli
