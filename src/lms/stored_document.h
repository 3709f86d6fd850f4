#pragma once
// One stored document of the LMS runtime (a learner's tracking, a course's users): a file, or a
// value of the registry store. The runtime reads it, and replaces it through Update, which keeps
// the current document as a numbered backup first when asked (tracking.xml.1, ... beside a file;
// values "tracking.1", ... beside a registry value). Neither the document nor a backup is ever
// left half-written, even when the process dies during the update.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiv {

class TStoredDocument {
 public:
  // A stored document larger than this is not read (a tracking document of 200 sessions of a
  // 100-SCO course is about 10 MiB).
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  virtual ~TStoredDocument() = default;

  // The document as it is stored now: its bytes, read on first use, and a version that every
  // write changes (empty when nothing is stored).
  class TCurrent {
   public:
    explicit TCurrent(std::string version, std::function<std::string()> read)
        : version_(std::move(version)), read_(std::move(read)) {}
    const std::string& Version() const { return version_; }
    bool Exists() const { return !version_.empty(); }
    // IoError when the document cannot be read.
    const std::string& Bytes() const;

   private:
    std::string version_;
    std::function<std::string()> read_;
    mutable std::optional<std::string> bytes_;
  };

  // What replaces the stored document.
  struct TReplacement {
    std::string bytes;
    bool keep_current = false;  // keep a non-empty current document as a numbered backup first
  };

  struct TUpdated {
    std::string version;  // the version of what was written
    std::string backup;   // the backup's name (as Name() gives names); empty when none was made
  };

  // Reads what is stored (bytes and version; empty when nothing is). IoError when it cannot, or
  // when it is larger than kMaxBytes or not a regular file.
  virtual std::string Read(std::string* version) const = 0;

  // Shows compose what is stored now and replaces it with what compose answers (nothing is
  // written when it answers nullopt): the backup, when asked for, first. In the registry store
  // the whole update is one transaction. IoError, naming the document, when the folder cannot be
  // made or the backup or the document cannot be written; the stored document is then as it was.
  // Exceptions from compose go on unchanged, with nothing written.
  virtual std::optional<TUpdated> Update(
      const std::function<std::optional<TReplacement>(const TCurrent&)>& compose) = 0;

  // For messages: the file's native path, or: registry value "NAME" of KEY.
  virtual std::string Name() const = 0;
  // Equal for two objects that name the same stored document.
  virtual const std::string& Identity() const = 0;
};

// The file at an 8-bit path (NativePath maps it); its folder is made when an update needs it.
// An update waits up to wait_ms for another player that updates it (BusyError after that).
std::unique_ptr<TStoredDocument> StoredFile(const std::string& path, int wait_ms);
// The value name under key in the registry store (RegistryPath()), with the same wait.
std::unique_ptr<TStoredDocument> StoredRegistryValue(std::u16string key, std::u16string name,
                                                     int wait_ms);

}  // namespace kiv
