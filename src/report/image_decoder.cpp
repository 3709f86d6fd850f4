#include "report/image_decoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <stb/stb_image.h>

namespace kiv {
namespace {

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// More than any picture in a report needs; a damaged header could claim billions.
constexpr std::uint64_t kMaxPixels = 1ull << 26;
// What a compressed file of n bytes may claim at most: n times this many pixels. That is twice
// the densest that JPEG's or run-length coding can store a complete picture, so only a file that
// lacks most of its data, or a forged one, is refused.
constexpr std::uint64_t kMaxPixelsPerByte = 1024;

// "W by H pixels", as the reasons for refusing a picture name it.
std::string PixelsText(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + " by " + std::to_string(height) + " pixels";
}

// The reason a picture of that size is not decoded from a compressed file of file_size bytes;
// empty when it may be.
std::string CompressedClaim(std::uint64_t width, std::uint64_t height, std::size_t file_size) {
  const std::uint64_t pixels = width * height;  // each below 2^32: no overflow
  if (pixels > kMaxPixels) return PixelsText(width, height) + " is more than a report draws";
  if (pixels > kMaxPixelsPerByte * file_size) {
    return PixelsText(width, height) + " cannot be stored in a file of " +
           std::to_string(file_size) + " bytes";
  }
  return {};
}

// Warnings (a truncated file, say) are not failures: what was decoded is shown, as viewers do.
void OnJpegMessage(j_common_ptr, int) {}

// Reads the image into bitmap; false with the message in errors on failure. Kept apart from
// DecodeJpeg so that nothing with a destructor lives between setjmp and the libjpeg calls.
bool ReadJpeg(std::string_view bytes, TBitmap& bitmap, JpegErrors& errors, std::vector<JSAMPLE>& row) {
  jpeg_decompress_struct info{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.base.emit_message = OnJpegMessage;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // The size is checked before decompressing allocates anything for it. (The reason's text is
  // gone before libjpeg is called again, which may jump past destructors.)
  {
    const std::string refused = CompressedClaim(info.image_width, info.image_height, bytes.size());
    std::snprintf(errors.message, sizeof errors.message, "%s", refused.c_str());
  }
  if (errors.message[0] != '\0') {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // Adobe writes CMYK inverted; libjpeg reports that through its Adobe marker.
  const bool inverted = cmyk && info.saw_Adobe_marker;
  jpeg_start_decompress(&info);
  bitmap.Width = static_cast<int>(info.output_width);
  bitmap.Height = static_cast<int>(info.output_height);
  bitmap.Pixels.resize(static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 3);
  const std::size_t stride = static_cast<std::size_t>(bitmap.Width) * 3;
  if (cmyk) row.resize(static_cast<std::size_t>(bitmap.Width) * 4);
  while (info.output_scanline < info.output_height) {
    unsigned char* out = bitmap.Pixels.data() + info.output_scanline * stride;
    if (!cmyk) {
      JSAMPROW target = out;
      jpeg_read_scanlines(&info, &target, 1);
      continue;
    }
    JSAMPROW target = row.data();
    jpeg_read_scanlines(&info, &target, 1);
    for (int x = 0; x < bitmap.Width; ++x) {
      int c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
      if (!inverted) {
        c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      }
      out[x * 3] = static_cast<unsigned char>(c * k / 255);
      out[x * 3 + 1] = static_cast<unsigned char>(m * k / 255);
      out[x * 3 + 2] = static_cast<unsigned char>(y * k / 255);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Resampling weights in fixed point: the weights of one output pixel sum to 1 << kShift.
constexpr int kShift = 14;
constexpr std::int32_t kOne = 1 << kShift;
constexpr std::int32_t kHalf = kOne / 2;

// The blending loops are built for the baseline processor and for AVX2, chosen when the program
// loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KIV_SCALER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KIV_SCALER_CLONES
#endif

// Which source pixels make each output pixel along one axis, and how much. Every output pixel
// has the same number of taps (unused ones weigh 0), so that the loops have a fixed shape.
struct Taps {
  int count = 0;                     // taps per output pixel
  std::vector<std::uint32_t> first;  // first source pixel of each output pixel
  std::vector<std::int16_t> weights;  // count per output pixel
};

// Shrinking averages the source pixels that an output pixel covers (by the part of each it
// covers); enlarging interpolates linearly between the two nearest source pixels.
Taps TapsFor(int source, int count) {
  const double scale = static_cast<double>(source) / count;
  Taps taps;
  taps.count = std::min(scale > 1 ? static_cast<int>(std::ceil(scale)) + 1 : 2, source);
  taps.first.resize(static_cast<std::size_t>(count));
  taps.weights.assign(static_cast<std::size_t>(count) * taps.count, 0);
  std::vector<double> weights;
  for (int i = 0; i < count; ++i) {
    weights.clear();
    int first;
    if (scale > 1) {
      const double begin = i * scale, end = std::min((i + 1) * scale, static_cast<double>(source));
      first = static_cast<int>(begin);
      for (int s = first; s < end; ++s) {
        weights.push_back(std::min<double>(s + 1, end) - std::max<double>(s, begin));
      }
    } else {
      const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, source - 1.0);
      first = std::min(static_cast<int>(centre), source - 1);
      const double fraction = centre - first;
      weights.push_back(1 - fraction);
      if (first + 1 < source) weights.push_back(fraction);
    }
    // Keep every tap inside the source: a window that would run past the end starts earlier.
    const int shift = std::max(0, first + taps.count - source);
    first -= shift;
    taps.first[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(first);
    std::int16_t* out = &taps.weights[static_cast<std::size_t>(i) * taps.count + shift];
    double total = 0;
    for (double w : weights) total += w;
    std::int32_t given = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < weights.size(); ++k) {
      out[k] = static_cast<std::int16_t>(weights[k] / total * kOne);
      given += out[k];
      if (out[k] > out[largest]) largest = k;
    }
    // What rounding left out goes to the largest weight, so that flat areas stay exact.
    out[largest] = static_cast<std::int16_t>(out[largest] + kOne - given);
  }
  return taps;
}

// One output row from count source rows stride bytes apart.
KIV_SCALER_CLONES void BlendRows(const std::uint8_t* source, std::size_t stride, const std::int16_t* weights,
                                 int count, std::int32_t* sums, std::uint8_t* out) {
  const std::int32_t first = weights[0];
  for (std::size_t i = 0; i < stride; ++i) sums[i] = static_cast<std::int32_t>(kHalf) + first * source[i];
  for (int k = 1; k < count; ++k) {
    const std::int32_t weight = weights[k];
    if (weight == 0) continue;
    const std::uint8_t* next = source + k * stride;
    for (std::size_t i = 0; i < stride; ++i) sums[i] += weight * next[i];
  }
  for (std::size_t i = 0; i < stride; ++i) out[i] = static_cast<std::uint8_t>(sums[i] >> kShift);
}

// One output row of width pixels from a row of source pixels; Count taps each (0: any number).
template <int Count>
void BlendColumnsWith(const std::uint8_t* source, const Taps& columns, int width, std::uint8_t* out) {
  const int count = Count > 0 ? Count : columns.count;
  const std::int16_t* weights = columns.weights.data();
  for (int x = 0; x < width; ++x, weights += count, out += 3) {
    const std::uint8_t* pixel = source + columns.first[x] * 3;
    std::int32_t r = kHalf, g = kHalf, b = kHalf;
    for (int k = 0; k < count; ++k, pixel += 3) {
      r += weights[k] * pixel[0];
      g += weights[k] * pixel[1];
      b += weights[k] * pixel[2];
    }
    out[0] = static_cast<std::uint8_t>(r >> kShift);
    out[1] = static_cast<std::uint8_t>(g >> kShift);
    out[2] = static_cast<std::uint8_t>(b >> kShift);
  }
}

void BlendColumns(const std::uint8_t* source, const Taps& columns, int width, std::uint8_t* out) {
  // Shrinking by less than half, or enlarging, needs two or three taps: unrolled.
  switch (columns.count) {
    case 2: return BlendColumnsWith<2>(source, columns, width, out);
    case 3: return BlendColumnsWith<3>(source, columns, width, out);
    default: return BlendColumnsWith<0>(source, columns, width, out);
  }
}

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

std::uint32_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
         static_cast<std::uint8_t>(bytes[at]);
}

// Information-header compressions that store palette indices as runs.
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;

// Why a bitmap's headers cannot be trusted, or claim more pixels than its file can hold; empty
// when neither, or when the decoders will refuse it anyway. The headers must be whole and of a
// known kind, uncompressed pixels must be in the file, every row padded to four bytes but the
// last, and run-length encoded ones are bounded as other compressed pictures are.
std::string BmpClaim(std::string_view bytes) {
  if (bytes.size() < 14 + 4) return "the headers are cut short";
  const std::uint32_t info_size = Le32(bytes, 14);
  if (info_size != 12 && info_size < 40) {
    return "an information header of " + std::to_string(info_size) + " bytes is of no known kind";
  }
  if (bytes.size() < 14 + std::min<std::uint64_t>(info_size, 40)) return "the headers are cut short";
  std::uint64_t width = 0, rows = 0;
  std::uint32_t bits = 0, compression = 0;
  if (info_size == 12) {
    // The core header of the oldest bitmaps: sizes of 16 bits, no compression.
    width = Le16(bytes, 18);
    rows = Le16(bytes, 20);
    bits = Le16(bytes, 24);
  } else {
    const auto signed_width = static_cast<std::int32_t>(Le32(bytes, 18));
    const auto height = static_cast<std::int32_t>(Le32(bytes, 22));
    if (signed_width < 0) return "a width of " + std::to_string(signed_width) + " pixels";
    width = static_cast<std::uint64_t>(signed_width);
    rows = height < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(height))
                      : static_cast<std::uint64_t>(height);
    bits = Le32(bytes, 26) >> 16;
    compression = Le32(bytes, 30);
  }
  if (width == 0 || rows == 0) return PixelsText(width, rows) + " make no picture";
  if (width * rows > kMaxPixels) return PixelsText(width, rows) + " is more than a report draws";
  if (compression == kBiRle8 || compression == kBiRle4) {
    return CompressedClaim(width, rows, bytes.size());
  }
  // Plain pixels, or plain pixels with colour masks.
  constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;
  if (compression != kBiRgb && compression != kBiBitfields && compression != kBiAlphaBitfields) {
    return "compression " + std::to_string(compression) + " is not read";
  }
  if (bits == 0 || bits > 32) return {};
  const std::uint64_t stride = (width * bits + 31) / 32 * 4;
  const std::uint64_t needed = stride * (rows - 1) + (width * bits + 7) / 8;
  const std::uint64_t offset = Le32(bytes, 10);
  const std::uint64_t held = offset < bytes.size() ? bytes.size() - offset : 0;
  if (needed <= held) return {};
  return PixelsText(width, rows) + " of " + std::to_string(bits) + " bits need " +
         std::to_string(needed) + " bytes of pixel data; the file holds " + std::to_string(held);
}

// The commonest bitmaps, uncompressed 24 and 32 bits a pixel, read directly: several times
// faster than the general decoder. nullopt for every other kind, which the general decoder reads.
std::optional<TBitmap> DecodePlainBmp(std::string_view bytes) {
  constexpr std::size_t kHeaders = 14 + 40;
  if (bytes.size() < kHeaders || Le32(bytes, 14) < 40) return std::nullopt;
  const std::uint32_t offset = Le32(bytes, 10);
  const auto width = static_cast<std::int32_t>(Le32(bytes, 18));
  const auto height = static_cast<std::int32_t>(Le32(bytes, 22));
  const std::uint32_t planes_and_bits = Le32(bytes, 26);
  const std::uint32_t compression = Le32(bytes, 30);
  const std::uint32_t bits = planes_and_bits >> 16;
  if ((planes_and_bits & 0xFFFF) != 1 || (bits != 24 && bits != 32) || compression != 0) return std::nullopt;
  if (width <= 0 || height == 0 || height == INT32_MIN || width > 1 << 16) return std::nullopt;
  const bool top_down = height < 0;
  const std::int64_t rows = top_down ? -static_cast<std::int64_t>(height) : height;
  if (rows > 1 << 16) return std::nullopt;
  const std::size_t step = bits / 8;
  const std::size_t stride = (static_cast<std::size_t>(width) * step + 3) / 4 * 4;
  if (offset < kHeaders || offset > bytes.size() || (bytes.size() - offset) / stride < static_cast<std::size_t>(rows)) {
    return std::nullopt;
  }
  TBitmap bitmap;
  bitmap.Width = width;
  bitmap.Height = static_cast<int>(rows);
  bitmap.Pixels.resize(static_cast<std::size_t>(width) * rows * 3);
  for (std::int64_t y = 0; y < rows; ++y) {
    const std::int64_t stored = top_down ? y : rows - 1 - y;
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset + stored * stride;
    std::uint8_t* out = bitmap.Pixels.data() + static_cast<std::size_t>(y) * width * 3;
    for (std::int32_t x = 0; x < width; ++x, in += step, out += 3) {
      out[0] = in[2];  // stored blue, green, red
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return bitmap;
}

// The compression of a bitmap with an information header of 40 bytes or more; 0 otherwise.
std::uint32_t InfoCompression(std::string_view bytes) {
  if (bytes.size() < 14 + 40 || Le32(bytes, 14) < 40) return 0;
  return Le32(bytes, 30);
}

// Writes palette indices into a bitmap whose rows are stored bottom-up or top-down. Pixels
// outside the bitmap are dropped, so that damaged runs never write past it.
class TIndexedRows {
 public:
  TIndexedRows(TBitmap& bitmap, bool top_down, std::vector<std::uint32_t> palette)
      : bitmap_(bitmap), top_down_(top_down), palette_(std::move(palette)) {}

  // count pixels from stored position (x, y) on, index(k) giving the k-th one's index.
  template <typename Index>
  void Put(std::int64_t x, std::int64_t y, std::int64_t count, Index index) {
    const std::int64_t end = std::min<std::int64_t>(x + count, bitmap_.Width);
    if (y < 0 || y >= bitmap_.Height || x >= end) return;
    const std::int64_t row = top_down_ ? y : bitmap_.Height - 1 - y;
    std::uint8_t* out = bitmap_.Pixels.data() + (row * bitmap_.Width + x) * 3;
    for (std::int64_t k = 0; x + k < end; ++k, out += 3) {
      const unsigned i = index(k);
      // An index beyond the palette is black, as the system draws it.
      const std::uint32_t colour = i < palette_.size() ? palette_[i] : 0;
      out[0] = static_cast<std::uint8_t>(colour >> 16);
      out[1] = static_cast<std::uint8_t>(colour >> 8);
      out[2] = static_cast<std::uint8_t>(colour);
    }
  }

 private:
  TBitmap& bitmap_;
  bool top_down_;
  std::vector<std::uint32_t> palette_;
};

// Runs of palette indices, 8 or 4 bits each. A pair (n, v) with n > 0 is n pixels of v (with 4
// bits, the two indices in v alternate); (0, 0) ends the row, (0, 1) the bitmap, (0, 2, dx, dy)
// moves the position, and (0, n >= 3) is followed by n indices as stored, padded to a 16-bit word.
// Damaged data ends the decoding where it is: what was decoded stays, the rest keeps the paper's
// white, as pixels that the runs skip do.
void DecodeRuns(std::string_view data, bool four_bits, TIndexedRows& rows, std::int64_t width,
                std::int64_t height) {
  const auto* d = reinterpret_cast<const std::uint8_t*>(data.data());
  const std::size_t n = data.size();
  std::size_t i = 0;
  std::int64_t x = 0, y = 0;
  while (i + 2 <= n && y < height) {
    const unsigned count = d[i], value = d[i + 1];
    i += 2;
    if (count > 0) {
      if (four_bits) {
        rows.Put(x, y, count,
                 [value](std::int64_t k) { return k % 2 == 0 ? value >> 4 : value & 0xF; });
      } else {
        rows.Put(x, y, count, [value](std::int64_t) { return value; });
      }
      x = std::min<std::int64_t>(x + count, width);
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      if (i + 2 > n) return;
      x = std::min<std::int64_t>(x + d[i], width);
      y += d[i + 1];
      i += 2;
    } else {
      const std::size_t stored = four_bits ? (value + 1) / 2 : value;
      const std::size_t present = std::min(stored, n - i);
      const std::uint8_t* indices = d + i;
      const std::int64_t shown = four_bits ? std::min<std::int64_t>(value, 2 * present) : present;
      if (four_bits) {
        rows.Put(x, y, shown, [indices](std::int64_t k) {
          return k % 2 == 0 ? indices[k / 2] >> 4 : indices[k / 2] & 0xF;
        });
      } else {
        rows.Put(x, y, shown, [indices](std::int64_t k) { return indices[k]; });
      }
      if (present < stored) return;
      x = std::min<std::int64_t>(x + value, width);
      i += stored + stored % 2;
    }
  }
}

// A bitmap of run-length encoded palette indices (BI_RLE8 or BI_RLE4), which the general decoder
// does not read.
std::optional<TBitmap> DecodeRleBmp(std::string_view bytes, std::uint32_t compression,
                                    std::string* error) {
  auto fail = [error](std::string message) -> std::optional<TBitmap> {
    if (error != nullptr) *error = std::move(message);
    return std::nullopt;
  };
  const std::uint32_t info_size = Le32(bytes, 14);
  const auto width = static_cast<std::int32_t>(Le32(bytes, 18));
  const auto height = static_cast<std::int32_t>(Le32(bytes, 22));
  const std::uint32_t bits = Le32(bytes, 26) >> 16;
  const std::uint32_t wanted_bits = compression == kBiRle8 ? 8 : 4;
  const char* kind = compression == kBiRle8 ? "RLE8" : "RLE4";
  if (bits != wanted_bits) {
    return fail(std::string(kind) + " bitmap of " + std::to_string(bits) + " bits a pixel");
  }
  const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (width <= 0 || rows == 0 || static_cast<std::uint64_t>(width) * rows > kMaxPixels) {
    return fail(std::string(kind) + " bitmap of " + std::to_string(width) + " by " +
                std::to_string(rows) + " pixels");
  }
  const std::uint32_t offset = Le32(bytes, 10);
  if (offset > bytes.size()) return fail("pixel data begins beyond the end of the file");
  // The palette follows the information header; entries the file lacks are black.
  const std::uint32_t used = Le32(bytes, 46);
  const std::size_t entries = used == 0 || used > (1u << bits) ? 1u << bits : used;
  const std::size_t palette_at = 14 + static_cast<std::size_t>(info_size);
  std::vector<std::uint32_t> palette(entries, 0);
  for (std::size_t k = 0; k < entries && palette_at + 4 * k + 3 <= bytes.size(); ++k) {
    const std::size_t at = palette_at + 4 * k;
    palette[k] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
                 static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
                 static_cast<std::uint8_t>(bytes[at]);
  }
  TBitmap bitmap(width, static_cast<int>(rows));
  TIndexedRows out(bitmap, height < 0, std::move(palette));
  DecodeRuns(bytes.substr(offset), compression == kBiRle4, out, width, rows);
  return bitmap;
}

}  // namespace

std::optional<TBitmap> DecodeJpeg(std::string_view bytes, std::string* error) {
  TBitmap bitmap;
  JpegErrors errors{};
  std::vector<JSAMPLE> row;
  if (!ReadJpeg(bytes, bitmap, errors, row)) {
    if (error != nullptr) *error = errors.message;
    return std::nullopt;
  }
  return bitmap;
}

std::optional<TBitmap> DecodeBmp(std::string_view bytes, std::string* error) {
  if (!bytes.starts_with("BM")) {
    if (error != nullptr) *error = "not a Windows bitmap (no BM signature)";
    return std::nullopt;
  }
  if (std::string claim = BmpClaim(bytes); !claim.empty()) {
    if (error != nullptr) *error = std::move(claim);
    return std::nullopt;
  }
  const std::uint32_t compression = InfoCompression(bytes);
  if (compression == kBiRle8 || compression == kBiRle4) {
    return DecodeRleBmp(bytes, compression, error);
  }
  if (std::optional<TBitmap> plain = DecodePlainBmp(bytes)) return plain;
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &width, &height, &channels, 3);
  if (pixels == nullptr) {
    if (error != nullptr) *error = stbi_failure_reason();
    return std::nullopt;
  }
  TBitmap bitmap;
  bitmap.Width = width;
  bitmap.Height = height;
  bitmap.Pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(pixels);
  return bitmap;
}

TBitmap ScaleBitmap(TBitmap bitmap, int width, int height) {
  if (bitmap.Width == width && bitmap.Height == height) return bitmap;
  TBitmap scaled(std::max(width, 0), std::max(height, 0));
  if (width <= 0 || height <= 0 || bitmap.Width <= 0 || bitmap.Height <= 0) return scaled;
  const Taps rows = TapsFor(bitmap.Height, height);
  const Taps columns = TapsFor(bitmap.Width, width);
  const std::size_t stride = static_cast<std::size_t>(bitmap.Width) * 3;
  const std::size_t out_stride = static_cast<std::size_t>(width) * 3;
  // Blending rows first costs a source-wide row for each output row; made many times taller than
  // it is, a picture far wider than asked would take minutes so. Such a picture has its columns
  // blended first, each source row once, into a ring that holds the rows an output row blends
  // (each twice, so that they lie in order from any start). Other pictures keep the rows-first
  // order, and with it their exact pixels.
  const double rows_first = static_cast<double>(height) *
                            (static_cast<double>(stride) * rows.count + static_cast<double>(out_stride) * columns.count);
  const double columns_first =
      static_cast<double>(std::min(bitmap.Height, height * rows.count)) * out_stride * columns.count +
      static_cast<double>(height) * out_stride * rows.count;
  if (rows_first > 8 * columns_first) {
    const auto count = static_cast<std::size_t>(rows.count);
    std::vector<std::uint8_t> ring(2 * count * out_stride);
    std::vector<std::int64_t> held(count, -1);  // the source row in each slot
    std::vector<std::int32_t> sums(out_stride);
    for (int y = 0; y < height; ++y) {
      const std::size_t first = rows.first[y];
      for (std::size_t s = first; s < first + count; ++s) {
        const std::size_t slot = s % count;
        if (held[slot] == static_cast<std::int64_t>(s)) continue;
        std::uint8_t* row = ring.data() + slot * out_stride;
        BlendColumns(bitmap.Pixels.data() + s * stride, columns, width, row);
        std::copy(row, row + out_stride, row + count * out_stride);
        held[slot] = static_cast<std::int64_t>(s);
      }
      BlendRows(ring.data() + (first % count) * out_stride, out_stride,
                &rows.weights[static_cast<std::size_t>(y) * rows.count], rows.count, sums.data(),
                scaled.Pixels.data() + static_cast<std::size_t>(y) * out_stride);
    }
    return scaled;
  }
  // Rows first: each output row blends whole source rows, a loop the compiler vectorises, into
  // one source-wide row, whose columns are then blended.
  std::vector<std::uint8_t> between(stride);
  std::vector<std::int32_t> sums(stride);
  for (int y = 0; y < height; ++y) {
    BlendRows(bitmap.Pixels.data() + rows.first[y] * stride, stride,
              &rows.weights[static_cast<std::size_t>(y) * rows.count], rows.count, sums.data(),
              between.data());
    BlendColumns(between.data(), columns, width,
                 scaled.Pixels.data() + static_cast<std::size_t>(y) * width * 3);
  }
  return scaled;
}

}  // namespace kiv
