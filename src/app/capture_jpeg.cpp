#include "app/capture_jpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "platform/files.h"

namespace kiv {
namespace {

constexpr int kCaptureQuality = 100;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// The JPEG bytes, or false with the message in errors. Nothing with a destructor lives between
// setjmp and the libjpeg calls.
bool Encode(const TBitmap& bitmap, std::vector<JSAMPLE>& row, ErrorManager& errors,
            unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = static_cast<JDIMENSION>(bitmap.Width);
  info.image_height = static_cast<JDIMENSION>(bitmap.Height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, kCaptureQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const std::uint32_t* pixels = bitmap.Pixels.data() + static_cast<std::size_t>(info.next_scanline) * bitmap.Width;
    for (int x = 0; x < bitmap.Width; ++x) {
      row[x * 3] = static_cast<JSAMPLE>(pixels[x] >> 16);
      row[x * 3 + 1] = static_cast<JSAMPLE>(pixels[x] >> 8);
      row[x * 3 + 2] = static_cast<JSAMPLE>(pixels[x]);
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

void SaveCaptureJpeg(const TBitmap& bitmap, const std::string& path) {
  if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
      bitmap.Pixels.size() != static_cast<std::size_t>(bitmap.Width) * bitmap.Height) {
    throw IoError(path + ": the captured frame of " + std::to_string(bitmap.Width) + " by " +
                  std::to_string(bitmap.Height) + " pixels cannot be saved as JPEG");
  }
  std::vector<JSAMPLE> row(static_cast<std::size_t>(bitmap.Width) * 3);
  ErrorManager errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool encoded = Encode(bitmap, row, errors, &buffer, &size);
  std::string bytes;
  if (encoded) bytes.assign(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  if (!encoded) throw IoError(path + ": JPEG encoding failed: " + errors.message);
  if (!WriteFileBytes(path, bytes)) throw IoError(path + ": cannot create the file");
}

}  // namespace kiv
