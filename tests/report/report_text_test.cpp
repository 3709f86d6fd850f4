// The characters of reports: code page text and character references laid out as their
// characters, and the PDF giving every one of them back (pdftotext), in the standard font where
// WinAnsi holds it and in the embedded Unicode font otherwise (pdffonts).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "report/base_report.h"
#include "report/export_print.h"
#include "report/media_testing.h"
#include "report/pdf_renderer.h"
#include "report/report_testing.h"
#include "testing/scratch.h"
#include "testing/typographic_text.h"

namespace kiv {
namespace {

using testing::AsExtracted;
using testing::LayOut;
using testing::RunCommand;
using testing::Texts;
using testing::TypographicTexts;

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// Every case as a paragraph, then every case in a table cell of its own row (a cell's text is its
// first child node).
std::string TypographicDocument() {
  std::string xml = "<export>";
  for (const auto& c : TypographicTexts()) xml += "<p>" + c.code_page + "</p>";
  xml += "<table>";
  for (const auto& c : TypographicTexts())
    xml += "<tr><td border=\"1\"><![CDATA[" + c.code_page + "]]></td></tr>";
  return xml + "</table></export>";
}

std::vector<std::string> Printed() {
  std::vector<std::string> lines;
  for (int twice = 0; twice < 2; ++twice) {
    for (const auto& c : TypographicTexts()) lines.push_back(c.printed);
  }
  return lines;
}

// pdftotext's lines of the first page, in drawing order.
std::vector<std::string> ExtractedLines(const std::string& pdf) {
  const auto text = RunCommand("pdftotext -raw -enc UTF-8 " + Quoted(pdf) + " - 2>&1");
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.output.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    lines.push_back(text.output.substr(begin, end - begin));
  }
  if (begin < text.output.size() && text.output[begin] != '\f')
    lines.push_back(text.output.substr(begin));
  return lines;
}

std::string Fonts(const std::string& pdf) {
  return RunCommand("pdffonts " + Quoted(pdf) + " 2>&1").output;
}

class ReportText : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch;
  testing::NoCupsServer no_server;  // letter paper
};

TEST_F(ReportText, CodePageTextAndReferencesAreLaidOutAsTheirCharacters) {
  std::vector<std::string> texts;
  for (const auto& text : Texts(LayOut(TypographicDocument()))) texts.push_back(text.text);
  EXPECT_EQ(texts, Printed());
}

TEST_F(ReportText, ThePdfGivesEveryCharacterBackInTheStandardFont) {
  const std::string input = scratch / "export.xml";
  const std::string output = scratch / "out.pdf";
  testing::WriteFile(input, TypographicDocument());  // not UTF-8: read in the code page
  PrintExportToPdf(input, output);

  std::vector<std::string> expected;
  for (const std::string& line : Printed()) expected.push_back(AsExtracted(line));
  EXPECT_EQ(ExtractedLines(output), expected);
  // The no-break spaces are there as WinAnsi 0xA0, not as spaces.
  EXPECT_NE(testing::ReadFile(output).find("(CAF\\311\\240!) Tj"), std::string::npos);
  // Only the narrow no-break space and the Greek letters need the Unicode font.
  const std::string fonts = Fonts(output);
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;

  // Without them, the PDF holds the standard font alone.
  std::string french = "<export>";
  for (const auto& c : TypographicTexts()) {
    if (c.code_page.find("&#") == std::string::npos) french += "<p>" + c.code_page + "</p>";
  }
  testing::WriteFile(input, french + "</export>");
  PrintExportToPdf(input, output);
  EXPECT_EQ(Fonts(output).find("DejaVu"), std::string::npos) << Fonts(output);
  EXPECT_EQ(testing::ReadFile(output).find("/FlateDecode"), std::string::npos);
}

TEST_F(ReportText, WhatWinAnsiLacksPrintsInTheEmbeddedUnicodeFont) {
  const std::string input = scratch / "export.xml";
  const std::string output = scratch / "out.pdf";
  // A UTF-8 file: Greek, Cyrillic, Polish, a formula's letters as references, and Chinese, which
  // DejaVu Sans has no glyphs for (drawn as its missing-glyph box, the text kept).
  const std::vector<std::string> lines = {
      "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac: \u03b1\u03b2\u03b3",
      "\u0420\u0443\u0441\u0441\u043a\u0438\u0439 \u044f\u0437\u044b\u043a",
      "Za\u017c\u00f3\u0142\u0107 g\u0119\u015bl\u0105 ja\u017a\u0144, \u0141\u00f3d\u017a",
      "\u03b1 + \u03b2 \u2264 \u221e, caf\u00e9 \u20ac",
      "\u4e2d\u6587 \u2603",
  };
  std::string xml = "<export>";
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) xml += "<p>" + lines[i] + "</p>";
  xml += "<p>&#945; + &#x3B2; &#8804; &#8734;, caf\u00e9 \u20ac</p>";
  xml += "<table><tr><td><![CDATA[" + lines.back() + "]]></td></tr></table></export>";
  testing::WriteFile(input, xml);
  PrintExportToPdf(input, output);

  EXPECT_EQ(ExtractedLines(output), lines);
  const auto text = RunCommand("pdftotext " + Quoted(output) + " - 2>&1 >/dev/null");
  EXPECT_EQ(text.output, "") << "the PDF reader complains";
  const std::string fonts = Fonts(output);
  // name, type, encoding, then emb sub uni.
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos)
      << fonts;
  EXPECT_NE(fonts.find("WinAnsi          no  no  no"), std::string::npos) << fonts;
  // Page content stays plain.
  EXPECT_NE(testing::ReadFile(output).find("(Za) Tj"), std::string::npos);
  EXPECT_EQ(RunCommand("qpdf --check " + Quoted(output) + " >/dev/null 2>&1").status, 0);
}

