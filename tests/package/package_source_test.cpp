#include "package/package_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "package/package_error.h"
#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

struct ZipEntry {
  std::string name;
  std::string body;
  enum class Kind { File, Folder, Link } kind = Kind::File;
};

// Writes a zip with libarchive. Names are UTF-8 and flagged so, unless flagged is false: then
// they go in as raw bytes without the flag, as zip tools on Windows write code-page names.
void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, bool flagged = true,
              bool stored = false) {
  archive* writer = archive_write_new();
  ASSERT_EQ(archive_write_set_format_zip(writer), ARCHIVE_OK);
  if (flagged) archive_write_set_options(writer, "hdrcharset=UTF-8");
  if (stored) archive_write_set_options(writer, "compression=store");
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  for (const ZipEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    if (flagged) {
      archive_entry_update_pathname_utf8(entry, e.name.c_str());
    } else {
      archive_entry_copy_pathname(entry, e.name.c_str());
    }
    switch (e.kind) {
      case ZipEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.body.size()));
        break;
      case ZipEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case ZipEntry::Kind::Link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_perm(entry, 0777);
        archive_entry_copy_symlink(entry, e.body.c_str());
        break;
    }
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
    if (e.kind == ZipEntry::Kind::File && !e.body.empty()) {
      archive_write_data(writer, e.body.data(), e.body.size());
    }
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
}

const std::vector<ZipEntry> kCourse = {
    {"imsmanifest.xml", "<manifest/>"},
    {"lessons/", "", ZipEntry::Kind::Folder},
    {"lessons/Le\xC3\xA7on 1.htm", "<html>le\xC3\xA7on</html>"},
    {"./media/deep/image.gif", "GIF89a"},
};

size_t CacheEntries(const std::string& cache) {
  return ListFolder(cache).size();
}

class PackageSourceTest : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_;
  std::string cache_ = scratch_ / "cache";
};

TEST_F(PackageSourceTest, AFolderIsUsedAsItIs) {
  testing::WriteFile(scratch_ / "course/imsmanifest.xml", "<manifest/>");
  const TPackageSource source = OpenPackage(scratch_ / "course", cache_);
  EXPECT_EQ(source.Folder, std::filesystem::canonical(scratch_ / "course").string() + "/");
  EXPECT_FALSE(source.Unpacked);
  EXPECT_FALSE(FolderExists(cache_));
  EXPECT_THROW(OpenPackage(scratch_ / "nothing here", cache_), PackageError);
}

TEST_F(PackageSourceTest, HomeMovieLayoutIsRecognised) {
  testing::WriteFile(scratch_ / "home/cdrom/cdrom.swf", "FWS");
  testing::WriteFile(scratch_ / "standard/imsmanifest.xml", "<manifest/>");
  EXPECT_TRUE(IsHomeMovieFolder(scratch_ / "home"));
  EXPECT_TRUE(IsHomeMovieFolder(scratch_ / "home/"));
  EXPECT_FALSE(IsHomeMovieFolder(scratch_ / "standard"));
}

