#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/error.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

using testing::ScopedEnv;
using testing::ScratchFolder;

TEST(RegistryTest, WhereTheDatabaseLives) {
  ScopedEnv data("XDG_DATA_HOME", "/data/home");
  {
    ScopedEnv unset("KIV_REGISTRY", std::nullopt);
    EXPECT_EQ(RegistryPath(), "/data/home/kivplayer/registry.sqlite");
  }
  ScopedEnv set("KIV_REGISTRY", "/elsewhere/r.sqlite");
  EXPECT_EQ(RegistryPath(), "/elsewhere/r.sqlite");
  // A relative one is the user's, under the working folder, wherever the course is.
  ScratchFolder scratch;
  testing::ScopedWorkingFolder working(scratch.path());
  testing::ScopedProgramFolder course(scratch / "course");
  ScopedEnv relative("KIV_REGISTRY", "reg/r.sqlite");
  EXPECT_EQ(RegistryPath(), std::filesystem::current_path().string() + "/reg/r.sqlite");
}

TEST(RegistryTest, ValuesUnderKeysWithoutRegardToCase) {
  ScratchFolder folder;
  const std::string path = folder / "sub/registry.sqlite";  // the folder is made
  {
    RegistryStore store(path);
    EXPECT_EQ(store.ReadString(u"\\Software\\vedrix", u"tracking"), "");
    EXPECT_FALSE(store.ReadValue(u"\\Software\\vedrix", u"tracking").has_value());

    store.WriteString(u"\\Software\\vedrix\\tracking\\\u00C9l\u00E8ve", u"Tracking", "first");
    store.WriteString(u"\\SOFTWARE\\VEDRIX\\TRACKING\\\u00E9L\u00C8VE\\", u"TRACKING", "second");
    const std::string binary("\0\xE9\xFF<x>", 6);
    store.WriteString(u"Software\\vedrix", u"bytes", binary);
    store.WriteString(u"Software\\vedrix", u"empty", "");

    EXPECT_EQ(store.ReadString(u"software\\Vedrix\\tracking\\\u00E9l\u00E8ve", u"tracking"),
              "second");
    EXPECT_EQ(store.ReadString(u"\\Software\\vedrix", u"BYTES"), binary);
    EXPECT_TRUE(store.ValueExists(u"\\Software\\vedrix", u"empty"));
    EXPECT_EQ(store.ReadString(u"\\Software", u"bytes"), "") << "values belong to one key";
    EXPECT_EQ(store.ReadString(u"\\Software\\vedrix\\tracking", u"tracking"), "");

    // Every write gives the value a new version; reading it back gives the same.
    const int64_t v1 = store.WriteString(u"\\Software\\vedrix", u"versioned", "1");
    EXPECT_EQ(store.ValueVersion(u"\\SOFTWARE\\vedrix", u"VERSIONED"), v1);
    const int64_t v2 = store.WriteString(u"\\Software\\vedrix", u"versioned", "1");
    EXPECT_NE(v2, v1);
    const auto entry = store.ReadEntry(u"\\Software\\vedrix", u"versioned");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value, "1");
    EXPECT_EQ(entry->version, v2);
    EXPECT_FALSE(store.ValueVersion(u"\\Software\\vedrix", u"none").has_value());

    EXPECT_TRUE(store.DeleteValue(u"\\software\\vedrix", u"Empty"));
    EXPECT_FALSE(store.DeleteValue(u"\\software\\vedrix", u"Empty"));
  }
  RegistryStore reopened(path);
  EXPECT_EQ(reopened.ReadString(u"\\Software\\vedrix\\tracking\\\u00C9L\u00C8VE", u"tracking"),
            "second");
  EXPECT_FALSE(reopened.ValueExists(u"\\Software\\vedrix", u"empty"));
}

TEST(RegistryTest, UnopenableDatabaseNamesTheFile) {
  ScratchFolder folder;
  testing::WriteFile(folder / "file", "x");
  try {
    RegistryStore store(folder / "file/registry.sqlite");
    FAIL() << "opened";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find(folder / "file/registry.sqlite"), std::string::npos);
  }
}

TEST(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  ScratchFolder folder;
  const std::string path = folder / "registry.sqlite";
  constexpr int kWrites = 60;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = ::fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      int status = 0;
      try {
        // Each process opens the database afresh for every write, as the runtime does.
        for (int i = 0; i < kWrites; ++i) {
          RegistryStore store(path);
          const std::string text = std::to_string(child) + ":" + std::to_string(i);
          store.WriteString(
              u"\\Software\\vedrix\\p" + std::u16string(1, u'0' + child),
              u"v" + std::u16string(1, u'a' + i % 26) + std::u16string(1, u'a' + i / 26),
              std::string(2000, 'x') + text);
          store.WriteString(u"\\Software\\vedrix", u"shared", text);
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %d: %s\n", child, e.what());
        status = 1;
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
  }
  RegistryStore store(path);
  for (int child = 0; child < 2; ++child) {
    for (int i = 0; i < kWrites; ++i) {
      const std::string text = std::to_string(child) + ":" + std::to_string(i);
      EXPECT_EQ(store.ReadString(
                    u"\\Software\\vedrix\\p" + std::u16string(1, u'0' + child),
                    u"v" + std::u16string(1, u'a' + i % 26) + std::u16string(1, u'a' + i / 26)),
                std::string(2000, 'x') + text);
    }
  }
  const std::string last = store.ReadString(u"\\Software\\vedrix", u"shared");
  EXPECT_TRUE(last == "0:" + std::to_string(kWrites - 1) ||
              last == "1:" + std::to_string(kWrites - 1))
      << last;

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
}

}  // namespace
}  // namespace kiv
