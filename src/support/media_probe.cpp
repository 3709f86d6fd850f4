#include "support/media_probe.h"

// libjpeg's header needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/swf_stream_reader.h"

namespace kiv {

namespace {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// Twips to pixels, to the nearest integer with halves to the even neighbour.
int TwipsToPixels(std::int32_t twips) {
  std::int32_t quotient = twips / 20;
  const std::int32_t remainder = twips % 20;  // takes the sign of twips
  const std::int32_t step = twips < 0 ? -1 : 1;
  const std::int32_t distance = remainder < 0 ? -remainder : remainder;
  if (distance > 10 || (distance == 10 && quotient % 2 != 0)) quotient += step;
  return static_cast<int>(quotient);
}

std::string ReadWholeFile(std::string_view path) {
  std::optional<std::string> bytes = ReadRegularFile(path, kMaxMediaFileBytes);
  if (!bytes) throw IoError("Cannot open \"" + NativePath(path) + "\": file not found");
  return std::move(*bytes);
}

PixelSize SwfSize(std::string_view path) {
  const TSWFStreamReader reader(path);
  return {TwipsToPixels(reader.FrameWidth()), TwipsToPixels(reader.FrameHeight())};
}

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JumpOut(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void KeepQuiet(j_common_ptr) {}

// libjpeg reports errors by calling error_exit, which must not return; it leaves this frame by
// longjmp, so only trivially destructible objects may live here. False with the message on error.
bool ReadJpegHeader(const unsigned char* data, unsigned long size, PixelSize& size_out,
                    JpegErrorManager& errors) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOut;
  errors.base.output_message = KeepQuiet;
  errors.message[0] = '\0';
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  size_out.width = static_cast<int>(info.image_width);
  size_out.height = static_cast<int>(info.image_height);
  jpeg_destroy_decompress(&info);
  return true;
}

PixelSize JpegSize(std::string_view path) {
  const std::string bytes = ReadWholeFile(path);
  PixelSize size;
  JpegErrorManager errors;
  if (!ReadJpegHeader(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<unsigned long>(bytes.size()), size, errors)) {
    throw Error(std::string("not a readable JPEG image (") + errors.message + ")");
  }
  return size;
}

std::uint32_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
}

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}

PixelSize BmpSize(std::string_view path) {
  const std::string bytes = ReadWholeFile(path);
  constexpr std::size_t kFileHeader = 14;
  if (bytes.size() < 2 || bytes.compare(0, 2, "BM") != 0) {
    throw Error("not a bitmap (no \"BM\" signature)");
  }
  if (bytes.size() < kFileHeader + 4) throw Error("bitmap header ends early");
  const std::uint32_t info_size = Le32(bytes, kFileHeader);
  if (info_size != 12 && info_size < 40) {
    throw Error("unknown bitmap information header of " + std::to_string(info_size) + " bytes");
  }
  if (bytes.size() - kFileHeader < info_size) throw Error("bitmap header ends early");

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t bit_count = 0;
  if (info_size == 12) {  // the older core header: unsigned 16-bit sizes
    width = Le16(bytes, 18);
    height = Le16(bytes, 20);
    planes = Le16(bytes, 22);
    bit_count = Le16(bytes, 24);
  } else {
    width = static_cast<std::int32_t>(Le32(bytes, 18));
    height = static_cast<std::int32_t>(Le32(bytes, 22));
    planes = Le16(bytes, 26);
    bit_count = Le16(bytes, 28);
  }
  if (height < 0) height = -height;  // a top-down bitmap
  if (width <= 0 || height <= 0 || height > INT32_MAX) {
    throw Error("bitmap of " + std::to_string(width) + " by " + std::to_string(height) + " pixels");
  }
  const bool known_depth = bit_count == 1 || bit_count == 4 || bit_count == 8 || bit_count == 16 ||
                           bit_count == 24 || bit_count == 32;
  if (planes != 1 || !known_depth) {
    throw Error("bitmap with " + std::to_string(planes) + " planes of " +
                std::to_string(bit_count) + " bits");
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

MediaSizeProbe ProbeMediaSizeWithReason(std::string_view path) {
  MediaSizeProbe probe;
  if (!FileExists(path)) {
    probe.reason = "missing file";
    return probe;
  }
  const std::string extension = LowerExtension(path);
  PixelSize (*measure)(std::string_view) = nullptr;
  if (extension == ".swf") {
    measure = SwfSize;
  } else if (extension == ".jpg" || extension == ".jpeg") {
    measure = JpegSize;
  } else if (extension == ".bmp") {
    measure = BmpSize;
  } else {
    probe.reason = extension.empty() ? "unsupported extension (none)"
                                     : "unsupported extension \"" + extension + "\"";
    return probe;
  }
  try {
    const PixelSize size = measure(path);
    probe.has_size = true;
    probe.width = size.width;
    probe.height = size.height;
  } catch (const std::exception& error) {
    probe.reason = std::string("unreadable: ") + error.what();
  }
  return probe;
}

bool ProbeMediaSize(std::string_view path, int& width, int& height) {
  const MediaSizeProbe probe = ProbeMediaSizeWithReason(path);
  if (!probe.has_size) return false;
  width = probe.width;
  height = probe.height;
  return true;
}

}  // namespace kiv
