#pragma once
// What turns a media file into pixels for a report: the media converter asks a renderer for a
// bitmap of an exact pixel size showing the movie address it was given (a file path, perhaps with
// a query string, as a Flash player would load it). A renderer always answers with a bitmap of
// the requested size; what it cannot show it leaves white and notes (see TMediaNotes).
//
// The process has one current renderer, the native one (JPEG and BMP images) unless a host sets
// another for the time it runs (TScopedMediaRenderer).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/bitmap.h"

namespace kiv {

struct TMediaRequest {
  // Folder + file name as the converter loads it, query string included: for a formula it is
  // the formula movie with the markup in its query, which a formula renderer takes as its input.
  std::string Movie;
  int Width = 0;  // pixels
  int Height = 0;
  // The part of the stage to show, in twips from the top-left corner; 0 by 0 shows the whole
  // stage.
  int ZoomWidth = 0;
  int ZoomHeight = 0;
};

class TMediaRenderer {
 public:
  virtual ~TMediaRenderer() = default;
  // A bitmap of exactly Width by Height pixels (0 by 0 for a zero size).
  virtual std::shared_ptr<TBitmap> Render(const TMediaRequest& request) = 0;
};

TMediaRenderer& CurrentMediaRenderer();

// Makes a renderer the current one for the scope; the previous one comes back afterwards.
class TScopedMediaRenderer {
 public:
  explicit TScopedMediaRenderer(TMediaRenderer& renderer);
  ~TScopedMediaRenderer();
  TScopedMediaRenderer(const TScopedMediaRenderer&) = delete;
  TScopedMediaRenderer& operator=(const TScopedMediaRenderer&) = delete;

 private:
  TMediaRenderer* previous_;
};

// What a renderer could not show. Inside a report (TMediaReportScope) the notes are gathered and
// standard error gets one line for the report when it ends; outside one, each note is a line of
// its own at once.
namespace media_notes {
// kind: "SWF movie", "MathML formula", "unreadable image", ...; what: the file or markup.
void Add(const std::string& kind, const std::string& what);
}  // namespace media_notes

class TMediaReportScope {
 public:
  TMediaReportScope();
  ~TMediaReportScope();
  TMediaReportScope(const TMediaReportScope&) = delete;
  TMediaReportScope& operator=(const TMediaReportScope&) = delete;
};

// The line that TMediaReportScope writes for a list of notes ("kind: what"); empty for none.
std::string UnrenderedMediaLine(const std::vector<std::pair<std::string, std::string>>& notes);

}  // namespace kiv
