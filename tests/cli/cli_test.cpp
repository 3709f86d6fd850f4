// The kivplayer executable's support commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

struct Outcome {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs kivplayer with the arguments, from folder when one is given.
Outcome RunKivplayer(const std::string& arguments, const std::string& folder = "") {
  const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") +
                              std::string(KIV_BINARY_DIR) + "/src/kivplayer " + arguments + " 2>&1";
  Outcome outcome;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    outcome.output.append(buffer.data(), n);
  }
  int status = ::pclose(pipe);
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// A plain SWF header of 550 by 400 pixels: rectangle of 15-bit fields 0, 11000, 0, 8000.
std::string Swf550x400() {
  return std::string("FWS\x06\x15\x00\x00\x00", 8) +
         std::string("\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00\x00\x0C\x01\x00", 13);
}

TEST(Cli, ProbePrintsSizesAndFailsForFilesWithout) {
  ScratchFolder scratch;
  WriteFile(scratch / "movie.SWF", Swf550x400());
  WriteFile(scratch / "picture.png", "not looked at");

  Outcome ok = RunKivplayer("probe " + (scratch / "movie.SWF"));
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("550x400"), std::string::npos) << ok.output;

  Outcome mixed = RunKivplayer("probe " + (scratch / "movie.SWF") + " " + (scratch / "picture.png") + " " +
                      (scratch / "missing.jpg"));
  EXPECT_EQ(mixed.exit_code, 1) << mixed.output;
  EXPECT_NE(mixed.output.find("picture.png: no size"), std::string::npos) << mixed.output;
  EXPECT_NE(mixed.output.find("missing.jpg: no size"), std::string::npos) << mixed.output;
}

TEST(Cli, XmlWritesTheDocumentBackOrNamesTheFileThatFails) {
  ScratchFolder scratch;
  WriteFile(scratch / "good.xml", "<?xml version=\"1.0\"?>\n<a x=\"1\"><b>t</b><c/></a>\n");
  WriteFile(scratch / "bad.xml", "<a><b></a>");

  Outcome good = RunKivplayer("xml " + (scratch / "good.xml"));
  EXPECT_EQ(good.exit_code, 0) << good.output;
  EXPECT_EQ(good.output, "<a x=\"1\">\r\n  <b>t</b>\r\n  <c/>\r\n</a>\r\n");

  Outcome bad = RunKivplayer("xml " + (scratch / "bad.xml"));
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.output.find("bad.xml"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("Incorrect close tag in element b"), std::string::npos) << bad.output;

  EXPECT_NE(RunKivplayer("xml " + (scratch / "missing.xml")).exit_code, 0);
}

std::string WithLineEnd(std::string text) {
  if (!text.ends_with('\n')) text += '\n';
  return text;
}

