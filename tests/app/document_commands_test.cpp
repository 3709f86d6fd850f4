// The document, capture and print commands on the headless host: the movies' commands through
// the bridge, the shared save dialog, the PDF files, the printer and the message box.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "lms/lms_api.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "report/jpeg_encoder.h"
#include "report/private_cups_server.h"
#include "shell_fixture.h"
#include "testing/typographic_text.h"

namespace kiv::testing {
namespace {

std::u16string W(const std::string& native) { return AnsiToWide(native); }

// Standard output of a command line.
std::string Output(const std::string& command_line) {
  std::string output;
  FILE* pipe = popen(command_line.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

class DocumentCommands : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    MakeFolders(temp_);
    Start();
  }
  std::string LogText() const {
    std::string text;
    for (const std::string& line : form_->RichEditDebug().Lines()) text += line + "\n";
    return text;
  }

  const std::string temp_ = scratch_ / "temp";
  ScopedEnv temp_env_{"TEMP", temp_};
  // No printer: the paper is 8.5 by 11 inches.
  ScopedEnv cups_{"CUPS_SERVER", scratch_ / "no-cups.sock"};
};

TEST_F(DocumentCommands, PrintDocumentWritesTheChosenPdf) {
  Home(u"SetTrackPath", W(scratch_ / "track"));
  struct Case {
    std::optional<std::string> answer;
    bool written;
  };
  const std::string chosen = scratch_ / "report.pdf";
  for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{chosen, true}}) {
    SCOPED_TRACE(c.answer.value_or("(cancelled)"));
    host_.QueueSaveAnswer(c.answer);
    Home(u"PrintDocument", u"<export><p>Bilan de l'\u00e9l\u00e8ve</p><table><tr><td><![CDATA[cell]]></td></tr></table></export>");
    const TSaveDialog& shown = host_.SaveDialogsShown().back();
    EXPECT_EQ(shown.InitialDir, scratch_ / "track");
    EXPECT_EQ(shown.DefaultExt, "pdf");
    EXPECT_EQ(shown.Filter, "*.pdf|*.pdf");
    EXPECT_EQ(FileExists(chosen), c.written);
  }
  const std::string text = Output("pdftotext " + Quoted(chosen) + " -");
  EXPECT_NE(text.find("Bilan de l'\u00e9l\u00e8ve"), std::string::npos) << text;
  EXPECT_NE(text.find("cell"), std::string::npos) << text;
}

TEST_F(DocumentCommands, PrintDocumentPrintsEveryCharacterAsTheMovieWroteIt) {
  // Each text as a paragraph and in a table cell; the movie's characters pass the command
  // boundary through the code page, as all its commands do.
  std::string xml = "<export>";
  std::string expected;
  for (const TypographicText& c : TypographicTexts()) {
    xml += "<p>" + c.code_page + "</p>";
    expected += AsExtracted(c.printed) + "\n";
  }
  xml += "<table>";
  for (const TypographicText& c : TypographicTexts()) {
    xml += "<tr><td border=\"1\"><![CDATA[" + c.code_page + "]]></td></tr>";
    expected += AsExtracted(c.printed) + "\n";
  }
  const std::string pdf = scratch_ / "bilan.pdf";
  host_.QueueSaveAnswer(pdf);
  Home(u"PrintDocument", W(xml + "</table></export>"));
  EXPECT_EQ(Output("pdftotext -raw -enc UTF-8 " + Quoted(pdf) + " - 2>&1"), expected + "\f");
}

TEST_F(DocumentCommands, PageCaptureMakesAOneImagePdfAndLeavesNoFolder) {
  Home(u"GoToSCO", u"1");
  Tick();
  ASSERT_NE(ScoPlayer(), nullptr);
  const int width = form_->PanelKIV.Width, height = form_->PanelKIV.Height;
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    bool leftover;  // a kivrunner1 folder from before
    bool written;
  };
  const std::string pdf = scratch_ / "page.pdf";
  const Case cases[] = {
      {"cancelled", std::nullopt, false, false},
      {"written", pdf, false, true},
      {"next to a leftover folder", pdf, true, true},
      {"failed report", scratch_ / "no/such/folder/page.pdf", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveFile(pdf);
    if (c.leftover) MakeFolders(temp_ + "/kivrunner1");
    const std::string folder = temp_ + (c.leftover ? "/kivrunner2/" : "/kivrunner1/");
    host_.QueueSaveAnswer(c.answer);
    Sco(u"sendPrintPagePDF");
    EXPECT_NE(LogText().find("Capture dans : " + folder + "\n"), std::string::npos) << LogText();
    EXPECT_FALSE(FolderExists(folder));
    EXPECT_EQ(FolderExists(temp_ + "/kivrunner1"), c.leftover);
    EXPECT_EQ(FileExists(pdf), c.written);
    if (c.written) {
      const std::string images = Output("pdfimages -list " + Quoted(pdf));
      const std::string row = "image     " + std::to_string(width) + "   " + std::to_string(height) +
                              "  rgb     3   8  jpeg";
      EXPECT_NE(images.find(row), std::string::npos) << images;
      EXPECT_EQ(images.find("image", images.find(row) + 1), std::string::npos) << images;
    }
    RemoveEmptyFolder(temp_ + "/kivrunner1");
  }
  EXPECT_NE(LogText().find("sendPrintPagePDF : error: "), std::string::npos) << LogText();
}

