#pragma once
// The paragraph buffer: word-wrapping text printed line by line onto a canvas between PrintStart
// and PrintEnd (inches, page coordinates).
//
// Lines break at spaces (U+0020; a no-break space holds its words together) in the canvas's
// current font (the spaces at a break are dropped); a carriage return (or a line feed, or both
// together) ends a line; a word wider than a line is broken between characters. A tab counts as
// a space; other control characters (C0, DEL and C1) are dropped; a character outside the Basic
// Multilingual Plane, which no report font prints, is kept as one "?".
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class TBaseReport;

enum class TPrintJustify { pjLeft, pjCenter, pjRight };

class TMemoBuf {
 public:
  TBaseReport* BaseReport = nullptr;
  double PrintStart = 0;
  double PrintEnd = 0;
  TPrintJustify Alignment = TPrintJustify::pjLeft;

  void AppendText(std::u16string_view text);
  // The same for code page text.
  void AppendText(std::string_view text);
  // The text not yet printed.
  std::u16string_view Text() const;

  // Height of the text not yet printed: its wrapped lines times the canvas's LineHeight.
  // ReportError "TMemoBuf.BaseReport not assigned." without a canvas.
  double RemainingHeight();

  // Prints the next floor(height / LineHeight + 0.00001) wrapped lines (fewer when fewer are
  // left): the first on the cursor's line, each further one after a NewLine, and a NewLine after
  // the last. With release the printed text is dropped from the buffer (its memory is given back
  // once it is the larger part). Printing a text part by part takes time linear in its length
  // as long as the width and font stay the same. Returns the height
  // printed. ReportError "TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart" when the
  // edges are wrong, even for an empty text.
  double PrintToHeight(double height, bool release);

  // The wrapped lines not yet printed, in the canvas's current font (for measuring).
  std::vector<std::u16string> WrappedLines();

 private:
  struct Line {
    std::size_t Begin, End;  // the line's text
    std::size_t Next;        // where the following line starts
  };
  TBaseReport& Canvas() const;
  // Every line from the read position of the last wrap; those before first_line_ are printed.
  const std::vector<Line>& Wrap();
  void Release();
  void AppendWrapped(std::size_t begin, std::size_t end, double width);

  std::u16string text_;
  std::size_t read_ = 0;  // what lies before is printed
  // Wrap cache, valid for one read position, width and font.
  std::vector<Line> lines_;
  std::size_t first_line_ = 0;  // the first line not yet printed
  bool wrapped_ = false;
  double wrap_width_ = 0, wrap_size_ = 0;
  bool wrap_italic_ = false;
  const class TCharAdvances* advances_ = nullptr;
};

}  // namespace kiv
