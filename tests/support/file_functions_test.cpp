#include "support/file_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::ScopedEnv;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(ReadTextFile, EveryLineEndsWithCrLf) {
  ScratchFolder scratch;
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"", u""},
      {"a\nb", u"a\r\nb\r\n"},
      {"a\r\nb\r\n", u"a\r\nb\r\n"},
      {"a\rb", u"a\r\nb\r\n"},
      {"a\n\nb\n", u"a\r\n\r\nb\r\n"},
      {"\xE9t\xE9\x80", u"\u00E9t\u00E9\u20AC\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile(scratch / "f.txt", c.bytes);
    EXPECT_EQ(ReadTextFile(scratch / "f.txt"), c.text) << c.bytes;
  }
  EXPECT_EQ(ReadTextFile(scratch / "missing.txt"), u"");
}

TEST(WriteTextToFile, WritesCodePageBytesWithLineEndsUnchanged) {
  ScratchFolder scratch;
  EXPECT_TRUE(WriteTextToFile(u"\u00E9\u20AC\r\nx\n\u4E2D", scratch / "out.txt"));
  EXPECT_EQ(ReadFile(scratch / "out.txt"), "\xE9\x80\r\nx\n?");
  EXPECT_TRUE(WriteTextToFile(u"", scratch / "out.txt"));
  EXPECT_EQ(ReadFile(scratch / "out.txt"), "");
  EXPECT_FALSE(WriteTextToFile(u"x", scratch / "missing/out.txt"));
}

TEST(MakeUniqueTempFolder, TakesTheFirstFreeNumber) {
  ScratchFolder scratch;
  ScopedEnv temp("TEMP", scratch.path());
  EXPECT_EQ(TempFolder(), scratch.path() + "/");
  ASSERT_TRUE(MakeFolder(scratch / "x1"));
  ASSERT_TRUE(MakeFolder(scratch / "x2"));
  EXPECT_EQ(MakeUniqueTempFolder("x"), scratch.path() + "/x3/");
  EXPECT_TRUE(FolderExists(scratch / "x3"));
  EXPECT_EQ(MakeUniqueTempFolder("x"), scratch.path() + "/x4/");
  ScopedEnv missing("TEMP", scratch / "missing");
  EXPECT_EQ(MakeUniqueTempFolder("x"), "");
}

TEST(DeleteFolderTree, RemovesEverythingOrStopsAtWhatItCannot) {
  ScratchFolder scratch;
  WriteFile(scratch / "t/a.txt", "a");
  WriteFile(scratch / "t/sub/b.txt", "b");
  WriteFile(scratch / "t/sub/deeper/c.txt", "c");
  EXPECT_FALSE(DeleteFolderTree(scratch / "t", false));
  EXPECT_TRUE(FolderExists(scratch / "t"));
  EXPECT_TRUE(DeleteFolderTree(scratch / "t/", true));
  EXPECT_FALSE(FolderExists(scratch / "t"));
  EXPECT_FALSE(DeleteFolderTree(scratch / "t", true));
}

TEST(DeleteFolderTree, RemovesLinksButNeverWhatTheyPointTo) {
  ScratchFolder scratch;
  const std::string outside = scratch / "dehors \xC3\xA9t\xC3\xA9";  // dehors été
  const std::string tree = scratch / "\xC3\xA0 effacer";              // à effacer
  WriteFile(outside + "/sub/garder.txt", "keep");
  WriteFile(outside + "/fichier.txt", "keep");
  WriteFile(tree + "/a.txt", "a");
  MakeFolders(tree + "/deeper");
  ASSERT_EQ(::symlink(outside.c_str(), (tree + "/lien dossier").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/fichier.txt").c_str(), (tree + "/deeper/lien fichier").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/sub").c_str(), (scratch / "lien seul").c_str()), 0);

  EXPECT_TRUE(DeleteFolderTree(tree, true));
  EXPECT_FALSE(FolderExists(tree));
  // The named folder itself a link: the link goes, with or without a trailing separator.
  EXPECT_TRUE(DeleteFolderTree(scratch / "lien seul/", true));
  struct stat st;
  EXPECT_NE(::lstat((scratch / "lien seul").c_str(), &st), 0);
  EXPECT_EQ(ReadFile(outside + "/sub/garder.txt"), "keep");
  EXPECT_EQ(ReadFile(outside + "/fichier.txt"), "keep");
}

TEST(WindowsFolders, MapIntoDriveC) {
  EXPECT_EQ(WindowsFolder(), "C:\\WINDOWS");
  EXPECT_EQ(SystemRoot(), "C:");
  EXPECT_EQ(ProgramFilesFolder(), "C:\\Program Files");
  EXPECT_EQ(SpecialFolder(26), "");
}

}  // namespace
}  // namespace kiv
