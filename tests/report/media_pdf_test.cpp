// Pictures decoded, scaled and written into a PDF, checked on the page's pixels (pdftoppm) and
// on the images the PDF stores (pdfimages).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "report/export_print.h"
#include "report/media_native_renderer.h"
#include "report/media_testing.h"
#include "report/report_testing.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::RunCommand;

constexpr unsigned kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00C000, kBlack = 0x000000,
                   kWhite = 0xFFFFFF;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Whether an RGB pixel is near a colour, allowing for JPEG's losses.
::testing::AssertionResult Near(const std::uint8_t* pixel, unsigned colour) {
  const int expected[3] = {static_cast<int>(colour >> 16), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>(colour & 0xFF)};
  for (int k = 0; k < 3; ++k) {
    if (std::abs(pixel[k] - expected[k]) > 40) {
      return ::testing::AssertionFailure() << "pixel " << int(pixel[0]) << "," << int(pixel[1]) << ","
                                           << int(pixel[2]) << " is not near " << std::hex << colour;
    }
  }
  return ::testing::AssertionSuccess();
}

class MediaFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Left red and right blue; top green and bottom black (so that flipped rows would show).
    testing::WriteJpegFile(jpeg_, testing::TwoColourBitmap(200, 100, kRed, kBlue, false));
    testing::WriteBmpFile(bmp_, testing::TwoColourBitmap(200, 100, kGreen, kBlack, true));
  }
  testing::ScratchFolder scratch_;
  const std::string jpeg_ = scratch_ / "photo.jpg";
  const std::string bmp_ = scratch_ / "drawing.bmp";
};

TEST_F(MediaFiles, NativeRendererScalesImagesAndLeavesTheRestWhite) {
  const std::string swapped = scratch_ / "bitmap.jpg";
  testing::WriteFile(swapped, testing::ReadFile(bmp_));
  const auto green_over_black = testing::TwoColourBitmap(200, 100, kGreen, kBlack, true);
  const std::string top_down = scratch_ / "top-down.bmp", core = scratch_ / "core.BMP";
  testing::WriteBmpFile(top_down, green_over_black, testing::TBmpLayout::TopDown);
  testing::WriteBmpFile(core, green_over_black, testing::TBmpLayout::CoreHeader);
  struct Case {
    std::string movie;
    unsigned left_top, right_top, left_bottom;
    const char* note;
  };
  const Case cases[] = {
      {jpeg_, kRed, kBlue, kRed, ""},
      {bmp_, kGreen, kGreen, kBlack, ""},
      {top_down, kGreen, kGreen, kBlack, ""},
      {core, kGreen, kGreen, kBlack, ""},
      {swapped, kWhite, kWhite, kWhite, "unreadable image"},
      {scratch_ / "missing.bmp", kWhite, kWhite, kWhite, "missing file"},
      {scratch_ / "intro.swf", kWhite, kWhite, kWhite, "SWF movie"},
      {"/fonts/ZozuRIZuvare.swf?sMML=<math/>&sWidth=200&sHeight=100", kWhite, kWhite, kWhite,
       "MathML formula (<math/>)"},
  };
  TNativeMediaRenderer renderer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    ::testing::internal::CaptureStderr();
    const auto bitmap = renderer.Render({c.movie, 40, 20, 0, 0});
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(bitmap->Width, 40);
    ASSERT_EQ(bitmap->Height, 20);
    auto at = [&](int x, int y) { return &bitmap->Pixels[(static_cast<std::size_t>(y) * 40 + x) * 3]; };
    EXPECT_TRUE(Near(at(8, 4), c.left_top));
    EXPECT_TRUE(Near(at(32, 4), c.right_top));
    EXPECT_TRUE(Near(at(8, 16), c.left_bottom));
    if (*c.note == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.note), std::string::npos) << err;
    }
  }
}

