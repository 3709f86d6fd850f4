#pragma once
// A picture in memory: 8-bit RGB pixels, rows from top to bottom. What a player captures and what
// the report canvas draws.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv {

struct TBitmap {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 3 bytes: R, G, B

  TBitmap() = default;
  // A white picture of that size.
  TBitmap(int width, int height)
      : Width(width), Height(height), Pixels(static_cast<std::size_t>(width) * height * 3, 255) {}

  // The pixel at (x, y) as 0xRRGGBB.
  std::uint32_t PixelAt(int x, int y) const {
    const std::uint8_t* p = &Pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
  }
};

}  // namespace kiv
