// Tables laid out on the page description, in inches (8.5 by 11 inch paper, 0.5-inch margins,
// so 7.5 inches between the margins and the first baseline at 0.5).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "report/media_testing.h"
#include "report/number_text.h"
#include "report/report_error.h"
#include "report/report_testing.h"

namespace kiv {
namespace {

using testing::Bitmaps;
using testing::kLine10;
using testing::LayOut;
using testing::Lines;
using testing::PlacedLine;
using testing::Texts;

constexpr double kInset = 4.0 / 72.0;
// A cell of one line of 10-point text.
constexpr double kTextRow = 2 * kInset + kLine10;

std::string TextCell(const std::string& attributes, const std::string& text = "a") {
  return "<td" + attributes + "><![CDATA[" + text + "]]></td>";
}

std::string Table(const std::string& rows) { return "<table>" + rows + "</table>"; }

void ExpectLine(const PlacedLine& line, double x1, double y1, double x2, double y2) {
  EXPECT_NEAR(line.x1, x1, 1e-9);
  EXPECT_NEAR(line.y1, y1, 1e-9);
  EXPECT_NEAR(line.x2, x2, 1e-9);
  EXPECT_NEAR(line.y2, y2, 1e-9);
}

TEST(Table, CellsWithoutWidthShareTheFreeWidthEqually) {
  struct Case {
    const char* first_width;
    double right_edges[3];
  };
  const Case cases[] = {
      {"", {3.0, 5.5, 8.0}},
      {" width=\"180\"", {3.0, 5.5, 8.0}},  // 2.5 inches given, 2.5 each for the others
      {" width=\"252\"", {4.0, 6.0, 8.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_width);
    const std::string border = " border=\"1\"";
    const auto lines = Lines(LayOut("<r>" + Table("<tr>" + TextCell(border + c.first_width) +
                                                  TextCell(border) + TextCell(border) + "</tr>") +
                                    "</r>"));
    ASSERT_EQ(lines.size(), 12u);
    double left = 0.5;
    for (int k = 0; k < 3; ++k) {
      const double right = c.right_edges[k];
      const double bottom = 0.5 + kTextRow;
      // Right, top, left, bottom, in that order.
      ExpectLine(lines[4 * k], right, 0.5, right, bottom);
      ExpectLine(lines[4 * k + 1], left, 0.5, right, 0.5);
      ExpectLine(lines[4 * k + 2], left, 0.5, left, bottom);
      ExpectLine(lines[4 * k + 3], left, bottom, right, bottom);
      left = right;
    }
  }
}

TEST(Table, ImagesInACellAreShrunkToTheCellWidth) {
  struct Case {
    int width, height;
    double drawn_width, drawn_height;
  };
  const Case cases[] = {
      {480, 240, 3 - 8.0 / 72, 1.5},  // the height follows the whole cell width
      {192, 96, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto pages = LayOut("<r>" + Table("<tr><td width=\"216\" border=\"1\"><img src=\"none.jpg\" width=\"" +
                                            std::to_string(c.width) + "\" height=\"" +
                                            std::to_string(c.height) + "\"/></td></tr>") +
                              "<p>after</p></r>");
    const auto bitmaps = Bitmaps(pages);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_NEAR(bitmaps[0].x1, 0.5 + kInset, 1e-9);
    EXPECT_NEAR(bitmaps[0].y1, 0.5 + kInset, 1e-9);
    EXPECT_NEAR(bitmaps[0].x2 - bitmaps[0].x1, c.drawn_width, 1e-9);
    EXPECT_NEAR(bitmaps[0].y2 - bitmaps[0].y1, c.drawn_height, 1e-9);
    EXPECT_EQ(bitmaps[0].width, static_cast<int>(std::lround(96 * c.drawn_width)));
    EXPECT_EQ(bitmaps[0].height, static_cast<int>(std::lround(96 * c.drawn_height)));
    // The row is as tall as the image and its inset; the next text stands one line below it.
    const auto texts = Texts(pages);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].y, 0.5 + c.drawn_height + 2 * kInset + kLine10, 1e-9);
    EXPECT_NEAR(texts[0].x, 0.5, 1e-9);
    const auto lines = Lines(pages);
    ASSERT_EQ(lines.size(), 4u);
    ExpectLine(lines[0], 3.5, 0.5, 3.5, 0.5 + c.drawn_height + 2 * kInset);
  }
}

TEST(Table, EmptyCellsAndRowsWithoutCellsTakeNoHeight) {
  const auto pages = LayOut("<r>" +
                            Table("<tr><td border=\"1\"/><td border=\"1\"/></tr><tr/>"
                                  "<tr>" + TextCell(" border=\"1\"", "x") + "</tr>") +
                            "<p>after</p></r>");
  const auto lines = Lines(pages);
  ASSERT_EQ(lines.size(), 12u);
  // The empty cells draw boxes of no height on the table's top edge.
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(lines[k].y1, 0.5, 1e-9);
    EXPECT_NEAR(lines[k].y2, 0.5, 1e-9);
  }
  // The text row begins there too; its text stands one line below its top.
  ExpectLine(lines[8], 8.0, 0.5, 8.0, 0.5 + kTextRow);
  const auto texts = Texts(pages);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "x");
  EXPECT_NEAR(texts[0].x, 0.5 + kInset, 1e-9);
  EXPECT_NEAR(texts[0].y, 0.5 + kLine10, 1e-9);
  EXPECT_NEAR(texts[1].y, 0.5 + kTextRow + kLine10, 1e-9);
}

