// Windows bitmaps with run-length encoded pixels (8 and 4 bits a pixel), written here byte by
// byte and compared pixel by pixel.
#include "report/image_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/media_native_renderer.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

constexpr std::uint32_t kRle8 = 1, kRle4 = 2;

// Palette indices 0..4 and how the expected rows spell them; '.' is a pixel no run set.
constexpr char kLetters[] = "KRGBY";
constexpr std::uint32_t kColours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

struct RleBmp {
  std::uint32_t compression = kRle8;
  std::int32_t width = 6;
  std::int32_t height = 3;  // negative: rows stored top-down
  std::vector<std::uint8_t> data;
  std::uint32_t colours_used = 5;
};

std::string BmpBytes(const RleBmp& bmp) {
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const std::uint32_t offset = 14 + 40 + 4 * bmp.colours_used;
  bytes += "BM";
  put(offset + static_cast<std::uint32_t>(bmp.data.size()), 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(bmp.width), 4);
  put(static_cast<std::uint32_t>(bmp.height), 4);
  put(1, 2);
  put(bmp.compression == kRle8 ? 8 : 4, 2);
  put(bmp.compression, 4);
  put(static_cast<std::uint32_t>(bmp.data.size()), 4);
  put(3780, 4);
  put(3780, 4);
  put(bmp.colours_used, 4);
  put(0, 4);
  for (std::uint32_t i = 0; i < bmp.colours_used; ++i) {
    const std::uint32_t colour = kColours[i];
    put(colour & 0xFF, 1);  // blue, green, red, reserved
    put((colour >> 8) & 0xFF, 1);
    put(colour >> 16, 1);
    put(0, 1);
  }
  bytes.append(bmp.data.begin(), bmp.data.end());
  return bytes;
}

// The decoded rows, top to bottom, in the letters of kLetters ('?' for any other colour).
std::vector<std::string> Spelled(const TBitmap& bitmap) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmap.Height; ++y) {
    std::string row;
    for (int x = 0; x < bitmap.Width; ++x) {
      const std::uint32_t colour = bitmap.PixelAt(x, y);
      char letter = colour == 0xFFFFFF ? '.' : '?';
      for (int i = 0; i < 5; ++i) {
        if (colour == kColours[i]) letter = kLetters[i];
      }
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(RleBitmap, RunsEscapesAndAbsoluteRunsDecodeToTheirPixels) {
  struct Case {
    const char* name;
    RleBmp bmp;
    std::vector<std::string> rows;  // top to bottom
  };
  const Case cases[] = {
      {"runs, end of line, end of bitmap",
       {kRle8, 6, 3, {3, 1, 3, 2, 0, 0, 6, 3, 0, 0, 2, 4, 0, 1}},
       {"YY....", "BBBBBB", "RRRGGG"}},
      {"absolute runs padded to a word",
       {kRle8, 6, 3, {0, 3, 1, 2, 3, 0xEE, 3, 0, 0, 0, 0, 4, 4, 3, 2, 1, 2, 1, 0, 1}},
       {"......", "YBGRRR", "RGBKKK"}},
      {"delta moves right and up",
       {kRle8, 6, 3, {2, 1, 0, 2, 2, 1, 2, 2, 0, 1}},
       {"......", "....GG", "RR...."}},
      {"rows stored top-down",
       {kRle8, 6, -3, {3, 1, 3, 2, 0, 0, 6, 3, 0, 0, 2, 4, 0, 1}},
       {"RRRGGG", "BBBBBB", "YY...."}},
      {"a run past the row's end is cut there",
       {kRle8, 6, 3, {9, 1, 0, 0, 1, 2, 0, 1}},
       {"......", "G.....", "RRRRRR"}},
      {"an index beyond the palette is black",
       {kRle8, 6, 3, {2, 9, 1, 4, 0, 1}, 4},
       {"......", "......", "KKK..."}},
      {"4 bits: a run alternates its two indices",
       {kRle4, 5, 3, {5, 0x12, 0, 0, 4, 0x34, 0, 1}},
       {".....", "BYBY.", "RGRGR"}},
      {"4 bits: absolute runs padded to a word",
       {kRle4, 5, 3, {0, 3, 0x12, 0x30, 0, 0, 0, 5, 0x41, 0x23, 0x40, 0xEE, 0, 1}},
       {".....", "YRGBY", "RGB.."}},
      {"4 bits: delta, top-down",
       {kRle4, 5, -2, {1, 0x10, 0, 2, 3, 1, 1, 0x20, 0, 1}},
       {"R....", "....G"}},
      // Damaged data: what was decoded before the damage is shown, nothing is read past the end.
      {"no end of bitmap", {kRle8, 6, 3, {6, 1}}, {"......", "......", "RRRRRR"}},
      {"cut inside an escape", {kRle8, 6, 3, {3, 1, 0}}, {"......", "......", "RRR..."}},
      {"cut inside a delta", {kRle8, 6, 3, {3, 1, 0, 2, 1}}, {"......", "......", "RRR..."}},
      {"absolute run longer than the data",
       {kRle8, 6, 3, {1, 1, 0, 10, 2, 3}},
       {"......", "......", "RGB..."}},
      {"4 bits: absolute run longer than the data",
       {kRle4, 5, 3, {0, 9, 0x12}},
       {".....", ".....", "RG..."}},
      {"delta beyond the last row",
       {kRle8, 6, 3, {2, 1, 0, 2, 0, 5, 2, 2}},
       {"......", "......", "RR...."}},
      {"more rows than the bitmap has", {kRle8, 6, 1, {1, 1, 0, 0, 1, 2, 0, 0, 1, 3}}, {"R....."}},
      {"no pixel data at all", {kRle8, 2, 2, {}}, {"..", ".."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<TBitmap> bitmap = DecodeBmp(BmpBytes(c.bmp), &error);
    ASSERT_TRUE(bitmap.has_value()) << error;
    EXPECT_EQ(Spelled(*bitmap), c.rows);
  }
}

TEST(RleBitmap, HeadersThatCannotHoldAnRleBitmapAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  RleBmp four_bits_rle8;
  std::string wrong_depth = BmpBytes(four_bits_rle8);
  wrong_depth[28] = 4;
  RleBmp huge{kRle8, 1 << 16, 1 << 16, {0, 1}};
  RleBmp no_width{kRle8, 0, 3, {0, 1}};
  std::string data_beyond_end = BmpBytes(RleBmp{});
  data_beyond_end[10] = '\x7F';
  const Case cases[] = {
      {"RLE8 of 4 bits a pixel", wrong_depth},
      {"too many pixels", BmpBytes(huge)},
      {"no width", BmpBytes(no_width)},
      {"pixel data beyond the end", data_beyond_end},
      {"header cut short", BmpBytes(RleBmp{}).substr(0, 40)},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeBmp(c.bytes, &error).has_value()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(RleBitmap, ReportsDrawThemScaled) {
  testing::ScratchFolder scratch;
  // 4 by 2 pixels: a red top row over a blue bottom row.
  const std::string path = scratch / "rle.bmp";
  testing::WriteFile(path, BmpBytes(RleBmp{kRle8, 4, 2, {4, 3, 0, 0, 4, 1, 0, 1}}));
  TNativeMediaRenderer renderer;
  ::testing::internal::CaptureStderr();
  const auto bitmap = renderer.Render({path, 40, 20, 0, 0});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(bitmap->Width, 40);
  EXPECT_EQ(bitmap->PixelAt(20, 2), 0xFF0000u);
  EXPECT_EQ(bitmap->PixelAt(20, 17), 0x0000FFu);
}

}  // namespace
}  // namespace kiv
