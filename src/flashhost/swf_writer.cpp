/*
 * Builds a whole movie. The constructor writes FileAttributes first for version 8 and later, and
 * Add collects each tag's record into tags_. Add refuses End and FileAttributes so each appears
 * once in its place, and it routes ShowFrame through ShowFrame so the frame count stays right.
 * Finish appends End, prefixes the rectangle, rate and frame count, then the fixed header, and
 * optionally deflates everything after those 8 bytes. Once Finish has run, any further Add throws.
 */
#include "flashhost/swf_writer.h"

#include <zlib.h>

#include <limits>

namespace kiv {

namespace {

constexpr std::uint16_t kShortLengthLimit = 0x3F;  // 63 in the 6-bit length means "long record"

std::string Deflate(std::string_view bytes) {
  // compressBound gives the worst-case size. The string is then cut to what compress2 actually
  // wrote.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                               reinterpret_cast<const Bytef*>(bytes.data()),
                               static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
  if (result != Z_OK) throw SwfWriteError("cannot compress the movie (zlib error " +
                                          std::to_string(result) + ")");
  out.resize(size);
  return out;
}

}  // namespace

SwfMovieWriter::SwfMovieWriter(SwfMovieHeader header) : header_(header) {
  if (header_.version >= 8) {
    SwfBitWriter flags;
    // Bit 0x01 is set only for use_network; the rest stay zero.
    flags.WriteUInt32(header_.use_network ? 0x01 : 0x00);
    AddRecord(swf_tag::kFileAttributes, flags.Bytes());
  }
}

void SwfMovieWriter::Add(const SwfTag& tag) {
  if (tag.code == swf_tag::kEnd || tag.code == swf_tag::kFileAttributes) {
    throw SwfWriteError("tag " + std::to_string(tag.code) + " is placed by the movie writer");
  }
  if (tag.code == swf_tag::kShowFrame) {
    ShowFrame();
    return;
  }
  AddRecord(tag.code, tag.body);
}

void SwfMovieWriter::ShowFrame() {
  AddRecord(swf_tag::kShowFrame, {});
  ++frame_count_;
}

void SwfMovieWriter::AddRecord(std::uint16_t code, std::string_view body) {
  if (finished_) throw SwfWriteError("the movie is already finished");
  if (code > 0x3FF) throw SwfWriteError("tag code " + std::to_string(code) + " is out of range");
  if (body.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw SwfWriteError("tag " + std::to_string(code) + " is too long");
  }
  const auto tag_code = static_cast<std::uint16_t>(code << 6);
  // Lengths of 63 and up take the long form, since 63 in the short field means one. For example, a
  // 3-byte body with code 9 gives the single word 0x0243.
  if (body.size() < kShortLengthLimit) {
    tags_.WriteUInt16(static_cast<std::uint16_t>(tag_code | body.size()));
  } else {
    tags_.WriteUInt16(static_cast<std::uint16_t>(tag_code | kShortLengthLimit));
    tags_.WriteUInt32(static_cast<std::uint32_t>(body.size()));
  }
  tags_.WriteBytes(body);
}

std::string SwfMovieWriter::Finish() {
  // End is added before finished_ is set, since AddRecord refuses records afterwards.
  AddRecord(swf_tag::kEnd, {});
  finished_ = true;
  if (frame_count_ > std::numeric_limits<std::uint16_t>::max()) {
    throw SwfWriteError("a movie holds at most 65535 frames");
  }

  SwfBitWriter body;
  body.WriteRect(header_.frame);
  body.WriteUInt16(header_.frame_rate);
  body.WriteUInt16(static_cast<std::uint16_t>(frame_count_));
  body.WriteBytes(tags_.Bytes());

  // The uncompressed length, even for a compressed movie; the reader uses it to cap inflation.
  const std::uint64_t file_length = 8 + body.Size();
  if (file_length > std::numeric_limits<std::uint32_t>::max()) {
    throw SwfWriteError("the movie is longer than its header can state");
  }
  SwfBitWriter file;
  file.WriteBytes(header_.compressed ? "CWS" : "FWS");
  file.WriteUInt8(header_.version);
  file.WriteUInt32(static_cast<std::uint32_t>(file_length));
  file.WriteBytes(header_.compressed ? Deflate(body.Bytes()) : body.Bytes());
  return file.Bytes();
}

}  // namespace kiv
