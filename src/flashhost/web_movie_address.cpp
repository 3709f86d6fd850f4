#include "flashhost/web_movie_address.h"

#include "platform/codepage.h"
#include "support/xml_document.h"

namespace kiv {

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

std::u16string DecodeQueryPiece(std::u16string_view piece) {
  std::u16string text;
  text.reserve(piece.size());
  for (size_t i = 0; i < piece.size(); ++i) {
    const char16_t c = piece[i];
    if (c == u'+') {
      text += u' ';
    } else if (c == u'%' && i + 2 < piece.size() && HexDigit(piece[i + 1]) >= 0 &&
               HexDigit(piece[i + 2]) >= 0) {
      const int byte = HexDigit(piece[i + 1]) * 16 + HexDigit(piece[i + 2]);
      text += AnsiToWideChar(static_cast<unsigned char>(byte));
      i += 2;
    } else {
      text += c;
    }
  }
  return text;
}

TWebMovieAddress ParseMovieAddress(std::u16string_view movie) {
  TWebMovieAddress address;
  const size_t mark = movie.find(u'?');
  address.Path = WideToAnsi(movie.substr(0, mark));
  if (mark == std::u16string_view::npos) return address;
  std::u16string_view query = movie.substr(mark + 1);
  while (!query.empty()) {
    const size_t end = query.find(u'&');
    const std::u16string_view pair = query.substr(0, end);
    if (!pair.empty()) {
      const size_t equals = pair.find(u'=');
      if (equals == std::u16string_view::npos) {
        address.Parameters.emplace_back(DecodeQueryPiece(pair), u"");
      } else {
        address.Parameters.emplace_back(DecodeQueryPiece(pair.substr(0, equals)),
                                        DecodeQueryPiece(pair.substr(equals + 1)));
      }
    }
    if (end == std::u16string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return address;
}

std::string PercentEncode(std::string_view bytes, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || (keep_slash && c == '/');
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string UrlPathOfFile(std::string_view native_path) { return PercentEncode(native_path, true); }

std::string CourseMovieUrl(const TWebMovieAddress& address, std::string_view native_path) {
  std::string url = UrlPathOfFile(native_path);
  char separator = '?';
  for (const auto& [name, value] : address.Parameters) {
    url += separator;
    url += PercentEncode(WideToUtf8(name), false);
    url += '=';
    url += PercentEncode(WideToUtf8(value), false);
    separator = '&';
  }
  return url;
}

}  // namespace kiv
