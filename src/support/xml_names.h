#pragma once
// Character classes and name comparison shared by the XML module's reader and lookups.
#include <string_view>

namespace kiv {

// The four characters the XML reader skips as whitespace: TAB, LF, CR and space.
inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Anything with a code of 32 or below: what trimming removes.
inline bool IsXmlBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The text without the characters of code 32 or below at both ends.
std::string_view TrimXmlBlanks(std::string_view text);
// True when the text holds a character above code 32.
bool HasXmlContent(std::string_view text);

// Names are compared without regard to letter case: ASCII letters always, and in 8-bit mode also
// the accented letters of the code page. UTF-8 bytes are folded only in their ASCII range, so a
// multi-byte sequence is never taken for another.
bool SameXmlName(std::string_view a, std::string_view b, bool utf8);

}  // namespace kiv
