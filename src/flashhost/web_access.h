#pragma once
// Who may talk to the windowed host's server, and which files it hands out. The server listens on
// 127.0.0.1, where any local program or any web page the user visits can reach it; so every
// request must carry this run's secret token (in the address, then in a cookie), name the host
// and port it was sent to (against DNS rebinding), and, for the WebSocket and any request that
// states an origin, come from the page's own origin. Files are served only from the course
// folder, the player code (Ruffle bundle), the page folder, and the generated wrappers.
#include <string>
#include <string_view>

namespace kiv {

// Request addresses of our own, under a prefix no course folder path is likely to take.
inline constexpr std::string_view kWebPrefix = "/.kiv/";
inline constexpr std::string_view kWebSocketPath = "/.kiv/socket";
inline constexpr std::string_view kWebPagePath = "/.kiv/page/";
inline constexpr std::string_view kWebRufflePath = "/.kiv/ruffle/";
inline constexpr std::string_view kWebWrapperPath = "/.kiv/wrapper/";
inline constexpr std::string_view kWebTokenCookie = "kivtoken";
inline constexpr std::string_view kWebTokenParameter = "k";

struct TWebAccessRules {
  std::string Token;         // 32 hexadecimal digits
  unsigned short Port = 0;
  std::string CourseFolder;  // native, absolute
  std::string PageFolder;
  std::string RuffleFolder;
};

// The parts of a request that the rules look at. Headers absent are empty.
struct TWebRequest {
  std::string Method;  // "GET", ...
  std::string Target;  // as sent: path and query, percent-encoded
  std::string Host;
  std::string Origin;
  std::string Cookie;
  bool Upgrade = false;  // a WebSocket upgrade
};

enum class TWebRoute { Refused, Page, PageFile, RuffleFile, Wrapper, Socket, CourseFile };

struct TWebDecision {
  TWebRoute Route = TWebRoute::Refused;
  int Status = 403;    // for a refusal: 400, 403, 404 or 405
  std::string Reason;  // for a refusal, for the log
  // PageFile, RuffleFile, CourseFile: the file's native path; Wrapper: the wrapper's name.
  std::string File;
  bool SetCookie = false;  // the token came in the address: give it as a cookie
};

TWebDecision DecideWebRequest(const TWebAccessRules& rules, const TWebRequest& request);

// 128 random bits as 32 hexadecimal digits, from the system's random source.
std::string NewWebToken();

// Percent-decodes a URL path into bytes; false for a malformed escape or a null byte.
bool DecodeUrlPath(std::string_view encoded, std::string& decoded);

// Compares in time independent of where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace kiv
