// The report printer's walk and page services, with the paragraph and rule components, checked
// on the page description in inches (8.5 by 11 inch paper, 0.5-inch margins).
#include <gtest/gtest.h>

#include <string>

#include "report/number_text.h"
#include "report/report_error.h"
#include "report/report_printer.h"
#include "report/report_system.h"
#include "report/report_testing.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

using testing::kDescent10;
using testing::kLine10;
using testing::LayOut;
using testing::Lines;
using testing::Texts;

// A paragraph of n lines "L1" ... "Ln".
std::string Paragraph(int lines, const std::string& attributes = "") {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += (i > 1 ? "\r" : "") + ("L" + std::to_string(i));
  return "<p" + attributes + "><![CDATA[" + text + "]]></p>";
}

std::vector<std::string> TextsOf(const TPageDescription& pages) {
  std::vector<std::string> result;
  for (const auto& text : Texts(pages)) result.push_back(text.text);
  return result;
}

TEST(ReportPrinter, FirstBaselineIsTheTopMarginOnPageOneAndOneLineLowerLater) {
  const auto texts = Texts(LayOut("<r><p>One</p><p>Two</p><pg/><p>Three</p></r>"));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_DOUBLE_EQ(texts[0].y, 0.5);
  EXPECT_DOUBLE_EQ(texts[0].x, 0.5);
  EXPECT_DOUBLE_EQ(texts[1].y, 0.5 + kLine10);
  EXPECT_EQ(texts[2].page, 2);
  EXPECT_DOUBLE_EQ(texts[2].y, 0.5 + kLine10 - kDescent10);
}

TEST(ReportPrinter, WalkDecidesByElementNames) {
  struct Case {
    const char* xml;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"<r></r>", {}},
      {"<r>loose text<p>A</p></r>", {"A"}},
      {"<r><div><p>One</p></div></r>", {}},  // dispatched as "div"
      {"<r><div><p>One</p><p>Two</p></div></r>", {"One", "Two"}},
      {"<r><div><x><p>A</p><p>B</p></x><p>C</p></div></r>", {"A", "B", "C"}},
      {"<r><TABLE><p>A</p><p>B</p></TABLE></r>", {}},  // whole, but no such component
      {"<r><table><p>A</p><p>B</p></table><img src='a.jpg'/><mathml><m/></mathml></r>", {}},
      {"<r><p><![CDATA[In a section]]></p></r>", {"In a section"}},
      {"<r><p>Plain &amp; simple</p></r>", {"Plain & simple"}},
      {"<r><p>Mixed <b>bold</b> text</p></r>", {}},
      {"<r><P>Upper</P></r>", {}},
      {"<r><p>caf&#233; \xE9t\xE9</p></r>",
       {"caf\u00e9 \u00e9t\u00e9"}},  // a reference or code page text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(TextsOf(LayOut(c.xml)), c.texts);
  }
}

TEST(ReportPrinter, EmptyTextRunsNothingAndAnEmptyRootGivesOneBlankPage) {
  EXPECT_TRUE(LayOut("").Pages.empty());
  const TPageDescription pages = LayOut("<export/>");
  ASSERT_EQ(pages.Pages.size(), 1u);
  EXPECT_TRUE(pages.Pages[0].Items.empty());
}

TEST(ReportPrinter, PageElementFirstGivesAnEmptyFirstPage) {
  const TPageDescription pages = LayOut("<r><pg/><p>A</p></r>");
  ASSERT_EQ(pages.Pages.size(), 2u);
  EXPECT_TRUE(pages.Pages[0].Items.empty());
  EXPECT_EQ(Texts(pages)[0].page, 2);
}

