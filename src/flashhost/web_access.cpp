#include "flashhost/web_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/error.h"
#include "platform/paths.h"

namespace kiv {

namespace {

namespace fs = std::filesystem;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

TWebDecision Refuse(int status, std::string reason) {
  TWebDecision decision;
  decision.Status = status;
  decision.Reason = std::move(reason);
  return decision;
}

// The value of one query parameter of the target, still encoded; empty when absent.
std::string QueryValue(std::string_view target, std::string_view name) {
  const size_t mark = target.find('?');
  if (mark == std::string_view::npos) return {};
  std::string_view query = target.substr(mark + 1);
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return std::string(pair.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return {};
}

std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const size_t end = header.find(';');
    std::string_view item = header.substr(0, end);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const size_t equals = item.find('=');
    if (equals != std::string_view::npos && item.substr(0, equals) == name) {
      return std::string(item.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
  return {};
}

// A "." or ".." segment, with either separator (the path function reads "\" as one too).
bool HasDotSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

bool PlainName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The file's real path when it is a regular file inside folder (links resolved on both sides).
std::optional<std::string> FileInside(std::string_view folder, const std::string& path) {
  std::error_code error;
  const fs::path root = fs::canonical(fs::path(std::string(folder)), error);
  if (error) return std::nullopt;
  const fs::path real = fs::canonical(fs::path(path), error);
  if (error) return std::nullopt;
  if (!fs::is_regular_file(real, error) || error) return std::nullopt;
  std::string prefix = root.string();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  const std::string real_text = real.string();
  if (real_text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return real_text;
}

}  // namespace

bool DecodeUrlPath(std::string_view encoded, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      if (i + 2 >= encoded.size()) return false;
      const int high = HexValue(encoded[i + 1]);
      const int low = HexValue(encoded[i + 2]);
      if (high < 0 || low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return false;
    decoded += c;
  }
  return true;
}

bool SameSecret(std::string_view a, std::string_view b) {
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i]) ^
                  static_cast<unsigned char>(i < b.size() ? b[i] : 0);
  }
  return difference == 0;
}

std::string NewWebToken() {
  unsigned char bytes[16];
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error("cannot open /dev/urandom for the session token");
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n <= 0) {
      ::close(fd);
      throw Error("cannot read /dev/urandom for the session token");
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

TWebDecision DecideWebRequest(const TWebAccessRules& rules, const TWebRequest& request) {
  if (request.Method != "GET" && request.Method != "HEAD") return Refuse(405, "method");
  const std::string origin = "http://127.0.0.1:" + std::to_string(rules.Port);
  if (request.Host != "127.0.0.1:" + std::to_string(rules.Port)) return Refuse(403, "host");
  if (!request.Origin.empty() && request.Origin != origin) return Refuse(403, "origin");

  TWebDecision decision;
  const std::string from_address = QueryValue(request.Target, kWebTokenParameter);
  const std::string from_cookie = CookieValue(request.Cookie, kWebTokenCookie);
  if (!rules.Token.empty() && SameSecret(from_address, rules.Token)) {
    decision.SetCookie = true;
  } else if (rules.Token.empty() || !SameSecret(from_cookie, rules.Token)) {
    return Refuse(403, "token");
  }

  std::string path;
  if (!DecodeUrlPath(request.Target.substr(0, request.Target.find('?')), path)) {
    return Refuse(400, "malformed path");
  }
  if (path.empty() || path.front() != '/' || HasDotSegment(path)) {
    return Refuse(400, "path with a dot segment");
  }

  auto own_file = [&](std::string_view prefix, const std::string& folder, TWebRoute route) {
    const std::string name = path.substr(prefix.size());
    if (!PlainName(name)) return Refuse(404, "no such file");
    const std::optional<std::string> file = FileInside(folder, JoinPath(folder, name));
    if (!file) return Refuse(404, "no such file");
    decision.Route = route;
    decision.File = *file;
    return decision;
  };

  if (path == "/") {
    decision.Route = TWebRoute::Page;
    return decision;
  }
  if (path == kWebSocketPath) {
    // A page of another site may open a WebSocket anywhere; only ours may open this one.
    if (!request.Upgrade) return Refuse(400, "not a WebSocket request");
    if (request.Origin != origin) return Refuse(403, "origin");
    decision.Route = TWebRoute::Socket;
    return decision;
  }
  if (path.starts_with(kWebPagePath)) return own_file(kWebPagePath, rules.PageFolder, TWebRoute::PageFile);
  if (path.starts_with(kWebRufflePath)) {
    return own_file(kWebRufflePath, rules.RuffleFolder, TWebRoute::RuffleFile);
  }
  if (path.starts_with(kWebWrapperPath)) {
    const std::string name = path.substr(kWebWrapperPath.size());
    if (!PlainName(name)) return Refuse(404, "no such wrapper");
    decision.Route = TWebRoute::Wrapper;
    decision.File = name;
    return decision;
  }
  if (path.starts_with(kWebPrefix)) return Refuse(404, "no such file");

  // A course file, at its absolute path; found as the path function finds files.
  const std::optional<std::string> file = FileInside(rules.CourseFolder, NativePath(path));
  if (!file) return Refuse(404, "not a file of the course");
  decision.Route = TWebRoute::CourseFile;
  decision.File = *file;
  return decision;
}

}  // namespace kiv
