#include "support/bits_engine.h"

#include <string>

namespace kiv {

std::uint8_t ByteStream::ReadByte() {
  if (position_ >= bytes_.size()) throw EndOfDataError("unexpected end of data");
  return static_cast<std::uint8_t>(bytes_[position_++]);
}

std::uint32_t TBitsEngine::ReadUnsignedBits(int n) {
  if (n < 0 || n > 32) throw Error("bit field of " + std::to_string(n) + " bits");
  // 64 bits wide so that shifting by the whole field width stays defined.
  std::uint64_t result = 0;
  while (n > unread_) {
    result |= static_cast<std::uint64_t>(buffer_) << (n - unread_);
    n -= unread_;
    buffer_ = stream_.ReadByte();
    unread_ = 8;
  }
  if (n > 0) {
    unread_ -= n;
    result |= static_cast<std::uint64_t>(buffer_ >> unread_);
    buffer_ &= static_cast<std::uint8_t>((1u << unread_) - 1);
  }
  return static_cast<std::uint32_t>(result);
}

std::int32_t TBitsEngine::ReadSignedBits(int n) {
  std::uint32_t value = ReadUnsignedBits(n);
  if (n > 0 && n < 32 && (value >> (n - 1)) & 1u) value |= ~((1u << n) - 1u);
  return static_cast<std::int32_t>(value);
}

TwipRect TBitsEngine::ReadRectangle() {
  const int n = static_cast<int>(ReadUnsignedBits(5));
  TwipRect rect;
  rect.left = ReadSignedBits(n);
  rect.right = ReadSignedBits(n);
  rect.top = ReadSignedBits(n);
  rect.bottom = ReadSignedBits(n);
  AlignToByte();
  return rect;
}

void TBitsEngine::AlignToByte() {
  buffer_ = 0;
  unread_ = 0;
}

std::uint8_t TBitsEngine::ReadUInt8() {
  return stream_.ReadByte();
}

std::uint16_t TBitsEngine::ReadUInt16() {
  const std::uint8_t low = stream_.ReadByte();
  const std::uint8_t high = stream_.ReadByte();
  return static_cast<std::uint16_t>(low | (high << 8));
}

}  // namespace kiv
