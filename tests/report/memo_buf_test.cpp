// The paragraph buffer: wrapping, printing to a height, alignment and its errors.
#include <gtest/gtest.h>

#include "platform/utf8.h"
#include "report/base_report.h"
#include "report/memo_buf.h"
#include "report/report_error.h"
#include "report/report_testing.h"

namespace kiv {
namespace {

using testing::kLine10;
using testing::Texts;

class MemoBufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    canvas.BeginDocument("t");
    canvas.SetMarginLeft(1);
    canvas.SetMarginTop(1);
    buffer.BaseReport = &canvas;
    buffer.PrintStart = 1;
  }
  TBaseReport canvas{8.5, 11};
  TMemoBuf buffer;
};

TEST_F(MemoBufTest, WrapsAtSpacesLineEndsAndInsideLongWords) {
  struct Case {
    std::u16string text;
    const char16_t* width_of;  // the line width is this text's width...
    double less;           // ...minus this
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {u"aaa bbb ccc", u"aaa bbb", 0, {u"aaa bbb", u"ccc"}},
      {u"aaa bbb ccc", u"aaa bbb", 0.001, {u"aaa", u"bbb ccc"}},
      {u"bbb aaa ccc", u"bbb aaa", 0.001, {u"bbb", u"aaa ccc"}},
      {u"aaa   bbb", u"aaa", 0, {u"aaa", u"bbb"}},
      {u"aaa\rbbb", u"aaa bbb ccc", 0, {u"aaa", u"bbb"}},
      {u"aaa\r\n\r\nbbb\r", u"aaa bbb ccc", 0, {u"aaa", u"", u"bbb"}},
      {u"aaa\nbbb", u"aaa bbb ccc", 0, {u"aaa", u"bbb"}},
      {u"abcdefgh", u"abc", 0, {u"abc", u"def", u"gh"}},
      {u"aa abcdefgh", u"abc", 0, {u"aa", u"abc", u"def", u"gh"}},
      {u"a\tb\x01", u"aaa bbb ccc", 0, {u"a b"}},
      {u"", u"abc", 0, {}},
      // A no-break space holds its words together; C1 controls and DEL are dropped like C0 ones.
      {u"caf\u00e9\u00a0! fin", u"caf\u00e9\u00a0!", 0, {u"caf\u00e9\u00a0!", u"fin"}},
      {u"caf\u00e9\u00a0! fin", u"caf\u00e9\u00a0!", 0.001, {u"caf\u00e9\u00a0", u"! fin"}},
      {u"a\u0085b\u007fc\u0081", u"abc", 0, {u"abc"}},
      // A character outside the Basic Multilingual Plane, which no font prints, is one "?".
      {u"x\U0001D465 " + std::u16string(1, 0xDC00) + u"y", u"x?", 0, {u"x?", u"?y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.text));
    TMemoBuf fresh;
    fresh.BaseReport = &canvas;
    fresh.PrintStart = 1;
    fresh.PrintEnd = 1 + canvas.TextWidth(c.width_of) - c.less;
    fresh.AppendText(c.text);
    EXPECT_EQ(fresh.WrappedLines(), c.lines);
    EXPECT_DOUBLE_EQ(fresh.RemainingHeight(), static_cast<double>(c.lines.size()) * kLine10);
  }
}

TEST_F(MemoBufTest, PrintsTheWholeLinesThatFitTheHeight) {
  buffer.PrintEnd = 7.5;
  buffer.AppendText("one\rtwo\rthree\rfour");
  const double start = canvas.CursorY();
  EXPECT_DOUBLE_EQ(buffer.PrintToHeight(2.5 * kLine10, false), 2 * kLine10);
  EXPECT_DOUBLE_EQ(buffer.RemainingHeight(), 2 * kLine10);
  // Two lines on consecutive baselines from the cursor's line, then a closing NewLine.
  auto texts = Texts(canvas.Pages());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "one");
  EXPECT_DOUBLE_EQ(texts[0].y, start);
  EXPECT_DOUBLE_EQ(texts[1].y, start + kLine10);
  EXPECT_DOUBLE_EQ(canvas.CursorY(), start + 2 * kLine10);
  // A height a hair under whole lines still counts them; nothing more than is left is printed.
  EXPECT_DOUBLE_EQ(buffer.PrintToHeight(2 * kLine10 - 1e-9, true), 2 * kLine10);
  EXPECT_EQ(buffer.Text(), u"");
  EXPECT_DOUBLE_EQ(buffer.RemainingHeight(), 0);
  EXPECT_DOUBLE_EQ(buffer.PrintToHeight(10, true), 0);
  texts = Texts(canvas.Pages());
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[3].text, "four");
  EXPECT_DOUBLE_EQ(texts[3].y, start + 3 * kLine10);
}

