#include "app/debug_log.h"

#include "platform/utf8.h"

namespace kiv {

void TDebugLog::Add(std::string line) {
  line = ValidUtf8(line);
  if (OnLine) OnLine(line);
  lines_.push_back(std::move(line));
  while (lines_.size() > MaxLines) {
    lines_.pop_front();
    ++dropped_;
  }
}

}  // namespace kiv
