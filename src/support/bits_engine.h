#pragma once
// Bit-level reading of SWF data: unsigned and sign-extended bit fields, most significant bit
// first, and little-endian whole bytes. The data is a byte buffer that is never read past its end:
// a read beyond it throws EndOfDataError, so damaged input cannot yield bytes it does not hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/error.h"

namespace kiv {

// The data ended before a field that had to be read.
class EndOfDataError : public Error {
 public:
  using Error::Error;
};

// Reads bytes in order from memory it does not own.
class ByteStream {
 public:
  explicit ByteStream(std::string_view bytes) : bytes_(bytes) {}

  // The next byte; EndOfDataError when none is left.
  std::uint8_t ReadByte();
  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return bytes_.size() - position_; }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// A twip rectangle as SWF stores it: left = Xmin, top = Ymin, right = Xmax, bottom = Ymax.
struct TwipRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const TwipRect&, const TwipRect&) = default;
};

class TBitsEngine {
 public:
  // Starts with an empty bit buffer; the stream must outlive the engine.
  explicit TBitsEngine(ByteStream& stream) : stream_(stream) {}

  // The next n bits (0 to 32; 0 gives 0), most significant first. kiv::Error for other n.
  std::uint32_t ReadUnsignedBits(int n);
  // ReadUnsignedBits(n) with bit n-1 as the sign, extended over the upper bits.
  std::int32_t ReadSignedBits(int n);
  // A 5-bit field count n, then Xmin, Xmax, Ymin, Ymax of n signed bits each, then AlignToByte.
  TwipRect ReadRectangle();
  // Drops the unread bits, so the next bit read starts with a fresh byte.
  void AlignToByte();
  // Whole bytes straight from the stream, bypassing the bit buffer; UInt16 is little-endian.
  std::uint8_t ReadUInt8();
  std::uint16_t ReadUInt16();

 private:
  ByteStream& stream_;
  std::uint8_t buffer_ = 0;  // the unread bits are its low bits
  int unread_ = 0;           // 0 to 8
};

}  // namespace kiv
