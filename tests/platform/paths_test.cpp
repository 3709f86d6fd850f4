#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"

#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScopedEnv;
using testing::ScopedProgramFolder;
using testing::ScopedWorkingFolder;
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

TEST(NativePath, ReadsRelativePathsAgainstTheCourseFolder) {
  ScratchFolder scratch;
  WriteFile(scratch / "Mon cours/Notes/d\xC3\xA9j\xC3\xA0 vu.txt", "x");  // déjà vu.txt
  MakeFolders(scratch / "elsewhere");
  const std::string course = scratch / "Mon cours/";
  ScopedProgramFolder program(course);
  ScopedWorkingFolder working(scratch / "elsewhere");
  struct Case {
    const char* given;
    std::string expected;
  };
  for (const Case& c : {
           Case{"relative\\file.txt", course + "relative/file.txt"},
           Case{"notes\\D\xC9J\xC0 VU.TXT", course + "Notes/d\xC3\xA9j\xC3\xA0 vu.txt"},
           Case{"/native/file.txt", "/native/file.txt"},
           Case{"", ""},
       }) {
    EXPECT_EQ(NativePath(c.given), c.expected) << c.given;
  }
}

TEST(NativePath, TakesComponentsThatAreNotUtf8InTheCodePage) {
  ScratchFolder scratch;
  ScopedEnv data("XDG_DATA_HOME", scratch.path());
  const std::string base = scratch.path();
  const std::string photo = base + "/caf\xC3\xA9/photo \xC3\xA9t\xC3\xA9.jpg";  // café/photo été.jpg
  const std::string heart = base + "/c\xC5\x93ur.txt";                            // cœur.txt
  const std::string raw = base + "/\xE9t\xE9.txt";  // a name in code page bytes, made elsewhere
  WriteFile(photo, "x");
  WriteFile(heart, "x");
  WriteFile(raw, "x");
  struct Case {
    std::string given;
    std::string expected;
  };
  for (const Case& c : {
           // Code page text from a movie or a document, in every component.
           Case{base + "\\caf\xE9\\photo \xE9t\xE9.jpg", photo},
           // UTF-8 that rode through the code page unchanged.
           Case{photo, photo},
           // A native course folder joined with a movie's file name, and the other way round.
           Case{base + "/caf\xC3\xA9/photo \xE9t\xE9.jpg", photo},
           Case{base + "/caf\xE9/photo \xC3\xA9t\xC3\xA9.jpg", photo},
           // Converted, then found without regard to letter case (É, and Œ from 0x8C).
           Case{base + "/CAF\xC9/PHOTO \xC9T\xC9.JPG", photo},
           Case{base + "/C\x8CUR.TXT", heart},
           // Bytes that exist as they are stay as they are.
           Case{raw, raw},
           // Missing: made in UTF-8.
           Case{"C:\\Mes Donn\xE9" "es\\notes.txt", base + "/kivplayer/drive_c/Mes Donn\xC3\xA9" "es/notes.txt"},
       }) {
    EXPECT_EQ(NativePath(c.given), c.expected) << c.given;
  }
  ASSERT_TRUE(MakeFolders("C:\\Mes Donn\xE9" "es"));
  ASSERT_TRUE(WriteFileBytes("C:\\Mes Donn\xE9" "es\\notes.txt", "n"));
  EXPECT_EQ(testing::ReadFile(base + "/kivplayer/drive_c/Mes Donn\xC3\xA9" "es/notes.txt"), "n");
}

TEST(Paths, UserPathsKeepMeaningTheWorkingFolder) {
  ScratchFolder scratch;
  MakeFolders(scratch / "work");
  ScopedProgramFolder program(scratch / "course");
  ScopedWorkingFolder working(scratch / "work");
  const std::string work = std::filesystem::current_path().string();
  EXPECT_EQ(FromWorkingFolder("out.pdf"), work + "/out.pdf");
  EXPECT_EQ(FromWorkingFolder("./r\xC3\xA9sultats/out.pdf"), work + "/r\xC3\xA9sultats/out.pdf");
  EXPECT_EQ(FromWorkingFolder("."), work);
  EXPECT_EQ(FromWorkingFolder("/tmp/x"), "/tmp/x");
  EXPECT_EQ(FromWorkingFolder("C:\\x"), "C:\\x");
  EXPECT_EQ(FromWorkingFolder(""), "");
  EXPECT_EQ(NativePath(FromWorkingFolder("out.pdf")), work + "/out.pdf");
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
