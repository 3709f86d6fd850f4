// The XML module's own UTF-8 form: every UTF-16 code unit on its own (a surrogate too) as one to
// three bytes, so that any UTF-16 text, paired or not, survives the round trip.
#include "support/xml_document.h"

namespace kiv {

std::string WideToUtf8(std::u16string_view text) {
  size_t size = 0;
  for (char16_t unit : text) size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  std::string bytes;
  bytes.resize(size);
  char* out = bytes.data();
  for (char16_t unit : text) {
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
      *out++ = static_cast<char>(0xC0 | (unit >> 6));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | (unit >> 12));
      *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return bytes;
}

std::u16string Utf8ToWide(std::string_view bytes) {
  std::u16string text;
  // Never more units than bytes: written in place, then cut to size.
  text.resize(bytes.size());
  char16_t* out = text.data();
  const size_t n = bytes.size();
  auto follower = [&](size_t i, unsigned& bits) {
    if (i >= n) return false;
    const unsigned byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80 || byte > 0xBF) return false;
    bits = byte & 0x3F;
    return true;
  };
  size_t i = 0;
  while (i < n) {
    const unsigned lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      *out++ = static_cast<char16_t>(lead);
      ++i;
      continue;
    }
    unsigned b1;
    if (!follower(i + 1, b1)) return {};
    if (lead & 0x20) {
      // 0xA0 to 0xBF and 0xE0 to 0xFF lead three bytes; the unit keeps the low 16 bits.
      unsigned b2;
      if (!follower(i + 2, b2)) return {};
      *out++ = static_cast<char16_t>(((lead & 0x0F) << 12) | (b1 << 6) | b2);
      i += 3;
    } else {
      *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | b1);
      i += 2;
    }
  }
  text.resize(static_cast<size_t>(out - text.data()));
  return text;
}

}  // namespace kiv
