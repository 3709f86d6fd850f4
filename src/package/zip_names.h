#pragma once
// How a zip declares the text of its entry names, read from its central directory: a name
// flagged UTF-8 is UTF-8; an unflagged one is in the character set of the system that made the
// entry. Zip tools on Windows and DOS write the OEM code page (437, whose accented letters are
// those of the Western European OEM page 850 too); tools on Unix systems write the bytes of
// their file names, UTF-8 today.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace kiv {

enum class TZipNameText { Utf8, Oem437 };

using TZipNameTexts = std::map<std::string, TZipNameText, std::less<>>;

// The unflagged names of the central directory of the zip file at path (native), as raw bytes,
// and how each is to be read. Flagged names are absent, and so is every name when the directory
// cannot be read (the unpacker reports the damage itself): the caller reads those as UTF-8.
TZipNameTexts ReadUnflaggedZipNames(const std::string& path);

// OEM code page 437 bytes as UTF-8.
std::string Oem437ToUtf8(std::string_view bytes);

}  // namespace kiv
