#pragma once
// The report printer: lays out one export document as report pages. Execute parses the XML text,
// runs the report system with GeneratePages as its page generator, and returns when the pages
// have been delivered. GeneratePages walks the children of the root in document order and hands
// each printable element to its component; it also offers the page services that the components
// share. Parse errors, conversion errors and canvas errors pass out of Execute; a document that
// does not parse stops before the report system runs, so nothing is output.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_element.h"

namespace kiv {

class TReportSystem;
class TXmlDocument;
class TXmlNode;

class TReportPrinter : public TReportElement {
 public:
  TReportPrinter();
  ~TReportPrinter();
  TReportPrinter(const TReportPrinter&) = delete;
  TReportPrinter& operator=(const TReportPrinter&) = delete;

  // The export document as a movie sends it: code page text.
  void SetXmlText(std::string_view text);
  // The export document as characters (a file read as UTF-8, say).
  void SetXmlText(std::u16string_view text);
  void SetReportSystem(TReportSystem* system);  // not owned
  void SetMargins(double top, double left, double bottom, double right);
  void SetPageNumbers(bool on);
  // Stores 1 for any n of 0 or less.
  void SetFirstNumberedPage(int n);

  // Nothing happens for an empty XML text.
  void Execute();
  // The report system's OnPrint handler.
  void GeneratePages(TBaseReport& canvas);

  // The walk.
  void PrintNodes(const TXmlNode& parent);
  void PrintElement(const TXmlNode& element, std::string_view name);

  // Page services for the components, in inches.
  double SpaceLeft() const;
  bool Fits(double height) const;  // SpaceLeft strictly greater than height
  double AvailableWidth() const;
  // The height between the top and bottom margins: the most a page offers from its top margin.
  double PageRoom() const;
  // Footer on a numbered page, then the canvas's next page.
  void NewPage();
  // True while nothing is drawn above the cursor's line on this page (LineAbove of the canvas).
  bool AtPageTop() const;
  // For what does not fit at the cursor: NewPage, unless the cursor is at the top of a page
  // already, where a new page would leave this one blank. The caller goes on at the top margin.
  void NewPageToFit();
  // Moves the cursor down, if need be, so that its line stands at least line_height below the
  // line above (a taller line would overlap it).
  void KeepClearOfLineAbove(double line_height);

  // Every comparison of a length with the room for it: true when length is greater than limit.
  // Lengths closer than kLengthTolerance, far below a printer's dot, are equal, so that sums of
  // line heights that do not add up exactly in binary still fit as they do on paper.
  static bool Exceeds(double length, double limit);
  static constexpr double kLengthTolerance = 1e-6;  // inches
  // "Page N" (final: "Page N / N") at the bottom right when page numbers are on.
  void PrintFooter(bool final);

  bool PageNumbers() const { return page_numbers_; }
  int FirstNumberedPage() const { return first_numbered_page_; }
  int PageCounter() const { return page_counter_; }
  const std::vector<std::string>& WholeElements() const { return whole_elements_; }

 private:
  std::unique_ptr<TXmlDocument> document_;
  TReportSystem* system_ = nullptr;
  bool page_numbers_ = false;
  int first_numbered_page_ = 1;
  std::string xml_text_;  // in UTF-8, as the document reads it
  int page_counter_ = 1;
  std::vector<std::string> whole_elements_{"table", "mathml"};
  double margin_right_ = 0, margin_top_ = 0, margin_left_ = 0, margin_bottom_ = 0;
};

}  // namespace kiv
