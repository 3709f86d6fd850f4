#pragma once
// The messages the shell page (web/page/shell.js) sends to the host, read and checked before
// anything acts on them. The page is ours, but whatever holds the page's token may send anything:
// every field the host uses is checked for its type, and the text is read as a stream of JSON
// events, never built into a document, so a text costs at most about its own size in memory and
// refuses nesting deeper than kWebPageMessageMaxDepth at once.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// The largest message the server takes from the page; a larger one is dropped unread and the
// connection stays open. The largest message the page sends is the answer to a capture: the
// player's frame at its size on the page in CSS pixels, RGBA in base64, 16/3 bytes a pixel, which
// is 44 MB for a 3840 x 2160 window and 59 MB for 5120 x 2160. Movie commands come next: an export
// document sent by PrintDocument is text of some kilobytes up to a few megabytes.
inline constexpr std::size_t kWebPageMessageMaxBytes = 64 * 1024 * 1024;

// The page's messages are flat objects (depth 1); nesting deeper than this is refused as soon as
// it is read.
inline constexpr int kWebPageMessageMaxDepth = 8;

enum class TWebPageOp {
  None,       // unreadable: see Problem
  Home,       // the debug panel's Home button
  Loaded,     // a movie has loaded
  FsCommand,  // a movie's command
  Answer,     // the answer to one of the host's questions
};

struct TWebPageMessage {
  // Empty for a message to act on; otherwise what is wrong with it, one line for the log, and the
  // message is to be dropped. Op is then None, except for a wrong answer: it keeps Op Answer and
  // its Request when "req" could be read (else 0), so that its asker need not wait for an answer
  // that will not come; its other fields are then empty.
  std::string Problem;
  TWebPageOp Op = TWebPageOp::None;
  int Id = 0;           // Loaded, FsCommand: the player
  int Generation = 0;   // Loaded, FsCommand: which of the player's movies
  std::string Command;  // FsCommand, UTF-8
  std::string Args;     // FsCommand, UTF-8
  long Request = 0;     // Answer: the question's number, at least 1
  // Answer: the fields present in it (which ones depends on the question).
  std::optional<std::string> Value;
  std::optional<std::string> Error;
  bool Cancel = false;
  std::optional<int> Width;
  std::optional<int> Height;
  std::optional<std::string> Rgba;
};

// Reads one message of the page. Any text gives a message or a Problem, never an exception.
TWebPageMessage ParseWebPageMessage(std::string_view text);

}  // namespace kiv