TEST_F(ReportText, ItalicTextPrintsInTheObliqueFaces) {
  TBaseReport canvas(8.5, 11);
  canvas.BeginDocument("italic");
  canvas.SetItalic(true);
  canvas.DrawTextAt(1, 1, u"Page \u03b1");
  const std::string output = scratch / "italic.pdf";
  TPdfRenderer().RenderToFile(canvas.EndDocument(), output);
  const std::string fonts = Fonts(output);
  EXPECT_NE(fonts.find("Helvetica-Oblique"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("DejaVuSans-Oblique"), std::string::npos) << fonts;
  EXPECT_EQ(ExtractedLines(output), std::vector<std::string>{"Page \u03b1"});
}

TEST_F(ReportText, PicturesNamedBeyondTheCodePageAreFound) {
  // A UTF-8 export file naming a picture in Greek, by its characters and by references.
  const std::string folder = scratch / "\u03c6\u03c9\u03c4\u03bf";
  ASSERT_TRUE(MakeFolders(folder));
  testing::WriteJpegFile(folder + "/\u03b1.jpg",
                         testing::TwoColourBitmap(40, 20, 0xFF0000, 0xFF, false));
  const std::string references = scratch / "&#966;&#969;&#964;&#959;/&#945;.jpg";
  for (const std::string& src : {folder + "/\u03b1.jpg", references}) {
    SCOPED_TRACE(src);
    testing::WriteFile(scratch / "export.xml",
                       "<export><p>\u03b1</p><img src=\"" + src + "\"/></export>");
    ::testing::internal::CaptureStderr();
    PrintExportToPdf(scratch / "export.xml", scratch / "out.pdf");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    const auto images = RunCommand("pdfimages -list " + Quoted(scratch / "out.pdf") + " 2>&1");
    EXPECT_NE(images.output.find("image      40    20  rgb"), std::string::npos) << images.output;
  }
}

class CommandLineText : public ReportText {
 protected:
  void SetUp() override {
    if (!FileExists(program_)) GTEST_SKIP() << "kivplayer is not built";
  }
  // kivplayer print with the environment given, its standard error, and the PDF's lines.
  std::string Print(const std::string& bytes, const std::string& environment = "") {
    testing::WriteFile(scratch / "export.xml", bytes);
    const auto run =
        RunCommand(environment + " " + Quoted(program_) + " print " +
                   Quoted(scratch / "export.xml") + " -o " + Quoted(scratch / "out.pdf") + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }
  const std::string program_ = std::string(KIV_BINARY_DIR) + "/src/kivplayer";
};

TEST_F(CommandLineText, FilesAreReadAsUtf8OrInTheCodePage) {
  std::vector<std::string> expected;
  for (const std::string& line : Printed()) expected.push_back(AsExtracted(line));
  // The same document in the code page, and in UTF-8 with Greek and Cyrillic added.
  EXPECT_EQ(Print(TypographicDocument()), "");
  EXPECT_EQ(ExtractedLines(scratch / "out.pdf"), expected);
  const std::string added =
      "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u0420\u043e\u0441\u0441\u0438\u044f";
  std::string utf8 = AnsiToUtf8(TypographicDocument());
  utf8.insert(utf8.rfind("</export>"), "<p>" + added + "</p>");
  EXPECT_EQ(Print(utf8), "");
  expected.push_back(added);
  EXPECT_EQ(ExtractedLines(scratch / "out.pdf"), expected);
}

TEST_F(CommandLineText, WithoutTheUnicodeFontTheReportIsKeptWithQuestionMarks) {
  const std::string output = Print("<export><p>\u03b1\u03b2 caf\u00e9</p><p>\u0436</p></export>",
                                   "KIV_REPORT_FONTS=" + Quoted(scratch / "none"));
  EXPECT_EQ(
      output,
      "kivplayer: the report font " + scratch.path() +
          "/none/DejaVuSans.ttf cannot be read: characters outside Windows-1252 print as \"?\"\n");
  EXPECT_EQ(ExtractedLines(scratch / "out.pdf"), (std::vector<std::string>{"?? caf\u00e9", "?"}));
  EXPECT_EQ(Fonts(scratch / "out.pdf").find("DejaVu"), std::string::npos);
}

}  // namespace
}  // namespace kiv
