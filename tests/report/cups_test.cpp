// Printing through a real CUPS server that the test starts itself (private_cups_server.h).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files.h"
#include "report/cups_printer.h"
#include "report/export_print.h"
#include "report/print_setup.h"
#include "report/private_cups_server.h"
#include "report/report_testing.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using testing::RunCommand;

using testing::PrivateCupsServer;
using testing::WaitForFile;

class AnsweringDialog : public TPrintSetupDialog {
 public:
  explicit AnsweringDialog(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  std::optional<std::string> ExecutePrintSetupDialog(const std::string&) override {
    ++shown;
    return answer_;
  }
  int shown = 0;

 private:
  std::optional<std::string> answer_;
};

class CupsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testing::PrivateCupsServerAvailable()) return;
    server_ = new PrivateCupsServer();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "needs root and the cups-daemon package";
    ASSERT_TRUE(server_->ready()) << server_->Log();
    env_ = std::make_unique<testing::ScopedEnv>("CUPS_SERVER", server_->socket());
  }

  static PrivateCupsServer* server_;
  std::unique_ptr<testing::ScopedEnv> env_;
  testing::ScratchFolder scratch_;
};

PrivateCupsServer* CupsTest::server_ = nullptr;

TEST_F(CupsTest, PaperComesFromTheDestinationsDefaultMedia) {
  EXPECT_EQ(DefaultPrinterName(), "KivA4");
  struct Case {
    const char* printer;
    double width, height;
  };
  const Case cases[] = {
      {"", 210 / 25.4, 297 / 25.4},
      {"KivA4", 210 / 25.4, 297 / 25.4},
      {"KivLetter", 8.5, 11},
      {"NoSuchQueue", 8.5, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const TPaperSize paper = PrinterPaperSize(c.printer);
    EXPECT_NEAR(paper.Width, c.width, 1e-9);
    EXPECT_NEAR(paper.Height, c.height, 1e-9);
  }
}

TEST_F(CupsTest, PrintsOneJobOnTheChosenPrinter) {
  const std::string input = scratch_ / "export.xml";
  testing::WriteFile(input, "<export><p>Printed through CUPS</p><pg/><p>Second page</p></export>");
  struct Case {
    const char* answer;
    const char* queue;
    const char* page_size;
  };
  const Case cases[] = {
      {"KivLetter", "KivLetter", "Page size:       612 x 792 pts"},
      {"", "KivA4", "Page size:       595.276 x 841.89 pts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queue);
    AnsweringDialog dialog{std::string(c.answer)};
    ASSERT_TRUE(PrintExportToPrinter(input, dialog));
    const std::string job = server_->Output(c.queue);
    ASSERT_TRUE(WaitForFile(job)) << server_->Log();
    EXPECT_EQ(ReadFileBytes(job + ".title").value_or(""), "ReportPrinter Report");
    EXPECT_EQ(RunCommand("qpdf --check '" + job + "' >/dev/null 2>&1").status, 0);
    const auto info = RunCommand("pdfinfo '" + job + "'");
    EXPECT_NE(info.output.find(c.page_size), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
    EXPECT_NE(RunCommand("pdftotext '" + job + "' -").output.find("Printed through CUPS"),
              std::string::npos);
    RemoveFile(job);
  }
}

TEST_F(CupsTest, CancelledSetupPrintsNothing) {
  const std::string input = scratch_ / "export.xml";
  testing::WriteFile(input, "<export><p>Never printed</p></export>");
  AnsweringDialog dialog{std::nullopt};
  EXPECT_FALSE(PrintExportToPrinter(input, dialog));
  EXPECT_EQ(dialog.shown, 1);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(FileExists(server_->Output("KivA4")));
}

TEST_F(CupsTest, CommandLinePrintsOnTheNamedOrDefaultPrinter) {
  const std::string program = std::string(KIV_BINARY_DIR) + "/src/kivplayer";
  if (!FileExists(program)) GTEST_SKIP() << "kivplayer is not built";
  const std::string input = scratch_ / "export.xml";
  testing::WriteFile(input, "<export><p>From the command line</p></export>");
  struct Case {
    const char* arguments;
    const char* queue;
  };
  for (const Case c : {Case{" --printer KivLetter", "KivLetter"}, Case{" --printer", "KivA4"}}) {
    SCOPED_TRACE(c.arguments);
    const auto run = RunCommand("'" + program + "' print '" + input + "'" + c.arguments + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string job = server_->Output(c.queue);
    ASSERT_TRUE(WaitForFile(job)) << server_->Log();
    EXPECT_NE(RunCommand("pdftotext '" + job + "' -").output.find("From the command line"),
              std::string::npos);
    RemoveFile(job);
  }
  const auto refused = RunCommand("'" + program + "' print '" + input + "' --printer NoSuchQueue 2>&1");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("NoSuchQueue"), std::string::npos) << refused.output;
}

TEST_F(CupsTest, PdfPagesTakeTheDefaultPrintersPaper) {
  const std::string input = scratch_ / "export.xml";
  const std::string output = scratch_ / "a4.pdf";
  testing::WriteFile(input, "<export><p>A4</p></export>");
  PrintExportToPdf(input, output);
  EXPECT_NE(RunCommand("pdfinfo '" + output + "'").output.find("Page size:       595.276 x 841.89 pts"),
            std::string::npos);
}

}  // namespace
}  // namespace kiv
