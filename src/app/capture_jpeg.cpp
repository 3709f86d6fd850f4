#include "app/capture_jpeg.h"

#include "platform/error.h"
#include "platform/files.h"
#include "report/jpeg_encoder.h"

namespace kiv {

void SaveCaptureJpeg(const TBitmap& bitmap, const std::string& path) {
  constexpr int kCaptureQuality = 100;
  std::string bytes;
  try {
    bytes = EncodeJpeg(bitmap, kCaptureQuality);
  } catch (const Error& error) {
    throw IoError(path + ": the captured frame of " + std::to_string(bitmap.Width) + " by " +
                  std::to_string(bitmap.Height) + " pixels cannot be saved as JPEG: " +
                  error.what());
  }
  if (!WriteFileBytes(path, bytes)) throw IoError(path + ": cannot create the file");
}

}  // namespace kiv
