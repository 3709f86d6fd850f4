#pragma once
// Turns a media file into a bitmap of a chosen pixel size: the file is loaded as a movie sized
// to that many pixels, with an optional zoom area, and captured at once. The current media
// renderer (media_renderer.h) does the drawing; the converter keeps the settings and builds the
// movie address (folder + name, plain concatenation, any query string kept).
#include <memory>
#include <string>

#include "support/bitmap.h"
#include "report/media_renderer.h"

namespace kiv {

class TMediaConverter {
 public:
  // Pixel size for the next Load.
  void SetSize(int width, int height);
  // Zoom area in pixels, kept in twips (20 per pixel); none while either side is 0.
  void SetZoomArea(int width, int height);
  void SetFolder(std::string folder) { folder_ = std::move(folder); }
  void Load(std::string name);
  // A new bitmap of the size given before the last Load, showing what was loaded. ReportError
  // for a size beyond 64 million pixels.
  std::shared_ptr<TBitmap> Capture();

  // What the renderer is asked for at Capture.
  const TMediaRequest& Request() const { return request_; }
  int ZoomWidth() const { return zoom_width_; }
  int ZoomHeight() const { return zoom_height_; }

 private:
  std::string folder_;
  std::string file_name_;
  int width_ = 0, height_ = 0;
  int zoom_width_ = 0, zoom_height_ = 0;
  TMediaRequest request_;
};

}  // namespace kiv
