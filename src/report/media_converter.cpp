#include "report/media_converter.h"

#include <cstdint>

#include "report/report_error.h"

namespace kiv {

void TMediaConverter::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void TMediaConverter::SetZoomArea(int width, int height) {
  zoom_width_ = width * 20;
  zoom_height_ = height * 20;
}

void TMediaConverter::Load(std::string name) {
  file_name_ = std::move(name);
  request_ = TMediaRequest{};
  request_.Width = width_;
  request_.Height = height_;
  request_.Movie = folder_ + file_name_;
  if (zoom_width_ != 0 && zoom_height_ != 0) {
    request_.ZoomWidth = zoom_width_;
    request_.ZoomHeight = zoom_height_;
  }
}

std::shared_ptr<TBitmap> TMediaConverter::Capture() {
  // Far beyond any page (a letter page is under a million pixels at 96 per inch): a size from a
  // damaged document, which would exhaust memory.
  constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;
  if (static_cast<std::int64_t>(request_.Width) * request_.Height > kMaxPixels) {
    throw ReportError("A picture of " + std::to_string(request_.Width) + " by " +
                      std::to_string(request_.Height) + " pixels is too large to draw: " + request_.Movie);
  }
  return CurrentMediaRenderer().Render(request_);
}

}  // namespace kiv
