#include "support/swf_stream_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/files.h"
#include "platform/paths.h"

namespace kiv {

namespace {

constexpr std::size_t kFixedHeaderSize = 8;
// The longest rectangle (5 + 4 * 31 bits, 17 bytes) plus frame rate and frame count.
constexpr std::size_t kMaxFrameFieldsSize = 17 + 4;

[[noreturn]] void ThrowDamaged(std::string_view name, std::string_view what) {
  throw SwfHeaderError("SWF file \"" + std::string(name) + "\": " + std::string(what));
}

std::uint32_t LittleEndian32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  }
  return value;
}

class InflateStream {
 public:
  InflateStream() {
    if (inflateInit(&stream_) != Z_OK) throw Error("cannot start zlib");
  }
  ~InflateStream() { inflateEnd(&stream_); }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
};

// Inflates body as one zlib stream and checks that it holds at least `needed` bytes; returns the
// first of them, as many as the header fields can use.
std::string InflateHead(std::string_view body, std::uint64_t needed, std::string_view name) {
  std::string head;
  const std::size_t keep =
      static_cast<std::size_t>(std::min<std::uint64_t>(needed, kMaxFrameFieldsSize));
  InflateStream inflater;
  z_stream& zs = inflater.get();
  std::size_t fed = 0;
  std::uint64_t total = 0;
  std::array<unsigned char, 16384> chunk;
  while (total < needed) {
    if (zs.avail_in == 0 && fed < body.size()) {
      const std::size_t part =
          std::min<std::size_t>(body.size() - fed, std::numeric_limits<uInt>::max());
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + fed));
      zs.avail_in = static_cast<uInt>(part);
      fed += part;
    }
    const uInt room = static_cast<uInt>(std::min<std::uint64_t>(chunk.size(), needed - total));
    zs.next_out = chunk.data();
    zs.avail_out = room;
    const int result = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = room - zs.avail_out;
    if (head.size() < keep) {
      head.append(reinterpret_cast<const char*>(chunk.data()),
                  std::min(produced, keep - head.size()));
    }
    total += produced;
    if (result == Z_STREAM_END) break;
    if (result == Z_BUF_ERROR) {
      // No progress: more input may still be waiting to be fed, otherwise the stream is cut.
      if (zs.avail_in == 0 && fed < body.size()) continue;
      ThrowDamaged(name, "compressed body ends before its end of stream");
    }
    if (result != Z_OK) {
      ThrowDamaged(name, std::string("compressed body is damaged (") +
                             (zs.msg != nullptr ? zs.msg : "zlib error " + std::to_string(result)) +
                             ")");
    }
  }
  if (total < needed) {
    ThrowDamaged(name, "compressed body holds " + std::to_string(total) +
                           " bytes where the header promises " + std::to_string(needed));
  }
  return head;
}

}  // namespace

TSWFStreamReader::TSWFStreamReader(std::string_view path) {
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) {
    throw IoError("Cannot open \"" + NativePath(path) + "\": " + std::strerror(ENOENT));
  }
  ReadHeader(*bytes, path);
}

TSWFStreamReader TSWFStreamReader::FromBytes(std::string_view bytes, std::string_view name) {
  TSWFStreamReader reader;
  reader.ReadHeader(bytes, name);
  return reader;
}

void TSWFStreamReader::ReadHeader(std::string_view bytes, std::string_view name) {
  if (bytes.size() <= 3) return;
  const std::string_view signature = bytes.substr(0, 3);
  if (signature != "FWS" && signature != "CWS") return;
  valid_ = true;
  compressed_ = signature == "CWS";

  if (bytes.size() < kFixedHeaderSize) ThrowDamaged(name, "header ends early");
  signature_ = std::string(signature);
  version_ = static_cast<std::uint8_t>(bytes[3]);
  file_length_ = LittleEndian32(bytes.substr(4, 4));
  const std::string_view rest = bytes.substr(kFixedHeaderSize);
  if (!compressed_) {
    ReadFrameFields(rest, name);
    return;
  }
  if (file_length_ <= kFixedHeaderSize) {
    ThrowDamaged(name, "compressed file gives a length of " + std::to_string(file_length_) +
                           ", too short for its header");
  }
  const std::string head = InflateHead(rest, file_length_ - kFixedHeaderSize, name);
  ReadFrameFields(head, name);
}

void TSWFStreamReader::ReadFrameFields(std::string_view bytes, std::string_view name) {
  ByteStream stream(bytes);
  TBitsEngine bits(stream);
  try {
    const TwipRect rect = bits.ReadRectangle();
    const std::uint16_t rate = bits.ReadUInt16();
    const std::uint16_t count = bits.ReadUInt16();
    frame_rect_ = rect;
    frame_rate_ = rate;
    frame_count_ = count;
  } catch (const EndOfDataError&) {
    ThrowDamaged(name, "header ends early");
  }
}

}  // namespace kiv
