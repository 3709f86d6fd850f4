#include "lms/stored_document.h"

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

class StoredFileDocument final : public TStoredDocument {
 public:
  StoredFileDocument(const std::string& path, int wait_ms)
      : native_(NativePath(path)), identity_("file:" + native_), wait_ms_(wait_ms) {}

  std::string Read(std::string* version) const override {
    std::string found;
    std::string bytes = ReadRegularFile(native_, kMaxBytes, &found).value_or(std::string());
    if (version) *version = found;
    return bytes;
  }

  std::optional<TUpdated> Update(
      const std::function<std::optional<TReplacement>(const TCurrent&)>& compose) override {
    const std::string folder(FolderPart(native_));
    if (!folder.empty() && !FolderExists(folder) && !MakeFolders(folder)) {
      throw IoError("Cannot make the folder " + folder);
    }
    // Check, backup and replacement are one step for every player that shares the folder.
    const TFileLock lock(folder + "." + std::string(NamePart(native_)) + ".lock", wait_ms_);
    RemoveStaleTemporaries(native_);
    if (IsReadOnlyFile(native_)) throw IoError(native_ + " is read-only: it is left as it is");
    if (IsSpecialFile(native_)) {
      throw IoError(native_ + " is not a regular file: it is left as it is");
    }
    const TCurrent current(FileIdentity(native_), [this] { return Read(nullptr); });
    std::optional<TReplacement> replacement = compose(current);
    if (!replacement) return std::nullopt;
    TUpdated updated;
    if (replacement->keep_current && current.Exists() && !current.Bytes().empty()) {
      updated.backup = KeepNumberedCopy(native_);
    }
    ReplaceFileAtomically(native_, replacement->bytes);
    updated.version = FileIdentity(native_);
    return updated;
  }

  std::string Name() const override { return native_; }
  const std::string& Identity() const override { return identity_; }

 private:
  std::string native_;
  std::string identity_;
  int wait_ms_;
};

class StoredRegistryDocument final : public TStoredDocument {
 public:
  StoredRegistryDocument(std::u16string key, std::u16string name, int wait_ms)
      : key_(std::move(key)),
        name_(std::move(name)),
        identity_("reg:" + RegistryFoldName(key_) + "|" + RegistryFoldName(name_)),
        wait_ms_(wait_ms) {}

  std::string Read(std::string* version) const override {
    std::optional<RegistryStore::Entry> entry = RegistryStore().ReadEntry(key_, name_);
    if (version) *version = entry ? Version(entry->version) : std::string();
    return entry ? std::move(entry->value) : std::string();
  }

  std::optional<TUpdated> Update(
      const std::function<std::optional<TReplacement>(const TCurrent&)>& compose) override {
    RegistryStore store(RegistryPath(), wait_ms_);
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
  int wait_ms_;
};

}  // namespace

std::unique_ptr<TStoredDocument> StoredFile(const std::string& path, int wait_ms) {
  return std::make_unique<StoredFileDocument>(path, wait_ms);
}

std::unique_ptr<TStoredDocument> StoredRegistryValue(std::u16string key, std::u16string name,
                                                     int wait_ms) {
  return std::make_unique<StoredRegistryDocument>(std::move(key), std::move(name), wait_ms);
}

}  // namespace kiv
