#include "platform/codepage.h"

#include <array>

#include "platform/utf8.h"

namespace kiv {
namespace {

// 0x80..0x9F differ from Latin-1; the unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

}  // namespace

char16_t AnsiToWideChar(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

char WideToAnsiChar(char16_t ch) {
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<char>(ch);
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == ch) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::u16string AnsiToWide(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[i] = AnsiToWideChar(static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

std::string WideToAnsi(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = WideToAnsiChar(text[i]);
  return out;
}

std::string AnsiToUtf8(std::string_view bytes) {
  // ASCII is the same in both.
  std::size_t ascii = 0;
  while (ascii < bytes.size() && static_cast<unsigned char>(bytes[ascii]) < 0x80) ++ascii;
  if (ascii == bytes.size()) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char byte : bytes) AppendUtf8(out, AnsiToWideChar(static_cast<unsigned char>(byte)));
  return out;
}

std::u16string ThroughCodePage(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& ch : out) ch = AnsiToWideChar(static_cast<unsigned char>(WideToAnsiChar(ch)));
  return out;
}

std::u16string Wide(std::string_view ascii) { return AnsiToWide(ascii); }

}  // namespace kiv