TEST_F(MemoBufTest, PrintedLineByLineItPrintsTheLinesItWrappedAndKeepsTheRest) {
  buffer.PrintEnd = 1 + canvas.TextWidth("bbb ccc");
  const std::u16string text = u"aaa bbb ccc\r\ndddddddddddd eee  fff\r\rggg hhh iii jjj kkk";
  buffer.AppendText(text);
  const std::vector<std::u16string> lines = buffer.WrappedLines();
  ASSERT_EQ(lines, (std::vector<std::u16string>{u"aaa", u"bbb ccc", u"dddddd", u"dddddd",
                                                 u"eee  fff", u"", u"ggg", u"hhh iii", u"jjj kkk"}));
  // Released and kept in turn: what is left is the text after the lines printed so far.
  std::size_t texts_drawn = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_DOUBLE_EQ(buffer.PrintToHeight(kLine10, k % 3 != 1), kLine10);
    const auto texts = Texts(canvas.Pages());
    if (!lines[k].empty()) ++texts_drawn;
    ASSERT_EQ(texts.size(), texts_drawn);
    if (!lines[k].empty()) {
      EXPECT_EQ(texts.back().text, EncodeUtf8(lines[k]));
    }
    EXPECT_EQ(buffer.WrappedLines(),
              std::vector<std::u16string>(lines.begin() + static_cast<std::ptrdiff_t>(k + 1), lines.end()));
    EXPECT_EQ(text.substr(text.size() - buffer.Text().size()), buffer.Text());
    if (k + 1 < lines.size()) {
      EXPECT_TRUE(buffer.Text().starts_with(lines[k + 1]));
    }
  }
  EXPECT_EQ(buffer.Text(), u"");
  // Text appended after everything was printed is wrapped on its own.
  buffer.AppendText("lll mmm");
  EXPECT_EQ(buffer.WrappedLines(), std::vector<std::u16string>({u"lll mmm"}));
}

TEST_F(MemoBufTest, PlacesEachLineBetweenTheEdgesByAlignment) {
  const double width = canvas.TextWidth("ab");
  struct Case {
    TPrintJustify alignment;
    double x;
  };
  const Case cases[] = {
      {TPrintJustify::pjLeft, 2},
      {TPrintJustify::pjCenter, 2 + (4 - width) / 2},
      {TPrintJustify::pjRight, 6 - width},
  };
  for (const Case& c : cases) {
    TMemoBuf fresh;
    fresh.BaseReport = &canvas;
    fresh.PrintStart = 2;
    fresh.PrintEnd = 6;
    fresh.Alignment = c.alignment;
    fresh.AppendText("ab");
    fresh.PrintToHeight(1, true);
    EXPECT_DOUBLE_EQ(Texts(canvas.Pages()).back().x, c.x);
  }
}

TEST_F(MemoBufTest, RaisesItsEdgeAndCanvasErrors) {
  struct Case {
    const char* name;
    bool canvas;
    double end;
    const char* text;
    bool print;  // PrintToHeight, else RemainingHeight
    const char* message;
  };
  const Case cases[] = {
      {"edges equal, empty text", true, 1, "", true,
       "TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart"},
      {"edges reversed", true, 0.5, "abc", true,
       "TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart"},
      {"no canvas, measuring", false, 5, "abc", false, "TMemoBuf.BaseReport not assigned."},
      {"no canvas, printing", false, 5, "abc", true, "TMemoBuf.BaseReport not assigned."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoBuf fresh;
    fresh.BaseReport = c.canvas ? &canvas : nullptr;
    fresh.PrintStart = 1;
    fresh.PrintEnd = c.end;
    fresh.AppendText(c.text);
    try {
      if (c.print) {
        fresh.PrintToHeight(1, false);
      } else {
        fresh.RemainingHeight();
      }
      ADD_FAILURE() << "no error";
    } catch (const ReportError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace kiv
