#include "package/package_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "package/package_error.h"
#include "package/sha256.h"
#include "package/zip_names.h"
#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"

// The cache is written with plain POSIX calls on absolute native paths, not through NativePath:
// its letter-case matching would merge "A.htm" and "a.htm" of one zip into one file.
namespace kiv {
namespace {

constexpr std::string_view kTempPrefix = ".unpack-";

[[noreturn]] void ThrowIo(std::string_view what, const std::string& path) {
  throw IoError(std::string(what) + " \"" + path + "\": " + std::strerror(errno));
}

std::string Quoted(std::string_view path) {
  return "\"" + std::string(path) + "\"";
}

std::string HashOfFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) ThrowIo("Cannot open", path);
  TSha256 sha;
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowIo("Cannot read", path);
    if (n == 0) break;
    sha.Update(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  return sha.FinishHex();
}

// The entry's name as a path relative to the package root ("a/b.htm"); empty for an entry that
// names the root itself; nullopt for a name that would leave the root.
std::optional<std::string> SafeEntryPath(std::string name) {
  for (char& ch : name) {
    if (ch == '\\') ch = '/';
  }
  if (name.empty() || name[0] == '/') return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // "C:..."
  std::string path;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part = std::string_view(name).substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!path.empty()) path += '/';
      path += part;
    }
    start = end + 1;
  }
  return path;
}

// libarchive converts names flagged UTF-8 to the character set of the current locale, which is
// plain ASCII in the C locale that a player may run in. This thread reads in a UTF-8 locale while
// it unpacks, so such names arrive unchanged; the rest of the process keeps its locale.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (locale_) old_ = ::uselocale(locale_);
  }
  ~ScopedUtf8Locale() {
    if (!locale_) return;
    ::uselocale(old_);
    ::freelocale(locale_);
  }
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

 private:
  locale_t locale_;
  locale_t old_ = LC_GLOBAL_LOCALE;
};

// Makes the folders of relative (a path below root), each without following a link.
void MakeFoldersBelow(const std::string& zip, const std::string& root, std::string_view relative) {
  size_t at = 0;
  while ((at = relative.find('/', at)) != std::string_view::npos) {
    const std::string folder = root + "/" + std::string(relative.substr(0, at));
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) ThrowIo("Cannot make", folder);
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      throw PackageError(Quoted(zip) + " is damaged: " + Quoted(relative.substr(0, at)) +
                         " is both a file and a folder");
    }
    ++at;
  }
}

bool ProcessIsGone(pid_t pid) {
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporary folders that unpacks killed midway left behind (their process is gone).
void RemoveStaleUnpacks(const std::string& cache) {
  for (const FolderEntry& entry : ListFolder(cache)) {
    if (!entry.is_folder || entry.name.rfind(kTempPrefix, 0) != 0) continue;
    // .unpack-<pid>-XXXXXX
    const std::string rest = entry.name.substr(kTempPrefix.size());
    const pid_t pid = static_cast<pid_t>(std::atol(rest.c_str()));
    if (ProcessIsGone(pid)) RemoveFolderTree(cache + "/" + entry.name);
  }
}

void UnpackInto(const std::string& zip, const std::string& folder, const TUnpackLimits& limits) {
  std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  if (!reader) throw PackageError("Cannot unpack " + Quoted(zip) + ": out of memory");
  archive_read_support_format_zip(reader.get());
  auto damaged = [&](std::string_view what) {
    const char* why = archive_error_string(reader.get());
    return PackageError(Quoted(zip) + " " + std::string(what) +
                        (why ? ": " + std::string(why) : ""));
  };
  if (archive_read_open_filename(reader.get(), zip.c_str(), 1 << 16) != ARCHIVE_OK) {
    throw damaged("is not a readable zip");
  }
  const TZipNameTexts unflagged = ReadUnflaggedZipNames(zip);
  uint64_t total = 0;
  size_t entries = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // A warning is damage too: libarchive reports a checksum mismatch as one.
    if (status != ARCHIVE_OK) throw damaged("is damaged");
    if (++entries > limits.MaxEntries) {
      throw PackageError(Quoted(zip) + " holds more than " + std::to_string(limits.MaxEntries) +
                         " entries");
    }
    // Flagged names arrive as UTF-8, unflagged ones as their raw bytes.
    const char* raw_name = archive_entry_pathname(entry);
    if (!raw_name) throw damaged("has an entry name that cannot be read");
    const auto found = unflagged.find(std::string_view(raw_name));
    const std::string name = found != unflagged.end() && found->second == TZipNameText::Oem437
                                 ? Oem437ToUtf8(raw_name)
                                 : ValidUtf8(raw_name);
    const std::optional<std::string> path = SafeEntryPath(name);
    if (!path) {
      throw PackageError(Quoted(zip) + " is refused: its entry " + Quoted(name) +
                         " would be written outside the package");
    }
    if (path->empty()) continue;
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      MakeFoldersBelow(zip, folder, *path + "/");
      continue;
    }
    // Links (symbolic and hard), devices and FIFOs are never made.
    if (type != AE_IFREG || archive_entry_hardlink(entry) != nullptr) continue;
    MakeFoldersBelow(zip, folder, *path);
    const std::string target = folder + "/" + *path;
    FileDescriptor fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
      if (errno == EISDIR || errno == ELOOP) {
        throw PackageError(Quoted(zip) + " is damaged: its entry " + Quoted(name) +
                           " is both a file and a folder");
      }
      ThrowIo("Cannot write", target);
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
      if (read == ARCHIVE_EOF) break;
      if (read != ARCHIVE_OK) throw damaged("is damaged at " + Quoted(name));
      // Sparse entries give offsets; zip entries never do, but honour them.
      if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0)
        ThrowIo("Cannot write", target);
      total += size;
      if (total > limits.MaxBytes) {
        throw PackageError(Quoted(zip) + " is refused: it unpacks to more than " +
                           std::to_string(limits.MaxBytes) + " bytes");
      }
      const char* bytes = static_cast<const char*>(block);
      while (size > 0) {
        const ssize_t n = ::write(fd.get(), bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowIo("Cannot write", target);
        bytes += n;
        size -= static_cast<size_t>(n);
      }
    }
    if (::close(fd.release()) != 0) ThrowIo("Cannot write", target);
  }
}

