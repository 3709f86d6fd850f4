#pragma once
// The model of a printed table: rows (TTableRow) holding cells (TTableDivision), all lengths in
// inches. A cell measures its content (wrapped text, an image, or nothing) inside an inset of 4
// points on every side, draws it, and draws the sides of its box that are switched on: a cell
// spanning rows is drawn as stacked boxes whose inner horizontal sides are switched off.
//
// A row taller than a page is drawn in parts, one a page, split between lines of text: each part
// is a row of its own (inset, lines) whose boxes leave out the sides at the page breaks.
#include <memory>
#include <string>
#include <vector>

#include "report/report_element.h"

namespace kiv {

class TMemoBuf;
class TXmlNode;
class TTableDivision;

class TTableElement : public TReportElement {
 public:
  double Height = 0;  // a cell's measured height; a row's tallest cell
  double Width = 0;   // a cell's width; for a row, the sum of the widths its cells were given
  double ContentHeight = 0;
  double ContentWidth = 0;
  double Inset = 4.0 / 72.0;
  const TXmlNode* Element = nullptr;  // not owned
  int Dpi = 96;
};

class TTableRow : public TTableElement {
 public:
  std::vector<std::unique_ptr<TTableDivision>> Cells;
};

class TTableDivision : public TTableElement {
 public:
  bool Border = false;
  bool EdgeRight = true, EdgeTop = true, EdgeLeft = true, EdgeBottom = true;
  bool HasWidth = false;
  int RowSpan = 1;
  std::string Kind;     // "text", "img" or "empty"
  std::string Content;  // the image's file path
  std::u16string Text;  // the text
  TTableRow* Row = nullptr;  // not owned
  int TextLines = 0;         // wrapped lines of a text cell, as measured

  TTableDivision();
  ~TTableDivision();

  // By the cell element's first child node: none is "empty" (height 0); an element named "img"
  // is an image sized by its "width" and "height" (pixels, integers) or by the file, shrunk to
  // the cell's width when wider and to the height between the page margins when taller (a cell
  // without width shows none); anything else is text wrapped to the width inside the inset.
  // Sets Kind, Content or Text, the content size and Height; returns Height. ConversionError for a
  // size that is not an integer.
  double Measure();
  // The content with the cell's top-left corner at (x, y), then the box when Border is set (as
  // tall as the cell's row). A picture cell without width draws nothing, not even its box.
  void Draw(double x, double y);
  // One part of a row split over pages, `height` tall: the cell's next `lines` lines of text
  // (its picture in the first part), and its box without the top side but in the first part and
  // without the bottom side but in the last.
  void DrawPart(double x, double y, double height, int lines, bool first, bool last);
  void SetEdges(bool right, bool top, bool left, bool bottom);
  // Right, top, left, bottom, in that order, each when switched on.
  void DrawEdges(double x, double y, double width, double height);

 private:
  // Fills a buffer with Text, placed for the cell at x.
  void StartText(TMemoBuf& buffer, double x) const;
  void DrawPicture(double x, double y) const;
  // DrawEdges with the top and bottom sides as given.
  void DrawSides(double x, double y, double width, double height, bool top, bool bottom) const;

  std::unique_ptr<TMemoBuf> parts_text_;  // what DrawPart has left to print
};

}  // namespace kiv
