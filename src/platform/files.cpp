#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/error.h"
#include "platform/file_descriptor.h"
#include "platform/paths.h"

namespace kiv {
namespace {

std::string ErrnoText() {
  // In the words a learner acts on.
  if (errno == ENOSPC || errno == EDQUOT) return "disk full";
  return std::strerror(errno);
}

[[noreturn]] void ThrowIo(std::string_view what, const std::string& path) {
  throw IoError(std::string(what) + " \"" + path + "\": " + ErrnoText());
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

mode_t NewFileMode() {
  // umask can only be read by setting it; read it once.
  static const mode_t mode = [] {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Empties the folder open as fd, which it takes over, entry by entry. Entries are looked at with
// the folder's descriptor and without following links, so a link swapped in meanwhile is removed,
// not entered.
bool EmptyFolderAt(int fd) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int folder = ::dirfd(dir.get());
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      const int child = ::openat(folder, name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || !EmptyFolderAt(child)) return false;
      if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return false;
    } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool FileExists(std::string_view path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(std::string_view path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSpecialFile(std::string_view path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(std::string_view path) {
  const std::string native = NativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The permission bits too: the superuser may write anything, yet a read-only mark is meant.
  return (st.st_mode & 0222) == 0 || ::access(native.c_str(), W_OK) != 0;
}

bool MakeFolder(std::string_view path) { return ::mkdir(NativePath(path).c_str(), 0777) == 0; }

bool MakeFolders(std::string_view path) {
  const std::string native = NativePath(path);
  for (size_t pos = native.find('/', 1); pos != std::string::npos;
       pos = native.find('/', pos + 1)) {
    ::mkdir(native.substr(0, pos).c_str(), 0777);
  }
  ::mkdir(native.c_str(), 0777);
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveFile(std::string_view path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool RemoveEmptyFolder(std::string_view path) { return ::rmdir(NativePath(path).c_str()) == 0; }

bool RemoveFolderTree(std::string_view path) {
  std::string native = NativePath(path);
  // "link/" would name the folder the link points to.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return false;
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return ::unlink(native.c_str()) == 0;
  if (!S_ISDIR(st.st_mode)) return false;
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd >= 0 && EmptyFolderAt(fd) && ::rmdir(native.c_str()) == 0;
}

std::vector<FolderEntry> ListFolder(std::string_view path) {
  const std::string native = NativePath(path);
  std::vector<FolderEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native.c_str()), ::closedir);
  if (!dir) return entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      is_folder = ::stat(JoinPath(native, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), is_folder});
  }
  return entries;
}

namespace {

[[noreturn]] void TooLarge(const std::string& native, size_t max_bytes) {
  throw IoError("Cannot read \"" + native + "\": it holds more than " +
                std::to_string(max_bytes >> 20) + " MiB");
}

// The rest of an open file, from a size hint. One byte more than the size, so that the read which
// finds the end needs no larger buffer (a file that grew meanwhile still reads whole).
std::string ReadToEnd(int fd, off_t size, const std::string& native,
                      size_t max_bytes = SIZE_MAX) {
  std::string bytes;
  bytes.resize(size > 0 ? static_cast<size_t>(size) + 1 : 4096);
  size_t filled = 0;
  for (;;) {
    if (filled > max_bytes) TooLarge(native, max_bytes);
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIo("Cannot read", native);
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

std::string Identity(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
         std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

void SyncFolder(const std::string& folder) {
  FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

std::optional<std::string> ReadFileBytes(std::string_view path) {
  const std::string native = NativePath(path);
  FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowIo("Cannot open", native);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowIo("Cannot read", native);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    ThrowIo("Cannot read", native);
  }
  return ReadToEnd(fd.get(), st.st_size, native);
}

std::optional<std::string> ReadRegularFile(std::string_view path, size_t max_bytes,
                                           std::string* identity) {
  const std::string native = NativePath(path);
  // Without blocking: a FIFO in a document's place must not hold the reader.
  FileDescriptor fd(::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    ThrowIo("Cannot open", native);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) ThrowIo("Cannot read", native);
  if (!S_ISREG(st.st_mode)) {
    throw IoError("Cannot read \"" + native + "\": it is not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > max_bytes) TooLarge(native, max_bytes);
  if (identity) *identity = Identity(st);
  return ReadToEnd(fd.get(), st.st_size, native, max_bytes);
}

std::string FileIdentity(std::string_view path) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return {};
  return Identity(st);
}

bool WriteFileBytes(std::string_view path, std::string_view bytes) {
  const std::string native = NativePath(path);
  FileDescriptor fd(::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return false;
  if (!WriteAll(fd.get(), bytes)) ThrowIo("Cannot write", native);
  if (::close(fd.release()) != 0) ThrowIo("Cannot write", native);
  return true;
}

void ReplaceFileAtomically(std::string_view path, std::string_view bytes) {
  const std::string native = NativePath(path);
  std::string folder(FolderPart(native));
  std::string temp = folder + "." + std::string(NamePart(native)) + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) ThrowIo("Cannot write", native);
  struct stat old;
  mode_t mode = ::stat(native.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
  bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  ok = ::close(fd.release()) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), native.c_str()) != 0) {
    int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    ThrowIo("Cannot write", native);
  }
  // The rename is durable only once the folder itself is flushed.
  SyncFolder(folder);
}

namespace {

// Gives the whole temporary file the name backup unless that name is taken (false then).
bool NameWithoutReplacing(const std::string& temp, const std::string& backup) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) ThrowIo("Cannot write", backup);
  // A file system that cannot refuse to replace: a link, or a rename after a look.
  if (::link(temp.c_str(), backup.c_str()) == 0) {
    ::unlink(temp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat st;
  if (::lstat(backup.c_str(), &st) == 0) return false;
  if (::rename(temp.c_str(), backup.c_str()) != 0) ThrowIo("Cannot write", backup);
  return true;
}

}  // namespace

std::string KeepNumberedCopy(std::string_view path) {
  const std::string native = NativePath(path);
  const std::string folder(FolderPart(native));
  std::string temp;
  for (int n = 1;; ++n) {
    const std::string backup = native + "." + std::to_string(n);
    if (temp.empty()) {
      if (::link(native.c_str(), backup.c_str()) == 0) {
        SyncFolder(folder);
        return backup;
      }
      if (errno == EEXIST) continue;
      if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) {
        ThrowIo("Cannot keep a backup of", native);
      }
      // No hard links here: a copy, written whole under a temporary name first.
      const std::optional<std::string> bytes = ReadRegularFile(native, SIZE_MAX);
      if (!bytes) ThrowIo("Cannot keep a backup of", native);
      temp = folder + "." + std::string(NamePart(native)) + ".XXXXXX";
      FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
      if (fd.get() < 0) ThrowIo("Cannot keep a backup of", native);
      const bool ok = WriteAll(fd.get(), *bytes) && ::fsync(fd.get()) == 0;
      if (::close(fd.release()) != 0 || !ok) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        ThrowIo("Cannot keep a backup of", native);
      }
    }
    try {
      if (NameWithoutReplacing(temp, backup)) {
        SyncFolder(folder);
        return backup;
      }
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
}

TFileLock::TFileLock(std::string_view path, int wait_ms) {
  const std::string native = NativePath(path);
  FileDescriptor fd(::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) ThrowIo("Cannot lock", native);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // A lock of the open file itself, not of the process, where the system has them: two runtimes
  // in one process then exclude each other too.
  int command = F_OFD_SETLK;
  int waited = 0;
  for (int pause = 2;;) {
    if (::fcntl(fd.get(), command, &lock) == 0) break;
    if (errno == EINVAL && command == F_OFD_SETLK) {
      command = F_SETLK;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EACCES && errno != EAGAIN) ThrowIo("Cannot lock", native);
    if (waited >= wait_ms) {
      throw BusyError("Cannot lock \"" + native + "\": another player holds it");
    }
    ::usleep(static_cast<useconds_t>(pause) * 1000);
    waited += pause;
    pause = std::min(pause * 2, 50);
  }
  fd_ = fd.release();
}

TFileLock::~TFileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

void RemoveStaleTemporaries(std::string_view path) {
  const std::string native = NativePath(path);
  const std::string folder(FolderPart(native));
  const std::string prefix = "." + std::string(NamePart(native)) + ".";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          ::closedir);
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    // mkostemp's six characters after the prefix; the lock file's "lock" is not one of ours.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) {
      ::unlink((folder + std::string(name)).c_str());
    }
  }
}

}  // namespace kiv
