// Images and formulas laid out on the page description, in inches (8.5 by 11 inch paper,
// 0.5-inch margins), and what the media converter asks its renderer for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/media_converter.h"
#include "report/media_renderer.h"
#include "report/media_testing.h"
#include "report/mathml_component.h"
#include "report/number_text.h"
#include "report/report_error.h"
#include "report/report_testing.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::Bitmaps;
using testing::kLine10;
using testing::LayOut;
using testing::Texts;

// Answers every request with a white bitmap of its size, and keeps the requests.
class RecordingRenderer : public TMediaRenderer {
 public:
  std::shared_ptr<TBitmap> Render(const TMediaRequest& request) override {
    requests.push_back(request);
    return std::make_shared<TBitmap>(request.Width, request.Height);
  }
  std::vector<TMediaRequest> requests;
};

std::string Breaks(int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += "<br/>";
  return result;
}

TEST(Image, SizeFitAndPlacement) {
  testing::ScratchFolder scratch;
  const std::string photo = scratch / "photo.jpg";
  testing::WriteJpegFile(photo, TBitmap(800, 600));
  struct Case {
    std::string element;
    int page;
    double x, y, width, height;
  };
  const Case cases[] = {
      // The file's size, shrunk to the 7.5 inches between the margins.
      {"<img src=\"" + photo + "\"/>", 1, 0.5, 0.5, 7.5, 5.625},
      // Taller than the 10 inches between the margins: shrunk to them, on the page it begins.
      {"<img src=\"x.jpg\" width=\"900\" height=\"1200\"/>", 1, 0.5, 0.5, 7.5, 10},
      {"<pg/><img src=\"x.jpg\" width=\"900\" height=\"1200\"/>", 2, 0.5, 0.5, 7.5, 10},
      {"<p>a</p><img src=\"x.jpg\" width=\"900\" height=\"1200\"/>", 2, 0.5, 0.5, 7.5, 10},
      // ... and to the width between the margins when it is still wider.
      {"<img src=\"x.jpg\" width=\"2000\" height=\"2200\" align=\"center\"/>", 1, 0.5, 0.5, 7.5, 8.25},
      // Taller than wide, but within the page: kept as it is.
      {"<img src=\"x.jpg\" width=\"800\" height=\"900\"/>", 1, 0.5, 0.5, 800 / 96.0, 9.375},
      {"<img src=\"x.jpg\" width=\"192\" height=\"192\" align=\"center\"/>", 1, 3.25, 0.5, 2, 2},
      {"<img src=\"x.jpg\" width=\"192\" height=\"192\" align=\"right\"/>", 1, 6.0, 0.5, 2, 2},
      {"<img src=\"x.jpg\" width=\"192\" height=\"192\" align=\"Center\"/>", 1, 0.5, 0.5, 2, 2},
      // 1.67 inches left: a 2-inch image goes to the top margin of a new page.
      {Breaks(50) + "<img src=\"x.jpg\" width=\"192\" height=\"192\"/>", 2, 0.5, 0.5, 2, 2},
      // A missing file has no size: nothing visible, one line down.
      {"<img src=\"" + scratch / "missing.jpg" + "\"/>", 1, 0.5, 0.5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    RecordingRenderer renderer;
    TScopedMediaRenderer scope(renderer);
    const auto pages = LayOut("<r>" + c.element + "<p>next</p></r>");
    const auto bitmaps = Bitmaps(pages);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].page, c.page);
    EXPECT_NEAR(bitmaps[0].x1, c.x, 1e-9);
    EXPECT_NEAR(bitmaps[0].y1, c.y, 1e-9);
    EXPECT_NEAR(bitmaps[0].x2 - bitmaps[0].x1, c.width, 1e-9);
    EXPECT_NEAR(bitmaps[0].y2 - bitmaps[0].y1, c.height, 1e-9);
    EXPECT_EQ(bitmaps[0].width, static_cast<int>(c.width * 96 + 0.5));
    EXPECT_EQ(bitmaps[0].height, static_cast<int>(c.height * 96 + 0.5));
    // The next element begins one line below the picture (a picture taller than the page
    // pushes it onto the next page).
    const auto texts = Texts(pages);
    ASSERT_FALSE(texts.empty());
    if (c.height < 10) {
      EXPECT_NEAR(texts.back().y, c.y + c.height + kLine10, 1e-9);
    }
  }
}

