#pragma once
// The image component: prints an "img" element ("src", "width" and "height" in pixels at 96 per
// inch, "align" "center", "right" or left) at the cursor. Without both sizes the file's own size
// is used (0 by 0 when it has none). An image at least as wide as it is tall is shrunk to the
// width between the margins when wider; a taller one keeps its width unless it is taller than
// the height between the margins, when it is shrunk to fit between them. The picture begins on
// a new page when it does not fit, and the cursor ends one line below it.
#include <string>

#include "report/print_component.h"

namespace kiv {

class TPCImage : public TPrintComponent {
 public:
  using TPrintComponent::TPrintComponent;
  void Print();

  std::string Source;
  double X = 0, Y = 0;           // where it was drawn, inches
  double Width = 0, Height = 0;  // drawn size, inches
  std::string Align;
};

}  // namespace kiv
