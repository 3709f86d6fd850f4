#pragma once
// SHA-256, the content key of the unpacked zip cache: the same bytes always give the same folder,
// and changed bytes a new one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

class TSha256 {
 public:
  TSha256();
  void Update(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits. The object is spent afterwards.
  std::string FinishHex();

 private:
  void Block(const unsigned char* block);

  std::array<uint32_t, 8> state_;
  std::array<unsigned char, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;
};

std::string Sha256Hex(std::string_view bytes);

}  // namespace kiv
