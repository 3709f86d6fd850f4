// Pictures whose headers claim more pixels than their files can hold are refused, with the
// claimed size in the reason, before any pixel is decoded; scaling works with one row of memory
// beside the pictures. The decoding runs in a child process whose address space is capped a few
// dozen megabytes above what it already uses, so that a large allocation fails the test.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "report/image_decoder.h"
#include "report/jpeg_encoder.h"
#include "report/media_native_renderer.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

// The process's address space in bytes; 0 when unknown.
std::size_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Runs body in a child whose address space may grow by at most megabytes; body answers what went
// wrong, or nothing. The answer, or how the child ended.
std::string WithMemoryCap(std::size_t megabytes, const std::function<std::string()>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    const rlim_t cap = AddressSpace() + megabytes * 1024 * 1024;
    const rlimit limit{cap, cap};
    std::string answer;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
      answer = "no memory cap";
    } else {
      try {
        answer = body();
      } catch (const std::exception& error) {
        answer = std::string("exception: ") + error.what();
      }
    }
    if (!answer.empty() && write(pipe_ends[1], answer.data(), answer.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string answer;
  char buffer[512];
  ssize_t n;
  while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) answer += "child ended by signal " + std::to_string(WTERMSIG(status));
  return answer;
}

bool SanitizedBuild() {
  // A sanitizer reserves terabytes of shadow memory: no cap can be set above it.
  return AddressSpace() > (std::size_t{1} << 40);
}

