#include "platform/utf8.h"

namespace kiv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

namespace {

// The character of the well-formed sequence at bytes[at], and its length; a length of 0 when the
// sequence there is ill-formed, with bad set to how many bytes make up its maximal ill-formed part.
struct Decoded {
  char32_t ch = 0;
  size_t length = 0;
  size_t bad = 1;
};

Decoded DecodeAt(std::string_view bytes, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned lead = byte(at);
  Decoded result;
  if (lead < 0x80) return {lead, 1, 0};
  size_t length;
  char32_t ch;
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return result;
  }
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= bytes.size()) return result;
    const unsigned next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return result;
    ch = (ch << 6) | (next & 0x3F);
    result.bad = i + 1;
  }
  return {ch, length, 0};
}

}  // namespace

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::optional<std::u16string> DecodeUtf8(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const Decoded d = DecodeAt(bytes, at);
    if (d.length == 0) return std::nullopt;
    if (d.ch >= 0x10000) {
      text += static_cast<char16_t>(0xD800 + ((d.ch - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((d.ch - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(d.ch);
    }
    at += d.length;
  }
  return text;
}

bool IsUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const Decoded d = DecodeAt(bytes, at);
    if (d.length == 0) return false;
    at += d.length;
  }
  return true;
}

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const Decoded d = DecodeAt(bytes, at);
    if (d.length == 0) {
      AppendUtf8(out, kReplacement);
      at += d.bad;
    } else {
      out.append(bytes.substr(at, d.length));
      at += d.length;
    }
  }
  return out;
}

}  // namespace kiv