TEST_F(MediaFiles, JpegAndBmpAppearInThePdfWhereTheyWereDrawn) {
  testing::NoCupsServer no_server;
  const std::string input = scratch_ / "export.xml";
  const std::string output = scratch_ / "out.pdf";
  // Each is drawn 1 by 0.5 inch (96 by 48 pixels); the second one line below the first.
  testing::WriteFile(input, "<export><img src=\"" + jpeg_ + "\" width=\"96\" height=\"48\"/><img src=\"" +
                                bmp_ + "\" width=\"96\" height=\"48\"/></export>");
  PrintExportToPdf(input, output);

  const auto images = RunCommand("pdfimages -list " + Quoted(output) + " 2>&1");
  ASSERT_EQ(images.status, 0) << images.output;
  std::size_t count = 0;
  for (std::size_t at = images.output.find("image      96    48  rgb     3   8  jpeg");
       at != std::string::npos; at = images.output.find("image      96    48  rgb     3   8  jpeg", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 2u) << images.output;

  // The page at 96 pixels per inch: pixel coordinates are inches times 96.
  const std::string prefix = scratch_ / "page";
  ASSERT_EQ(RunCommand("pdftoppm -r 96 -singlefile " + Quoted(output) + " " + Quoted(prefix)).status, 0);
  const std::string ppm = testing::ReadFile(prefix + ".ppm");
  int width = 0, height = 0, max = 0, header = 0;
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &header), 3);
  ASSERT_EQ(width, 816);
  ASSERT_EQ(height, 1056);
  const auto* pixels = reinterpret_cast<const std::uint8_t*>(ppm.data() + header + 1);
  auto at = [&](double x_inches, double y_inches) {
    return pixels + (static_cast<std::size_t>(y_inches * 96) * width + static_cast<std::size_t>(x_inches * 96)) * 3;
  };
  const double bmp_top = 0.5 + 0.5 + 1.0 / 6;
  EXPECT_TRUE(Near(at(0.75, 0.75), kRed));
  EXPECT_TRUE(Near(at(1.25, 0.75), kBlue));
  EXPECT_TRUE(Near(at(1.0, bmp_top + 0.125), kGreen));
  EXPECT_TRUE(Near(at(1.0, bmp_top + 0.375), kBlack));
  EXPECT_TRUE(Near(at(4.0, 0.75), kWhite));
  EXPECT_TRUE(Near(at(1.0, bmp_top + 0.6), kWhite));
}

TEST_F(MediaFiles, PicturesInFoldersWithAccentsAreFoundHoweverTheDocumentSpellsThem) {
  testing::NoCupsServer no_server;
  const std::string folder = scratch_ / "caf\xC3\xA9 cr\xC3\xA8me";  // café crème, in UTF-8
  ASSERT_TRUE(MakeFolders(folder));
  testing::WriteJpegFile(folder + "/photo \xC3\xA9t\xC3\xA9.jpg",  // photo été.jpg
                         testing::TwoColourBitmap(200, 100, kRed, kBlue, false));
  const std::string base = scratch_.path();
  struct Case {
    const char* name;
    std::string src;  // as the export document's bytes spell it
  };
  const Case cases[] = {
      {"UTF-8", base + "/caf\xC3\xA9 cr\xC3\xA8me/photo \xC3\xA9t\xC3\xA9.jpg"},
      {"character references", base + "/caf&#233; cr&#232;me/photo &#233;t&#233;.jpg"},
      {"Windows-1252", base + "/caf\xE9 cr\xE8me/photo \xE9t\xE9.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = scratch_ / "export.xml";
    const std::string output = scratch_ / "out.pdf";
    testing::WriteFile(input, "<export><img src=\"" + c.src + "\"/></export>");
    ::testing::internal::CaptureStderr();
    PrintExportToPdf(input, output);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const auto images = RunCommand("pdfimages -list " + Quoted(output) + " 2>&1");
    EXPECT_NE(images.output.find("image     200   100  rgb     3   8  jpeg"), std::string::npos)
        << images.output;
  }
}

}  // namespace
}  // namespace kiv
