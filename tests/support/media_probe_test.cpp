#include "support/media_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/swf_test_files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::CompressedSwf;
using testing::FrameFields;
using testing::PlainSwf;
using testing::SwfFrame;

std::string MakeJpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 0x80);
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 24-bit bitmap with the 40-byte information header, or the 12-byte core header.
std::string MakeBmp(std::int32_t width, std::int32_t height, bool core = false) {
  const std::uint32_t info_size = core ? 12 : 40;
  const std::uint32_t row = ((static_cast<std::uint32_t>(width) * 3 + 3) / 4) * 4;
  const std::uint32_t pixels = row * static_cast<std::uint32_t>(height < 0 ? -height : height);
  std::string bmp = "BM";
  PutLe(bmp, 14 + info_size + pixels, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 14 + info_size, 4);
  PutLe(bmp, info_size, 4);
  if (core) {
    PutLe(bmp, static_cast<std::uint32_t>(width), 2);
    PutLe(bmp, static_cast<std::uint32_t>(height), 2);
    PutLe(bmp, 1, 2);   // planes
    PutLe(bmp, 24, 2);  // bits per pixel
  } else {
    PutLe(bmp, static_cast<std::uint32_t>(width), 4);
    PutLe(bmp, static_cast<std::uint32_t>(height), 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 24, 2);
    PutLe(bmp, 0, 4);  // uncompressed
    PutLe(bmp, pixels, 4);
    PutLe(bmp, 3780, 4);
    PutLe(bmp, 3780, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 0, 4);
  }
  return bmp + std::string(pixels, '\x40');
}

std::string SwfOfTwips(std::int32_t width, std::int32_t height) {
  return PlainSwf(FrameFields(SwfFrame{16, 0, width, 0, height}));
}

TEST(ProbeMediaSize, ChoosesTheReaderByExtension) {
  const std::string jpeg = MakeJpeg(33, 17);
  const std::string bmp = MakeBmp(5, 3);
  std::string damaged_swf =
      CompressedSwf(FrameFields(SwfFrame{15, 0, 11000, 0, 8000}) + std::string(300, 'k'));
  for (std::size_t i = 12; i < damaged_swf.size(); i += 2) damaged_swf[i] ^= 0x33;
  struct Case {
    const char* name;
    std::string contents;
    bool found;
    int width;
    int height;
  };
  const std::vector<Case> cases = {
      {"movie.swf", SwfOfTwips(11000, 8000), true, 550, 400},
      {"MOVIE.SWF", SwfOfTwips(11000, 8000), true, 550, 400},
      {"packed.Swf", CompressedSwf(FrameFields(SwfFrame{15, 0, 12800, 0, 9600})), true, 640, 480},
      // Halves go to the even neighbour: 1.5 -> 2, 0.5 -> 0, 2.5 -> 2, 3.5 -> 4.
      {"halves.swf", SwfOfTwips(30, 10), true, 2, 0},
      {"more halves.swf", SwfOfTwips(50, 70), true, 2, 4},
      {"nearest.swf", SwfOfTwips(29, 31), true, 1, 2},
      {"jpeg.swf", jpeg, true, 0, 0},
      {"tiny.swf", "FWS", true, 0, 0},
      {"lower.swf", "fws" + SwfOfTwips(11000, 8000).substr(3), true, 0, 0},
      {"damaged.swf", damaged_swf, false, 0, 0},
      {"cut.swf", SwfOfTwips(11000, 8000).substr(0, 10), false, 0, 0},
      {"photo.jpg", jpeg, true, 33, 17},
      {"photo.JPEG", jpeg, true, 33, 17},
      {"cut.jpg", jpeg.substr(0, 20), false, 0, 0},
      {"bitmap.jpg", bmp, false, 0, 0},
      {"picture.bmp", bmp, true, 5, 3},
      {"TOPDOWN.BMP", MakeBmp(5, -3), true, 5, 3},
      {"core.bmp", MakeBmp(7, 4, true), true, 7, 4},
      {"jpeg.bmp", jpeg, false, 0, 0},
      {"empty.bmp", MakeBmp(0, 3), false, 0, 0},
      {"header only.bmp", bmp.substr(0, 30), false, 0, 0},
      {"picture.png", jpeg, false, 0, 0},
      {"anim.gif", bmp, false, 0, 0},
      {"photo.jpg.txt", jpeg, false, 0, 0},
      {"no extension", jpeg, false, 0, 0},
      {"photo.jpg.", jpeg, false, 0, 0},
  };
  testing::ScratchFolder folder;
  for (const Case& c : cases) {
    testing::WriteFile(folder / c.name, c.contents);
    int width = -7;
    int height = -9;
    EXPECT_EQ(ProbeMediaSize(folder / c.name, width, height), c.found) << c.name;
    EXPECT_EQ(width, c.found ? c.width : -7) << c.name;
    EXPECT_EQ(height, c.found ? c.height : -9) << c.name;
  }
}

