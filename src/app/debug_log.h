#pragma once
// The lines of the hidden debug panel: one per command received, the capture folders, and the
// errors that ended a command. Lines are UTF-8 text: each producer turns its pieces into UTF-8
// where they enter (a movie's command text from its characters, native paths and error texts as
// they are), so the terminal and the page show every line's characters as they are. Only the most
// recent MaxLines are kept, so that a long session does not grow without end.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace kiv {

class TDebugLog {
 public:
  static constexpr size_t MaxLines = 10000;

  // line is UTF-8; a byte sequence that is not is kept as U+FFFD, so every line that goes out is
  // valid UTF-8.
  void Add(std::string line);
  const std::deque<std::string>& Lines() const { return lines_; }
  // Lines dropped from the front so far.
  size_t Dropped() const { return dropped_; }

  // Told of every line as it is added.
  std::function<void(const std::string&)> OnLine;

 private:
  std::deque<std::string> lines_;
  size_t dropped_ = 0;
};

}  // namespace kiv
