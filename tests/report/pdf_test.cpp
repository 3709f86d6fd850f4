// PDF output checked with real tools: qpdf --check, and pdftotext, pdffonts, pdfinfo and
// pdfimages from poppler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/error.h"
#include "platform/files.h"
#include "report/base_report.h"
#include "report/export_print.h"
#include "report/pdf_renderer.h"
#include "report/report_error.h"
#include "report/report_testing.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::RunCommand;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

class PdfTest : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch;
  testing::NoCupsServer no_server;  // letter paper
};

TEST_F(PdfTest, ExportDocumentBecomesAValidUncompressedPdfWithNamedFonts) {
  const std::string input = scratch / "export.xml";
  const std::string output = scratch / "out.pdf";
  std::string xml = "<export><p fontsize='14'>First paragraph</p><hr/><p>Second one</p>"
                    "<p>caf&#233;</p><pg/><p><![CDATA[On page two]]></p></export>";
  testing::WriteFile(input, xml);
  PrintExportToPdf(input, output);

  const auto check = RunCommand("qpdf --check " + Quoted(output) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;

  const auto text = RunCommand("pdftotext -enc UTF-8 " + Quoted(output) + " - 2>&1");
  ASSERT_EQ(text.status, 0) << text.output;
  const std::size_t first = text.output.find("First paragraph");
  const std::size_t second = text.output.find("Second one");
  const std::size_t accented = text.output.find("caf\xC3\xA9");
  const std::size_t page_break = text.output.find('\f');
  const std::size_t last = text.output.find("On page two");
  ASSERT_NE(first, std::string::npos) << text.output;
  ASSERT_NE(last, std::string::npos) << text.output;
  EXPECT_LT(first, second);
  EXPECT_LT(second, accented);
  EXPECT_LT(accented, page_break);
  EXPECT_LT(page_break, last);

  const auto fonts = RunCommand("pdffonts " + Quoted(output) + " 2>&1");
  ASSERT_EQ(fonts.status, 0) << fonts.output;
  EXPECT_NE(fonts.output.find("Helvetica "), std::string::npos) << fonts.output;
  // name, type, encoding, then emb sub uni: "no no no" for a font referenced by name.
  EXPECT_NE(fonts.output.find("WinAnsi          no  no  no"), std::string::npos) << fonts.output;
  EXPECT_EQ(fonts.output.find(" yes "), std::string::npos) << fonts.output;

  const auto info = RunCommand("pdfinfo " + Quoted(output) + " 2>&1");
  EXPECT_NE(info.output.find("Page size:       612 x 792 pts"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Creator:         kivplayer"), std::string::npos) << info.output;

  // Content streams are plain: the drawing operators can be read in the file itself.
  const std::string bytes = testing::ReadFile(output);
  EXPECT_EQ(bytes.find("/FlateDecode"), std::string::npos);
  EXPECT_NE(bytes.find("(First paragraph) Tj"), std::string::npos);
  EXPECT_NE(bytes.find("(caf\\351) Tj"), std::string::npos);  // WinAnsi 0xE9
  EXPECT_NE(bytes.find("/BaseFont /Helvetica"), std::string::npos);
  // The rule: 0.5 inch from the left, on the second baseline (0.5 + 14/60 inch from the top).
  EXPECT_NE(bytes.find("36 739.20001 m\012576 739.20001 l"), std::string::npos);
}

TEST_F(PdfTest, BitmapsAreStoredOnceAsRgbJpegs) {
  TBaseReport canvas(8.5, 11);
  canvas.BeginDocument("pictures");
  auto bitmap = std::make_shared<TBitmap>(40, 20);
  for (std::size_t i = 0; i < bitmap->Pixels.size(); i += 3) bitmap->Pixels[i + 1] = 0;  // magenta
  canvas.DrawBitmapInRect(1, 1, 3, 2, bitmap);
  canvas.DrawBitmapInRect(1, 3, 2, 3.5, bitmap);
  canvas.DrawBitmapInRect(1, 4, 1, 4, std::make_shared<TBitmap>());  // nothing to show
  const std::string output = scratch / "pictures.pdf";
  TPdfRenderer().RenderToFile(canvas.EndDocument(), output);

  EXPECT_EQ(RunCommand("qpdf --check " + Quoted(output) + " >/dev/null 2>&1").status, 0);
  const auto images = RunCommand("pdfimages -list " + Quoted(output) + " 2>&1");
  ASSERT_EQ(images.status, 0) << images.output;
  // page num type width height color comp bpc enc: both placements show object 1's image.
  EXPECT_NE(images.output.find("image      40    20  rgb     3   8  jpeg"), std::string::npos)
      << images.output;
  const std::string bytes = testing::ReadFile(output);
  std::size_t count = 0;
  for (std::size_t at = bytes.find("/DCTDecode"); at != std::string::npos;
       at = bytes.find("/DCTDecode", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u);
  // Placed 2 by 1 inch with its top-left corner one inch from the top-left of the paper.
  EXPECT_NE(bytes.find("144 0 0 72 72 648 cm"), std::string::npos);
}

TEST_F(PdfTest, FontsLargerThanTheWriterTakesKeepTheirSize) {
  const std::string input = scratch / "export.xml";
  const std::string output = scratch / "large.pdf";
  // One line a page; "B" begins page 2, on the paper. Helvetica "B" is 0.667 of the size wide.
  testing::WriteFile(input, "<export><p fontsize='720'>A B</p><p>small</p></export>");
  PrintExportToPdf(input, output);
  EXPECT_EQ(RunCommand("qpdf --check " + Quoted(output) + " >/dev/null 2>&1").status, 0);
  const auto boxes = RunCommand("pdftotext -f 2 -l 2 -bbox " + Quoted(output) + " - 2>&1");
  ASSERT_EQ(boxes.status, 0) << boxes.output;
  const std::size_t word = boxes.output.find("<word xMin=\"");
  ASSERT_NE(word, std::string::npos) << boxes.output;
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  ASSERT_EQ(std::sscanf(boxes.output.c_str() + word, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
                        &x_min, &y_min, &x_max, &y_max),
            4)
      << boxes.output;
  EXPECT_NE(boxes.output.find(">B</word>"), std::string::npos) << boxes.output;
  EXPECT_NEAR(x_min, 36, 1);
  EXPECT_NEAR(x_max - x_min, 0.667 * 720, 2);
}

TEST_F(PdfTest, BadDocumentsNameTheFileAndLeaveNoOutput) {
  struct Case {
    const char* xml;
    const char* message_part;
  };
  const Case cases[] = {
      {"<export><p>never closed</export>", "export.xml: "},
      {"<export><p fontsize='big'>x</p></export>", "'big' n'est pas une valeur"},
      {"<export><hr width='5%'/></export>", "'5%' n'est pas une valeur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const std::string input = scratch / "export.xml";
    const std::string output = scratch / "bad.pdf";
    testing::WriteFile(input, c.xml);
    try {
      PrintExportToPdf(input, output);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(input + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    }
    EXPECT_FALSE(FileExists(output));
  }
  EXPECT_THROW(PrintExportToPdf(scratch / "missing.xml", scratch / "x.pdf"), IoError);
  EXPECT_FALSE(FileExists(scratch / "x.pdf"));
}

TEST_F(PdfTest, LengthsBeyondThePageAndFontsTooSmallToShowMakeAValidPdf) {
  // What an export document with absurd numbers leaves in the page description.
  const double huge = 1e300, nan = std::nan("");
  TPageDescription pages;
  TReportPage page{8.5, 11, {}};
  page.Items.emplace_back(TTextRun{-huge, 1, u"far left", "Arial", 10, false});
  page.Items.emplace_back(TTextRun{1, huge, u"far below", "Arial", 10, false});
  page.Items.emplace_back(TTextRun{nan, nan, u"nowhere", "Arial", 10, false});
  page.Items.emplace_back(TTextRun{1, 2, u"too small", "Arial", 1e-300, false});
  page.Items.emplace_back(TTextRun{1, 3, u"too large", "Arial", huge, true});
  page.Items.emplace_back(TTextRun{1, 4, u"shown", "Arial", 10, false});
  page.Items.emplace_back(TLineSegment{-huge, nan, huge, huge});
  page.Items.emplace_back(TBitmapPlacement{1, 5, huge, huge, std::make_shared<TBitmap>(2, 2)});
  pages.Pages.push_back(page);
  const std::string output = scratch / "absurd.pdf";
  TPdfRenderer().RenderToFile(pages, output);
  const auto check = RunCommand("qpdf --check " + Quoted(output) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  EXPECT_NE(RunCommand("pdftotext " + Quoted(output) + " -").output.find("shown"), std::string::npos);
}

TEST_F(PdfTest, AReportWithMorePagesThanAPdfTakesIsRefusedWhole) {
  const TPdfRenderer renderer;
  TPageDescription pages;
  pages.Pages.assign(TPdfRenderer::MaxPages, TReportPage{8.5, 11, {}});
  // The most pages a PDF file takes still make one.
  const std::string most = scratch / "most.pdf";
  renderer.RenderToFile(pages, most);
  const auto info = RunCommand("pdfinfo " + Quoted(most) + " 2>&1");
  const std::size_t count = info.output.find("Pages:");
  ASSERT_NE(count, std::string::npos) << info.output;
  EXPECT_EQ(std::stoul(info.output.substr(count + 6)), TPdfRenderer::MaxPages);
  // One more, with something drawn on it, makes none.
  pages.Pages.push_back(TReportPage{8.5, 11, {TLineSegment{1, 1, 2, 2}}});
  const std::string over = scratch / "over.pdf";
  try {
    renderer.RenderToFile(pages, over);
    ADD_FAILURE() << "no error";
  } catch (const ReportError& error) {
    EXPECT_STREQ(error.what(), "the report has 32768 pages; a PDF file takes at most 32767");
  }
  EXPECT_FALSE(FileExists(over));
}

TEST_F(PdfTest, CommandLineWritesThePdf) {
  const std::string program = std::string(KIV_BINARY_DIR) + "/src/kivplayer";
  if (!FileExists(program)) GTEST_SKIP() << "kivplayer is not built";
  const std::string input = scratch / "export.xml";
  testing::WriteFile(input, "<export><p>From the command line</p></export>");
  const auto ok = RunCommand(Quoted(program) + " print " + Quoted(input) + " -o " +
                             Quoted(scratch / "cli.pdf") + " 2>&1");
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_NE(RunCommand("pdftotext " + Quoted(scratch / "cli.pdf") + " -").output.find("From the command line"),
            std::string::npos);
  testing::WriteFile(input, "<export><p indent='x'>bad</p></export>");
  const auto bad = RunCommand(Quoted(program) + " print " + Quoted(input) + " -o " +
                              Quoted(scratch / "bad.pdf") + " 2>&1");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find(input + ": 'x' n'est pas"), std::string::npos) << bad.output;
  EXPECT_FALSE(FileExists(scratch / "bad.pdf"));
  EXPECT_EQ(RunCommand(Quoted(program) + " print " + Quoted(input) + " 2>&1").status, 2);
}

}  // namespace
}  // namespace kiv
