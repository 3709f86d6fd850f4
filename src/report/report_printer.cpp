#include "report/report_printer.h"

#include <strings.h>

#include <optional>

#include "platform/codepage.h"
#include "report/base_report.h"
#include "report/component_table.h"
#include "report/media_renderer.h"
#include "report/report_error.h"
#include "report/report_system.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

TReportPrinter::TReportPrinter() = default;
TReportPrinter::~TReportPrinter() = default;

// The text becomes characters here, once: the document reads it in UTF-8 mode, in which character
// references become characters too.
void TReportPrinter::SetXmlText(std::string_view text) { xml_text_ = AnsiToUtf8(text); }

void TReportPrinter::SetXmlText(std::u16string_view text) { xml_text_ = WideToUtf8(text); }

void TReportPrinter::SetReportSystem(TReportSystem* system) { system_ = system; }

void TReportPrinter::SetMargins(double top, double left, double bottom, double right) {
  margin_top_ = top;
  margin_left_ = left;
  margin_bottom_ = bottom;
  margin_right_ = right;
}

void TReportPrinter::SetPageNumbers(bool on) { page_numbers_ = on; }

void TReportPrinter::SetFirstNumberedPage(int n) { first_numbered_page_ = n <= 0 ? 1 : n; }

void TReportPrinter::Execute() {
  if (xml_text_.empty()) return;
  document_ = std::make_unique<TXmlDocument>();
  document_->Utf8Mode = true;
  document_->EncodingName = "UTF-8";
  document_->ReadFromText(xml_text_);
  if (system_ == nullptr) throw ReportError("The report printer has no report system");
  system_->OnPrint = [this](TBaseReport& canvas) { GeneratePages(canvas); };
  system_->Execute();
}

void TReportPrinter::GeneratePages(TBaseReport& canvas) {
  // What the media renderer could not draw is reported once, when the pages are done.
  TMediaReportScope media_notes;
  Canvas = &canvas;
  // The first page was begun with margins 0: this moves the cursor onto the top margin there,
  // while later pages begin one line lower, on their first line.
  canvas.SetMarginTop(margin_top_);
  canvas.SetMarginBottom(margin_bottom_);
  canvas.SetMarginLeft(margin_left_);
  canvas.SetMarginRight(margin_right_);
  if (document_) PrintNodes(*document_->Root());
  PrintFooter(true);
}

void TReportPrinter::PrintNodes(const TXmlNode& parent) {
  for (int i = 0; i < parent.ChildCount(); ++i) {
    const TXmlNode& child = *parent.Child(i);
    const std::string_view name = child.Name();
    bool whole = false;
    for (const std::string& entry : whole_elements_) {
      if (SameIgnoringCase(entry, name)) whole = true;
    }
    if (!whole && child.ChildCount() >= 2) {
      PrintNodes(child);
    } else {
      PrintElement(child, name);
    }
  }
}

void TReportPrinter::PrintElement(const TXmlNode& element, std::string_view name) {
  // Text, CDATA and comment nodes carry no name that matches.
  const TXmlNodeKind kind = element.Kind();
  if (kind != TXmlNodeKind::Element && kind != TXmlNodeKind::EmptyElement) return;
  if (name == "br") {
    Canvas->NewLine();
  } else if (name == "pg") {
    NewPage();
  } else if (const TComponentPrint print = FindComponent(name)) {
    print(*Canvas, element, *this);
  }
}

double TReportPrinter::SpaceLeft() const {
  return Canvas->PageHeight() - Canvas->MarginBottom() - Canvas->CursorY();
}

bool TReportPrinter::Exceeds(double length, double limit) {
  return length > limit + kLengthTolerance;
}

bool TReportPrinter::Fits(double height) const { return Exceeds(SpaceLeft(), height); }

double TReportPrinter::AvailableWidth() const {
  return Canvas->PageWidth() - Canvas->MarginLeft() - Canvas->MarginRight();
}

double TReportPrinter::PageRoom() const {
  return Canvas->PageHeight() - Canvas->MarginTop() - Canvas->MarginBottom();
}

bool TReportPrinter::AtPageTop() const { return !Canvas->LineAbove().has_value(); }

void TReportPrinter::NewPageToFit() {
  if (!AtPageTop()) NewPage();
}

void TReportPrinter::KeepClearOfLineAbove(double line_height) {
  const std::optional<double> above = Canvas->LineAbove();
  if (above && Exceeds(*above + line_height, Canvas->CursorY())) {
    Canvas->SetCursorY(*above + line_height);
  }
}

void TReportPrinter::NewPage() {
  if (Canvas->CurrentPage() >= first_numbered_page_) {
    PrintFooter(false);
    ++page_counter_;
  }
  Canvas->NewPage();
}

void TReportPrinter::PrintFooter(bool final) {
  if (!page_numbers_) return;
  TBaseReport& canvas = *Canvas;
  const double size = canvas.FontSize();
  const double line_height = canvas.LineHeight();
  canvas.SetFontSize(10);
  canvas.RefreshLineMetrics();
  canvas.SetItalic(true);
  const std::string number = std::to_string(page_counter_);
  if (final) {
    canvas.DrawTextAt(canvas.PageWidth() - 0.9, canvas.PageHeight() - 0.4,
                      "Page " + number + " / " + number);
  } else {
    canvas.DrawTextAt(canvas.PageWidth() - 0.8, canvas.PageHeight() - 0.4, "Page " + number);
  }
  canvas.SetItalic(false);
  canvas.SetFontSize(size);
  canvas.SetLineHeight(line_height);
}

}  // namespace kiv
