#include "flashhost/flash_player.h"

namespace kiv {

std::u16string AppendQueuedMessage(const std::u16string& current, const std::u16string& message) {
  std::u16string queue;
  if (!current.empty() && current != u"undefined") queue = current + u"|";
  return queue + message;
}

}  // namespace kiv
