#pragma once
// A movie address as the shell sets it ("path?name=value&..."), taken apart for a player in a web
// page. The path is the native path carried through the code page unchanged; the values were
// escaped by the shell one code unit per %XX, so each %XX is one byte in the code page, as the
// original player decoded them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv {

struct TWebMovieAddress {
  std::string Path;  // native bytes, as given (not yet mapped)
  // Start parameters in order, decoded: %XX as a code page byte, "+" as a space.
  std::vector<std::pair<std::u16string, std::u16string>> Parameters;
};

TWebMovieAddress ParseMovieAddress(std::u16string_view movie);

// Decodes one query piece: %XX (two hexadecimal digits) is the code page character of that byte,
// "+" a space; a "%" without two digits stays as it is.
std::u16string DecodeQueryPiece(std::u16string_view piece);

// Percent-encodes bytes for a URL: every byte but A-Z a-z 0-9 - . _ ~ (and "/" when keep_slash).
std::string PercentEncode(std::string_view bytes, bool keep_slash);

// The address path of a native absolute path, as the server serves course files.
std::string UrlPathOfFile(std::string_view native_path);

// The course movie's URL for the wrapper to load: its path, and the parameters again as a query,
// encoded as UTF-8 (the runtime decodes a query as UTF-8), so that the movie sees the decoded texts.
std::string CourseMovieUrl(const TWebMovieAddress& address, std::string_view native_path);

}  // namespace kiv
