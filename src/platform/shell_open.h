#pragma once
// The desktop's "open" on a document or address, as the movies' OnOpenDocument asks for it.
//
// A target with a URL scheme (two or more letters, digits, "+", "-" or "." after a letter, then
// ":", as in http:, https:, mailto:, file:) is passed on unchanged. Anything else names a local
// file or folder: it is mapped as every path is (NativePath) and must exist. The launcher,
// xdg-open, or the program that the environment variable KIV_OPEN_COMMAND names (for tests), is
// started directly, with no shell, the target as its one argument. It failing to start, or
// ending with a non-zero status or a signal within two seconds, is a failure; one still running
// then is left to itself (and reaped when it ends).
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// nullopt when the launcher took the target; otherwise the system's text for the failure
// ("No such file or directory" for a missing local file).
std::optional<std::string> ShellOpen(std::string_view target);

// Whether the target begins with a URL scheme; a drive letter ("C:") is not one.
bool HasUrlScheme(std::string_view target);

}  // namespace kiv
