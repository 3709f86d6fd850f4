#pragma once
// Writes an SWF movie: the file header (plain "FWS" or zlib-compressed "CWS") and the tag stream,
// frame by frame. Tags are added in order; ShowFrame ends a frame and the frame count in the header
// is the number of ShowFrame tags. Finish appends the End tag and gives the file's bytes.
//
// From version 8 on the format requires a FileAttributes tag first: the writer puts it there
// itself (and refuses one added by hand), so every movie it writes is well formed.
#include <cstdint>
#include <string>
#include <string_view>

#include "flashhost/swf_bit_writer.h"
#include "support/bits_engine.h"

namespace kiv {

// One tag: its code and its body, without the record header.
struct SwfTag {
  std::uint16_t code = 0;
  std::string body;
};

// Tag codes of the format that this program writes or looks for.
namespace swf_tag {
inline constexpr std::uint16_t kEnd = 0;
inline constexpr std::uint16_t kShowFrame = 1;
inline constexpr std::uint16_t kDefineShape = 2;
inline constexpr std::uint16_t kSetBackgroundColor = 9;
inline constexpr std::uint16_t kDoAction = 12;
inline constexpr std::uint16_t kPlaceObject2 = 26;
inline constexpr std::uint16_t kRemoveObject2 = 28;
inline constexpr std::uint16_t kDefineButton2 = 34;
inline constexpr std::uint16_t kDefineEditText = 37;
inline constexpr std::uint16_t kFrameLabel = 43;
inline constexpr std::uint16_t kDefineFont2 = 48;
inline constexpr std::uint16_t kFileAttributes = 69;
}  // namespace swf_tag

// Frame rates are 8.8 fixed point: 12 frames a second is 0x0C00.
constexpr std::uint16_t SwfFrameRate(double frames_per_second) {
  return static_cast<std::uint16_t>(frames_per_second * 256.0 + 0.5);
}

struct SwfMovieHeader {
  std::uint8_t version = 8;
  bool compressed = false;
  TwipRect frame{0, 0, 800 * 20, 600 * 20};  // twips, 20 per pixel
  std::uint16_t frame_rate = SwfFrameRate(12);
  // FileAttributes (version 8 and later): the movie may use the network rather than local files.
  bool use_network = false;
};

class SwfMovieWriter {
 public:
  explicit SwfMovieWriter(SwfMovieHeader header);

  // Appends a tag: the short record header when the body is shorter than 63 bytes, else the long
  // one. SwfWriteError for End and FileAttributes, which the writer places itself.
  void Add(const SwfTag& tag);
  // Ends the current frame.
  void ShowFrame();

  std::uint16_t FrameCount() const { return frame_count_; }

  // The whole file: End appended, frame count and file length filled in, compressed when the
  // header says so. The writer is spent afterwards. SwfWriteError when the movie exceeds what
  // the header can state (65535 frames, 4 GB).
  std::string Finish();

 private:
  void AddRecord(std::uint16_t code, std::string_view body);

  SwfMovieHeader header_;
  SwfBitWriter tags_;
  std::uint32_t frame_count_ = 0;
  bool finished_ = false;
};

}  // namespace kiv