TEST(Table, OnlyBorderOneDrawsABox) {
  for (const char* border : {"1", "0", "2", "yes", "", " 1"}) {
    SCOPED_TRACE(border);
    const auto lines = Lines(LayOut("<r>" + Table("<tr>" + TextCell(std::string(" border=\"") + border + "\"") +
                                                  "</tr>") +
                                    "</r>"));
    EXPECT_EQ(lines.size(), std::string(border) == "1" ? 4u : 0u);
  }
}

TEST(Table, ASpanningTableThatDoesNotFitBeginsOnANewPage) {
  // 57 line breaks leave half an inch: the first row fits, the two rows together do not.
  std::string breaks;
  for (int i = 0; i < 57; ++i) breaks += "<br/>";
  struct Case {
    const char* span;
    int first_page;
    double first_top;
  };
  for (const Case c : {Case{" rowspan=\"2\"", 2, 0.5}, Case{"", 1, 10.0}}) {
    SCOPED_TRACE(c.span);
    const auto pages = LayOut("<r>" + breaks +
                              Table("<tr>" + TextCell(std::string(" border=\"1\"") + c.span) +
                                    TextCell(" border=\"1\"", "b") + "</tr><tr><td/>" +
                                    TextCell(" border=\"1\"", "c") + "</tr>") +
                              "</r>");
    const auto lines = Lines(pages);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].page, c.first_page);
    EXPECT_NEAR(lines[0].y1, c.first_top, 1e-9);
  }
}

TEST(Table, ASpanningCellReadsAsOneBox) {
  const auto lines = Lines(LayOut(
      "<r>" +
      Table("<tr>" + TextCell(" border=\"1\" rowspan=\"2\"") + TextCell(" border=\"1\"", "b") +
            "</tr><tr><td/>" + TextCell(" border=\"1\"", "c") + "</tr>") +
      "</r>"));
  // First column: right, top, left in the first row; right, left, bottom in the second.
  const double middle = 0.5 + kTextRow, bottom = 0.5 + 2 * kTextRow;
  ASSERT_EQ(lines.size(), 3u + 4u + 3u + 4u);
  ExpectLine(lines[0], 4.25, 0.5, 4.25, middle);
  ExpectLine(lines[1], 0.5, 0.5, 4.25, 0.5);
  ExpectLine(lines[2], 0.5, 0.5, 0.5, middle);
  ExpectLine(lines[7], 4.25, middle, 4.25, bottom);
  ExpectLine(lines[8], 0.5, middle, 0.5, bottom);
  ExpectLine(lines[9], 0.5, bottom, 4.25, bottom);
}

