#include "report/memo_buf.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/codepage.h"
#include "report/base_report.h"
#include "report/font_metrics.h"
#include "report/report_error.h"

namespace kiv {
namespace {

// Rounding of the line count: a height meant as n lines may come out a hair under n.
constexpr double kLineGuard = 0.00001;

}  // namespace

void TMemoBuf::AppendText(std::u16string_view text) {
  wrapped_ = false;
  const auto plain = [](char16_t ch) {
    return (ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && (ch < 0xD800 || ch > 0xDFFF)) ||
           ch == u'\r' || ch == u'\n';
  };
  if (std::all_of(text.begin(), text.end(), plain)) {
    text_ += text;
    return;
  }
  text_.reserve(text_.size() + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (plain(ch)) {
      text_ += ch;
    } else if (ch == u'\t') {
      text_ += u' ';
    } else if (ch >= 0xD800 && ch <= 0xDFFF) {
      text_ += u'?';
      // A pair stands for one character.
      if (ch < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    }
  }
}

void TMemoBuf::AppendText(std::string_view text) { AppendText(AnsiToWide(text)); }

std::u16string_view TMemoBuf::Text() const { return std::u16string_view(text_).substr(read_); }

TBaseReport& TMemoBuf::Canvas() const {
  if (BaseReport == nullptr) throw ReportError("TMemoBuf.BaseReport not assigned.");
  return *BaseReport;
}

void TMemoBuf::AppendWrapped(std::size_t begin, std::size_t end, double width) {
  const TCharAdvances& widths = *advances_;
  // Width in font units per point of size, so that the comparison costs one multiply a character.
  const double limit = width * 72.0 / wrap_size_ * 1000.0 + 1e-9;
  std::size_t start = begin;
  while (start < end) {
    double used = 0;
    std::size_t last_space = std::string::npos;
    std::size_t i = start;
    for (; i < end; ++i) {
      const double w = used + widths[text_[i]];
      if (w > limit && i > start) break;
      if (text_[i] == ' ') last_space = i;
      used = w;
    }
    if (i == end) {
      lines_.push_back({start, end, end});
      return;
    }
    std::size_t line_end;
    std::size_t next;
    if (text_[i] == ' ') {
      line_end = i;
      next = i;
    } else if (last_space != std::string::npos && last_space > start) {
      line_end = last_space;
      next = last_space;
    } else {
      line_end = i;  // one word wider than the line: break it between characters
      next = i;
    }
    while (line_end > start && text_[line_end - 1] == ' ') --line_end;
    while (next < end && text_[next] == ' ') ++next;
    lines_.push_back({start, line_end, next});
    start = next;
  }
}

const std::vector<TMemoBuf::Line>& TMemoBuf::Wrap() {
  TBaseReport& canvas = Canvas();
  const double width = PrintEnd - PrintStart;
  if (wrapped_ && wrap_width_ == width && wrap_size_ == canvas.FontSize() &&
      wrap_italic_ == canvas.Italic()) {
    return lines_;
  }
  lines_.clear();
  first_line_ = 0;
  wrap_width_ = width;
  wrap_size_ = canvas.FontSize();
  wrap_italic_ = canvas.Italic();
  advances_ = &ReportCharAdvances(wrap_italic_);
  std::size_t pos = read_;
  while (pos < text_.size()) {
    std::size_t end = pos;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
    const std::size_t before = lines_.size();
    AppendWrapped(pos, end, width);
    if (lines_.size() == before) lines_.push_back({pos, pos, end});  // an empty line
    std::size_t next = end;
    if (next < text_.size()) {
      next += (text_[next] == '\r' && next + 1 < text_.size() && text_[next + 1] == '\n') ? 2 : 1;
    }
    lines_.back().Next = next;
    pos = next;
  }
  wrapped_ = true;
  return lines_;
}

double TMemoBuf::RemainingHeight() {
  TBaseReport& canvas = Canvas();
  canvas.RefreshLineMetrics();
  return static_cast<double>(Wrap().size() - first_line_) * canvas.LineHeight();
}

std::vector<std::u16string> TMemoBuf::WrappedLines() {
  const std::vector<Line>& lines = Wrap();
  std::vector<std::u16string> result;
  for (std::size_t k = first_line_; k < lines.size(); ++k) {
    result.emplace_back(text_.substr(lines[k].Begin, lines[k].End - lines[k].Begin));
  }
  return result;
}

double TMemoBuf::PrintToHeight(double height, bool release) {
  if (!(PrintEnd > PrintStart)) {
    throw ReportError("TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart");
  }
  TBaseReport& canvas = Canvas();
  canvas.RefreshLineMetrics();
  const double line_height = canvas.LineHeight();
  const std::vector<Line>& all = Wrap();
  const std::span<const Line> lines(all.begin() + static_cast<std::ptrdiff_t>(first_line_), all.end());
  std::size_t wanted = 0;
  if (line_height > 0 && height > 0) {
    const double count = std::floor(height / line_height + kLineGuard);
    wanted = count >= static_cast<double>(lines.size()) ? lines.size()
                                                         : static_cast<std::size_t>(count);
  } else if (line_height <= 0) {
    wanted = lines.size();
  }
  if (wanted == 0) return 0;
  for (std::size_t k = 0; k < wanted; ++k) {
    if (k > 0) canvas.NewLine();
    const std::u16string_view line =
        std::u16string_view(text_).substr(lines[k].Begin, lines[k].End - lines[k].Begin);
    double x = PrintStart;
    if (Alignment != TPrintJustify::pjLeft) {
      const double free = (PrintEnd - PrintStart) - canvas.TextWidth(line);
      x += Alignment == TPrintJustify::pjCenter ? free / 2 : free;
    }
    canvas.DrawTextAt(x, canvas.CursorY(), line);
  }
  canvas.NewLine();
  // The lines after the printed ones are what wrapping the rest anew would give: they stay.
  read_ = lines[wanted - 1].Next;
  first_line_ += wanted;
  if (release) Release();
  return static_cast<double>(wanted) * line_height;
}

void TMemoBuf::Release() {
  // The printed text goes once it is at least half the buffer, so that a paragraph printed page
  // by page is moved a bounded number of times, not once a page.
  if (read_ == 0 || read_ < text_.size() - read_) return;
  text_.erase(0, read_);
  lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(first_line_));
  for (Line& line : lines_) {
    line.Begin -= read_;
    line.End -= read_;
    line.Next -= read_;
  }
  first_line_ = 0;
  read_ = 0;
}

}  // namespace kiv
