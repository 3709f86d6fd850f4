#include "package/launch_address.h"

#include <vector>

namespace kiv {
namespace {

bool IsAsciiLetter(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
bool IsBlank(std::string_view text) {
  for (char ch : text) {
    if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return false;
  }
  return true;
}

int HexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

bool IsAbsoluteReference(std::string_view reference) {
  if (reference.empty()) return false;
  if (reference[0] == '/' || reference[0] == '\\') return true;
  if (!IsAsciiLetter(reference[0])) return false;
  for (size_t i = 1; i < reference.size(); ++i) {
    const char ch = reference[i];
    if (ch == ':') return true;
    if (!IsAsciiLetter(ch) && !(ch >= '0' && ch <= '9') && ch != '+' && ch != '-' && ch != '.') {
      return false;
    }
  }
  return false;
}

std::string ResolveReference(std::string_view base, std::string_view reference) {
  if (reference.empty()) return std::string(base);
  if (base.empty() || IsAbsoluteReference(reference)) return std::string(reference);
  std::string joined(base);
  if (joined.back() != '/') joined += '/';
  joined += reference;
  return joined;
}

std::string AddLaunchParameters(std::string_view address, std::string_view parameters) {
  if (IsBlank(parameters)) return std::string(address);
  const size_t hash = address.find('#');
  const std::string_view head = address.substr(0, hash);
  const std::string_view fragment =
      hash == std::string_view::npos ? std::string_view() : address.substr(hash);
  if (parameters[0] == '#') {
    if (!fragment.empty()) return std::string(address);
    return std::string(address) + std::string(parameters);
  }
  if (parameters[0] == '?' || parameters[0] == '&') parameters.remove_prefix(1);
  std::string result(head);
  if (!parameters.empty()) {
    if (head.find('?') == std::string_view::npos) {
      result += '?';
    } else if (result.back() != '?' && result.back() != '&') {
      result += '&';
    }
    result += parameters;
  }
  result += fragment;
  return result;
}

std::optional<std::string> LaunchFilePath(std::string_view address) {
  if (IsAbsoluteReference(address)) return std::nullopt;
  address = address.substr(0, address.find_first_of("?#"));
  std::string decoded;
  for (size_t i = 0; i < address.size(); ++i) {
    if (address[i] == '%' && i + 2 < address.size() && HexValue(address[i + 1]) >= 0 &&
        HexValue(address[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(address[i + 1]) * 16 + HexValue(address[i + 2]));
      i += 2;
    } else {
      decoded += address[i] == '\\' ? '/' : address[i];
    }
  }
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= decoded.size()) {
    size_t end = decoded.find('/', start);
    if (end == std::string::npos) end = decoded.size();
    const std::string segment = decoded.substr(start, end - start);
    // A NUL would cut the name short at the file system.
    if (segment.find('\0') != std::string::npos) return std::nullopt;
    if (segment == "..") {
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  if (segments.empty() || decoded.empty() || decoded.back() == '/') return std::nullopt;
  std::string path;
  for (const std::string& segment : segments) {
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

}  // namespace kiv
