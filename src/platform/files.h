#pragma once
// Files and folders. Every path goes through NativePath first, so either form may be given.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

bool FileExists(std::string_view path);    // exists and is not a folder
bool FolderExists(std::string_view path);  // exists and is a folder
// An existing file that its owner marked read-only (no write permission), or that this process
// may not write.
bool IsReadOnlyFile(std::string_view path);

// Makes one folder; false when it cannot be made (an existing folder is a failure too).
bool MakeFolder(std::string_view path);
// Makes a folder and any missing folders above it; true when the folder exists afterwards.
bool MakeFolders(std::string_view path);

bool RemoveFile(std::string_view path);
bool RemoveEmptyFolder(std::string_view path);
// Removes a folder with everything in it, never following a link: a link inside it, or the path
// itself when it is a link, is removed and what it points to is left alone. Stops at the first
// entry that cannot be removed, leaving the rest. True when the path is gone.
bool RemoveFolderTree(std::string_view path);

struct FolderEntry {
  std::string name;
  bool is_folder = false;
};
// The entries of a folder without "." and ".."; empty when it cannot be listed.
std::vector<FolderEntry> ListFolder(std::string_view path);

// The whole file as bytes; nullopt when it does not exist. IoError when it cannot be read.
std::optional<std::string> ReadFileBytes(std::string_view path);

// A stored document or a picture: the whole regular file (a link to one is followed), opened
// without blocking, so that a FIFO or a device in its place never holds the reader; nullopt when
// it does not exist. IoError, naming the file and why, when it is not a regular file, holds more
// than max_bytes or cannot be read. identity, when given, receives FileIdentity of what was read.
std::optional<std::string> ReadRegularFile(std::string_view path, size_t max_bytes,
                                           std::string* identity = nullptr);
// Pictures and movies larger than this are not read (an 8000 x 8000 BMP of 24 bits is 183 MiB).
inline constexpr size_t kMaxMediaFileBytes = size_t{256} << 20;

// A file that exists and is neither a regular file nor a folder (a FIFO, a device, a socket).
bool IsSpecialFile(std::string_view path);
// A text that changes whenever the file is replaced or changed (device, inode, size, modification
// time); empty when there is none.
std::string FileIdentity(std::string_view path);

// Creates the file or empties an existing one, then writes the bytes: the plain write of text
// files that movies ask for (the target may be a link, or writable in a folder that is not).
// False when the file cannot be created or emptied; IoError when the write itself fails.
bool WriteFileBytes(std::string_view path, std::string_view bytes);

// Replaces the file so that it holds either its old or its new bytes at every moment, even if
// the process dies: a temporary file in the same folder, flushed, renamed over the old one.
// IoError (naming the file) on failure; the old file is then untouched.
void ReplaceFileAtomically(std::string_view path, std::string_view bytes);

// An exclusive POSIX record lock on a lock file, held until the object goes: players on this
// machine and on others sharing the folder (NFS and SMB honour these locks) take turns. Waits
// up to wait_ms for another holder; IoError, naming the file, when the lock file cannot be made
// or the lock is still held by another then.
class TFileLock {
 public:
  TFileLock(std::string_view path, int wait_ms);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int fd_ = -1;
};

// Removes the temporary files that ReplaceFileAtomically and KeepNumberedCopy leave for path when
// their process dies mid-write (".NAME.XXXXXX" beside it). Only for a caller that holds the lock
// under which those files are written.
void RemoveStaleTemporaries(std::string_view path);

// Keeps the file as it is under the first free name path.1, path.2, ... and answers that native
// name. A hard link keeps it without a copy; where the file system has none, a copy is written
// under a temporary name first. Either way no backup is ever seen half-written. IoError, naming
// the file, when it cannot be kept.
std::string KeepNumberedCopy(std::string_view path);

}  // namespace kiv
