#include "support/xml_storage.h"

#include <cstdint>
#include <cstring>

namespace kiv {

void* XmlStorage::AllocateInNewBlock(std::size_t size, std::size_t alignment) {
  // A request larger than a quarter block gets a block of its own, so that the rest of the
  // current block is not wasted.
  const bool own_block = size + alignment > kBlockSize / 4;
  const std::size_t block = own_block ? size + alignment : kBlockSize;
  blocks_.emplace_back(new std::byte[block]);  // left uninitialised
  std::byte* start = blocks_.back().get();
  const std::size_t padding = (0 - reinterpret_cast<std::uintptr_t>(start)) & (alignment - 1);
  if (own_block) return start + padding;
  next_ = start + padding + size;
  left_ = block - padding - size;
  return start + padding;
}

std::string_view XmlStorage::Keep(std::string_view text) {
  char* copy = AllocateArray<char>(text.size());
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  return std::string_view(copy, text.size());
}

}  // namespace kiv
