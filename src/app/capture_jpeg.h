#pragma once
// The JPEG file of a page capture.
#include <string>

#include "support/bitmap.h"

namespace kiv {

// Encodes the captured frame as a baseline RGB JPEG at quality 100 (libjpeg) and writes it to
// path. IoError naming the path when the frame is empty or the file cannot be written.
void SaveCaptureJpeg(const TBitmap& bitmap, const std::string& path);

}  // namespace kiv
