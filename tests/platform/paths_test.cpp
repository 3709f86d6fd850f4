#include "platform/paths.h"

#include <gtest/gtest.h>

#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScopedEnv;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(NativePath, MapsWindowsFormsIntoTheDataFolder) {
  ScratchFolder scratch;
  ScopedEnv data("XDG_DATA_HOME", scratch.path());
  const std::string drives = scratch.path() + "/kivplayer/";
  struct Case {
    const char* given;
    std::string expected;
  };
  for (const Case& c : {
           Case{"C:\\Users\\x\\tracking.xml", drives + "drive_c/Users/x/tracking.xml"},
           Case{"d:\\data", drives + "drive_d/data"},
           Case{"E:", drives + "drive_e/"},
           Case{"C:relative", drives + "drive_c/relative"},
           Case{"\\id\\users.xml", drives + "drive_c/id/users.xml"},
           Case{"/native/a\\b", "/native/a/b"},
           Case{"relative\\file.txt", "relative/file.txt"},
           Case{"", ""},
       }) {
    EXPECT_EQ(NativePath(c.given), c.expected) << c.given;
  }
}

TEST(NativePath, FindsExistingNamesWithoutRegardToLetterCase) {
  ScratchFolder scratch;
  WriteFile(scratch / "Course/SCO_0001/KIV.SWF", "x");
  WriteFile(scratch / "Course/\xC3\x89t\xC3\xA9.txt", "x");  // Été.txt
  const std::string base = scratch.path();
  EXPECT_EQ(NativePath(base + "/course/sco_0001/kiv.swf"), base + "/Course/SCO_0001/KIV.SWF");
  EXPECT_EQ(NativePath(base + "\\COURSE\\SCO_0001\\Kiv.swf"), base + "/Course/SCO_0001/KIV.SWF");
  EXPECT_EQ(NativePath(base + "/course/\xC3\xA9t\xC3\xA9.TXT"),
            base + "/Course/\xC3\x89t\xC3\xA9.txt");
  // A missing part keeps its spelling, and so does everything after it: it may be made next.
  EXPECT_EQ(NativePath(base + "/course/New/Sub/x.xml"), base + "/Course/New/Sub/x.xml");
  // The exact spelling wins when it exists.
  WriteFile(scratch / "course/other.txt", "x");
  EXPECT_EQ(NativePath(base + "/course/other.txt"), base + "/course/other.txt");
}

TEST(Paths, SplitsAtEitherSeparator) {
  EXPECT_EQ(FolderPart("C:\\a/b\\c.txt"), "C:\\a/b\\");
  EXPECT_EQ(NamePart("C:\\a/b\\c.txt"), "c.txt");
  EXPECT_EQ(FolderPart("c.txt"), "");
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinPath("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(LowerExtension("C:\\Cours\\Movie.SWF"), ".swf");
  EXPECT_EQ(LowerExtension("/media/cd.rom/readme"), "");  // a dot in a folder is no extension
}

TEST(Paths, FoldersComeFromTheEnvironment) {
  ScratchFolder scratch;
  {
    ScopedEnv temp("TEMP", scratch.path() + "/");
    EXPECT_EQ(TempEnvironmentFolder(), scratch.path());
  }
  {
    ScopedEnv temp("TEMP", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", std::nullopt);
    EXPECT_EQ(TempEnvironmentFolder(), "/tmp");
  }
  ScopedEnv home("HOME", scratch.path());
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(DataFolder(), scratch.path() + "/.local/share/kivplayer");
  EXPECT_EQ(DocumentsFolder(), scratch.path() + "/Documents");
  WriteFile(scratch / ".config/user-dirs.dirs",
            "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(DocumentsFolder(), scratch.path() + "/Dokumente");
}

TEST(Paths, ProgramFolderEndsWithASeparator) {
  const std::string old = ProgramFolder();
  SetProgramFolder("/media/cdrom");
  EXPECT_EQ(ProgramFolder(), "/media/cdrom/");
  SetProgramFolder("/media/cdrom/");
  EXPECT_EQ(ProgramFolder(), "/media/cdrom/");
  SetProgramFolder(old);
}

}  // namespace
}  // namespace kiv
