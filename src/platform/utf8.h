#pragma once
// UTF-8 as terminals, web pages and text files written by hand use it: a character outside the
// Basic Multilingual Plane is one four-byte sequence (a surrogate pair in UTF-16). The XML module
// keeps its own form (support/xml_document.h, WideToUtf8), which writes each surrogate on its own
// as stored documents need; these functions are for text that leaves or enters the program.
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Appends the one to four bytes of a character (a lone surrogate, as its three bytes).
void AppendUtf8(std::string& out, char32_t ch);

// A surrogate pair becomes one four-byte sequence; a surrogate without its partner becomes
// U+FFFD, so the result is always valid UTF-8.
std::string EncodeUtf8(std::u16string_view text);

// The text of well-formed UTF-8 (one to four bytes a character; no overlong forms, no encoded
// surrogates, nothing above U+10FFFF); nullopt when bytes are not that.
std::optional<std::u16string> DecodeUtf8(std::string_view bytes);

// Whether bytes are well-formed UTF-8 in the sense of DecodeUtf8.
bool IsUtf8(std::string_view bytes);

// bytes with every sequence that is not well-formed UTF-8 replaced by U+FFFD, one for each
// maximal ill-formed part (as the Unicode standard recommends); valid input comes back unchanged.
std::string ValidUtf8(std::string_view bytes);

}  // namespace kiv
