// The report system's run, and the export text handed to the report printer.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "report/export_print.h"
#include "report/pdf_renderer.h"
#include "report/print_setup.h"
#include "report/report_system.h"
#include "report/report_testing.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

class Cancelling : public TPrintSetupDialog {
 public:
  std::optional<std::string> ExecutePrintSetupDialog(const std::string& printer) override {
    shown_with = printer;
    return std::nullopt;
  }
  std::string shown_with = "unset";
};

TEST(ReportSystem, CancelledSetupDialogRunsNothing) {
  TReportSystem system;  // printer destination with the setup dialog allowed
  system.PrinterName = "Office";
  Cancelling dialog;
  system.SetupDialog = &dialog;
  bool generated = false;
  system.OnPrint = [&](TBaseReport&) { generated = true; };
  system.Execute();
  EXPECT_EQ(dialog.shown_with, "Office");
  EXPECT_FALSE(generated);
}

TEST(ReportSystem, AnErrorWhileGeneratingEndsTheRunWithoutOutput) {
  testing::ScratchFolder scratch;
  testing::NoCupsServer no_server;
  TPdfRenderer renderer;
  TReportSystem system;
  system.DefaultDest = TReportDest::rdFile;
  system.Renderer = &renderer;
  system.OutputFileName = scratch / "out.pdf";
  system.OnPrint = [](TBaseReport& canvas) {
    canvas.DrawTextAt(1, 1, "half done");
    throw Error("generation failed");
  };
  EXPECT_THROW(system.Execute(), Error);
  EXPECT_FALSE(FileExists(scratch / "out.pdf"));

  // The canvas it hands over: the printer's paper, margins 0, cursor on the first line.
  system.OnPrint = [](TBaseReport& canvas) {
    EXPECT_DOUBLE_EQ(canvas.PageWidth(), 8.5);
    EXPECT_DOUBLE_EQ(canvas.PageHeight(), 11);
    EXPECT_DOUBLE_EQ(canvas.MarginTop() + canvas.MarginLeft() + canvas.MarginBottom() + canvas.MarginRight(), 0);
    EXPECT_DOUBLE_EQ(canvas.CursorY(), testing::kLine10 - testing::kDescent10);
    EXPECT_EQ(canvas.CurrentPage(), 1);
  };
  system.Execute();
  EXPECT_TRUE(FileExists(scratch / "out.pdf"));
}

TEST(ExportText, FilesAreUtf8WhenWellFormedAsAWholeElseTheCodePage) {
  testing::ScratchFolder scratch;
  struct Case {
    const char* bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"<r>caf\xC3\xA9 \xE2\x82\xAC \xCE\xB1</r>", u"<r>caf\u00e9 \u20ac \u03b1</r>"},  // UTF-8
      {"\xEF\xBB\xBF<r>\xC3\xA9</r>", u"<r>\u00e9</r>"},    // with a byte order mark
      {"<r>caf\xE9 \x80</r>", u"<r>caf\u00e9 \u20ac</r>"},  // code page
      // One byte that UTF-8 does not allow makes the whole file code page text.
      {"<r>\xC3\xA9 \xE9</r>", u"<r>\u00c3\u00a9 \u00e9</r>"},
      {"<r>&#233;</r>", u"<r>&#233;</r>"},  // references are the document's to read
  };
  for (const Case& c : cases) {
    testing::WriteFile(scratch / "e.xml", c.bytes);
    EXPECT_EQ(ReadExportText(scratch / "e.xml"), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace kiv
