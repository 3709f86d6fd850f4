#pragma once
// The current user's registry (HKEY_CURRENT_USER of the original): string values under key
// paths such as "\Software\vedrix\tracking". It is one SQLite database, registry.sqlite in
// DataFolder() unless KIV_REGISTRY names another file.
//
// Key paths and value names are compared without regard to letter case, as the registry does;
// leading and trailing "\" of a key path are ignored. Values are bytes, stored as given. Every
// write is one transaction, and the database waits for another process that holds it, so two
// processes sharing it neither corrupt it nor lose a committed value.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// KIV_REGISTRY (a relative one under the working folder), else DataFolder() + "/registry.sqlite".
std::string RegistryPath();

class RegistryStore {
 public:
  // Long enough for another player's write of a large tracking document to finish.
  static constexpr int kWaitMs = 10000;

  // Opens (creating it and its folder when missing) the database at path; each call waits up to
  // wait_ms for another process that holds it. IoError, naming the file, when it cannot be
  // opened; BusyError when another process holds it longer; "disk full" said as such.
  explicit RegistryStore(const std::string& path = RegistryPath(), int wait_ms = kWaitMs);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // A value and its version: a number that every write of the value changes, so that a reader
  // can tell whether another process wrote it since.
  struct Entry {
    std::string value;
    int64_t version = 0;
  };

  // The value, or the empty text for a missing key or value.
  std::string ReadString(std::u16string_view key, std::u16string_view name);
  // nullopt when the value does not exist.
  std::optional<std::string> ReadValue(std::u16string_view key, std::u16string_view name);
  bool ValueExists(std::u16string_view key, std::u16string_view name);
  // The value with its version (read together), or nullopt when it does not exist.
  std::optional<Entry> ReadEntry(std::u16string_view key, std::u16string_view name);
  // The version alone, without reading the value; nullopt when it does not exist.
  std::optional<int64_t> ValueVersion(std::u16string_view key, std::u16string_view name);

  // Creates or replaces the value (creating the key) in one transaction and answers its new
  // version. IoError on failure; nothing is then changed.
  int64_t WriteString(std::u16string_view key, std::u16string_view name, std::string_view value);
  // Removes the value; false when there was none.
  bool DeleteValue(std::u16string_view key, std::u16string_view name);

  // Runs work as one immediate transaction: another process's writes wait until it ends, so
  // what work reads is still current when it writes. Committed when work returns; rolled back
  // when it throws (the exception goes on). Not nested.
  void InTransaction(const std::function<void()>& work);

  const std::string& Path() const { return path_; }

 private:
  struct Connection;
  std::string path_;
  std::unique_ptr<Connection> db_;
};

// The text folded for comparison without regard to case (ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic letters), as UTF-8.
std::string RegistryFoldName(std::u16string_view text);

}  // namespace kiv
