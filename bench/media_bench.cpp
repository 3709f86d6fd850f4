// A report of 200 pictures (100 JPEG and 100 BMP images of 800 by 600 pixels, one a page) laid
// out into a PDF, against libjpeg alone decoding the same JPEG files, taking the same BMP pixels
// and encoding every picture as the PDF stores it (JPEG, quality 90). Ours probes each file,
// decodes it, scales it to the 7.5 by 5.625 inches between the margins (720 by 540 pixels),
// records the pages and writes the PDF in memory. At the end the ratio of the two times is
// printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/files.h"
#include "support/bitmap.h"
#include "report/jpeg_encoder.h"
#include "report/pdf_renderer.h"
#include "layout_preview.h"
#include "ratio_reporter.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kDistinctFiles = 10;  // of each kind; each is placed ten times
constexpr int kPictures = 200;

// A picture with gradients and fine detail, so that JPEG has real work to do.
kiv::TBitmap Picture(int seed) {
  kiv::TBitmap bitmap(kWidth, kHeight);
  unsigned state = 1234u + static_cast<unsigned>(seed);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>((state >> 16) & 15);
      std::uint8_t* pixel = &bitmap.Pixels[(static_cast<std::size_t>(y) * kWidth + x) * 3];
      pixel[0] = static_cast<std::uint8_t>((x * 255 / kWidth + seed * 20 + noise) & 0xFF);
      pixel[1] = static_cast<std::uint8_t>((y * 255 / kHeight + noise) & 0xFF);
      pixel[2] = static_cast<std::uint8_t>(((x ^ y) + noise) & 0xFF);
    }
  }
  return bitmap;
}

std::string BmpBytes(const kiv::TBitmap& bitmap) {
  const int stride = (bitmap.Width * 3 + 3) / 4 * 4;
  const auto image_size = static_cast<std::uint32_t>(stride * bitmap.Height);
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bytes += "BM";
  put(54 + image_size, 4), put(0, 4), put(54, 4), put(40, 4);
  put(static_cast<std::uint32_t>(bitmap.Width), 4), put(static_cast<std::uint32_t>(bitmap.Height), 4);
  put(1, 2), put(24, 2), put(0, 4), put(image_size, 4), put(3780, 4), put(3780, 4), put(0, 4), put(0, 4);
  for (int y = bitmap.Height - 1; y >= 0; --y) {
    std::string row(static_cast<std::size_t>(stride), '\0');
    for (int x = 0; x < bitmap.Width; ++x) {
      const std::uint8_t* pixel = &bitmap.Pixels[(static_cast<std::size_t>(y) * bitmap.Width + x) * 3];
      row[x * 3] = static_cast<char>(pixel[2]);
      row[x * 3 + 1] = static_cast<char>(pixel[1]);
      row[x * 3 + 2] = static_cast<char>(pixel[0]);
    }
    bytes += row;
  }
  return bytes;
}

struct Media {
  std::string folder;
  std::vector<std::string> files;  // in report order, kPictures of them
  std::string document;
};

const Media& Files() {
  static const Media media = [] {
    Media made;
    char pattern[] = "/tmp/kiv-media-bench-XXXXXX";
    made.folder = mkdtemp(pattern);
    std::vector<std::string> jpegs, bmps;
    for (int k = 0; k < kDistinctFiles; ++k) {
      const kiv::TBitmap picture = Picture(k);
      jpegs.push_back(made.folder + "/photo" + std::to_string(k) + ".jpg");
      kiv::WriteFileBytes(jpegs.back(), kiv::EncodeJpeg(picture, 85));
      bmps.push_back(made.folder + "/drawing" + std::to_string(k) + ".bmp");
      kiv::WriteFileBytes(bmps.back(), BmpBytes(picture));
    }
    made.document = "<export>";
    for (int i = 0; i < kPictures; ++i) {
      const std::vector<std::string>& kind = i % 2 == 0 ? jpegs : bmps;
      made.files.push_back(kind[(i / 2) % kDistinctFiles]);
      made.document += "<img src=\"" + made.files.back() + "\"/>";
    }
    made.document += "</export>";
    return made;
  }();
  return media;
}

void Ours(benchmark::State& state) {
  const kiv::TPdfRenderer renderer;
  std::size_t pages = 0;
  for (auto _ : state) {
    const kiv::TPageDescription laid_out = LayOutPreview(Files().document);
    const std::string pdf = renderer.Render(laid_out);
    benchmark::DoNotOptimize(pdf.data());
    pages = laid_out.Pages.size();
  }
  state.counters["pages"] = static_cast<double>(pages);
}

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void OnJpegError(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

bool DecodeWithLibjpeg(const std::string& bytes, kiv::TBitmap& bitmap) {
  jpeg_decompress_struct info{};
  JpegErrors errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  bitmap.Width = static_cast<int>(info.output_width);
  bitmap.Height = static_cast<int>(info.output_height);
  bitmap.Pixels.resize(static_cast<std::size_t>(bitmap.Width) * bitmap.Height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = bitmap.Pixels.data() + static_cast<std::size_t>(info.output_scanline) * bitmap.Width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// The pixels of our own 24-bit bottom-up bitmaps, rows turned top-down.
void ReadBmpPixels(const std::string& bytes, kiv::TBitmap& bitmap) {
  bitmap.Width = kWidth;
  bitmap.Height = kHeight;
  bitmap.Pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
  const std::size_t stride = (kWidth * 3 + 3) / 4 * 4;
  for (int y = 0; y < kHeight; ++y) {
    const char* row = bytes.data() + 54 + (kHeight - 1 - y) * stride;
    std::uint8_t* out = &bitmap.Pixels[static_cast<std::size_t>(y) * kWidth * 3];
    for (int x = 0; x < kWidth; ++x) {
      out[x * 3] = static_cast<std::uint8_t>(row[x * 3 + 2]);
      out[x * 3 + 1] = static_cast<std::uint8_t>(row[x * 3 + 1]);
      out[x * 3 + 2] = static_cast<std::uint8_t>(row[x * 3]);
    }
  }
}

void LibjpegAlone(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& file : Files().files) {
      const std::string bytes = kiv::ReadFileBytes(file).value_or("");
      kiv::TBitmap bitmap;
      if (file.ends_with(".jpg")) {
        if (!DecodeWithLibjpeg(bytes, bitmap)) state.SkipWithError("a JPEG file did not decode");
      } else {
        ReadBmpPixels(bytes, bitmap);
      }
      const std::string jpeg = kiv::EncodeJpeg(bitmap, 90);
      benchmark::DoNotOptimize(jpeg.data());
    }
  }
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(LibjpegAlone)->Unit(benchmark::kMillisecond)->Repetitions(3)->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // No printer is asked for the paper: the pages are letter size, as without a printer.
  setenv("CUPS_SERVER", "/nonexistent/kiv-bench/cups.sock", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const Media& media = Files();
  std::printf("%d pictures of %d by %d pixels in %s\n", kPictures, kWidth, kHeight, media.folder.c_str());
  kiv::bench::RatioReporter reporter;
  reporter.AddRatio("ours/libjpeg alone", "Ours/repeats:3", "LibjpegAlone/repeats:3", 2);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (int k = 0; k < kDistinctFiles; ++k) {
    kiv::RemoveFile(media.folder + "/photo" + std::to_string(k) + ".jpg");
    kiv::RemoveFile(media.folder + "/drawing" + std::to_string(k) + ".bmp");
  }
  kiv::RemoveEmptyFolder(media.folder);
  return 0;
}
