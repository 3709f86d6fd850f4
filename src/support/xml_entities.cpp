#include "support/xml_entities.h"

#include "support/xml_document.h"

namespace kiv {
namespace {

// The code of a numeric reference's body (the text after "&#"), or -1 when it is not digits.
// Codes beyond the UTF-16 range are reported as 0x10000, out of range for both modes.
long NumericReference(std::string_view body) {
  int base = 10;
  if (!body.empty() && (body.front() == 'x' || body.front() == 'X')) {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.empty()) return -1;
  long code = 0;
  for (char c : body) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    code = code * base + digit;
    if (code > 0xFFFF) code = 0x10000;  // stays out of range without overflowing
  }
  return code;
}

// Appends the replacement of the reference named by body (between "&" and ";"); false when it
// is none of the references decoded.
bool AppendReference(std::string_view body, bool utf8, std::string& out) {
  if (body == "amp") {
    out += '&';
  } else if (body == "lt") {
    out += '<';
  } else if (body == "gt") {
    out += '>';
  } else if (body == "apos") {
    out += '\'';
  } else if (body == "quot") {
    out += '"';
  } else if (!body.empty() && body.front() == '#') {
    const long code = NumericReference(body.substr(1));
    if (code < 0) return false;
    if (utf8) {
      if (code > 65534) return false;
      const char16_t unit = static_cast<char16_t>(code);
      out += WideToUtf8(std::u16string_view(&unit, 1));
    } else {
      if (code > 254) return false;
      out += static_cast<char>(code);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string DecodeXmlEntities(std::string_view text, bool utf8) {
  size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (amp != std::string_view::npos) {
    out.append(text.substr(pos, amp - pos));
    const size_t semicolon = text.find(';', amp + 1);
    if (semicolon == std::string_view::npos) {
      pos = amp;  // no reference can end: the rest stays as it is
      break;
    }
    if (!AppendReference(text.substr(amp + 1, semicolon - amp - 1), utf8, out)) {
      out.append(text.substr(amp, semicolon + 1 - amp));
    }
    pos = semicolon + 1;
    amp = text.find('&', pos);
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace kiv
