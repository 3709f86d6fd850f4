#pragma once
// The natural size in pixels of a media file that a report places like a picture, chosen by the
// extension of the file name (its text from the last "." on, in lower case):
// ".swf"            the movie's frame rectangle, twips / 20 rounded half to even (30 twips give 2);
//                   a file that is not an SWF movie at all (wrong signature, under 4 bytes) is
//                   no failure and gives 0 by 0;
// ".jpg", ".jpeg"   the dimensions in the JPEG header;
// ".bmp"            the dimensions in the Windows bitmap information header (the absolute height
//                   for a top-down bitmap);
// anything else     no size.
#include <string>
#include <string_view>

namespace kiv {

// True with the size; false, with width and height left as they were, when the file does not
// exist, the extension is not one of the above, or the file cannot be read as its kind.
bool ProbeMediaSize(std::string_view path, int& width, int& height);

// The same answer, with the reason when there is no size.
struct MediaSizeProbe {
  bool has_size = false;
  int width = 0;
  int height = 0;
  // Without a size: "missing file", "unsupported extension ...", or "unreadable: " and the error.
  std::string reason;
};
MediaSizeProbe ProbeMediaSizeWithReason(std::string_view path);

}  // namespace kiv
