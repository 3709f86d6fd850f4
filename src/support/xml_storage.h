#pragma once
// The memory of one load of an XML document: a copy of the loaded text, which names, entries
// and values refer into, and a bump arena for the nodes, their lists and the few texts that are
// not pieces of the source (joined attribute entries, DTD values). Everything is freed at once
// with the storage.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

class XmlStorage {
 public:
  explicit XmlStorage(std::string source) : source_(std::move(source)) {}
  XmlStorage(const XmlStorage&) = delete;
  XmlStorage& operator=(const XmlStorage&) = delete;

  std::string_view Source() const { return source_; }

  // Memory for size bytes at a power-of-two alignment.
  void* Allocate(std::size_t size, std::size_t alignment) {
    const std::size_t padding = (0 - reinterpret_cast<std::uintptr_t>(next_)) & (alignment - 1);
    if (padding + size <= left_) {
      std::byte* result = next_ + padding;
      next_ = result + size;
      left_ -= padding + size;
      return result;
    }
    return AllocateInNewBlock(size, alignment);
  }

  // An uninitialised array for trivially copyable items.
  template <typename T>
  T* AllocateArray(std::size_t count) {
    return static_cast<T*>(Allocate(sizeof(T) * count, alignof(T)));
  }

  // A copy of the items, living as long as the storage.
  template <typename T>
  T* CopyArray(const T* items, std::size_t count) {
    T* copy = AllocateArray<T>(count);
    for (std::size_t i = 0; i < count; ++i) copy[i] = items[i];
    return copy;
  }

  // A copy of the text, living as long as the storage.
  std::string_view Keep(std::string_view text);

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;

  void* AllocateInNewBlock(std::size_t size, std::size_t alignment);

  std::string source_;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
};

}  // namespace kiv
