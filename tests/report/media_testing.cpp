#include "report/media_testing.h"

#include "platform/files.h"
#include "report/jpeg_encoder.h"

namespace kiv::testing {

std::vector<PlacedBitmap> Bitmaps(const TPageDescription& pages) {
  std::vector<PlacedBitmap> result;
  for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
    for (const TPageItem& item : pages.Pages[p].Items) {
      if (const auto* placed = std::get_if<TBitmapPlacement>(&item)) {
        result.push_back({static_cast<int>(p + 1), placed->X1, placed->Y1, placed->X2, placed->Y2,
                          placed->Bitmap->Width, placed->Bitmap->Height});
      }
    }
  }
  return result;
}

TBitmap TwoColourBitmap(int width, int height, unsigned first, unsigned second, bool split_vertically) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool in_first = split_vertically ? y < height / 2 : x < width / 2;
      const unsigned colour = in_first ? first : second;
      std::uint8_t* pixel = &bitmap.Pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      pixel[0] = static_cast<std::uint8_t>(colour >> 16);
      pixel[1] = static_cast<std::uint8_t>(colour >> 8);
      pixel[2] = static_cast<std::uint8_t>(colour);
    }
  }
  return bitmap;
}

void WriteJpegFile(const std::string& path, const TBitmap& bitmap) {
  WriteFileBytes(path, EncodeJpeg(bitmap, 95));
}

void WriteBmpFile(const std::string& path, const TBitmap& bitmap, TBmpLayout layout) {
  const int stride = (bitmap.Width * 3 + 3) / 4 * 4;
  const std::uint32_t image_size = static_cast<std::uint32_t>(stride * bitmap.Height);
  const bool core = layout == TBmpLayout::CoreHeader;
  const std::uint32_t offset = core ? 14 + 12 : 14 + 40;
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bytes += "BM";
  put(offset + image_size, 4);
  put(0, 4);
  put(offset, 4);
  if (core) {
    put(12, 4);
    put(static_cast<std::uint32_t>(bitmap.Width), 2);
    put(static_cast<std::uint32_t>(bitmap.Height), 2);
    put(1, 2);
    put(24, 2);
  } else {
    put(40, 4);
    put(static_cast<std::uint32_t>(bitmap.Width), 4);
    const std::int32_t height = layout == TBmpLayout::TopDown ? -bitmap.Height : bitmap.Height;
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(image_size, 4);
    put(3780, 4);
    put(3780, 4);
    put(0, 4);
    put(0, 4);
  }
  for (int k = 0; k < bitmap.Height; ++k) {
    const int y = layout == TBmpLayout::TopDown ? k : bitmap.Height - 1 - k;
    std::string row(static_cast<std::size_t>(stride), '\0');
    for (int x = 0; x < bitmap.Width; ++x) {
      const std::uint8_t* pixel = &bitmap.Pixels[(static_cast<std::size_t>(y) * bitmap.Width + x) * 3];
      row[x * 3] = static_cast<char>(pixel[2]);  // blue, green, red
      row[x * 3 + 1] = static_cast<char>(pixel[1]);
      row[x * 3 + 2] = static_cast<char>(pixel[0]);
    }
    bytes += row;
  }
  WriteFileBytes(path, bytes);
}

}  // namespace kiv::testing
