#include "lms/stored_document.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/utf8.h"

namespace kiv {

const std::string& TStoredDocument::TCurrent::Bytes() const {
  if (!bytes_) bytes_ = read_ ? read_() : std::string();
  return *bytes_;
}

namespace {

[[noreturn]] void ThrowIo(const std::string& what, const std::string& native) {
  throw IoError(what + " " + native + ": " + std::strerror(errno));
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A file's identity and state: another writer's atomic replacement changes the inode, an
// in-place edit the size or the time.
std::string FileVersion(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

std::string FileVersion(const std::string& native) {
  struct stat info;
  if (::stat(native.c_str(), &info) != 0) return {};
  return FileVersion(info);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  Descriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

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
  struct stat info;
  if (::lstat(backup.c_str(), &info) == 0) return false;
  if (::rename(temp.c_str(), backup.c_str()) != 0) ThrowIo("Cannot write", backup);
  return true;
}

// Keeps the file's bytes under the first free name native.1, native.2, ... and answers that
// name. A hard link keeps them without a copy; where the file system has none, a copy is
// written to a temporary file first, so that a backup is never seen half-written.
std::string KeepNumberedCopy(const std::string& native, const std::string& bytes) {
  std::string temp;
  for (int n = 1;; ++n) {
    const std::string backup = native + "." + std::to_string(n);
    if (temp.empty()) {
      if (::link(native.c_str(), backup.c_str()) == 0) {
        SyncFolder(std::string(FolderPart(native)));
        return backup;
      }
      if (errno == EEXIST) continue;
      if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) {
        ThrowIo("Cannot keep a backup of", native);
      }
      temp = std::string(FolderPart(native)) + "." + std::string(NamePart(native)) + ".XXXXXX";
      Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
      if (fd.get() < 0) ThrowIo("Cannot keep a backup of", native);
      const bool ok = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
      if (::close(fd.release()) != 0 || !ok) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        ThrowIo("Cannot keep a backup of", native);
      }
    }
    try {
      if (NameWithoutReplacing(temp, backup)) {
        SyncFolder(std::string(FolderPart(native)));
        return backup;
      }
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
}

class StoredFileDocument final : public TStoredDocument {
 public:
  explicit StoredFileDocument(const std::string& path)
      : native_(NativePath(path)), identity_("file:" + native_) {}

  std::string Read(std::string* version) const override {
    std::string bytes;
    const std::string found = ReadOpen(&bytes);
    if (version) *version = found;
    return bytes;
  }

  std::optional<TUpdated> Update(
      const std::function<std::optional<TReplacement>(const TCurrent&)>& compose) override {
    const std::string folder(FolderPart(native_));
    if (!folder.empty() && !FolderExists(folder) && !MakeFolders(folder)) {
      throw IoError("Cannot make the folder " + folder);
    }
    const TCurrent current(FileVersion(native_), [this] {
      std::string bytes;
      ReadOpen(&bytes);
      return bytes;
    });
    std::optional<TReplacement> replacement = compose(current);
    if (!replacement) return std::nullopt;
    TUpdated updated;
    if (replacement->keep_current && current.Exists() && !current.Bytes().empty()) {
      updated.backup = KeepNumberedCopy(native_, current.Bytes());
    }
    ReplaceFileAtomically(native_, replacement->bytes);
    updated.version = FileVersion(native_);
    return updated;
  }

  std::string Name() const override { return native_; }
  const std::string& Identity() const override { return identity_; }

 private:
  // Reads the bytes and answers the version of what was read (empty when there is no file).
  std::string ReadOpen(std::string* bytes) const {
    // Without blocking: a FIFO in the document's place must not hold the player.
    Descriptor fd(::open(native_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      ThrowIo("Cannot open", native_);
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) ThrowIo("Cannot read", native_);
    if (!S_ISREG(info.st_mode)) {
      throw IoError("Cannot read " + native_ + ": it is not a regular file");
    }
    bytes->resize(static_cast<size_t>(info.st_size) + 1);
    size_t filled = 0;
    for (;;) {
      if (filled == bytes->size()) bytes->resize(bytes->size() * 2);
      const ssize_t n = ::read(fd.get(), bytes->data() + filled, bytes->size() - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowIo("Cannot read", native_);
      if (n == 0) break;
      filled += static_cast<size_t>(n);
    }
    bytes->resize(filled);
    return FileVersion(info);
  }

  std::string native_;
  std::string identity_;
};

class StoredRegistryDocument final : public TStoredDocument {
 public:
  StoredRegistryDocument(std::u16string key, std::u16string name)
      : key_(std::move(key)),
        name_(std::move(name)),
        identity_("reg:" + RegistryFoldName(key_) + "|" + RegistryFoldName(name_)) {}

  std::string Read(std::string* version) const override {
    std::optional<RegistryStore::Entry> entry = RegistryStore().ReadEntry(key_, name_);
    if (version) *version = entry ? Version(entry->version) : std::string();
    return entry ? std::move(entry->value) : std::string();
  }

  std::optional<TUpdated> Update(
      const std::function<std::optional<TReplacement>(const TCurrent&)>& compose) override {
    RegistryStore store;
    std::optional<TUpdated> updated;
    store.InTransaction([&] {
      std::optional<RegistryStore::Entry> entry = store.ReadEntry(key_, name_);
      std::string stored = entry ? std::move(entry->value) : std::string();
      const TCurrent current(entry ? Version(entry->version) : std::string(),
                             [&stored] { return stored; });
      std::optional<TReplacement> replacement = compose(current);
      if (!replacement) return;
      updated.emplace();
      if (replacement->keep_current && !stored.empty()) {
        int n = 1;
        while (store.ValueExists(key_, BackupName(n))) ++n;
        store.WriteString(key_, BackupName(n), stored);
        updated->backup = ValueName(BackupName(n));
      }
      updated->version = Version(store.WriteString(key_, name_, replacement->bytes));
    });
    return updated;
  }

  std::string Name() const override { return ValueName(name_); }
  const std::string& Identity() const override { return identity_; }

 private:
  static std::string Version(int64_t version) { return "v" + std::to_string(version); }
  std::u16string BackupName(int n) const { return name_ + u"." + Wide(std::to_string(n)); }
  std::string ValueName(std::u16string_view name) const {
    return "registry value \"" + EncodeUtf8(name) + "\" of " + EncodeUtf8(key_);
  }

  std::u16string key_;
  std::u16string name_;
  std::string identity_;
};

}  // namespace

std::unique_ptr<TStoredDocument> StoredFile(const std::string& path) {
  return std::make_unique<StoredFileDocument>(path);
}

std::unique_ptr<TStoredDocument> StoredRegistryValue(std::u16string key, std::u16string name) {
  return std::make_unique<StoredRegistryDocument>(std::move(key), std::move(name));
}

}  // namespace kiv
