#pragma once
// Decoding the pictures that reports place (JPEG through libjpeg, Windows bitmaps through
// stb_image, and run-length encoded ones by our own decoder) into RGB bitmaps, and scaling a
// bitmap to an exact pixel size.
#include <optional>
#include <string>
#include <string_view>

#include "support/bitmap.h"

namespace kiv {

// nullopt, with the reason in error, when the bytes are not an image of that kind. Greyscale and
// CMYK JPEG images come out as RGB too.
//
// Before any pixel is decoded the size a header claims is checked, and refused with the claimed
// size in the reason: more than 2^26 pixels; a bitmap's uncompressed pixels that are not all in
// the file (the last row may lack its padding); a JPEG or run-length encoded picture of more than
// 1,024 pixels for each byte of its file, which no complete file of that kind reaches.
std::optional<TBitmap> DecodeJpeg(std::string_view bytes, std::string* error);
// The bytes must begin with the "BM" signature. Run-length encoded bitmaps (8 or 4 bits a pixel)
// are decoded up to their end-of-bitmap mark or to the first damage, whichever comes first;
// pixels that the runs skip or never reach stay white, like the paper under them.
std::optional<TBitmap> DecodeBmp(std::string_view bytes, std::string* error);

// The bitmap resampled to width by height pixels; the bitmap itself when it has that size
// already. Sizes of 0 give an empty bitmap of that size.
TBitmap ScaleBitmap(TBitmap bitmap, int width, int height);

}  // namespace kiv