TEST_F(DocumentCommands, AReportThatFailsTellsTheLearnerWhy) {
  const std::string pdf = scratch_ / "bilan.pdf";
  const std::string nowhere = scratch_ / "no/such/folder/bilan.pdf";
  struct Case {
    const char* name;
    std::string answer;
    std::u16string export_text;  // the page capture's own without one
    std::u16string said;
    std::u16string cause;
  };
  std::u16string many_pages = u"<export>";
  for (int k = 0; k < 32767; ++k) many_pages += u"<pg/>";
  many_pages += u"</export>";
  const Case cases[] = {
      {"empty document", pdf, u"",
       u"The PDF document could not be made: the document holds nothing to print", u""},
      {"more pages than a PDF file takes", pdf, many_pages,
       u"The PDF document could not be made: ",
       u"the report has 32768 pages; a PDF file takes at most 32767"},
      {"width that is not a number", pdf,
       u"<export><img src=\"a.jpg\" width=\"large\" height=\"10\"/></export>",
       u"The PDF document could not be made: ", u"large"},
      {"folder that does not exist", nowhere, u"<export><p>Bilan</p></export>",
       u"The PDF document could not be made: ", W(nowhere)},
      {"page capture into a folder that does not exist", nowhere, u"",
       u"The page could not be made into a PDF document: ", W(nowhere)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t shown = host_.MessageBoxes().size();
    host_.QueueSaveAnswer(c.answer);
    if (std::string(c.name).starts_with("page capture")) {
      Home(u"GoToSCO", u"1");
      Tick();
      Sco(u"sendPrintPagePDF");
    } else {
      Home(u"PrintDocument", c.export_text);
    }
    EXPECT_FALSE(FileExists(pdf));
    ASSERT_EQ(host_.MessageBoxes().size(), shown + 1);
    const std::u16string& message = host_.MessageBoxes().back();
    EXPECT_EQ(message.substr(0, c.said.size()), c.said) << EncodeUtf8(message);
    EXPECT_NE(message.find(c.cause, c.said.size()), std::u16string::npos) << EncodeUtf8(message);
  }
  // The debug log keeps each failure too.
  EXPECT_NE(LogText().find("PrintDocument : error: the document holds nothing to print"),
            std::string::npos)
      << LogText();
  EXPECT_NE(LogText().find("sendPrintPagePDF : error: "), std::string::npos) << LogText();
}

TEST_F(DocumentCommands, WriteTextFileAsSharesTheDialogWithThePdfExport) {
  Home(u"SetTrackPath", W(scratch_ / "track"));
  host_.QueueSaveAnswer(std::nullopt);
  Home(u"PrintDocument", u"<export><p>x</p></export>");
  const std::string chosen = scratch_ / "out/report.xml";
  host_.QueueSaveAnswer(chosen);
  Home(u"WriteTextFileAs", u"xml;report.xml;<a>1;2</a>;");
  host_.QueueSaveAnswer(std::nullopt);
  Home(u"WriteTextFileAs", u"csv;data.csv;never written");
  Home(u"WriteTextFileAs", u"txt");  // no file name: no dialog
  const auto& shown = host_.SaveDialogsShown();
  ASSERT_EQ(shown.size(), 3u);
  for (std::size_t k = 1; k < 3; ++k) EXPECT_EQ(shown[k].InitialDir, scratch_ / "track");
  EXPECT_EQ(shown[1].FileName, "report.xml");
  EXPECT_EQ(shown[1].Filter, "*.xml|*.xml");
  EXPECT_EQ(shown[1].DefaultExt, "xml");
  EXPECT_EQ(shown[2].Filter, "*.csv|*.csv");
  EXPECT_EQ(shown[2].FileName, "data.csv");
  EXPECT_EQ(ReadFile(chosen), "<a>1;2</a>;");
  EXPECT_FALSE(FileExists(scratch_ / "data.csv"));
}

TEST_F(DocumentCommands, RelativePathsFromMoviesAreInTheCourseFolder) {
  // The original ran from the course's disc: its working folder was the course folder.
  MakeFolders(scratch_ / "elsewhere");
  ScopedWorkingFolder working(scratch_ / "elsewhere");
  Home(u"WriteTextFile", u"R\u00e9sultats\\notes de l'\u00e9l\u00e8ve.txt;caf\u00e9");
  EXPECT_EQ(ReadFile(course_ + "R\xC3\xA9sultats/notes de l'\xC3\xA9l\xC3\xA8ve.txt"), "caf\xE9");
  Home(u"SetTrackMode", u"file");
  Home(u"SetTrackPath", u"suivi");
  Home(u"AddUser", u"ann;pw;x");
  EXPECT_TRUE(FileExists(course_ + "suivi/users.xml"));
  EXPECT_TRUE(ListFolder(scratch_ / "elsewhere").empty());
}

TEST_F(DocumentCommands, AccentedPathsFromMoviesNameUtf8Files) {
  // A movie's 8-bit text is code page text, but names on this system are UTF-8.
  Home(u"WriteTextFile", u"C:\\Mes Donn\u00e9es\\notes.txt;x");
  EXPECT_EQ(ReadFile(scratch_ / "data/kivplayer/drive_c/Mes Donn\xC3\xA9" "es/notes.txt"), "x");
  // A picture of the course (its folder native UTF-8, the movie's name in the code page), by
  // its full path and by a path relative to the course.
  TBitmap picture(200, 100);
  WriteFile(course_ + "Images/photo \xC3\xA9t\xC3\xA9.jpg", EncodeJpeg(picture, 90));
  const std::string pdf = scratch_ / "bilan.pdf";
  for (const std::u16string& src : {W(course_) + u"Images\\photo \u00e9t\u00e9.jpg",
                                    std::u16string(u"images\\PHOTO \u00c9T\u00c9.JPG")}) {
    RemoveFile(pdf);
    host_.QueueSaveAnswer(pdf);
    Home(u"PrintDocument", u"<export><img src=\"" + src + u"\"/></export>");
    const std::string images = Output("pdfimages -list " + Quoted(pdf));
    EXPECT_NE(images.find("image     200   100  rgb     3   8  jpeg"), std::string::npos) << images;
  }
}

TEST_F(DocumentCommands, OpenDocumentShowsTheSystemsTextWhenItCannotOpen) {
  const std::string launcher = scratch_ / "open";
  WriteFile(launcher, "#!/bin/sh\nexit 0\n");
  chmod(launcher.c_str(), 0700);
  ScopedEnv command{"KIV_OPEN_COMMAND", launcher};
  const std::string document = scratch_ / "guide.pdf";
  WriteFile(document, "%PDF");
  Home(u"OnOpenDocument", W(document));
  Home(u"OnOpenDocument", u"https://example.org/");
  EXPECT_TRUE(host_.MessageBoxes().empty());
  Home(u"OnOpenDocument", W(scratch_ / "missing.pdf"));
  Home(u"GoToSCO", u"1");
  Tick();
  Sco(u"OnOpenDocument", u"missing.doc");
  EXPECT_EQ(host_.MessageBoxes(),
            (std::vector<std::u16string>{u"No such file or directory", u"No such file or directory"}));
}

class PrintReportThroughCups : public DocumentCommands {
 protected:
  static void SetUpTestSuite() {
    if (PrivateCupsServerAvailable()) server_ = new PrivateCupsServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "needs root and the cups-daemon package";
    ASSERT_TRUE(server_->ready()) << server_->Log();
    DocumentCommands::SetUp();
    cups_server_ = std::make_unique<ScopedEnv>("CUPS_SERVER", server_->socket());
  }
  static PrivateCupsServer* server_;
  std::unique_ptr<ScopedEnv> cups_server_;
};

PrivateCupsServer* PrintReportThroughCups::server_ = nullptr;

TEST_F(PrintReportThroughCups, PrintsOnThePrinterThatTheSetupAnswered) {
  host_.QueuePrintSetupAnswer(std::nullopt);
  Home(u"PrintReport", u"<export><p>Never printed</p></export>");
  host_.QueuePrintSetupAnswer("KivLetter");
  Home(u"PrintReport", u"<export><p>Through the bridge</p><img src=\"none.jpg\" width=\"10\" height=\"10\"/></export>");
  EXPECT_EQ(host_.PrintSetupDialogsShown(), 2);
  const std::string job = server_->Output("KivLetter");
  ASSERT_TRUE(WaitForFile(job)) << server_->Log();
  EXPECT_NE(Output("pdftotext " + Quoted(job) + " -").find("Through the bridge"), std::string::npos);
  EXPECT_NE(Output("pdfinfo " + Quoted(job)).find("612 x 792 pts"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(FileExists(server_->Output("KivA4")));
}

}  // namespace
}  // namespace kiv::testing
