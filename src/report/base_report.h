#pragma once
// The report canvas: a cursor-based page writer in inches (X from the left paper edge, Y from the
// top edge downwards, CursorY being the baseline of the current line) with margins, a current
// font and a line height. It records what is drawn into a page description; nothing is output
// until the report system delivers the pages.
//
// A report starts in Arial, 10 points, regular, with the line height following the font
// (lhmFont: FontSize / 60 inch). At the start of every page the cursor stands on the first line:
// X = MarginLeft, Y = MarginTop + LineHeight - descent of the current font.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/bitmap.h"
#include "report/font_metrics.h"
#include "report/page_description.h"

namespace kiv {

enum class TLineHeightMethod { lhmFont, lhmUser };

class TBaseReport {
 public:
  TBaseReport(double page_width, double page_height);
  TBaseReport(const TBaseReport&) = delete;
  TBaseReport& operator=(const TBaseReport&) = delete;

  // Begins the first page with the cursor on its first line. Called by the report system.
  void BeginDocument(std::string title);
  // Ends the document and hands over the recorded pages.
  TPageDescription EndDocument();
  // The pages recorded so far, the current one last.
  const TPageDescription& Pages() const { return pages_; }

  double PageWidth() const { return page_width_; }
  double PageHeight() const { return page_height_; }

  // Margins of the current and all later pages. Setting one keeps the cursor inside it.
  double MarginLeft() const { return margin_left_; }
  double MarginRight() const { return margin_right_; }
  double MarginTop() const { return margin_top_; }
  double MarginBottom() const { return margin_bottom_; }
  void SetMarginLeft(double inches);
  void SetMarginRight(double inches);
  void SetMarginTop(double inches);
  void SetMarginBottom(double inches);

  double CursorX() const { return cursor_x_; }
  double CursorY() const { return cursor_y_; }
  void SetCursorX(double x) { cursor_x_ = x; }
  // Refreshes the line metrics first.
  void SetCursorY(double y);
  void SetCursor(double x, double y);
  // What the cursor's line must keep clear of: the baseline the last NewLine left, or the y the
  // cursor was last set to (the bottom edge of a table, say). None at the top of a page until
  // the cursor moves.
  std::optional<double> LineAbove() const { return line_above_; }
  void SetLineAbove(std::optional<double> y) { line_above_ = y; }

  // X back to the left margin, Y one LineHeight down; never begins a page, even below the
  // bottom margin.
  void NewLine();
  // Ends the current page and begins the next, with the cursor on its first line.
  void NewPage();
  int CurrentPage() const { return current_page_; }

  const std::string& FontName() const { return font_name_; }
  double FontSize() const { return font_size_; }
  // With lhmFont the line height follows at the next RefreshLineMetrics.
  void SetFontSize(double points) { font_size_ = points; }
  bool Italic() const { return italic_; }
  void SetItalic(bool on) { italic_ = on; }

  double LineHeight() const { return line_height_; }
  // Fixes the line height: the method becomes lhmUser.
  void SetLineHeight(double inches);
  TLineHeightMethod LineHeightMethod() const { return line_height_method_; }
  void SetLineHeightMethod(TLineHeightMethod method) { line_height_method_ = method; }
  // Ascent, descent and (with lhmFont) LineHeight from the current font.
  void RefreshLineMetrics();
  double Ascent() const { return ascent_; }    // inches, as of the last refresh
  double Descent() const { return descent_; }  // inches, positive

  // Width of text in the current font, inches (see report/font_metrics.h for the fonts).
  double TextWidth(std::u16string_view text) const;
  // The same for code page text.
  double TextWidth(std::string_view text) const;

  // Sets CursorY to y and draws the text left-aligned from x with its baseline at y.
  void DrawTextAt(double x, double y, std::u16string_view text);
  // The same for code page text.
  void DrawTextAt(double x, double y, std::string_view text);
  // A straight line from the pen position to (x, y), in the default pen (black, thin).
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  // The bitmap scaled to fill the rectangle with corners (x1, y1) top-left, (x2, y2) bottom-right.
  void DrawBitmapInRect(double x1, double y1, double x2, double y2,
                        std::shared_ptr<const TBitmap> bitmap);

 private:
  void StartPage();
  TReportPage& Page();

  double page_width_;
  double page_height_;
  double margin_left_ = 0, margin_right_ = 0, margin_top_ = 0, margin_bottom_ = 0;
  double cursor_x_ = 0, cursor_y_ = 0;
  std::optional<double> line_above_;
  double pen_x_ = 0, pen_y_ = 0;
  int current_page_ = 0;
  std::string font_name_ = "Arial";
  double font_size_ = 10;
  bool italic_ = false;
  double line_height_ = 10.0 / 60.0;
  TLineHeightMethod line_height_method_ = TLineHeightMethod::lhmFont;
  double ascent_ = 0, descent_ = 0;
  TPageDescription pages_;
};

}  // namespace kiv