TEST(ReportPrinter, LineBreakAndEmptyParagraph) {
  const auto texts = Texts(LayOut("<r><p>a</p><br/><p></p><p>b</p></r>"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_DOUBLE_EQ(texts[1].y, 0.5 + 2 * kLine10);
}

TEST(TextComponent, ParagraphAsTallAsTheSpaceLeftBreaksThePageAfterIt) {
  // 7.5-point lines are 0.125 inch: exact in binary, so the space left is exactly 50 lines.
  const std::string first = Paragraph(30, " fontsize='7.5'");
  struct Case {
    int lines;
    int after_page;  // where the paragraph after it lands
  };
  for (const Case c : {Case{50, 2}, Case{40, 1}}) {
    SCOPED_TRACE(c.lines);
    const auto texts =
        Texts(LayOut("<r>" + first + Paragraph(c.lines, " fontsize='7.5'") + "<p>after</p></r>"));
    ASSERT_EQ(texts.size(), 30u + c.lines + 1);
    EXPECT_EQ(texts[30 + c.lines - 1].page, 1);  // the whole paragraph is on page 1
    EXPECT_DOUBLE_EQ(texts[30 + c.lines - 1].y, 0.5 + (30 + c.lines - 1) * 0.125);
    EXPECT_EQ(texts.back().page, c.after_page);
  }
}

TEST(TextComponent, HalfAnInchOrLessLeftStartsTheParagraphOnTheNextPage) {
  struct Case {
    int filler;         // 7.5-point lines before: 76 leave 0.5 inch, 75 leave 0.625
    int on_first_page;  // lines of the 10-line paragraph printed on page 1
  };
  for (const Case c : {Case{76, 0}, Case{75, 3}}) {
    SCOPED_TRACE(c.filler);
    const auto texts = Texts(LayOut("<r>" + Paragraph(c.filler, " fontsize='7.5'") + Paragraph(10) + "</r>"));
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.filler + 10));
    int first_page = 0;
    for (int i = c.filler; i < c.filler + 10; ++i) first_page += texts[i].page == 1;
    EXPECT_EQ(first_page, c.on_first_page);
    const auto& continued = texts[c.filler + c.on_first_page];
    EXPECT_EQ(continued.page, 2);
    EXPECT_DOUBLE_EQ(continued.y, 0.5 + kLine10 - kDescent10);
    EXPECT_EQ(continued.text, "L" + std::to_string(c.on_first_page + 1));
  }
}