TEST(Table, ASpanStopsAtTheLastRowThatHasTheCell) {
  struct Case {
    const char* rows;
    std::size_t lines;
    double bottom;  // the last line's y: the bottom side that closes the box
  };
  const Case cases[] = {
      // Past the last row: the second row's cell closes the box.
      {"<tr><td border=\"1\" rowspan=\"3\"><![CDATA[a]]></td></tr><tr><td/></tr>", 3 + 3,
       0.5 + kTextRow},
      // No cell below at its index: the cell keeps its own bottom side.
      {"<tr><td/><td border=\"1\" rowspan=\"2\"><![CDATA[a]]></td></tr><tr><td/></tr>", 4,
       0.5 + kTextRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const auto lines = Lines(LayOut("<r>" + Table(c.rows) + "</r>"));
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_NEAR(lines.back().y1, c.bottom, 1e-9);
    EXPECT_NEAR(lines.back().y2, c.bottom, 1e-9);
  }
}

TEST(Table, ACellBelowSeveralSpansTakesTheBoxOfTheLowestBeginning) {
  // One column of five rows: a bordered cell spanning all five, and inside it, from the third
  // row, an unbordered cell spanning two, which carries the outer box over its own rows.
  const std::string rows =
      "<tr>" + TextCell(" border=\"1\" rowspan=\"5\"") + "</tr><tr>" + TextCell("") + "</tr><tr>" +
      TextCell(" rowspan=\"2\"") + "</tr><tr>" + TextCell("") + "</tr><tr>" + TextCell("") + "</tr>";
  const auto lines = Lines(LayOut("<r>" + Table(rows) + "</r>"));
  struct Side {
    int row;
    char side;  // Right, Top, Left, Bottom, in the order they are drawn
  };
  const Side sides[] = {{0, 'R'}, {0, 'T'}, {0, 'L'}, {1, 'R'}, {1, 'L'}, {2, 'R'}, {2, 'T'},
                        {2, 'L'}, {3, 'R'}, {3, 'L'}, {3, 'B'}, {4, 'R'}, {4, 'L'}, {4, 'B'}};
  ASSERT_EQ(lines.size(), std::size(sides));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    const double top = 0.5 + sides[k].row * kTextRow, bottom = top + kTextRow;
    switch (sides[k].side) {
      case 'R': ExpectLine(lines[k], 8.0, top, 8.0, bottom); break;
      case 'T': ExpectLine(lines[k], 0.5, top, 8.0, top); break;
      case 'L': ExpectLine(lines[k], 0.5, top, 0.5, bottom); break;
      case 'B': ExpectLine(lines[k], 0.5, bottom, 8.0, bottom); break;
    }
  }
}

TEST(Table, TextAfterATableKeepsClearOfItsBottomEdge) {
  const std::string table = Table("<tr>" + TextCell(" border=\"1\"") + "</tr>");
  struct Case {
    std::string after;  // what follows the table
    double y;
  };
  const Case cases[] = {
      {"<p>after</p>", 0.5 + kTextRow + kLine10},
      {"<br/><p>after</p>", 0.5 + kTextRow + kLine10},  // clear already
      {"<p fontsize='24'>after</p>", 0.5 + kTextRow + 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    const auto texts = Texts(LayOut("<r>" + table + c.after + "</r>"));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, "after");
    EXPECT_NEAR(texts.back().y, c.y, 1e-9);
  }
  // A table that shows nothing moves nothing.
  const auto texts = Texts(LayOut("<r><p>a</p>" + Table("<tr><td/></tr>") + "<p>after</p></r>"));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[1].y, 0.5 + kLine10, 1e-9);
}

TEST(Table, ARowTallerThanAPageGoesOnOverThePagesBetweenLines) {
  // 70 lines of 1/6 inch: 11.78 inches with the inset, more than the 10 between the margins.
  std::string text;
  for (int i = 1; i <= 70; ++i) text += (i > 1 ? "\r" : "") + ("L" + std::to_string(i));
  const auto pages = LayOut("<r><p>before</p>" +
                            Table("<tr>" + TextCell(" border=\"1\"", text) + TextCell(" border=\"1\"", "short") +
                                  "</tr><tr>" + TextCell(" border=\"1\"", "next row") + "</tr>") +
                            "<p>after</p></r>");
  const auto texts = Texts(pages);
  ASSERT_EQ(texts.size(), 70u + 4);
  // 59 lines fill page 2 from its top margin down to the bottom one; the rest follow on page 3.
  for (int i = 1; i <= 70; ++i) {
    const auto& line = texts[static_cast<std::size_t>(i) + (i > 59)];  // "short" follows L59
    SCOPED_TRACE(line.text);
    EXPECT_EQ(line.text, "L" + std::to_string(i));
    const int on_page = i <= 59 ? i : i - 59;
    EXPECT_EQ(line.page, i <= 59 ? 2 : 3);
    EXPECT_NEAR(line.y, 0.5 + on_page * kLine10, 1e-9);
    EXPECT_LT(line.y, 10.5);
  }
  EXPECT_EQ(texts[60].text, "short");
  EXPECT_EQ(texts[60].page, 2);
  const double part_end = 0.5 + 2 * kInset + 11 * kLine10;
  EXPECT_EQ(texts[72].text, "next row");
  EXPECT_EQ(texts[72].page, 3);
  EXPECT_NEAR(texts[72].y, part_end + kLine10, 1e-9);
  EXPECT_EQ(texts[73].text, "after");
  EXPECT_NEAR(texts[73].y, part_end + kTextRow + kLine10, 1e-9);
  // The boxes run down each page: their top on page 2, their bottom on page 3.
  std::vector<PlacedLine> first_cell;
  for (const auto& line : Lines(pages)) {
    if (line.x1 == 0.5 && line.x2 == 0.5) first_cell.push_back(line);  // left sides
  }
  ASSERT_EQ(first_cell.size(), 3u);
  ExpectLine(first_cell[0], 0.5, 0.5, 0.5, 0.5 + 2 * kInset + 59 * kLine10);
  EXPECT_EQ(first_cell[1].page, 3);
  ExpectLine(first_cell[1], 0.5, 0.5, 0.5, part_end);
  ExpectLine(first_cell[2], 0.5, part_end, 0.5, part_end + kTextRow);
  int tops = 0, bottoms_on_3 = 0;
  for (const auto& line : Lines(pages)) {
    if (line.y1 != line.y2) continue;
    if (line.page == 2) {
      EXPECT_NEAR(line.y1, 0.5, 1e-9);
      ++tops;
    } else {
      bottoms_on_3 += std::fabs(line.y1 - part_end) < 1e-9;
    }
  }
  EXPECT_EQ(tops, 2);
  EXPECT_EQ(bottoms_on_3, 2 + 1);  // the tall row's two cells and the next row's top
}

