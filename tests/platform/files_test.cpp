#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/error.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

TEST(Files, ReadsWholeBytesAndTellsMissingFromUnreadable) {
  ScratchFolder scratch;
  const std::string bytes("a\r\nb\0c\xE9", 7);
  WriteFile(scratch / "f.bin", bytes);
  EXPECT_EQ(ReadFileBytes(scratch / "f.bin"), bytes);
  EXPECT_EQ(ReadFileBytes(scratch / "missing"), std::nullopt);
  EXPECT_EQ(ReadFileBytes(scratch / "missing/deeper"), std::nullopt);
  EXPECT_THROW(ReadFileBytes(scratch.path()), IoError);
}

TEST(Files, WriteEmptiesAnExistingFileAndKeepsItsIdentity) {
  ScratchFolder scratch;
  WriteFile(scratch / "t.txt", "a much longer old content");
  struct stat before;
  ASSERT_EQ(::stat((scratch / "t.txt").c_str(), &before), 0);
  EXPECT_TRUE(WriteFileBytes(scratch / "t.txt", "new"));
  EXPECT_EQ(ReadFile(scratch / "t.txt"), "new");
  struct stat after;
  ASSERT_EQ(::stat((scratch / "t.txt").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_FALSE(WriteFileBytes(scratch / "no/such/folder.txt", "x"));
}

TEST(Files, AtomicReplacementLeavesNoTemporaryAndKeepsTheMode) {
  ScratchFolder scratch;
  const std::string path = scratch / "tracking.xml";
  ReplaceFileAtomically(path, "first");
  EXPECT_EQ(ReadFile(path), "first");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ReplaceFileAtomically(path, "second");
  EXPECT_EQ(ReadFile(path), "second");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ListFolder(scratch.path()).size(), 1u);
  EXPECT_THROW(ReplaceFileAtomically(scratch / "missing/x.xml", "x"), IoError);
}

TEST(Files, FoldersAreMadeListedAndRemoved) {
  ScratchFolder scratch;
  EXPECT_TRUE(MakeFolders(scratch / "a/b/c"));
  EXPECT_TRUE(MakeFolders(scratch / "a/b/c"));
  EXPECT_TRUE(FolderExists(scratch / "a/b"));
  EXPECT_FALSE(FileExists(scratch / "a/b"));
  EXPECT_FALSE(MakeFolder(scratch / "a/b"));
  WriteFile(scratch / "a/file", "x");
  std::vector<FolderEntry> entries = ListFolder(scratch / "a");
  ASSERT_EQ(entries.size(), 2u);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& l, const FolderEntry& r) { return l.name < r.name; });
  EXPECT_EQ(entries[0].name, "b");
  EXPECT_TRUE(entries[0].is_folder);
  EXPECT_EQ(entries[1].name, "file");
  EXPECT_FALSE(entries[1].is_folder);
  EXPECT_FALSE(RemoveEmptyFolder(scratch / "a"));
  EXPECT_TRUE(RemoveFile(scratch / "a/file"));
  EXPECT_TRUE(ListFolder(scratch / "missing").empty());
}

}  // namespace
}  // namespace kiv
