#pragma once
// The base of every report component: it prints one element of the export document at the
// canvas's cursor, using the report printer's page services.
#include <memory>
#include <string>
#include <string_view>

#include "report/report_element.h"

namespace kiv {

class TReportPrinter;
class TXmlNode;
struct TBitmap;

class TPrintComponent : public TReportElement {
 public:
  TPrintComponent(TBaseReport& canvas, const TXmlNode& element, TReportPrinter& printer);

  const TXmlNode& Element;  // not owned
  TReportPrinter& Printer;  // not owned
  int Dpi = 96;             // pixel sizes in documents are divided by it to get inches

  // The element's text as 8-bit code page text: the value of its first child node when it has
  // one (a CDATA section, say), else its own value. See ReportText.
  std::string ElementText() const;

 protected:
  // A decimal attribute; ConversionError when it does not convert.
  double DecimalAttribute(std::string_view name) const;
  // Draws a picture of that size at x, at the cursor when it fits on the page, else at the top of
  // a new page (of this one while the cursor is at its top), and moves the cursor to the line
  // below it. Returns the picture's top.
  double PlaceBitmap(double x, double width, double height, std::shared_ptr<const TBitmap> bitmap);
};

// A length in inches as whole pixels at dpi, rounded to the nearest: 0 for a negative length or
// NaN, and INT_MAX at most (which the media converter refuses as too large).
int PixelCount(double inches, int dpi);

// A value of an export document (read in UTF-8 mode) as code page text for the canvas. The
// document's raw bytes are code page bytes, but character references decode to UTF-8: every
// well-formed UTF-8 sequence of two or more bytes is therefore read as the character it encodes
// (so "&#233;" prints as that character), and every other byte is code page text already.
std::string ReportText(std::string value);

}  // namespace kiv
