// The report canvas: cursor, margins, line height and what it records.
#include <gtest/gtest.h>

#include "platform/utf8.h"
#include "report/base_report.h"
#include "report/report_testing.h"

namespace kiv {
namespace {

using testing::kDescent10;
using testing::kLine10;

TEST(Canvas, FirstLineOfEachPageSitsOneLineBelowTheTopMargin) {
  TBaseReport canvas(8.5, 11);
  canvas.BeginDocument("t");
  EXPECT_DOUBLE_EQ(canvas.CursorY(), kLine10 - kDescent10);
  EXPECT_EQ(canvas.CurrentPage(), 1);
  canvas.SetMarginTop(0.5);  // below the cursor: the cursor moves down onto it
  canvas.SetMarginLeft(0.75);
  EXPECT_DOUBLE_EQ(canvas.CursorY(), 0.5);
  EXPECT_DOUBLE_EQ(canvas.CursorX(), 0.75);
  canvas.NewPage();
  EXPECT_EQ(canvas.CurrentPage(), 2);
  EXPECT_DOUBLE_EQ(canvas.CursorY(), 0.5 + kLine10 - kDescent10);
  EXPECT_DOUBLE_EQ(canvas.CursorX(), 0.75);
  EXPECT_EQ(canvas.EndDocument().Pages.size(), 2u);
}

TEST(Canvas, SettingAMarginKeepsTheCursorInsideIt) {
  struct Case {
    const char* name;
    void (TBaseReport::*set)(double);
    double margin;
    double x, y;  // cursor afterwards, from (4, 5)
  };
  const Case cases[] = {
      {"top above the cursor", &TBaseReport::SetMarginTop, 3, 4, 5},
      {"top below the cursor", &TBaseReport::SetMarginTop, 6, 4, 6},
      {"bottom above the cursor", &TBaseReport::SetMarginBottom, 7, 4, 4},
      {"bottom below the cursor", &TBaseReport::SetMarginBottom, 1, 4, 5},
      {"left of the cursor", &TBaseReport::SetMarginLeft, 1, 4, 5},
      {"left beyond the cursor", &TBaseReport::SetMarginLeft, 4.5, 4.5, 5},
      {"right beyond the cursor", &TBaseReport::SetMarginRight, 1, 4, 5},
      {"right of the cursor", &TBaseReport::SetMarginRight, 5, 3.5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBaseReport canvas(8.5, 11);
    canvas.BeginDocument("t");
    canvas.SetCursor(4, 5);
    (canvas.*c.set)(c.margin);
    EXPECT_DOUBLE_EQ(canvas.CursorX(), c.x);
    EXPECT_DOUBLE_EQ(canvas.CursorY(), c.y);
  }
}

TEST(Canvas, LineHeightFollowsTheFontUntilItIsSet) {
  TBaseReport canvas(8.5, 11);
  canvas.BeginDocument("t");
  EXPECT_EQ(canvas.LineHeightMethod(), TLineHeightMethod::lhmFont);
  canvas.SetFontSize(12);
  EXPECT_DOUBLE_EQ(canvas.LineHeight(), kLine10);  // follows at the next refresh
  canvas.RefreshLineMetrics();
  EXPECT_DOUBLE_EQ(canvas.LineHeight(), 0.2);
  canvas.SetLineHeight(0.3);
  EXPECT_EQ(canvas.LineHeightMethod(), TLineHeightMethod::lhmUser);
  canvas.SetFontSize(20);
  canvas.RefreshLineMetrics();
  EXPECT_DOUBLE_EQ(canvas.LineHeight(), 0.3);
  EXPECT_DOUBLE_EQ(canvas.Descent(), 207.0 / 1000.0 * 20.0 / 72.0);
}

TEST(Canvas, NewLineBelowTheBottomMarginDoesNotBeginAPage) {
  TBaseReport canvas(8.5, 11);
  canvas.BeginDocument("t");
  canvas.SetMarginBottom(0.5);
  canvas.SetMarginLeft(0.5);
  canvas.SetCursor(3, 10.45);
  canvas.NewLine();
  EXPECT_DOUBLE_EQ(canvas.CursorY(), 10.45 + kLine10);
  EXPECT_DOUBLE_EQ(canvas.CursorX(), 0.5);
  EXPECT_EQ(canvas.CurrentPage(), 1);
  canvas.NewLine();
  EXPECT_EQ(canvas.EndDocument().Pages.size(), 1u);
}

TEST(Canvas, RecordsTextLinesAndBitmapsInInches) {
  TBaseReport canvas(8.5, 11);
  canvas.BeginDocument("Title");
  canvas.SetFontSize(14);
  canvas.SetItalic(true);
  canvas.DrawTextAt(1.25, 2.5, "Hello");
  EXPECT_DOUBLE_EQ(canvas.CursorY(), 2.5);
  EXPECT_DOUBLE_EQ(canvas.LineHeight(), 14.0 / 60.0);  // drawing refreshed the metrics
  canvas.MoveTo(1, 3);
  canvas.LineTo(2, 3);
  canvas.LineTo(2, 4);
  auto bitmap = std::make_shared<TBitmap>(4, 2);
  canvas.DrawBitmapInRect(1, 5, 3, 6, bitmap);
  const TPageDescription pages = canvas.EndDocument();
  EXPECT_EQ(pages.Title, "Title");
  ASSERT_EQ(pages.Pages.size(), 1u);
  const auto& items = pages.Pages[0].Items;
  ASSERT_EQ(items.size(), 4u);
  const auto& run = std::get<TTextRun>(items[0]);
  EXPECT_EQ(run.Text, u"Hello");
  EXPECT_EQ(run.FontName, "Arial");
  EXPECT_DOUBLE_EQ(run.X, 1.25);
  EXPECT_DOUBLE_EQ(run.Y, 2.5);
  EXPECT_DOUBLE_EQ(run.FontSize, 14);
  EXPECT_TRUE(run.Italic);
  const auto& second = std::get<TLineSegment>(items[2]);
  EXPECT_DOUBLE_EQ(second.X1, 2);
  EXPECT_DOUBLE_EQ(second.Y1, 3);
  EXPECT_DOUBLE_EQ(second.Y2, 4);
  const auto& placed = std::get<TBitmapPlacement>(items[3]);
  EXPECT_EQ(placed.Bitmap, bitmap);
  EXPECT_DOUBLE_EQ(placed.X2, 3);
  EXPECT_DOUBLE_EQ(placed.Y2, 6);
}

TEST(Canvas, MeasuresWithTheMetricsOfTheStandardFont) {
  TBaseReport canvas(8.5, 11);
  // Helvetica: "a" 556, space 278, "W" 944 thousandths of the size.
  EXPECT_DOUBLE_EQ(canvas.TextWidth("a a"), (556 + 278 + 556) / 1000.0 * 10 / 72);
  canvas.SetFontSize(36);
  EXPECT_DOUBLE_EQ(canvas.TextWidth("W"), 944 / 1000.0 * 36 / 72);
  EXPECT_DOUBLE_EQ(canvas.TextWidth("\xE9"), 556 / 1000.0 * 36 / 72);  // e acute
}

TEST(Canvas, MeasuresWhatWinAnsiLacksWithTheUnicodeFont) {
  TBaseReport canvas(8.5, 11);
  canvas.SetFontSize(72);  // one point is one thousandth of the size
  struct Case {
    std::u16string text;
    double units;
  };
  const Case cases[] = {
      // Helvetica: e acute, oe, euro sign, no-break space.
      {u"\u00e9\u0153\u20ac\u00a0", 556 + 944 + 556 + 278},
      // DejaVu Sans: alpha; l with stroke and s acute; narrow no-break space.
      {u"\u03b1", 659},
      {u"\u0142\u015b", 283 + 521},
      {u"\u202f", 199},
      // Beyond the 16-bit plane, measured as the "?" of each code unit.
      {u"\U0001D465", 556 + 556},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.text));
    EXPECT_NEAR(canvas.TextWidth(c.text), c.units / 1000.0, 1e-9);
  }
}

}  // namespace
}  // namespace kiv
