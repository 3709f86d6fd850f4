#pragma once
// Encodes a bitmap as a baseline RGB JPEG (8 bits per component) in memory.
#include <string>

#include "support/bitmap.h"

namespace kiv {

// ReportError when the bitmap is empty or its pixel buffer does not match its size.
std::string EncodeJpeg(const TBitmap& bitmap, int quality);

}  // namespace kiv
