#include "platform/source_tree.h"

namespace kiv {

const std::string& SourceTreeFolder() {
  static const std::string folder = KIV_SOURCE_TREE;
  return folder;
}

}  // namespace kiv