TEST(Cli, TrackingAndUsersPrintTheStoredDocuments) {
  ScratchFolder scratch;
  const std::string expected = std::string(KIV_TEST_DATA) + "/app/roads/expected/";
  const std::string tracking = testing::ReadFile(expected + "tracking_2.xml");
  const std::string users = testing::ReadFile(expected + "users.xml");
  WriteFile(scratch / "demo/alice/tracking.xml", tracking);
  WriteFile(scratch / "demo/users.xml", users);
  const std::string where = "--mode file --path " + scratch.path() + " --id demo";

  Outcome printed = RunKivplayer("tracking " + where + " --login alice");
  EXPECT_EQ(printed.exit_code, 0) << printed.output;
  EXPECT_EQ(printed.output, WithLineEnd(tracking));

  Outcome summary = RunKivplayer("tracking " + where + " --login alice --summary");
  EXPECT_EQ(summary.exit_code, 0) << summary.output;
  EXPECT_NE(summary.output.find("Session 2"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("completed"), std::string::npos) << summary.output;

  // A hand edit: a comment before the learner's element hides no session.
  std::string edited = tracking;
  edited.insert(edited.find("<tracking "), "<!-- checked by the tutor -->");
  WriteFile(scratch / "demo/carol/tracking.xml", edited);
  Outcome commented = RunKivplayer("tracking " + where + " --login carol --summary");
  EXPECT_NE(commented.output.find("Session 2"), std::string::npos) << commented.output;

  Outcome listed = RunKivplayer("users " + where);
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_EQ(listed.output, WithLineEnd(users));

  WriteFile(scratch / "demo/bob/tracking.xml", "<trackings><tracking></trackings>");
  Outcome broken = RunKivplayer("tracking " + where + " --login bob");
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_NE(broken.output.find("does not parse"), std::string::npos) << broken.output;
  EXPECT_NE(broken.output.find(scratch / "demo/bob/tracking.xml"), std::string::npos)
      << broken.output;

  EXPECT_EQ(RunKivplayer("tracking " + where + " --login ..").exit_code, 1);
  EXPECT_EQ(RunKivplayer("tracking --mode other --id demo --login alice").exit_code, 2);
}

TEST(Cli, RelativePathsOnTheCommandLineMeanTheWorkingFolder) {
  ScratchFolder scratch;
  testing::ScopedEnv data("XDG_DATA_HOME", scratch / "data");
  testing::ScopedEnv registry("KIV_REGISTRY", scratch / "registry.sqlite");
  const std::string here = scratch / "mes r\xC3\xA9sultats";  // mes résultats
  // A course of its own, given relative too: the run reads relative paths of its movies there.
  const std::string demo = std::string(KIV_SOURCE_DIR) + "/examples/demo-course/";
  WriteFile(here + "/cours/imsmanifest.xml", testing::ReadFile(demo + "imsmanifest.xml"));
  WriteFile(here + "/cours/cdrom/cdrom.swf", testing::ReadFile(demo + "cdrom/cdrom.swf"));
  WriteFile(here + "/routes/r.road",
            "home SetTrackMode file\nhome SetTrackPath ${WORK}\nhome AddUser ann;pw;x\n"
            "expect file ${WORK}/users.xml present\n");
  WriteFile(here + "/export.xml", "<export><p>Bilan</p></export>");

  Outcome run = RunKivplayer("run cours --road routes/r.road --work 'travail \xC3\xA9t\xC3\xA9'", here);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(FileExists(here + "/travail \xC3\xA9t\xC3\xA9/users.xml")) << run.output;

  Outcome print = RunKivplayer("print export.xml -o 'bilan \xC3\xA9l\xC3\xA8ve.pdf'", here);
  EXPECT_EQ(print.exit_code, 0) << print.output;
  EXPECT_TRUE(FileExists(here + "/bilan \xC3\xA9l\xC3\xA8ve.pdf"));

  Outcome users = RunKivplayer("users --mode file --path 'travail \xC3\xA9t\xC3\xA9' --id ''", here);
  EXPECT_NE(users.output.find("login=\"ann\""), std::string::npos) << users.output;
}

TEST(Cli, PrintSaysWhenTheDocumentHoldsNothingToPrint) {
  ScratchFolder scratch;
  testing::ScopedEnv no_cups("CUPS_SERVER", scratch / "no-cups.sock");
  const std::string empty = scratch / "bilan vide.xml";
  const std::string bom_only = scratch / "bom.xml";
  WriteFile(empty, "");
  WriteFile(bom_only, "\xEF\xBB\xBF");
  const std::string pdf = scratch / "out.pdf";
  for (const std::string& document : {empty, bom_only}) {
    for (const std::string& where : {"-o '" + pdf + "'", std::string("--printer")}) {
      SCOPED_TRACE(document + " " + where);
      const Outcome print = RunKivplayer("print '" + document + "' " + where);
      EXPECT_EQ(print.exit_code, 1) << print.output;
      EXPECT_EQ(print.output, "kivplayer print: " + document + " holds nothing to print\n");
      EXPECT_FALSE(FileExists(pdf));
    }
  }
}

TEST(Cli, PrintRefusesAReportWithMorePagesThanAPdfTakes) {
  ScratchFolder scratch;
  testing::ScopedEnv no_cups("CUPS_SERVER", scratch / "no-cups.sock");
  const std::string document = scratch / "pages.xml";
  std::string xml = "<export><p>first</p>";
  for (int k = 0; k < 32767; ++k) xml += "<pg/>";
  WriteFile(document, xml + "<p>last</p></export>");
  const std::string pdf = scratch / "out.pdf";
  const Outcome print = RunKivplayer("print '" + document + "' -o '" + pdf + "'");
  EXPECT_EQ(print.exit_code, 1) << print.output;
  EXPECT_EQ(print.output, "kivplayer print: " + document +
                              ": the report has 32768 pages; a PDF file takes at most 32767\n");
  EXPECT_FALSE(FileExists(pdf));
}

TEST(Cli, UnknownCommandsShowTheUsage) {
  Outcome unknown = RunKivplayer("no-such-command");
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.output.find("Usage: kivplayer"), std::string::npos);
}

}  // namespace
}  // namespace kiv
