#pragma once
// The fixed header of an SWF movie, plain ("FWS"), zlib-compressed ("CWS") or LZMA-compressed
// ("ZWS"): its frame rectangle in twips (20 per pixel), raw 8.8 frame rate and frame count.
//
// Outcomes of reading a file:
// - it cannot be opened: IoError naming it;
// - it has 3 bytes or fewer, or a signature other than "FWS"/"CWS"/"ZWS" (case included): no
//   error, the reader is not valid and every field keeps its default (the frame size is 0 by 0);
// - otherwise the header fields must be there. A signature that is right but is followed by too
//   few bytes is damage, not a foreign file: a file that ends inside its 8 fixed bytes, a body
//   that ends inside the rectangle, frame rate or frame count (or whose length field ends there),
//   a compressed file whose length field is 8 or less (no room for a rectangle), a "ZWS" file
//   without its LZMA properties or with unusable ones, and compressed data with a zlib or LZMA
//   error anywhere within the length the header gives, all throw SwfHeaderError naming the
//   file. Nothing is ever read past the data, so a valid reader always holds read values.
//
// A compressed body is read as players read it, from what is there: one that holds fewer bytes
// than the length field promises, or whose stream is cut, is no damage once the fields are in
// it. The length field is not trusted for memory: the body is unpacked in small chunks and only
// counted, and only the first bytes, which the header fields need, are kept.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "support/bits_engine.h"

namespace kiv {

// An SWF file whose signature is right but whose header is damaged or cut short.
class SwfHeaderError : public Error {
 public:
  using Error::Error;
};

// The header fields, at their defaults until read.
class TBasedSWFStream {
 public:
  virtual ~TBasedSWFStream() = default;

  // The first 8 bytes of the file as stored; Signature() is empty until they are read.
  const std::string& Signature() const { return signature_; }
  std::uint8_t Version() const { return version_; }
  std::uint32_t FileLength() const { return file_length_; }

  const TwipRect& FrameRect() const { return frame_rect_; }
  std::uint16_t FrameRate() const { return frame_rate_; }  // 8.8 fixed point, raw
  std::uint16_t FrameCount() const { return frame_count_; }

 protected:
  std::string signature_;
  std::uint8_t version_ = 0;
  std::uint32_t file_length_ = 0;
  TwipRect frame_rect_;
  std::uint16_t frame_rate_ = 0;
  std::uint16_t frame_count_ = 0;
};

class TSWFStreamReader : public TBasedSWFStream {
 public:
  // Reads the header of the file at path (any form NativePath maps).
  explicit TSWFStreamReader(std::string_view path);

  // Reads the header from bytes already in memory; name is the file named in errors.
  static TSWFStreamReader FromBytes(std::string_view bytes, std::string_view name);

  bool Valid() const { return valid_; }
  bool Compressed() const { return compressed_; }  // "CWS" or "ZWS"

  // Xmax - Xmin and Ymax - Ymin in twips; 0 when not valid.
  std::int32_t FrameWidth() const { return frame_rect_.right - frame_rect_.left; }
  std::int32_t FrameHeight() const { return frame_rect_.bottom - frame_rect_.top; }

 private:
  TSWFStreamReader() = default;
  void ReadHeader(std::string_view bytes, std::string_view name);
  // damage: why the bytes may have ended early, for the error when they did.
  void ReadFrameFields(std::string_view bytes, std::string_view name, std::string_view damage);

  bool valid_ = false;
  bool compressed_ = false;
};

}  // namespace kiv
