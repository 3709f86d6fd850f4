// Scaling decoded pictures to the size a report asks for.
#include <gtest/gtest.h>

#include "report/image_decoder.h"
#include <string>
#include <vector>

namespace kiv {
namespace {

TEST(ScaleBitmap, KeepsColoursAndTheirPlaceAtAnySize) {
  // Left third dark red, the rest light blue; a flat colour must come out exact.
  TBitmap source(90, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 90; ++x) {
      std::uint8_t* pixel = &source.Pixels[(static_cast<std::size_t>(y) * 90 + x) * 3];
      const bool left = x < 30;
      pixel[0] = left ? 120 : 30;
      pixel[1] = left ? 10 : 140;
      pixel[2] = left ? 20 : 250;
    }
  }
  struct Case {
    int width, height;
  };
  // Enlarged, shrunk a little (three taps), shrunk a lot, one axis each way, one pixel; much
  // narrower and taller, which blends columns first.
  for (const Case c : {Case{180, 120}, Case{81, 54}, Case{9, 6}, Case{200, 20}, Case{1, 1}, Case{3, 600}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const TBitmap scaled = ScaleBitmap(source, c.width, c.height);
    ASSERT_EQ(scaled.Width, c.width);
    ASSERT_EQ(scaled.Height, c.height);
    ASSERT_EQ(scaled.Pixels.size(), static_cast<std::size_t>(c.width) * c.height * 3);
    if (c.width < 3) continue;
    for (int y = 0; y < c.height; ++y) {
      // Well inside each part: exactly its colour.
      const std::uint8_t* left = &scaled.Pixels[(static_cast<std::size_t>(y) * c.width + c.width / 6) * 3];
      const std::uint8_t* right = &scaled.Pixels[(static_cast<std::size_t>(y) * c.width + c.width * 5 / 6) * 3];
      EXPECT_EQ((std::vector<int>{left[0], left[1], left[2]}), (std::vector<int>{120, 10, 20}));
      EXPECT_EQ((std::vector<int>{right[0], right[1], right[2]}), (std::vector<int>{30, 140, 250}));
    }
  }
  EXPECT_EQ(ScaleBitmap(source, 0, 5).Pixels.size(), 0u);
  EXPECT_EQ(ScaleBitmap(source, 90, 60).Pixels, source.Pixels);
}

TEST(ScaleBitmap, AWidePictureMadeTallerKeepsItsRowsInOrder) {
  // 600 by 4 pixels: two red rows over two blue ones, made 2 by 40 (its columns blended first).
  TBitmap source(600, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 600; ++x) {
      std::uint8_t* pixel = &source.Pixels[(static_cast<std::size_t>(y) * 600 + x) * 3];
      pixel[0] = y < 2 ? 200 : 0;
      pixel[1] = 0;
      pixel[2] = y < 2 ? 0 : 200;
    }
  }
  const TBitmap scaled = ScaleBitmap(source, 2, 40);
  ASSERT_EQ(scaled.Height, 40);
  for (int x = 0; x < 2; ++x) {
    for (int y : {0, 10, 14}) EXPECT_EQ(scaled.PixelAt(x, y), 0xC80000u) << x << "," << y;
    for (int y : {25, 29, 39}) EXPECT_EQ(scaled.PixelAt(x, y), 0x0000C8u) << x << "," << y;
    // Between the two, blended: red fading into blue, down the picture.
    const std::uint32_t upper = scaled.PixelAt(x, 18), lower = scaled.PixelAt(x, 21);
    EXPECT_GT(upper >> 16, lower >> 16);
    EXPECT_LT(upper & 0xFF, lower & 0xFF);
  }
}

}  // namespace
}  // namespace kiv