TEST(Image, ConverterLoadsTheFileFromItsFolder) {
  RecordingRenderer renderer;
  TScopedMediaRenderer scope(renderer);
  LayOut("<r><img src=\"C:\\media\\film.swf\" width=\"100.4\" height=\"50.6\"/></r>");
  ASSERT_EQ(renderer.requests.size(), 1u);
  EXPECT_EQ(renderer.requests[0].Movie, "C:\\media\\film.swf");
  EXPECT_EQ(renderer.requests[0].Width, 100);
  EXPECT_EQ(renderer.requests[0].Height, 51);
  EXPECT_EQ(renderer.requests[0].ZoomWidth, 0);
  EXPECT_THROW(LayOut("<r><img src=\"a.jpg\" width=\"wide\" height=\"1\"/></r>"), ConversionError);
  // A size no page needs ends the report instead of exhausting memory.
  TMediaConverter converter;
  converter.SetSize(90000, 100000);
  converter.Load("a.jpg");
  EXPECT_THROW(converter.Capture(), ReportError);
}

TEST(Image, SizesThatAreNoPixelCountAskForNoPixels) {
  struct Case {
    const char* size;
    int width, height;  // pixels asked for
  };
  const Case cases[] = {
      {"width=\"-1e300\" height=\"-1e300\"", 0, 0},
      {"width=\"-96\" height=\"48\"", 0, 48},
      {"width=\"90000\" height=\"100000\"", 720, 800},  // shrunk to the page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    RecordingRenderer renderer;
    TScopedMediaRenderer scope(renderer);
    EXPECT_NO_THROW(LayOut(std::string("<r><img src=\"a.jpg\" ") + c.size + "/></r>"));
    ASSERT_EQ(renderer.requests.size(), 1u);
    EXPECT_EQ(renderer.requests[0].Width, c.width);
    EXPECT_EQ(renderer.requests[0].Height, c.height);
  }
}

TEST(Formula, TwoFormulasStandOneLineApartAtTheLeftMargin) {
  RecordingRenderer renderer;
  TScopedMediaRenderer scope(renderer);
  const auto pages = LayOut(
      "<r><mathml><math><mi>x</mi><mo>=</mo><mn>1</mn></math></mathml><mathml/>"
      "<mathml><math><mi>y</mi></math></mathml></r>");
  const auto bitmaps = Bitmaps(pages);
  ASSERT_EQ(bitmaps.size(), 2u);  // the element without a child is skipped
  const double width = 200.0 / 96, height = 100.0 / 96;
  EXPECT_NEAR(bitmaps[0].x1, 0.5, 1e-9);
  EXPECT_NEAR(bitmaps[0].y1, 0.5, 1e-9);
  EXPECT_NEAR(bitmaps[0].x2, 0.5 + width, 1e-9);
  EXPECT_NEAR(bitmaps[0].y2, 0.5 + height, 1e-9);
  EXPECT_NEAR(bitmaps[1].y1, 0.5 + height + kLine10, 1e-9);
  ASSERT_EQ(renderer.requests.size(), 2u);
  const TMediaRequest& request = renderer.requests[0];
  EXPECT_EQ(request.Movie, FormulaPlayerFolder() +
                               "ZozuRIZuvare.swf?sMML=<math><mi>x</mi><mo>=</mo><mn>1</mn></math>"
                               "&sWidth=200&sHeight=100");
  EXPECT_EQ(request.Width, 200);
  EXPECT_EQ(request.Height, 100);
  EXPECT_EQ(request.ZoomWidth, 4000);
  EXPECT_EQ(request.ZoomHeight, 2000);
}

TEST(MediaNotes, WhatWasNotRenderedIsOneLinePerReport) {
  ::testing::internal::CaptureStderr();
  LayOut("<r><mathml><math><mi>x</mi></math></mathml><mathml><math><mi>y</mi></math></mathml>"
         "<img src=\"intro.swf\" width=\"20\" height=\"10\"/><img src=\"intro.swf\" width=\"20\" height=\"10\"/>"
         "<p>text</p></r>");
  LayOut("<r><p>nothing to note</p></r>");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "kivplayer: not rendered in this report, drawn as white boxes: MathML formula "
            "(<math><mi>x</mi></math>, <math><mi>y</mi></math>); SWF movie (intro.swf)\n");
}

}  // namespace
}  // namespace kiv
