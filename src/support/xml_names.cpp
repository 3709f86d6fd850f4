#include "support/xml_names.h"

#include <array>

namespace kiv {
namespace {

using FoldTable = std::array<unsigned char, 256>;

constexpr FoldTable MakeFoldTable(bool code_page_letters) {
  FoldTable table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 32);
  if (code_page_letters) {
    // Windows-1252: the Latin-1 capitals, plus S, OE and Z with caron or ligature and Y diaeresis.
    for (int c = 0xC0; c <= 0xDE; ++c) {
      if (c != 0xD7) table[c] = static_cast<unsigned char>(c + 32);
    }
    table[0x8A] = 0x9A;
    table[0x8C] = 0x9C;
    table[0x8E] = 0x9E;
    table[0x9F] = 0xFF;
  }
  return table;
}

constexpr FoldTable kCodePageFold = MakeFoldTable(true);
constexpr FoldTable kAsciiFold = MakeFoldTable(false);

}  // namespace

std::string_view TrimXmlBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsXmlBlank(text[begin])) ++begin;
  while (end > begin && IsXmlBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool HasXmlContent(std::string_view text) {
  for (char c : text) {
    if (!IsXmlBlank(c)) return true;
  }
  return false;
}

bool SameXmlName(std::string_view a, std::string_view b, bool utf8) {
  if (a.size() != b.size()) return false;
  const FoldTable& fold = utf8 ? kAsciiFold : kCodePageFold;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold[static_cast<unsigned char>(a[i])] != fold[static_cast<unsigned char>(b[i])]) {
      return false;
    }
  }
  return true;
}

}  // namespace kiv
