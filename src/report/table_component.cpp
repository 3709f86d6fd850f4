#include "report/table_component.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report/base_report.h"
#include "report/number_text.h"
#include "report/report_printer.h"
#include "support/xml_document.h"

namespace kiv {

void TPCTable::Print() {
  Build();
  MeasureCells();
  MeasureHeights();
  // What the next line keeps clear of is the table's bottom edge, unless the table shows nothing.
  const std::optional<double> above = Canvas->LineAbove();
  const int page = Canvas->CurrentPage();
  PlaceRows();
  if (!Shows()) Canvas->SetLineAbove(Canvas->CurrentPage() == page ? above : std::nullopt);
  Rows.clear();
}

bool TPCTable::Shows() const {
  return std::any_of(Rows.begin(), Rows.end(), [](const auto& row) {
    return row->Height > 0 || std::any_of(row->Cells.begin(), row->Cells.end(),
                                          [](const auto& cell) { return cell->Border; });
  });
}

void TPCTable::Build() {
  for (int r = 0; r < Element.ChildCount(); ++r) {
    const TXmlNode* row_element = Element.Child(r);
    auto row = std::make_unique<TTableRow>();
    row->Canvas = Canvas;
    row->Element = row_element;
    for (int c = 0; c < row_element->ChildCount(); ++c) {
      const TXmlNode* cell_element = row_element->Child(c);
      auto cell = std::make_unique<TTableDivision>();
      cell->Canvas = Canvas;
      cell->Element = cell_element;
      cell->Row = row.get();
      if (cell_element->HasAttribute("width")) {
        cell->Width = TextToFloat(cell_element->AttributeByName("width")) / 72;
        cell->HasWidth = true;
      }
      cell->Border = cell_element->HasAttribute("border") && cell_element->AttributeByName("border") == "1";
      if (cell_element->HasAttribute("rowspan")) {
        cell->RowSpan = TextToInteger(cell_element->AttributeByName("rowspan"));
      }
      row->Width += cell->Width;
      row->Cells.push_back(std::move(cell));
    }
    Rows.push_back(std::move(row));
  }
}

void TPCTable::MeasureCells() {
  const double available = Printer.AvailableWidth();
  for (const auto& row : Rows) {
    const auto given = std::count_if(row->Cells.begin(), row->Cells.end(),
                                     [](const auto& cell) { return cell->HasWidth; });
    const auto shared = static_cast<double>(row->Cells.size() - static_cast<std::size_t>(given));
    for (const auto& cell : row->Cells) {
      if (!cell->HasWidth) cell->Width = (available - row->Width) / shared;
      cell->Measure();
      if (cell->RowSpan > 1) HasRowSpan = true;
    }
  }
  if (HasRowSpan) JoinSpans();
}

namespace {

// One spanning cell, as JoinSpans follows it down its column.
struct Span {
  TTableDivision* top;
  std::size_t row;
  bool border;           // what the cells below take: the top cell's as its row is reached
  std::size_t end;       // the last row it may reach
  std::size_t last = 0;  // the last row it does reach
};

// A cell below a spanning cell, and the span whose box it carries.
struct Covered {
  TTableDivision* cell;
  std::size_t row;
  std::size_t span;
};

}  // namespace

// Spanning cells are taken in document order, and a cell below several takes the box of the one
// that begins lowest: one walk down each column, with the spans reaching the current row stacked
// in the order they begin, gives that in time linear in the cells.
void TPCTable::JoinSpans() {
  std::vector<Span> spans;
  std::vector<Covered> covered;
  std::vector<std::vector<std::size_t>> open;  // by column: spans reaching down to here, in order
  const auto close = [&spans](std::vector<std::size_t>& column, std::size_t last_row) {
    for (std::size_t s : column) spans[s].last = std::min(spans[s].end, last_row);
    column.clear();
  };
  for (std::size_t r = 0; r < Rows.size(); ++r) {
    const auto& cells = Rows[r]->Cells;
    // A row without a cell in a column ends every span in that column on the row above.
    for (std::size_t c = cells.size(); c < open.size(); ++c) close(open[c], r - 1);
    while (!open.empty() && open.back().empty()) open.pop_back();
    for (std::size_t c = 0; c < cells.size(); ++c) {
      TTableDivision& cell = *cells[c];
      if (c < open.size()) {
        std::vector<std::size_t>& column = open[c];
        // Spans that ended above have reached their last row.
        while (!column.empty() && spans[column.back()].end < r) {
          spans[column.back()].last = spans[column.back()].end;
          column.pop_back();
        }
        if (!column.empty()) {
          cell.Border = spans[column.back()].border;
          covered.push_back({&cell, r, column.back()});
        }
      }
      if (cell.RowSpan > 1) {
        if (open.size() <= c) open.resize(c + 1);
        const std::size_t reach = static_cast<std::size_t>(cell.RowSpan) - 1;
        const std::size_t end = reach >= Rows.size() - r ? Rows.size() - 1 : r + reach;
        open[c].push_back(spans.size());
        spans.push_back({&cell, r, cell.Border, end});
      }
    }
  }
  for (std::vector<std::size_t>& column : open) close(column, Rows.size() - 1);
  // Edges last, the spanning cells' own after those they take as covered cells.
  for (const Covered& below : covered) {
    below.cell->SetEdges(true, false, true, spans[below.span].last == below.row);
  }
  for (const Span& span : spans) {
    // Without a cell below to carry the box on, the cell keeps its own bottom side.
    span.top->SetEdges(true, true, true, span.last == span.row);
  }
}

void TPCTable::MeasureHeights() {
  TotalHeight = 0;
  for (const auto& row : Rows) {
    // A row without cells takes no room.
    double height = row->Cells.empty() ? 0 : -1;
    for (const auto& cell : row->Cells) height = std::max(height, cell->Height);
    row->Height = height;
    TotalHeight += height;
  }
}

void TPCTable::PlaceRows() {
  TBaseReport& canvas = *Canvas;
  double x = canvas.MarginLeft();
  double y = canvas.CursorY();
  if (HasRowSpan && !Printer.Fits(TotalHeight)) {
    Printer.NewPageToFit();
    y = canvas.MarginTop();
    canvas.SetCursorX(x);
  }
  for (const auto& row : Rows) {
    if (!Printer.Fits(row->Height)) {
      Printer.NewPageToFit();
      y = canvas.MarginTop();
      canvas.SetCursorX(x);
    }
    if (TReportPrinter::Exceeds(row->Height, Printer.PageRoom())) {
      y = PlaceTallRow(*row, y);
    } else {
      for (const auto& cell : row->Cells) {
        cell->Draw(x, y);
        x += cell->Width;
      }
      y += row->Height;
    }
    canvas.SetCursorY(y);
    x = canvas.MarginLeft();
  }
  canvas.SetCursor(x, y);
}

double TPCTable::PlaceTallRow(const TTableRow& row, double y) {
  TBaseReport& canvas = *Canvas;
  canvas.RefreshLineMetrics();
  const double line = canvas.LineHeight();
  std::vector<int> left;  // lines each cell has still to show
  for (const auto& cell : row.Cells) left.push_back(cell->Kind == "text" ? cell->TextLines : 0);
  std::vector<int> shown(left.size());
  for (bool first = true;; first = false) {
    // As many lines as fit down to the bottom margin inside the inset; one at least, so that
    // the row ends.
    const double room = canvas.PageHeight() - canvas.MarginBottom() - y - 2 * row.Inset;
    int fit = 1;
    if (line > 0 && room > line) {
      const double lines = std::floor((room + TReportPrinter::kLengthTolerance) / line);
      fit = static_cast<int>(std::min(lines, 1e9));
    }
    bool last = true;
    double content = 0;
    for (std::size_t c = 0; c < row.Cells.size(); ++c) {
      const TTableDivision& cell = *row.Cells[c];
      shown[c] = std::min(left[c], fit);
      if (left[c] > fit) last = false;
      content = std::max(content, shown[c] * line);
      if (first && cell.Kind == "img") content = std::max(content, cell.ContentHeight);
    }
    const double height = 2 * row.Inset + content;
    double x = canvas.MarginLeft();
    for (std::size_t c = 0; c < row.Cells.size(); ++c) {
      row.Cells[c]->DrawPart(x, y, height, shown[c], first, last);
      x += row.Cells[c]->Width;
      left[c] -= shown[c];
    }
    y += height;
    if (last) return y;
    Printer.NewPage();
    y = canvas.MarginTop();
  }
}

}  // namespace kiv