std::string Absolute(const std::string& native) {
  char* resolved = ::realpath(native.c_str(), nullptr);
  if (!resolved) ThrowIo("Cannot open", native);
  std::string path(resolved);
  ::free(resolved);
  return path;
}

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

TPackageSource UnpackZip(const std::string& zip, const std::string& cache,
                         const TUnpackLimits& limits) {
  const std::string identity = FileIdentity(zip);
  const std::string hash = HashOfFile(zip);
  const ScopedUtf8Locale utf8_locale;
  const std::string final_folder = cache + "/" + hash;
  if (FolderExists(final_folder)) return {WithSlash(final_folder), true};

  if (!MakeFolders(cache)) ThrowIo("Cannot make", cache);
  RemoveStaleUnpacks(cache);
  std::string temp =
      cache + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (::mkdtemp(temp.data()) == nullptr) ThrowIo("Cannot make a folder in", cache);
  try {
    UnpackInto(zip, temp, limits);
    if (FileIdentity(zip) != identity) {
      throw PackageError(Quoted(zip) + " changed while it was unpacked; open it again");
    }
    ::chmod(temp.c_str(), 0755);
    // The files reach the disk before the folder takes its final name.
    FileDescriptor folder_fd(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0 || ::syncfs(folder_fd.get()) != 0) ThrowIo("Cannot write", temp);
    if (::rename(temp.c_str(), final_folder.c_str()) != 0) {
      // Another player finished the same zip first: use its folder.
      if ((errno != EEXIST && errno != ENOTEMPTY) || !FolderExists(final_folder)) {
        ThrowIo("Cannot make", final_folder);
      }
      RemoveFolderTree(temp);
    }
  } catch (...) {
    RemoveFolderTree(temp);
    throw;
  }
  return {WithSlash(final_folder), true};
}

}  // namespace

bool IsHomeMovieFolder(std::string_view folder) {
  return FileExists(JoinPath(folder, "cdrom/cdrom.swf"));
}

std::string PackageCacheFolder() {
  return JoinPath(DataFolder(), "packages");
}

TPackageSource OpenPackage(std::string_view path, const TUnpackLimits& limits) {
  return OpenPackage(path, PackageCacheFolder(), limits);
}

TPackageSource OpenPackage(std::string_view path, std::string_view cache_folder,
                           const TUnpackLimits& limits) {
  const std::string native = NativePath(path);
  struct stat st;
  if (native.empty() || ::stat(native.c_str(), &st) != 0) {
    throw PackageError("No package at " + Quoted(native.empty() ? path : native));
  }
  if (S_ISDIR(st.st_mode)) return {WithSlash(Absolute(native)), false};
  if (!S_ISREG(st.st_mode)) {
    throw PackageError(Quoted(native) + " is neither a folder nor a zip file");
  }
  std::string cache(cache_folder);
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  return UnpackZip(Absolute(native), cache, limits);
}

}  // namespace kiv
