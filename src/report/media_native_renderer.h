#pragma once
// The renderer that needs no Flash player: JPEG and BMP images are decoded and scaled to the
// requested size. SWF movies and MathML formulas are not drawn by it: their bitmap stays white,
// and so does that of a file that is missing, unreadable or of another kind; each such case is
// noted (media_notes) and the report goes on.
#include <string_view>

#include "report/media_renderer.h"

namespace kiv {

// The movie that draws formulas; the query after its name carries the markup ("sMML=...").
inline constexpr std::string_view kFormulaMovieName = "ZozuRIZuvare.swf";

class TNativeMediaRenderer : public TMediaRenderer {
 public:
  std::shared_ptr<TBitmap> Render(const TMediaRequest& request) override;
};

}  // namespace kiv
