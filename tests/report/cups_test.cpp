// Printing through a real CUPS server that the test starts itself: a private cupsd with its own
// configuration, listening on a socket in a scratch folder, and two queues whose backend (a tiny
// script of ours) writes each job's document, and its title, into the scratch folder.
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
#include "report/report_testing.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using namespace std::chrono_literals;
using testing::RunCommand;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kCupsExec = "/usr/lib/cups/daemon/cups-exec";

constexpr const char* kBackend = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct kivfile "Unknown" "kivplayer test file writer"'; exit 0; }
out="${DEVICE_URI#kivfile:}"
printf '%s' "$3" > "$out.title"
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi && mv "$out.part" "$out"
)";

bool CanConnect(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

bool WaitForFile(const std::string& path) {
  for (auto waited = 0ms; waited < 15s; waited += 50ms) {
    if (FileExists(path)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class PrivateCupsServer {
 public:
  PrivateCupsServer() {
    const std::string root = scratch_.path();
    chmod(root.c_str(), 0755);  // the scheduler's job processes read their files from here
    for (const char* folder : {"conf", "spool", "cache", "state", "log", "out", "bin/backend", "bin/daemon"}) {
      MakeFolders(root + "/" + folder);
    }
    symlink(kCupsExec, (root + "/bin/daemon/cups-exec").c_str());
    // A copy of the scheduler: a security profile that confines the system's cupsd to the
    // system's folders attaches by path, and does not follow the copy into ours.
    const std::string cupsd = root + "/bin/cupsd";
    WriteFileBytes(cupsd, ReadFileBytes(kCupsd).value_or(""));
    chmod(cupsd.c_str(), 0700);
    testing::WriteFile(root + "/bin/backend/kivfile", kBackend);
    chmod((root + "/bin/backend/kivfile").c_str(), 0700);  // run as root, like the server
    socket_ = root + "/cups.sock";
    testing::WriteFile(root + "/conf/cups-files.conf",
                       "ServerRoot " + root + "/conf\nServerBin " + root + "/bin\nRequestRoot " + root +
                           "/spool\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nTempDir " +
                           root + "/spool\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                           "/log/access_log\nPageLog " + root + "/log/page_log\n");
    testing::WriteFile(root + "/conf/cupsd.conf",
                       "Listen " + socket_ +
                           "\nBrowsing Off\nDefaultAuthType None\nLogLevel warn\n"
                           "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
    testing::WriteFile(root + "/conf/printers.conf",
                       Queue("DefaultPrinter", "KivA4", "iso_a4_210x297mm") +
                           Queue("Printer", "KivLetter", "na_letter_8.5x11in"));
    pid_ = fork();
    if (pid_ == 0) {
      const int log = open((root + "/log/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 1);
      dup2(log, 2);
      const std::string config = root + "/conf/cupsd.conf";
      const std::string files = root + "/conf/cups-files.conf";
      execl(cupsd.c_str(), "cupsd", "-f", "-c", config.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (auto waited = 0ms; waited < 15s && pid_ > 0; waited += 50ms) {
      if (CanConnect(socket_)) {
        ready_ = true;
        break;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  ~PrivateCupsServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (auto waited = 0ms; waited < 5s; waited += 20ms) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(20ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  bool ready() const { return ready_; }
  const std::string& socket() const { return socket_; }
  std::string Output(const std::string& queue) const { return scratch_ / ("out/" + queue + ".pdf"); }
  std::string Log() const {
    return ReadFileBytes(scratch_ / "log/stdout").value_or("") +
           ReadFileBytes(scratch_ / "log/error_log").value_or("");
  }

 private:
  std::string Queue(const char* kind, const char* name, const char* media) const {
    return std::string("<") + kind + " " + name + ">\nDeviceURI kivfile:" + Output(name) +
           "\nState Idle\nAccepting Yes\nShared No\nOption media " + media + "\n</" + kind + ">\n";
  }

  testing::ScratchFolder scratch_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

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
    if (geteuid() != 0 || access(kCupsd, X_OK) != 0 || access(kCupsExec, X_OK) != 0) return;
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