TEST_F(PackageSourceTest, AZipIsUnpackedOnceByContent) {
  const std::string zip = scratch_ / "cours d'\xC3\xA9t\xC3\xA9.zip";
  WriteZip(zip, kCourse);
  const TPackageSource first = OpenPackage(zip, cache_);
  EXPECT_TRUE(first.Unpacked);
  EXPECT_EQ(first.Folder.rfind(cache_ + "/", 0), 0u) << first.Folder;
  EXPECT_EQ(testing::ReadFile(first.Folder + "imsmanifest.xml"), "<manifest/>");
  EXPECT_EQ(testing::ReadFile(first.Folder + "lessons/Le\xC3\xA7on 1.htm"),
            "<html>le\xC3\xA7on</html>");
  EXPECT_EQ(testing::ReadFile(first.Folder + "media/deep/image.gif"), "GIF89a");

  // The same bytes under another name: the same folder, not unpacked again (a file changed in
  // the cache stays changed).
  testing::WriteFile(first.Folder + "imsmanifest.xml", "<manifest>kept</manifest>");
  std::filesystem::copy_file(zip, scratch_ / "copy.zip");
  EXPECT_EQ(OpenPackage(scratch_ / "copy.zip", cache_).Folder, first.Folder);
  EXPECT_EQ(testing::ReadFile(first.Folder + "imsmanifest.xml"), "<manifest>kept</manifest>");
  EXPECT_EQ(CacheEntries(cache_), 1u);

  // Changed bytes: a folder of their own.
  std::vector<ZipEntry> changed = kCourse;
  changed[0].body = "<manifest>2</manifest>";
  WriteZip(zip, changed);
  const TPackageSource second = OpenPackage(zip, cache_);
  EXPECT_NE(second.Folder, first.Folder);
  EXPECT_EQ(testing::ReadFile(second.Folder + "imsmanifest.xml"), "<manifest>2</manifest>");
  EXPECT_EQ(CacheEntries(cache_), 2u);
}

// Sets the system that made each entry ("version made by" in the central directory).
void SetMadeByHost(const std::string& zip, unsigned char host) {
  std::string bytes = testing::ReadFile(zip);
  for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4)) {
    bytes[at + 5] = static_cast<char>(host);
  }
  testing::WriteFile(zip, bytes);
}

