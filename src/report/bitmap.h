#pragma once
// A picture handed to the report canvas: 8-bit RGB pixels, rows from top to bottom.
#include <cstdint>
#include <vector>

namespace kiv {

struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 3 bytes

  TBitmap() = default;
  TBitmap(int width, int height)
      : Width(width), Height(height), Pixels(static_cast<std::size_t>(width) * height * 3, 255) {}
};

}  // namespace kiv
