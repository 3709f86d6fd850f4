#pragma once
// The table component: prints a "table" element as rows of cells. Every child node of the
// element is a row and every child node of a row a cell (names are not examined). A cell's
// "width" is in points; cells without one share what is left of the width between the margins
// equally. "border" "1" boxes a cell, "rowspan" joins it with the cells at the same index below,
// "align" places its text. Rows go down the page: a row that does not fit begins a new page, and
// a table with a spanning cell that does not fit as a whole begins on a new page (but not from
// the top of a page, which would be left blank). Only a row taller than the height between the
// margins is split, between lines of text, over as many pages as it needs. The cursor ends at
// the left margin on the bottom edge of the last row, which the next line keeps clear of.
#include <memory>
#include <vector>

#include "report/print_component.h"
#include "report/table_elements.h"

namespace kiv {

class TPCTable : public TPrintComponent {
 public:
  using TPrintComponent::TPrintComponent;
  void Print();

  double TotalHeight = 0;
  std::vector<std::unique_ptr<TTableRow>> Rows;
  bool HasRowSpan = false;

 private:
  void Build();
  void MeasureCells();
  // The cells below a spanning cell that its span covers take its box and lose their inner
  // sides. A span stops at the last row, or before a row without a cell at its index.
  void JoinSpans();
  void MeasureHeights();
  // Whether anything is drawn: a row with height, or a box.
  bool Shows() const;
  void PlaceRows();
  // Draws a row taller than a page from y on, part by part; returns the bottom of the last part.
  double PlaceTallRow(const TTableRow& row, double y);
};

}  // namespace kiv
