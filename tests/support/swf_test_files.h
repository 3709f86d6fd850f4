#pragma once
// Builds small SWF files for tests: a bit writer for the frame rectangle, and plain, zlib- or
// LZMA-compressed headers around it.
#include <lzma.h>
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

// Raw LZMA data (with its end mark) and its 5 bytes of properties, as a "ZWS" movie stores them.
inline std::string LzmaCompress(const std::string& data, std::string& properties) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 6)) throw std::runtime_error("lzma preset failed");
  options.dict_size = 1 << 16;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::uint8_t props[5];  // lc, lp and pb in one byte, then the dictionary size
  if (lzma_properties_encode(&filters[0], props) != LZMA_OK) {
    throw std::runtime_error("lzma properties failed");
  }
  properties.assign(reinterpret_cast<const char*>(props), sizeof props);
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) throw std::runtime_error("lzma start failed");
  std::string out(data.size() + data.size() / 2 + 1024, '\0');
  stream.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  stream.avail_in = data.size();
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = out.size();
  const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  if (result != LZMA_STREAM_END) throw std::runtime_error("lzma compression failed");
  return out;
}

// A "ZWS" file of a body (what follows the 8 fixed bytes of a plain movie): the fixed header,
// the compressed length, the LZMA properties and the raw LZMA data. The length field is the true
// one unless given.
inline std::string LzmaSwf(const std::string& body, std::int64_t file_length = -1) {
  const std::uint32_t length = file_length >= 0 ? static_cast<std::uint32_t>(file_length)
                                                : static_cast<std::uint32_t>(8 + body.size());
  std::string properties;
  const std::string data = LzmaCompress(body, properties);
  std::string file = SwfFixedHeader("ZWS", length);
  for (int i = 0; i < 4; ++i) file += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
  return file + properties + data;
}

}  // namespace kiv::testing
