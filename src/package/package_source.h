#pragma once
// Where a package's files are: a folder given as it is, or a .zip unpacked once into a cache.
//
// The cache is DataFolder()/packages/<SHA-256 of the zip's bytes>/, so the same zip is unpacked
// once and a changed zip gets a folder of its own. An unpack writes into a temporary folder beside
// it (".unpack-...") and renames that into place when complete, so a folder under its final name
// is always whole; one left by a killed unpack is removed by a later one.
//
// Unpacking is safe against hostile archives: an entry with an absolute path, a drive prefix or a
// ".." component refuses the whole zip; links, devices and other special entries are skipped,
// and nothing is created through a link. A zip whose entries hold more than the limit, counted
// as the bytes actually written, is refused too.
//
// Entry names are decoded as the zip declares them (package/zip_names.h): UTF-8 when flagged so
// or made on a Unix system, the OEM code page when made on Windows or DOS.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

struct TUnpackLimits {
  uint64_t MaxBytes = uint64_t{4} << 30;  // 4 GiB of files in all
  size_t MaxEntries = 100000;
};

struct TPackageSource {
  // The package's root folder, native and absolute, with a trailing '/'.
  std::string Folder;
  // Whether Folder is the cache of an unpacked zip.
  bool Unpacked = false;
};

// Whether the folder has the home-movie layout (cdrom/cdrom.swf): a course that plays as the
// program always played it, not a standard package.
bool IsHomeMovieFolder(std::string_view folder);

// The package at path: a folder, or a zip unpacked into cache_folder (default: the packages
// folder of DataFolder()). Nothing here reads the manifest. PackageError, naming the file and
// why, for a missing path, a file that is not a zip, a damaged zip (truncated, unreadable, an
// entry whose checksum does not match), an unsafe or oversized zip, a zip changed while it was
// unpacked; nothing is then left in the cache. IoError when the cache cannot be written.
TPackageSource OpenPackage(std::string_view path, const TUnpackLimits& limits = {});
TPackageSource OpenPackage(std::string_view path, std::string_view cache_folder,
                           const TUnpackLimits& limits = {});

// The cache folder OpenPackage uses by default: DataFolder() + "/packages".
std::string PackageCacheFolder();

}  // namespace kiv