TEST(Table, ALongSpanningTableFirstOnAPageLeavesNoBlankPage) {
  std::string rows = "<tr>" + TextCell(" border=\"1\" rowspan=\"2\"") + TextCell(" border=\"1\"") + "</tr>" +
                     "<tr><td/>" + TextCell(" border=\"1\"") + "</tr>";
  for (int i = 0; i < 40; ++i) rows += "<tr>" + TextCell(" border=\"1\"") + "</tr>";
  for (const char* before : {"", "<pg/>"}) {
    SCOPED_TRACE(before);
    const auto pages = LayOut(std::string("<r>") + before + Table(rows) + "</r>");
    const int first_page = *before != 0 ? 2 : 1;
    const auto lines = Lines(pages);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].page, first_page);
    EXPECT_NEAR(lines[0].y1, 0.5, 1e-9);
    EXPECT_EQ(pages.Pages.size(), static_cast<std::size_t>(first_page + 1));
  }
}

TEST(Table, APictureCellWithoutWidthDrawsNothing) {
  // 600 points leave the other cell -0.83 inch.
  for (const char* picture : {"<img src=\"none.jpg\"/>", "<img src=\"none.jpg\" width=\"96\" height=\"96\"/>",
                              "<img src=\"none.jpg\" width=\"0\" height=\"0\"/>"}) {
    SCOPED_TRACE(picture);
    const auto pages = LayOut("<r>" + Table("<tr>" + TextCell(" width=\"600\" border=\"1\"") + "<td border=\"1\">" +
                                            picture + "</td></tr>") +
                              "<p>after</p></r>");
    EXPECT_TRUE(Bitmaps(pages).empty());
    EXPECT_EQ(Lines(pages).size(), 4u);  // the text cell's box only
    const auto texts = Texts(pages);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[1].y, 0.5 + kTextRow + kLine10, 1e-9);
  }
}

TEST(Table, APictureTallerThanThePageIsShrunkToIt) {
  // 1 by 15.6 inches in a 3-inch cell; 10 inches between the margins, 8/72 of them the inset.
  const auto pages = LayOut("<r><p>a</p>" +
                            Table("<tr><td width=\"216\"><img src=\"none.jpg\" width=\"96\" height=\"1500\"/></td></tr>") +
                            "</r>");
  const auto bitmaps = Bitmaps(pages);
  ASSERT_EQ(bitmaps.size(), 1u);
  const double height = 10 - 2 * kInset;
  EXPECT_EQ(bitmaps[0].page, 2);
  EXPECT_NEAR(bitmaps[0].y1, 0.5 + kInset, 1e-9);
  EXPECT_NEAR(bitmaps[0].y2 - bitmaps[0].y1, height, 1e-9);
  EXPECT_NEAR(bitmaps[0].x2 - bitmaps[0].x1, height * 96 / 1500, 1e-9);
}

TEST(Table, BadNumbersAndTooNarrowTextCellsEndTheReport) {
  EXPECT_THROW(LayOut("<r>" + Table("<tr>" + TextCell(" width=\"wide\"") + "</tr>") + "</r>"), ConversionError);
  EXPECT_THROW(LayOut("<r>" + Table("<tr>" + TextCell(" rowspan=\"1.5\"") + "</tr>") + "</r>"), ConversionError);
  EXPECT_THROW(LayOut("<r>" + Table("<tr><td><img src=\"a.jpg\" width=\"2.0\" height=\"1\"/></td></tr>") + "</r>"),
               ConversionError);
  // 8 points leave no room inside the inset.
  EXPECT_THROW(LayOut("<r>" + Table("<tr>" + TextCell(" width=\"8\"") + "</tr>") + "</r>"), ReportError);
}

}  // namespace
}  // namespace kiv
