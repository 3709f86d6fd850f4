#include "platform/registry.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace kiv {
namespace {


char16_t FoldUnit(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return static_cast<char16_t>(c + 1);
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return static_cast<char16_t>(c + 1);
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return static_cast<char16_t>(c + 1);
  if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return static_cast<char16_t>(c + 1);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

std::string KeyFold(std::u16string_view key) {
  while (!key.empty() && key.front() == u'\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == u'\\') key.remove_suffix(1);
  return RegistryFoldName(key);
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) AppendUtf8(out, unit);
  return out;
}

}  // namespace

std::string RegistryFoldName(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) AppendUtf8(out, FoldUnit(unit));
  return out;
}

std::string RegistryPath() {
  const char* env = std::getenv("KIV_REGISTRY");
  if (env && *env) return FromWorkingFolder(env);
  return DataFolder() + "/registry.sqlite";
}

struct RegistryStore::Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
};

namespace {

// The error of the connection's last call, in words a learner can act on: another program holds
// the registry, or the disk is full.
[[noreturn]] void ThrowFailure(sqlite3* db, const std::string& path, std::string text = {}) {
  if (text.empty()) text = sqlite3_errmsg(db);
  const int code = sqlite3_errcode(db) & 0xFF;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    throw BusyError("Registry " + path + " is in use by another program (" + text + ")");
  }
  const int system = sqlite3_system_errno(db);
  if (code == SQLITE_FULL || system == ENOSPC || system == EDQUOT) {
    throw IoError("Registry " + path + ": disk full");
  }
  throw IoError("Registry " + path + ": " + text);
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql, const std::string& path) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail(path);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, std::string_view text) {
    sqlite3_bind_blob(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(stmt_); }
  std::string Column(int index) {
    const void* data = sqlite3_column_blob(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
  }
  int64_t Integer(int index) { return sqlite3_column_int64(stmt_, index); }
  [[noreturn]] void Fail(const std::string& path) { ThrowFailure(db_, path); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql, const std::string& path) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "";
    sqlite3_free(message);
    ThrowFailure(db, path, text);
  }
}

