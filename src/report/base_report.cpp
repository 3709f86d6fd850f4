#include "report/base_report.h"

#include <utility>

#include "platform/codepage.h"

namespace kiv {

TBaseReport::TBaseReport(double page_width, double page_height)
    : page_width_(page_width), page_height_(page_height) {
  RefreshLineMetrics();
}

void TBaseReport::BeginDocument(std::string title) {
  pages_ = TPageDescription{};
  pages_.Title = std::move(title);
  current_page_ = 0;
  StartPage();
}

TPageDescription TBaseReport::EndDocument() { return std::exchange(pages_, TPageDescription{}); }

void TBaseReport::StartPage() {
  ++current_page_;
  pages_.Pages.push_back(TReportPage{page_width_, page_height_, {}});
  RefreshLineMetrics();
  cursor_x_ = margin_left_;
  cursor_y_ = margin_top_ + line_height_ - descent_;
  line_above_.reset();
}

TReportPage& TBaseReport::Page() {
  // Drawing before BeginDocument still lands somewhere visible: on a first page.
  if (pages_.Pages.empty()) StartPage();
  return pages_.Pages.back();
}

void TBaseReport::SetMarginLeft(double inches) {
  margin_left_ = inches;
  if (cursor_x_ < margin_left_) cursor_x_ = margin_left_;
}

void TBaseReport::SetMarginRight(double inches) {
  margin_right_ = inches;
  if (cursor_x_ > page_width_ - margin_right_) cursor_x_ = page_width_ - margin_right_;
}

void TBaseReport::SetMarginTop(double inches) {
  margin_top_ = inches;
  if (cursor_y_ < margin_top_) cursor_y_ = margin_top_;
}

void TBaseReport::SetMarginBottom(double inches) {
  margin_bottom_ = inches;
  if (cursor_y_ > page_height_ - margin_bottom_) cursor_y_ = page_height_ - margin_bottom_;
}

void TBaseReport::SetCursorY(double y) {
  RefreshLineMetrics();
  cursor_y_ = y;
  line_above_ = y;
}

void TBaseReport::SetCursor(double x, double y) {
  SetCursorX(x);
  SetCursorY(y);
}

void TBaseReport::NewLine() {
  cursor_x_ = margin_left_;
  line_above_ = cursor_y_;
  cursor_y_ += line_height_;
}

void TBaseReport::NewPage() { StartPage(); }

void TBaseReport::SetLineHeight(double inches) {
  line_height_ = inches;
  line_height_method_ = TLineHeightMethod::lhmUser;
}

void TBaseReport::RefreshLineMetrics() {
  const TFontMetrics& metrics = ReportFontMetrics(italic_);
  ascent_ = metrics.Ascent / 1000.0 * font_size_ / 72.0;
  descent_ = metrics.Descent / 1000.0 * font_size_ / 72.0;
  if (line_height_method_ == TLineHeightMethod::lhmFont) line_height_ = font_size_ / 60.0;
}

double TBaseReport::TextWidth(std::u16string_view text) const {
  return TextWidthInches(ReportCharAdvances(italic_), text, font_size_);
}

double TBaseReport::TextWidth(std::string_view text) const { return TextWidth(AnsiToWide(text)); }

void TBaseReport::DrawTextAt(double x, double y, std::u16string_view text) {
  SetCursorY(y);
  cursor_x_ = x + TextWidth(text);
  if (text.empty()) return;
  Page().Items.emplace_back(TTextRun{x, y, std::u16string(text), font_name_, font_size_, italic_});
}

void TBaseReport::DrawTextAt(double x, double y, std::string_view text) {
  DrawTextAt(x, y, AnsiToWide(text));
}

void TBaseReport::MoveTo(double x, double y) {
  pen_x_ = x;
  pen_y_ = y;
}

void TBaseReport::LineTo(double x, double y) {
  Page().Items.emplace_back(TLineSegment{pen_x_, pen_y_, x, y});
  pen_x_ = x;
  pen_y_ = y;
}

void TBaseReport::DrawBitmapInRect(double x1, double y1, double x2, double y2,
                                   std::shared_ptr<const TBitmap> bitmap) {
  if (!bitmap) return;
  Page().Items.emplace_back(TBitmapPlacement{x1, y1, x2, y2, std::move(bitmap)});
}

}  // namespace kiv
