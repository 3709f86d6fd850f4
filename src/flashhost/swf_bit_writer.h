#pragma once
// The SWF encoding of values: little-endian whole bytes, null-terminated strings, and bit fields
// packed most significant bit first (rectangles, matrices, shape records). Whole-byte writes first
// pad any partly filled byte with zero bits, as the format aligns every byte-sized field.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "support/bits_engine.h"

namespace kiv {

// A value that the SWF format cannot hold (a string with a null byte, a field that overflows).
class SwfWriteError : public Error {
 public:
  using Error::Error;
};

// Bits needed to hold value as a signed (two's complement) or unsigned bit field; 0 for 0.
int SignedBitsNeeded(std::int32_t value);
int UnsignedBitsNeeded(std::uint32_t value);

class SwfBitWriter {
 public:
  void WriteUInt8(std::uint8_t value);
  void WriteUInt16(std::uint16_t value);
  void WriteInt16(std::int16_t value);
  void WriteUInt32(std::uint32_t value);
  void WriteBytes(std::string_view bytes);
  // The bytes of text and a terminating null; SwfWriteError when text holds a null byte.
  void WriteString(std::string_view text);

  // The low n bits of value (n from 0 to 32), most significant first. SwfWriteError when value
  // does not fit in n bits (signed: in n bits of two's complement).
  void WriteUnsignedBits(std::uint32_t value, int n);
  void WriteSignedBits(std::int32_t value, int n);
  // Pads the partly filled byte, if any, with zero bits.
  void AlignToByte();

  // A 5-bit field size, then Xmin, Xmax, Ymin, Ymax in the fewest bits that hold them all, then
  // padding to the byte.
  void WriteRect(const TwipRect& rect);
  // A matrix without scale or rotation that moves by (x, y) twips; byte aligned afterwards.
  void WriteTranslateMatrix(std::int32_t x, std::int32_t y);

  // The bytes written so far; a partly filled byte is padded first.
  const std::string& Bytes();
  std::size_t Size() const { return bytes_.size(); }

 private:
  std::string bytes_;
  std::uint8_t pending_ = 0;  // bits of the partly filled byte, from the top
  int pending_count_ = 0;     // 0 to 7
};

}  // namespace kiv