TEST(ProbeMediaSize, MissingFilesAndFoldersLeaveTheOutValues) {
  testing::ScratchFolder folder;
  std::filesystem::create_directory(folder / "folder.swf");
  for (const char* name : {"missing.swf", "missing.jpg", "folder.swf"}) {
    int width = 12;
    int height = 34;
    EXPECT_FALSE(ProbeMediaSize(folder / name, width, height)) << name;
    EXPECT_EQ(width, 12);
    EXPECT_EQ(height, 34);
  }
}

TEST(ProbeMediaSize, GivesTheReasonWhenThereIsNoSize) {
  testing::ScratchFolder folder;
  testing::WriteFile(folder / "a.png", "x");
  testing::WriteFile(folder / "b.jpg", "not a jpeg");
  testing::WriteFile(folder / "c.swf", SwfOfTwips(11000, 8000).substr(0, 9));
  testing::WriteFile(folder / "d.swf", SwfOfTwips(200, 100));

  EXPECT_EQ(ProbeMediaSizeWithReason(folder / "missing.bmp").reason, "missing file");
  EXPECT_EQ(ProbeMediaSizeWithReason(folder / "a.png").reason, "unsupported extension \".png\"");
  const MediaSizeProbe jpeg = ProbeMediaSizeWithReason(folder / "b.jpg");
  EXPECT_FALSE(jpeg.has_size);
  EXPECT_EQ(jpeg.reason.rfind("unreadable: ", 0), 0u) << jpeg.reason;
  const MediaSizeProbe swf = ProbeMediaSizeWithReason(folder / "c.swf");
  EXPECT_NE(swf.reason.find("c.swf"), std::string::npos) << swf.reason;
  const MediaSizeProbe good = ProbeMediaSizeWithReason(folder / "d.swf");
  EXPECT_TRUE(good.has_size);
  EXPECT_EQ(good.width, 10);
  EXPECT_EQ(good.height, 5);
  EXPECT_EQ(good.reason, "");
}

// A device or a FIFO in a picture's place is refused at once, naming the file and why: it never
// holds the reader nor fills its memory. A link to a real picture is followed.
TEST(ProbeMediaSize, SpecialFilesAreRefusedAndLinksFollowed) {
  testing::ScratchFolder folder;
  std::filesystem::create_symlink("/dev/zero", folder / "zero.bmp");
  ASSERT_EQ(::mkfifo((folder / "pipe.swf").c_str(), 0600), 0);
  for (const char* name : {"zero.bmp", "pipe.swf"}) {
    const MediaSizeProbe probe = ProbeMediaSizeWithReason(folder / name);
    EXPECT_FALSE(probe.has_size) << name;
    EXPECT_NE(probe.reason.find(folder / name), std::string::npos) << probe.reason;
    EXPECT_NE(probe.reason.find("not a regular file"), std::string::npos) << probe.reason;
  }
  testing::WriteFile(folder / "real.swf", SwfOfTwips(200, 100));
  std::filesystem::create_symlink(folder / "real.swf", folder / "link.swf");
  EXPECT_TRUE(ProbeMediaSizeWithReason(folder / "link.swf").has_size);
}

}  // namespace
}  // namespace kiv
