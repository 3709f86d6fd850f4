#pragma once
// The system's 8-bit code page: Windows-1252, converted exactly as Windows converts it.
// All 256 bytes map to a character (the five unassigned bytes 0x81 0x8D 0x8F 0x90 0x9D to
// U+0081 ... U+009D), so bytes -> text -> bytes is lossless; a character the code page lacks
// becomes '?'.
#include <string>
#include <string_view>

namespace kiv {

char16_t AnsiToWideChar(unsigned char byte);
// The code page byte for a character, or '?' when the code page lacks it.
char WideToAnsiChar(char16_t ch);

std::u16string AnsiToWide(std::string_view bytes);
std::string WideToAnsi(std::u16string_view text);

// Code page bytes as UTF-8 text (file names on this system are UTF-8).
std::string AnsiToUtf8(std::string_view bytes);

// The same text after a trip through the code page: characters it lacks become '?'.
std::u16string ThroughCodePage(std::u16string_view text);

// Plain ASCII <-> UTF-16, for literals and messages of our own.
std::u16string Wide(std::string_view ascii);

}  // namespace kiv
