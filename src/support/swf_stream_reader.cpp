#include "support/swf_stream_reader.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/paths.h"
#include "support/swf_body.h"

namespace kiv {

namespace {

constexpr std::size_t kFixedHeaderSize = 8;
// The longest rectangle (5 + 4 * 31 bits, 17 bytes) plus frame rate and frame count.
constexpr std::size_t kMaxFrameFieldsSize = 17 + 4;
// "ZWS": the compressed length (4 bytes) and the LZMA properties (5 bytes) come first.
constexpr std::size_t kLzmaHeaderSize = kFixedHeaderSize + 4 + 5;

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

}  // namespace

TSWFStreamReader::TSWFStreamReader(std::string_view path) {
  const std::optional<std::string> bytes = ReadRegularFile(path, kMaxMediaFileBytes);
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
  if (bytes.size() <= 3 || !HasSwfSignature(bytes)) return;
  const std::string_view signature = bytes.substr(0, 3);
  valid_ = true;
  compressed_ = signature != "FWS";

  if (bytes.size() < kFixedHeaderSize) ThrowDamaged(name, "header ends early");
  signature_ = std::string(signature);
  version_ = static_cast<std::uint8_t>(bytes[3]);
  file_length_ = LittleEndian32(bytes.substr(4, 4));
  if (!compressed_) {
    ReadFrameFields(bytes.substr(kFixedHeaderSize), name, "");
    return;
  }
  if (file_length_ <= kFixedHeaderSize) {
    ThrowDamaged(name, "compressed file gives a length of " + std::to_string(file_length_) +
                           ", too short for its header");
  }
  if (signature == "ZWS" && bytes.size() < kLzmaHeaderSize) {
    ThrowDamaged(name, "LZMA header ends early");
  }
  // The whole promised body is unpacked, so that damage anywhere is found, but only the bytes
  // the fields can use are kept. A body that holds fewer bytes than promised, or whose stream is
  // cut, is read from what is there, as players do.
  const TSwfBody body = UnpackSwfBody(bytes, kMaxFrameFieldsSize, file_length_ - kFixedHeaderSize);
  if (!body.Damage.empty()) ThrowDamaged(name, body.Damage);
  ReadFrameFields(body.Bytes, name,
                  body.Cut ? "compressed body ends before its end of stream" : "");
}

void TSWFStreamReader::ReadFrameFields(std::string_view bytes, std::string_view name,
                                       std::string_view damage) {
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
    ThrowDamaged(name, damage.empty() ? std::string_view("header ends early") : damage);
  }
}

}  // namespace kiv
