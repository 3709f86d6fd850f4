#pragma once
// Builds small SWF files for tests: a bit writer for the frame rectangle, and plain or compressed
// headers around it.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kiv::testing {

// Writes bit fields most significant bit first, as SWF packs them.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1u));
      if (++used_ == 8) Flush();
    }
  }
  void PutSigned(std::int32_t value, int bits) { Put(static_cast<std::uint32_t>(value), bits); }
  // Pads the last byte with the given bit.
  void Align(int padding_bit = 0) {
    while (used_ != 0) Put(static_cast<std::uint32_t>(padding_bit), 1);
  }
  void PutUInt16(std::uint16_t value) {
    Align();
    bytes_ += static_cast<char>(value & 0xFF);
    bytes_ += static_cast<char>(value >> 8);
  }
  std::string Bytes() {
    Align();
    return bytes_;
  }

 private:
  void Flush() {
    bytes_ += static_cast<char>(current_);
    current_ = 0;
    used_ = 0;
  }
  std::string bytes_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

struct SwfFrame {
  int bits = 15;
  std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::uint16_t rate = 0x1800;  // 24 frames a second
  std::uint16_t count = 1;
};

// The rectangle, frame rate and frame count, followed by `tail` (the movie's tags).
inline std::string FrameFields(const SwfFrame& frame, const std::string& tail = {}) {
  BitWriter writer;
  writer.Put(static_cast<std::uint32_t>(frame.bits), 5);
  for (std::int32_t v : {frame.xmin, frame.xmax, frame.ymin, frame.ymax}) {
    writer.PutSigned(v, frame.bits);
  }
  writer.PutUInt16(frame.rate);
  writer.PutUInt16(frame.count);
  return writer.Bytes() + tail;
}

inline std::string SwfFixedHeader(const char* signature, std::uint32_t file_length) {
  std::string header(signature, 3);
  header += static_cast<char>(8);  // version
  for (int i = 0; i < 4; ++i) header += static_cast<char>((file_length >> (8 * i)) & 0xFF);
  return header;
}

inline std::string PlainSwf(const std::string& fields) {
  return SwfFixedHeader("FWS", static_cast<std::uint32_t>(8 + fields.size())) + fields;
}

inline std::string Deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size())) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  out.resize(size);
  return out;
}

// A "CWS" file; the length field is the true one unless given.
inline std::string CompressedSwf(const std::string& fields, std::int64_t file_length = -1) {
  const std::uint32_t length = file_length >= 0 ? static_cast<std::uint32_t>(file_length)
                                                : static_cast<std::uint32_t>(8 + fields.size());
  return SwfFixedHeader("CWS", length) + Deflate(fields);
}

}  // namespace kiv::testing