TEST(TextComponent, FontSizeAppliesToItsParagraphOnly) {
  const auto texts = Texts(LayOut("<r><p fontsize='14'>Big</p><p>Small</p></r>"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_DOUBLE_EQ(texts[0].size, 14);
  EXPECT_DOUBLE_EQ(texts[1].size, 10);
  EXPECT_DOUBLE_EQ(texts[1].y, 0.5 + 14.0 / 60.0);
}

TEST(TextComponent, IndentAndAlignment) {
  const auto texts = Texts(LayOut(
      "<r><p indent='36'>a</p><p align='right'>b</p><p align='center'>c</p><p align='Right'>d</p></r>"));
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_DOUBLE_EQ(texts[0].x, 1.0);
  EXPECT_NEAR(texts[1].x, 8.0 - 556.0 / 1000 * 10 / 72, 1e-12);
  EXPECT_NEAR(texts[2].x, 0.5 + (7.5 - 500.0 / 1000 * 10 / 72) / 2, 1e-12);
  EXPECT_DOUBLE_EQ(texts[3].x, 0.5);
}

TEST(TextComponent, OneLineTallerThanAPageStillPrintsALinePerPage) {
  const TPageDescription pages = LayOut("<r><p fontsize='1000'>A B C</p></r>");
  const auto texts = Texts(pages);
  ASSERT_EQ(TextsOf(pages), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(texts[0].page + 1, texts[1].page);
  EXPECT_EQ(texts[1].page + 1, texts[2].page);
  EXPECT_LE(pages.Pages.size(), 5u);
}

// Sixth-inch lines do not add up exactly in binary: after 56 or 57 of them the space left is a
// hair more than the lines, the rule or the picture that fill it exactly, and such a fill must
// still count as not fitting.
TEST(PageFit, ExactFitsAfterSixthInchLinesDoNotFit) {
  std::string breaks;
  for (int i = 0; i < 57; ++i) breaks += "<br/>";
  struct Case {
    const char* name;
    std::string xml;
    int before;  // items drawn before the element under test
    int page;    // where the element's first item lands
  };
  const Case cases[] = {
      // The 4 lines fill the 2/3 inch left exactly: all on page 1, and the rule on the next page.
      {"rule after a paragraph filling the page", "<r>" + Paragraph(56) + Paragraph(4) + "<hr/></r>", 60, 2},
      // Half an inch left: the paragraph begins on the next page.
      {"paragraph with half an inch left", "<r>" + breaks + Paragraph(10) + "</r>", 0, 2},
      {"half-inch picture", "<r>" + breaks + "<img src='none.jpg' width='96' height='48'/></r>", 0, 2},
      // A row of 8/72 inch of inset and a picture 70 * 1 / 180 inch high: half an inch.
      {"half-inch table row",
       "<r>" + breaks + "<table><tr><td width='72'><img src='none.jpg' width='180' height='70'/></td></tr></table></r>",
       0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPageDescription pages = LayOut(c.xml);
    std::vector<int> item_pages;
    for (std::size_t p = 0; p < pages.Pages.size(); ++p) {
      item_pages.insert(item_pages.end(), pages.Pages[p].Items.size(), static_cast<int>(p + 1));
    }
    ASSERT_GT(item_pages.size(), static_cast<std::size_t>(c.before));
    EXPECT_EQ(item_pages[c.before], c.page);
    if (c.before > 0) {
      EXPECT_EQ(item_pages[c.before - 1], 1);
    }
  }
}

TEST(TextComponent, ALargerFontKeepsClearOfTheLineAbove) {
  struct Case {
    const char* xml;
    double y;  // baseline of the last paragraph
  };
  const Case cases[] = {
      // One of its own line heights below the line above.
      {"<r><p>small</p><p fontsize='36'>Big</p></r>", 0.5 + 0.6},
      {"<r><p fontsize='7.5'>small</p><p>ten</p></r>", 0.5 + kLine10},
      {"<r><hr/><p fontsize='24'>Big</p></r>", 0.5 + 0.4},
      {"<r><p>a</p><br/><p fontsize='24'>Big</p></r>", 0.5 + kLine10 + 0.4},
      // Below a picture, one of its line heights.
      {"<r><img src='none.jpg' width='96' height='96'/><p fontsize='24'>Big</p></r>", 0.5 + 1 + 0.4},
      // Unchanged: a smaller or equal font, and the first line of a page.
      {"<r><p fontsize='36'>Big</p><p>small</p></r>", 0.5 + 0.6},
      {"<r><p>a</p><p>b</p></r>", 0.5 + kLine10},
      {"<r><p fontsize='36'>Big</p></r>", 0.5},
      {"<r><pg/><p fontsize='36'>Big</p></r>", 0.5 + kLine10 - kDescent10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const auto texts = Texts(LayOut(c.xml));
    ASSERT_FALSE(texts.empty());
    EXPECT_NEAR(texts.back().y, c.y, 1e-9);
  }
}

TEST(TextComponent, ALineTallerThanAPageLeavesNoPageBlankBeforeIt) {
  struct Case {
    const char* xml;
    int page;  // of "A"
  };
  for (const Case c : {Case{"<r><p fontsize='1000'>A</p></r>", 1}, Case{"<r><pg/><p fontsize='1000'>A</p></r>", 2},
                       Case{"<r><p>a</p><p fontsize='1000'>A</p></r>", 2}}) {
    SCOPED_TRACE(c.xml);
    const auto texts = Texts(LayOut(c.xml));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "A");
    EXPECT_EQ(texts.back().page, c.page);
  }
}

TEST(RuleComponent, WidthAndAlignment) {
  struct Case {
    const char* attributes;
    double x1, x2;
  };
  const Case cases[] = {
      {"", 0.5, 8.0},
      {" width='-50'", 2.375, 6.125},
      {" width='250'", 0.5, 8.0},
      {" width='0'", 4.25, 4.25},
      {" align='right'", 0.5, 8.0},
      {" width='50' align='left'", 0.5, 4.25},
      {" width='50' align='right'", 4.25, 8.0},
      {" width='50' align='Right'", 2.375, 6.125},
      {" WIDTH='50.5' ALIGN='left'", 0.5, 0.5 + 7.5 * 0.505},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const TPageDescription pages = LayOut(std::string("<r><hr") + c.attributes + "/><p>next</p></r>");
    const auto lines = Lines(pages);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].x1, c.x1);
    EXPECT_DOUBLE_EQ(lines[0].x2, c.x2);
    EXPECT_DOUBLE_EQ(lines[0].y1, 0.5);
    EXPECT_DOUBLE_EQ(lines[0].y2, 0.5);
    EXPECT_DOUBLE_EQ(Texts(pages)[0].y, 0.5 + kLine10);
  }
}

TEST(RuleComponent, NeverBreaksThePage) {
  const auto lines = Lines(LayOut("<r>" + Paragraph(79, " fontsize='7.5'") + "<hr/><hr/></r>"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].page, 1);
  EXPECT_DOUBLE_EQ(lines[1].y1, 0.5 + 79 * 0.125 + kLine10);  // below the bottom margin
}

TEST(ReportPrinter, PageNumberFooters) {
  struct Case {
    int first_numbered;
    std::vector<std::string> footers;
  };
  const Case cases[] = {
      {1, {"Page 1", "Page 2", "Page 3 / 3"}},
      {-3, {"Page 1", "Page 2", "Page 3 / 3"}},
      {2, {"Page 1", "Page 2 / 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_numbered);
    TReportSystem system;
    system.DefaultDest = TReportDest::rdPreview;
    testing::NoCupsServer no_server;
    TReportPrinter printer;
    printer.SetXmlText("<r><p>A</p><pg/><p fontsize='12'>B</p><pg/><p>C</p></r>");
    printer.SetReportSystem(&system);
    printer.SetMargins(0.5, 0.5, 0.5, 0.5);
    printer.SetPageNumbers(true);
    printer.SetFirstNumberedPage(c.first_numbered);
    EXPECT_EQ(printer.FirstNumberedPage(), c.first_numbered < 1 ? 1 : c.first_numbered);
    printer.Execute();
    std::vector<std::string> footers;
    for (const auto& text : Texts(system.PreviewPages)) {
      if (!text.italic) continue;
      footers.push_back(text.text);
      EXPECT_DOUBLE_EQ(text.y, 10.6);
      EXPECT_DOUBLE_EQ(text.size, 10);
      EXPECT_DOUBLE_EQ(text.x, text.text.find('/') != std::string::npos ? 7.6 : 7.7);
    }
    EXPECT_EQ(footers, c.footers);
    // The paragraphs after a footer are upright, in their own size.
    for (const auto& text : Texts(system.PreviewPages)) {
      if (text.text == "B") {
        EXPECT_FALSE(text.italic);
        EXPECT_DOUBLE_EQ(text.size, 12);
      }
    }
  }
}

TEST(ReportPrinter, ErrorsPassOutOfExecute) {
  struct Case {
    const char* xml;
    const char* message;  // empty: only the kind is checked
  };
  const Case conversions[] = {
      {"<r><p fontsize='12pt'>x</p></r>", "'12pt' n'est pas une valeur \xC3\xA0 virgule flottante correcte"},
      {"<r><p indent=''>x</p></r>", "'' n'est pas une valeur \xC3\xA0 virgule flottante correcte"},
      {"<r><hr width='1,5'/></r>", "'1,5' n'est pas une valeur \xC3\xA0 virgule flottante correcte"},
  };
  for (const Case& c : conversions) {
    SCOPED_TRACE(c.xml);
    try {
      LayOut(c.xml);
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_THROW(LayOut("<r><p>unclosed</r>"), XmlError);
  EXPECT_THROW(LayOut("<r><p indent='600'>text</p></r>"), ReportError);
  EXPECT_NO_THROW(LayOut("<r><p indent='600'></p></r>"));  // an empty paragraph prints nothing
}

TEST(NumberText, ConvertsDecimalsAndIntegers) {
  EXPECT_DOUBLE_EQ(TextToFloat(" -12.5 "), -12.5);
  EXPECT_DOUBLE_EQ(TextToFloat("+.5"), 0.5);
  EXPECT_DOUBLE_EQ(TextToFloat("1e2"), 100);
  EXPECT_DOUBLE_EQ(TextToFloat("7."), 7);
  for (const char* bad : {"", ".", "1e", "1.2.3", "12pt", "--1", "0x10"}) {
    EXPECT_THROW(TextToFloat(bad), ConversionError) << bad;
  }
  EXPECT_EQ(TextToInteger(" +42"), 42);
  EXPECT_EQ(TextToInteger("-7"), -7);
  for (const char* bad : {"", "4.0", "+-1", "x", "99999999999"}) {
    EXPECT_THROW(TextToInteger(bad), ConversionError) << bad;
  }
}

}  // namespace
}  // namespace kiv
