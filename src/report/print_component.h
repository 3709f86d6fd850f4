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

  // The element's text: the value of its first child node when it has one (a CDATA section,
  // say), else its own value.
  std::u16string ElementText() const;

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

// A file path given by an export document (a value as the document's UTF-8 mode reads it) as the
// bytes that the file functions take: through the code page when it holds every character, so
// that a native path that rode through the code page comes back byte for byte (and a movie's
// code page name is mapped as any path from a movie is), else in UTF-8.
std::string ReportPath(std::string_view value);

}  // namespace kiv
