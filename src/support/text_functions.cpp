#include "support/text_functions.h"

#include "platform/codepage.h"

namespace kiv {

TextList SplitText(std::u16string_view text, std::u16string_view separator) {
  TextList pieces;
  if (text.empty()) return pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t found = text.find(separator, pos);
    size_t end = found == std::u16string_view::npos ? text.size() : found;
    pieces.push_back(ThroughCodePage(text.substr(pos, end - pos)));
    pos = found == std::u16string_view::npos ? text.size() : found + separator.size();
  }
  if (text.size() >= separator.size() &&
      text.substr(text.size() - separator.size()) == separator) {
    pieces.emplace_back();
  }
  return pieces;
}

std::u16string JoinText(const TextList& items, std::u16string_view separator) {
  std::u16string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::u16string ReplaceText(std::u16string_view text, std::u16string_view pattern,
                           std::u16string_view replacement) {
  return JoinText(SplitText(text, pattern), replacement);
}

void AppendItem(TextList& list, std::u16string item) { list.push_back(std::move(item)); }

void DeleteItem(TextList& list, int index) {
  if (index >= 0 && static_cast<size_t>(index) < list.size()) list.erase(list.begin() + index);
}

std::u16string PadLeft(std::u16string_view text, std::u16string_view pad, size_t length) {
  std::u16string out(text);
  if (pad.empty()) return out;
  while (out.size() < length) out.insert(0, pad);
  return out;
}

namespace {

std::u16string Escape(std::u16string_view text, bool keep_latin) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size() * 3);
  for (char16_t ch : text) {
    bool plain = (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
                 (ch >= u'0' && ch <= u'9') || (keep_latin && ch >= 0x7B && ch <= 0xFF);
    if (plain) {
      out += ch;
      continue;
    }
    out += u'%';
    if (ch > 0xFFF) out += kHex[(ch >> 12) & 0xF];
    if (ch > 0xFF) out += kHex[(ch >> 8) & 0xF];
    out += kHex[(ch >> 4) & 0xF];
    out += kHex[ch & 0xF];
  }
  return out;
}

}  // namespace

std::u16string EscapeText(std::u16string_view text) { return Escape(text, false); }

std::u16string EscapeTextKeepLatin(std::u16string_view text) { return Escape(text, true); }

}  // namespace kiv
