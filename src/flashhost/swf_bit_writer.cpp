/*
 * Encodes values the SWF way. Every whole-byte write ends in WriteUInt8 or WriteBytes, and each of
 * those first flushes any partly filled byte through AlignToByte, so wider integers come out low
 * byte first and on a byte boundary. Bit fields collect in pending_ from its top bit down and go
 * to bytes_ once eight bits are there. WriteRect and WriteTranslateMatrix pick one field width
 * that fits all their values with SignedBitsNeeded, then align.
 */
#include "flashhost/swf_bit_writer.h"

#include <algorithm>

namespace kiv {

// Zero needs no bits. For a negative value the complement holds the magnitude. For example, 5
// gives 101, which is 3 bits plus a sign bit, so 4. For -5 the complement is 4, which is 100, so
// again 4 bits (1011). For -1 the complement is 0, so 1 bit.
int SignedBitsNeeded(std::int32_t value) {
  if (value == 0) return 0;
  // One sign bit above the magnitude bits of value (or of its complement when negative).
  const std::uint32_t magnitude =
      value < 0 ? ~static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  return UnsignedBitsNeeded(magnitude) + 1;
}

// Counts right shifts until the value is zero. For example, 6 (110) takes 3.
int UnsignedBitsNeeded(std::uint32_t value) {
  int bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

void SwfBitWriter::WriteUInt8(std::uint8_t value) {
  AlignToByte();
  bytes_.push_back(static_cast<char>(value));
}

void SwfBitWriter::WriteUInt16(std::uint16_t value) {
  // Low byte first, as every multi-byte SWF integer.
  WriteUInt8(static_cast<std::uint8_t>(value & 0xFF));
  WriteUInt8(static_cast<std::uint8_t>(value >> 8));
}

void SwfBitWriter::WriteInt16(std::int16_t value) {
  WriteUInt16(static_cast<std::uint16_t>(value));
}

void SwfBitWriter::WriteUInt32(std::uint32_t value) {
  WriteUInt16(static_cast<std::uint16_t>(value & 0xFFFF));
  WriteUInt16(static_cast<std::uint16_t>(value >> 16));
}

void SwfBitWriter::WriteBytes(std::string_view bytes) {
  AlignToByte();
  bytes_.append(bytes);
}

void SwfBitWriter::WriteString(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    throw SwfWriteError("an SWF string cannot hold a null byte");
  }
  WriteBytes(text);
  WriteUInt8(0);
}

void SwfBitWriter::WriteUnsignedBits(std::uint32_t value, int n) {
  if (n < 0 || n > 32) throw SwfWriteError("bit field of " + std::to_string(n) + " bits");
  // n of 32 is left out because shifting a 32-bit value by 32 is undefined. For example, value 5
  // with n 2 gives 5 >> 2 = 1, which is rejected.
  if (n < 32 && (value >> n) != 0) {
    throw SwfWriteError("value " + std::to_string(value) + " does not fit in " +
                        std::to_string(n) + " bits");
  }
  for (int bit = n - 1; bit >= 0; --bit) {
    // Bit goes to position 7 - pending_count_. With 3 bits already pending, a 1 lands at 0x10.
    pending_ = static_cast<std::uint8_t>(pending_ | (((value >> bit) & 1U) << (7 - pending_count_)));
    if (++pending_count_ == 8) {
      bytes_.push_back(static_cast<char>(pending_));
      pending_ = 0;
      pending_count_ = 0;
    }
  }
}

void SwfBitWriter::WriteSignedBits(std::int32_t value, int n) {
  // Checks the range before masking: -3 needs 3 bits, and its low 3 bits are 101, the two's
  // complement form. n of 32 skips the mask because 1U << 32 is undefined.
  if (SignedBitsNeeded(value) > n) {
    throw SwfWriteError("value " + std::to_string(value) + " does not fit in " +
                        std::to_string(n) + " signed bits");
  }
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  WriteUnsignedBits(n == 32 ? bits : bits & ((1U << n) - 1U), n);
}

void SwfBitWriter::AlignToByte() {
  if (pending_count_ == 0) return;
  bytes_.push_back(static_cast<char>(pending_));
  pending_ = 0;
  pending_count_ = 0;
}

void SwfBitWriter::WriteRect(const TwipRect& rect) {
  const int n = std::max({SignedBitsNeeded(rect.left), SignedBitsNeeded(rect.right),
                          SignedBitsNeeded(rect.top), SignedBitsNeeded(rect.bottom)});
  // A coordinate needing all 32 bits (as INT32_MIN) gives n = 32, which does not fit the 5-bit
  // field, so WriteUnsignedBits throws.
  WriteUnsignedBits(static_cast<std::uint32_t>(n), 5);
  WriteSignedBits(rect.left, n);
  WriteSignedBits(rect.right, n);
  WriteSignedBits(rect.top, n);
  WriteSignedBits(rect.bottom, n);
  AlignToByte();
}

void SwfBitWriter::WriteTranslateMatrix(std::int32_t x, std::int32_t y) {
  WriteUnsignedBits(0, 1);  // no scale
  WriteUnsignedBits(0, 1);  // no rotation
  const int n = std::max(SignedBitsNeeded(x), SignedBitsNeeded(y));
  WriteUnsignedBits(static_cast<std::uint32_t>(n), 5);
  WriteSignedBits(x, n);
  WriteSignedBits(y, n);
  AlignToByte();
}

// Not const because padding the pending byte changes the buffer. A bit field that is still being
// written is cut off at the byte boundary.
const std::string& SwfBitWriter::Bytes() {
  AlignToByte();
  return bytes_;
}

}  // namespace kiv