TEST_F(PackageSourceTest, UnflaggedNamesAreReadAsTheirMakerWroteThem) {
  struct Case {
    const char* what;
    unsigned char host;
    const char* raw_name;
  } cases[] = {
      {"Windows, OEM code page", 0, "Le\x87on \x82t\x82 \x90.htm"},
      {"NTFS, OEM code page", 11, "Le\x87on \x82t\x82 \x90.htm"},
      {"Unix, UTF-8", 3, "Le\xC3\xA7on \xC3\xA9t\xC3\xA9 \xC3\x89.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = scratch_ / (std::string(c.what) + ".zip");
    WriteZip(zip, {{"imsmanifest.xml", "m"}, {c.raw_name, c.what}}, false);
    SetMadeByHost(zip, c.host);
    const TPackageSource source = OpenPackage(zip, cache_);
    EXPECT_EQ(testing::ReadFile(source.Folder + "Le\xC3\xA7on \xC3\xA9t\xC3\xA9 \xC3\x89.htm"),
              c.what);
  }
}

TEST_F(PackageSourceTest, UnsafeEntriesRefuseTheWholeZip) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  } cases[] = {
      {"parent", {{"imsmanifest.xml", "m"}, {"../evil", "x"}}},
      {"nested parent", {{"imsmanifest.xml", "m"}, {"lessons/../../evil", "x"}}},
      {"backslash parent", {{"imsmanifest.xml", "m"}, {"lessons\\..\\..\\evil", "x"}}},
      {"absolute", {{"imsmanifest.xml", "m"}, {"/tmp/evil", "x"}}},
      {"drive", {{"imsmanifest.xml", "m"}, {"C:\\evil", "x"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = scratch_ / "evil.zip";
    WriteZip(zip, c.entries);
    try {
      OpenPackage(zip, cache_);
      ADD_FAILURE() << "unpacked";
    } catch (const PackageError& error) {
      EXPECT_NE(std::string(error.what()).find("evil.zip"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("outside the package"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "evil"));
    EXPECT_FALSE(std::filesystem::exists(cache_ + "/evil"));
    // Nothing is left behind: neither a final folder nor a temporary one.
    EXPECT_EQ(CacheEntries(cache_), 0u);
  }
}

TEST_F(PackageSourceTest, LinksAreNeverMade) {
  std::filesystem::create_directories(scratch_ / "outside");
  const std::string zip = scratch_ / "links.zip";
  WriteZip(zip, {{"imsmanifest.xml", "m"},
                 {"out", scratch_ / "outside", ZipEntry::Kind::Link},
                 {"out/evil", "x"},
                 {"passwd", "/etc/passwd", ZipEntry::Kind::Link}});
  const TPackageSource source = OpenPackage(zip, cache_);
  struct stat st;
  EXPECT_NE(::lstat((source.Folder + "passwd").c_str(), &st), 0);
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "outside/evil"));
  // "out/evil" lands in a real folder of the package.
  ASSERT_EQ(::lstat((source.Folder + "out").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PackageSourceTest, OversizedZipIsRefused) {
  const std::string zip = scratch_ / "big.zip";
  WriteZip(zip, {{"imsmanifest.xml", "m"},
                 {"a.bin", std::string(600, 'a')},
                 {"b.bin", std::string(600, 'b')}});
  TUnpackLimits limits;
  limits.MaxBytes = 1000;
  try {
    OpenPackage(zip, cache_, limits);
    ADD_FAILURE() << "unpacked";
  } catch (const PackageError& error) {
    EXPECT_NE(std::string(error.what()).find("more than 1000 bytes"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(CacheEntries(cache_), 0u);
  limits.MaxBytes = 1201;
  EXPECT_TRUE(OpenPackage(zip, cache_, limits).Unpacked);
}

TEST_F(PackageSourceTest, DamagedZipIsAnErrorNamingIt) {
  const std::string good = scratch_ / "good.zip";
  WriteZip(good, {{"imsmanifest.xml", std::string(4000, 'm')}, {"page.htm", "<html/>"}});
  const std::string zip_bytes = testing::ReadFile(good);
  // An entry stored without compression whose bytes changed: only its checksum tells.
  const std::string stored = scratch_ / "stored.zip";
  WriteZip(stored, {{"imsmanifest.xml", "<manifest>intact</manifest>"}}, true, true);
  std::string bad_crc = testing::ReadFile(stored);
  ASSERT_NE(bad_crc.find("intact"), std::string::npos);
  bad_crc.replace(bad_crc.find("intact"), 6, "broken");
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"text.zip", "this is not a zip at all"},
      {"empty.zip", ""},
      {"truncated.zip", zip_bytes.substr(0, zip_bytes.size() / 3)},
      {"bad-crc.zip", bad_crc},
      {"flipped.zip",
       [&] {
         std::string bytes = zip_bytes;
         for (size_t i = 60; i < 90; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
         return bytes;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteFile(scratch_ / c.name, c.bytes);
    try {
      OpenPackage(scratch_ / c.name, cache_);
      ADD_FAILURE() << "opened";
    } catch (const PackageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.name), std::string::npos) << error.what();
    }
    EXPECT_EQ(CacheEntries(cache_), 0u);
  }
}

TEST_F(PackageSourceTest, AFileAndAFolderOfOneNameAreDamage) {
  const std::string zip = scratch_ / "clash.zip";
  WriteZip(zip, {{"imsmanifest.xml", "m"}, {"lesson", "x"}, {"lesson/page.htm", "y"}});
  try {
    OpenPackage(zip, cache_);
    ADD_FAILURE() << "unpacked";
  } catch (const PackageError& error) {
    EXPECT_NE(std::string(error.what()).find("clash.zip"), std::string::npos) << error.what();
  }
  EXPECT_EQ(CacheEntries(cache_), 0u);
}

TEST_F(PackageSourceTest, AKilledUnpackIsNeverTakenForAComplete) {
  // What a killed unpack leaves: a temporary folder of a process that is gone.
  const std::string zip = scratch_ / "course.zip";
  WriteZip(zip, kCourse);
  const std::string stale = cache_ + "/.unpack-999999999-abcdef";
  testing::WriteFile(stale + "/imsmanifest.xml", "<manifest/>");
  const TPackageSource source = OpenPackage(zip, cache_);
  EXPECT_TRUE(FileExists(source.Folder + "media/deep/image.gif"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_EQ(CacheEntries(cache_), 1u);
}

}  // namespace
}  // namespace kiv