void Put(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A Windows bitmap with a 40-byte information header, colours palette entries and the given
// pixel data.
std::string Bmp(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                const std::string& pixels, std::uint32_t colours = 0) {
  const std::uint32_t offset = 14 + 40 + 4 * colours;
  std::string bytes = "BM";
  Put(bytes, offset + static_cast<std::uint32_t>(pixels.size()), 4);
  Put(bytes, 0, 4);
  Put(bytes, offset, 4);
  Put(bytes, 40, 4);
  Put(bytes, static_cast<std::uint32_t>(width), 4);
  Put(bytes, static_cast<std::uint32_t>(height), 4);
  Put(bytes, 1, 2);
  Put(bytes, static_cast<std::uint32_t>(bits), 2);
  Put(bytes, compression, 4);
  Put(bytes, static_cast<std::uint32_t>(pixels.size()), 4);
  Put(bytes, 3780, 4);
  Put(bytes, 3780, 4);
  Put(bytes, colours, 4);
  Put(bytes, 0, 4);
  for (std::uint32_t i = 0; i < colours; ++i) Put(bytes, i * 0x010101, 4);
  return bytes + pixels;
}

// A small JPEG whose frame header claims width by height pixels.
std::string JpegClaiming(int width, int height) {
  std::string jpeg = EncodeJpeg(TBitmap(16, 16), 90);
  const std::size_t frame = jpeg.find("\xFF\xC0");
  if (frame == std::string::npos) return jpeg;
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

TEST(ImageClaims, PicturesClaimingMoreThanTheirFileHoldsAreRefusedUndecoded) {
  if (SanitizedBuild()) GTEST_SKIP() << "no memory cap under a sanitizer";
  struct Case {
    const char* name;
    std::string bytes;
    bool jpeg;
    const char* reason;  // part of it
  };
  const std::string runs = std::string("\xFF\x01", 2) + std::string(380, '\0') + "\x00\x01";
  const Case cases[] = {
      {"8 bits a pixel, 438 bytes", Bmp(8388608, 8, 8, 0, std::string(128, '\0'), 64).substr(0, 438),
       false, "8388608 by 8 pixels"},
      {"24 bits a pixel, top-down", Bmp(30000, -2000, 24, 0, std::string(300, '\0')), false,
       "30000 by 2000 pixels"},
      {"1 bit a pixel", Bmp(100000, 600, 1, 0, std::string(500, '\0'), 2), false,
       "100000 by 600 pixels"},
      {"bit fields", Bmp(4000, 4000, 32, 3, std::string(12 + 40, '\0')), false,
       "4000 by 4000 pixels"},
      {"more pixels than any picture needs", Bmp(1 << 20, 1 << 20, 24, 0, ""), false,
       "1048576 by 1048576 pixels"},
      {"RLE8 in 438 bytes", Bmp(8388608, 8, 8, 1, runs, 8).substr(0, 438), false,
       "8388608 by 8 pixels"},
      {"RLE4", Bmp(20000, 3000, 4, 2, runs, 16), false, "20000 by 3000 pixels"},
      // 39 by 16,777,216 pixels, top-down, in an information header that the file cuts short
      // (found by fuzzing).
      {"headers cut short",
       std::string("BMX\0\0(\xFF\xFF\xFF\xFF" "F\0\0\0(\0\0\0'\0\0\0\0\0\0\xFF\x01\0\x04\0\0\0\0\0"
                   "\x04+\0\0\x05\xEE", 40),
       false, "the headers are cut short"},
      {"a header of no known size", Bmp(39, 100000, 8, 0, "").replace(14, 1, "\x20"), false,
       "header of 32 bytes"},
      {"compression that is not read", Bmp(3000, 3000, 24, 7, ""), false, "compression 7"},
      {"JPEG beyond any picture", JpegClaiming(65000, 65000), true, "65000 by 65000 pixels"},
      {"JPEG of a few hundred bytes", JpegClaiming(8000, 8000), true, "8000 by 8000 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string failure = WithMemoryCap(48, [&c]() -> std::string {
      std::string error;
      const std::optional<TBitmap> bitmap = c.jpeg ? DecodeJpeg(c.bytes, &error) : DecodeBmp(c.bytes, &error);
      if (bitmap) return "decoded " + std::to_string(bitmap->Width) + "x" + std::to_string(bitmap->Height);
      if (error.find(c.reason) == std::string::npos) return "reason: " + error;
      return "";
    });
    EXPECT_EQ(failure, "");
  }
}

TEST(ImageClaims, AnUncompressedBitmapMayLackItsLastRowsPadding) {
  // Two rows of three 24-bit pixels take 9 bytes each, padded to 12; the last row's padding is
  // missing from the file.
  std::string pixels(12 + 9, '\0');
  pixels[0] = '\xFF';  // the bottom row's first pixel is blue
  std::string error;
  const std::optional<TBitmap> bitmap = DecodeBmp(Bmp(3, 2, 24, 0, pixels), &error);
  ASSERT_TRUE(bitmap.has_value()) << error;
  EXPECT_EQ(bitmap->PixelAt(0, 1), 0x0000FFu);
  EXPECT_EQ(bitmap->PixelAt(0, 0), 0x000000u);
}

TEST(ImageClaims, ScalingAWidePictureTakesOneRowOfWorkingMemory) {
  if (SanitizedBuild()) GTEST_SKIP() << "no memory cap under a sanitizer";
  // 3 MB of pixels, made 100 rows tall: one working row, not a hundred.
  const std::string failure = WithMemoryCap(32, []() -> std::string {
    TBitmap wide(1000000, 1);
    for (std::size_t i = 0; i < wide.Pixels.size(); i += 3) wide.Pixels[i + 1] = 0;
    const TBitmap scaled = ScaleBitmap(std::move(wide), 100, 100);
    if (scaled.Width != 100 || scaled.Height != 100) return "wrong size";
    for (int y = 0; y < 100; y += 33) {
      if (scaled.PixelAt(50, y) != 0xFF00FFu) return "wrong colour";
    }
    return "";
  });
  EXPECT_EQ(failure, "");
}

TEST(ImageClaims, AReportDrawsSuchAPictureWhiteAndSaysWhy) {
  if (SanitizedBuild()) GTEST_SKIP() << "no memory cap under a sanitizer";
  testing::ScratchFolder scratch;
  const std::string path = scratch / "claims.bmp";
  testing::WriteFile(path, Bmp(8388608, 8, 8, 0, std::string(128, '\0'), 64).substr(0, 438));
  const std::string failure = WithMemoryCap(48, [&path]() -> std::string {
    ::testing::internal::CaptureStderr();
    const auto bitmap = TNativeMediaRenderer().Render({path, 100, 100, 0, 0});
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (bitmap->Width != 100 || bitmap->PixelAt(50, 50) != 0xFFFFFFu) return "not a white box";
    if (said.find(path + ": ") == std::string::npos || said.find("8388608 by 8 pixels") == std::string::npos) {
      return "said: " + said;
    }
    return "";
  });
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace kiv