// Turning a new database to WAL needs it alone for a moment, and SQLite answers a second process
// doing the same at that moment "busy" at once instead of calling the busy handler: wait here as
// the busy timeout would. Once the database is in WAL the pragma takes no lock.
void EnableWal(sqlite3* db, const std::string& path, int wait_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (true) {
    const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return;
    if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= give_up) {
      ThrowFailure(db, path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

RegistryStore::RegistryStore(const std::string& path, int wait_ms)
    : path_(path), db_(new Connection) {
  const std::string folder(FolderPart(path_));
  if (!folder.empty()) MakeFolders(folder);
  if (sqlite3_open_v2(path_.c_str(), &db_->db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string text = db_->db ? sqlite3_errmsg(db_->db) : "out of memory";
    throw IoError("Registry " + path_ + ": " + text);
  }
  sqlite3_busy_timeout(db_->db, wait_ms);
  // WAL lets readers go on while another process writes; each commit is durable on its own.
  EnableWal(db_->db, path_, wait_ms);
  Exec(db_->db, "PRAGMA synchronous=FULL", path_);
  Exec(db_->db,
       "CREATE TABLE IF NOT EXISTS registry_values ("
       " key_fold BLOB NOT NULL, name_fold BLOB NOT NULL,"
       " key BLOB NOT NULL, name BLOB NOT NULL, value BLOB NOT NULL,"
       " version INTEGER NOT NULL,"
       " PRIMARY KEY (key_fold, name_fold))",
       path_);
  // A database from before values had versions gets the column.
  Statement columns(db_->db,
                    "SELECT 1 FROM pragma_table_info('registry_values')"
                    " WHERE name = 'version'",
                    path_);
  if (columns.Step() != SQLITE_ROW) {
    Exec(db_->db, "ALTER TABLE registry_values ADD COLUMN version INTEGER NOT NULL DEFAULT 0",
         path_);
  }
}

RegistryStore::~RegistryStore() = default;

std::optional<RegistryStore::Entry> RegistryStore::ReadEntry(std::u16string_view key,
                                                             std::u16string_view name) {
  Statement select(
      db_->db, "SELECT value, version FROM registry_values WHERE key_fold = ?1 AND name_fold = ?2",
      path_);
  select.Bind(1, KeyFold(key));
  select.Bind(2, RegistryFoldName(name));
  int rc = select.Step();
  if (rc == SQLITE_ROW) return Entry{select.Column(0), select.Integer(1)};
  if (rc != SQLITE_DONE) select.Fail(path_);
  return std::nullopt;
}

std::optional<int64_t> RegistryStore::ValueVersion(std::u16string_view key,
                                                   std::u16string_view name) {
  Statement select(
      db_->db, "SELECT version FROM registry_values WHERE key_fold = ?1 AND name_fold = ?2", path_);
  select.Bind(1, KeyFold(key));
  select.Bind(2, RegistryFoldName(name));
  int rc = select.Step();
  if (rc == SQLITE_ROW) return select.Integer(0);
  if (rc != SQLITE_DONE) select.Fail(path_);
  return std::nullopt;
}

std::optional<std::string> RegistryStore::ReadValue(std::u16string_view key,
                                                    std::u16string_view name) {
  std::optional<Entry> entry = ReadEntry(key, name);
  if (!entry) return std::nullopt;
  return std::move(entry->value);
}

std::string RegistryStore::ReadString(std::u16string_view key, std::u16string_view name) {
  return ReadValue(key, name).value_or(std::string());
}

bool RegistryStore::ValueExists(std::u16string_view key, std::u16string_view name) {
  return ReadValue(key, name).has_value();
}

int64_t RegistryStore::WriteString(std::u16string_view key, std::u16string_view name,
                                   std::string_view value) {
  std::u16string_view shown = key;
  while (!shown.empty() && shown.front() == u'\\') shown.remove_prefix(1);
  while (!shown.empty() && shown.back() == u'\\') shown.remove_suffix(1);
  // Outside InTransaction one statement is one transaction; the first spelling of a key or name is the one kept.
  // A random version rather than a count: a value deleted and written again cannot come back
  // with a version that a reader saw before.
  Statement upsert(db_->db,
                   "INSERT INTO registry_values (key_fold, name_fold, key, name, value, version)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, random())"
                   " ON CONFLICT (key_fold, name_fold) DO UPDATE"
                   " SET value = excluded.value, version = excluded.version"
                   " RETURNING version",
                   path_);
  upsert.Bind(1, KeyFold(key));
  upsert.Bind(2, RegistryFoldName(name));
  upsert.Bind(3, Utf8(shown));
  upsert.Bind(4, Utf8(name));
  upsert.Bind(5, value);
  if (upsert.Step() != SQLITE_ROW) upsert.Fail(path_);
  const int64_t version = upsert.Integer(0);
  if (upsert.Step() != SQLITE_DONE) upsert.Fail(path_);
  return version;
}

void RegistryStore::InTransaction(const std::function<void()>& work) {
  // IMMEDIATE takes the write lock at once (waiting as the busy timeout says), so no other
  // writer slips in between what work reads and what it writes.
  Exec(db_->db, "BEGIN IMMEDIATE", path_);
  try {
    work();
  } catch (...) {
    sqlite3_exec(db_->db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  if (sqlite3_exec(db_->db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    try {
      ThrowFailure(db_->db, path_);
    } catch (...) {
      sqlite3_exec(db_->db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

bool RegistryStore::DeleteValue(std::u16string_view key, std::u16string_view name) {
  Statement remove(db_->db, "DELETE FROM registry_values WHERE key_fold = ?1 AND name_fold = ?2",
                   path_);
  remove.Bind(1, KeyFold(key));
  remove.Bind(2, RegistryFoldName(name));
  if (remove.Step() != SQLITE_DONE) remove.Fail(path_);
  return sqlite3_changes(db_->db) > 0;
}

}  // namespace kiv
