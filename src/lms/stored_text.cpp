#include "lms/stored_text.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"
#include "support/xml_document.h"
#include "support/xml_entities.h"

namespace kiv {
namespace {

bool ChangedByDecoding(std::u16string_view text) {
  // A reference runs from "&" to a later ";": without one, nothing is decoded.
  const size_t amp = text.find(u'&');
  if (amp == std::u16string_view::npos) return false;
  const size_t semicolon = text.rfind(u';');
  if (semicolon == std::u16string_view::npos || semicolon < amp) return false;
  const std::string bytes = WideToUtf8(text);
  return DecodeXmlEntities(bytes, true) != bytes;
}

void AppendEscapedAmpersand(std::u16string& out, char16_t ch) {
  if (ch == u'&') {
    out += u"&amp;";
  } else {
    out += ch;
  }
}

}  // namespace

bool CDataNeedsEscape(std::u16string_view value) {
  // One plain pass (find_first_of has no fast path for UTF-16) tells which checks apply. The
  // section ends at the first "]]>", so only a value holding one would end it early; a value
  // ending in "]" is followed by the section's own "]]>" and read back whole.
  bool ampersand = false;
  bool bracket = false;
  for (char16_t ch : value) {
    ampersand |= ch == u'&';
    bracket |= ch == u']';
  }
  return (bracket && value.find(u"]]>") != std::u16string_view::npos) ||
         (ampersand && ChangedByDecoding(value));
}

std::u16string CDataText(std::u16string_view value) {
  if (!CDataNeedsEscape(value)) return std::u16string(value);
  std::u16string out;
  out.reserve(value.size() + 16);
  for (char16_t ch : value) {
    if (ch == u'>' && out.ends_with(u"]]")) {
      out += u"&gt;";
    } else {
      AppendEscapedAmpersand(out, ch);
    }
  }
  return out;
}

std::u16string AttributeText(std::u16string_view value) {
  if (value.find_first_of(u"&\"<>") == std::u16string_view::npos) return std::u16string(value);
  auto escape = [&](bool ampersand) {
    std::u16string out;
    out.reserve(value.size() + 16);
    for (char16_t ch : value) {
      switch (ch) {
        case u'"':
          out += u"&quot;";
          break;
        case u'<':
          out += u"&lt;";
          break;
        case u'>':
          out += u"&gt;";
          break;
        case u'&':
          if (ampersand) {
            out += u"&amp;";
          } else {
            out += ch;
          }
          break;
        default:
          out += ch;
      }
    }
    return out;
  };
  std::u16string minimal = escape(false);
  if (value.find(u'&') == std::u16string_view::npos) return minimal;
  const std::string bytes = WideToUtf8(minimal);
  if (DecodeXmlEntities(bytes, true) == WideToUtf8(value)) return minimal;
  return escape(true);
}

std::u16string CommentText(std::u16string_view text, bool before_close) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t ch : text) {
    if (ch == u'-' && !out.empty() && out.back() == u'-') out += u' ';
    out += ch;
  }
  if (before_close && !out.empty() && out.back() == u'-') out += u' ';
  return out;
}

namespace {

// The XML module's UTF-8 form (Utf8ToWide): a lead byte with bit 0x20 set starts three bytes,
// any other from 0x80 two, and every following byte lies in 0x80 to 0xBF.
bool IsModuleUtf8(std::string_view bytes) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const size_t length = (lead & 0x20) ? 3 : 2;
    if (i + length > n) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char follower = static_cast<unsigned char>(bytes[i + k]);
      if (follower < 0x80 || follower > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

bool IsStoredUtf8(std::string_view bytes) {
  return IsModuleUtf8(bytes);
}

void ReadStoredBytes(TXmlDocument& document, std::string bytes) {
  if (IsModuleUtf8(bytes)) {
    document.ReadFromText(std::move(bytes));
  } else {
    document.ReadFromText(WideToUtf8(AnsiToWide(bytes)));
  }
}

void AssignUtf8ToWide(std::u16string& text, std::string_view utf8) {
  // The module's rules: a lead byte with bit 0x20 set starts three bytes, any other from 0x80
  // two; followers lie in 0x80 to 0xBF; the unit keeps the low 16 bits. Malformed gives empty.
  text.resize(utf8.size());
  char16_t* out = text.data();
  const size_t n = utf8.size();
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(utf8[k]); };
  auto follower = [&](size_t k) { return k < n && byte(k) >= 0x80 && byte(k) <= 0xBF; };
  while (i < n) {
    const unsigned lead = byte(i);
    if (lead < 0x80) {
      *out++ = static_cast<char16_t>(lead);
      ++i;
    } else if (lead & 0x20) {
      if (!follower(i + 1) || !follower(i + 2)) {
        text.clear();
        return;
      }
      *out++ = static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                     (byte(i + 2) & 0x3F));
      i += 3;
    } else {
      if (!follower(i + 1)) {
        text.clear();
        return;
      }
      *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F));
      i += 2;
    }
  }
  text.resize(static_cast<size_t>(out - text.data()));
}

std::u16string StoredUtf8ToWide(std::string_view utf8) {
  std::u16string text;
  AssignUtf8ToWide(text, utf8);
  return text;
}

std::string StoredBytesToUtf8(std::string_view bytes) {
  if (IsModuleUtf8(bytes)) return std::string(bytes);
  return WideToUtf8(AnsiToWide(bytes));
}

std::u16string StoredBytesToWide(std::string_view bytes) {
  if (IsModuleUtf8(bytes)) return Utf8ToWide(bytes);
  return AnsiToWide(bytes);
}

std::unique_ptr<TXmlDocument> NewStoredDocument() {
  auto document = std::make_unique<TXmlDocument>();
  document->Utf8Mode = true;
  document->OutputLayout = TXmlOutputLayout::Indented;
  document->EncodingName = "UTF-8";
  return document;
}

std::unique_ptr<TXmlDocument> ParseStoredDocument(std::string utf8) {
  auto document = NewStoredDocument();
  document->ReadFromText(std::move(utf8));
  return document;
}

}  // namespace kiv
