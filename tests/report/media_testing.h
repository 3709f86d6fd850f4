#pragma once
// Helpers for the tests of pictures in reports: where bitmaps were placed, and image files of
// known pixels.
#include <string>
#include <vector>

#include "support/bitmap.h"
#include "report/page_description.h"

namespace kiv::testing {

struct PlacedBitmap {
  int page;  // 1-based
  double x1, y1, x2, y2;
  int width, height;  // pixels of the bitmap drawn
};
std::vector<PlacedBitmap> Bitmaps(const TPageDescription& pages);

// A bitmap whose left half is one colour and right half another (0xRRGGBB), or whose top half
// and bottom half differ (vertical split).
TBitmap TwoColourBitmap(int width, int height, unsigned first, unsigned second, bool split_vertically);

// Baseline JPEG at quality 95.
void WriteJpegFile(const std::string& path, const TBitmap& bitmap);

// A 24-bit Windows bitmap: rows bottom-up (the usual), top-down, or bottom-up behind the old
// 12-byte core header.
enum class TBmpLayout { BottomUp, TopDown, CoreHeader };
void WriteBmpFile(const std::string& path, const TBitmap& bitmap, TBmpLayout layout = TBmpLayout::BottomUp);

}  // namespace kiv::testing
