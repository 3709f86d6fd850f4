#include "support/xml_attributes.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "support/xml_names.h"
#include "support/xml_storage.h"

namespace kiv {
namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

// What each byte is to the splitter: whitespace, a quote, or part of an entry.
enum CharClass : unsigned char { kPlain, kSpace, kQuote };

constexpr std::array<unsigned char, 256> MakeClasses() {
  std::array<unsigned char, 256> classes{};
  classes[' '] = classes['\t'] = classes['\n'] = classes['\r'] = kSpace;
  classes['"'] = classes['\''] = kQuote;
  return classes;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

unsigned char ClassOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }

}  // namespace

void XmlEntrySplitter::Split(std::string_view tag, XmlStorage& storage,
                             std::vector<std::string_view>& out) {
  // Only the four whitespace characters are stripped here, not other control characters.
  size_t begin = 0;
  size_t end = tag.size();
  while (begin < end && IsXmlSpace(tag[begin])) ++begin;
  while (end > begin && IsXmlSpace(tag[end - 1])) --end;

  tokens_.clear();
  bool needs_joining = false;
  size_t i = begin;
  while (i < end) {
    while (i < end && ClassOf(tag[i]) == kSpace) ++i;
    if (i == end) break;
    const size_t start = i;
    while (i < end) {
      const unsigned char kind = ClassOf(tag[i]);
      if (kind == kPlain) {
        ++i;
      } else if (kind == kSpace) {
        break;
      } else {
        // A quoted run lasts up to the same quote character, or to the end of the tag.
        const void* close = std::memchr(tag.data() + i + 1, tag[i], end - i - 1);
        i = close ? static_cast<const char*>(close) - tag.data() + 1 : end;
      }
    }
    if (!tokens_.empty() && (tag[start] == '=' || IsQuote(tag[start]))) needs_joining = true;
    tokens_.emplace_back(tag.data() + start, i - start);
  }

  if (!needs_joining) {
    out.insert(out.end(), tokens_.begin(), tokens_.end());
    return;
  }

  // Joining, done forwards: an entry joins the one before it exactly when the backward passes
  // would have appended it there.
  joined_.clear();
  for (std::string_view token : tokens_) {
    if (!joined_.empty() && token.front() == '=') {
      joined_.back().append(token);
    } else {
      joined_.emplace_back(token);
    }
  }
  std::string entry;
  bool previous_has_equals = false;
  for (size_t i = 0; i < joined_.size(); ++i) {
    const bool has_equals = joined_[i].find('=') != std::string::npos;
    if (i > 0 && IsQuote(joined_[i].front()) && previous_has_equals) {
      entry += joined_[i];
    } else {
      if (i > 0) out.push_back(storage.Keep(entry));
      entry = joined_[i];
    }
    previous_has_equals = has_equals;
  }
  if (!joined_.empty()) out.push_back(storage.Keep(entry));
}

std::string_view XmlEntryName(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

std::string_view XmlEntryValue(std::string_view entry) {
  const size_t equals = entry.find('=');
  return equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
}

std::string UnquoteXmlValue(std::string_view value) {
  if (value.size() < 2 || !IsQuote(value.front())) return std::string(value);
  const char quote = value.front();
  std::string text;
  size_t pos = 1;
  while (pos < value.size()) {
    const size_t next = value.find(quote, pos);
    if (next == std::string_view::npos) {
      text.append(value.substr(pos));  // no closing quote: the rest of the value
      break;
    }
    text.append(value.substr(pos, next - pos));
    if (next + 1 < value.size() && value[next + 1] == quote) {
      text += quote;
      pos = next + 2;
    } else {
      break;
    }
  }
  return text;
}

bool ParseXmlInt(std::string_view text, int& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == n) return false;
  const uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > limit) return false;
  }
  // Two's complement wrap-around: "$FFFFFFFF" is -1, "-2147483648" fits exactly.
  const uint32_t bits = static_cast<uint32_t>(negative ? 0 - magnitude : magnitude);
  value = static_cast<int32_t>(bits);
  return true;
}

}  // namespace kiv
