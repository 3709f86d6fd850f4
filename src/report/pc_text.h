#pragma once
// The paragraph component: prints a "p" element as word-wrapped text that may run over several
// pages ("fontsize" in points, "indent" in points, "align" "center" or "right"), leaving the
// cursor on the line after its last line and the font at 10 points. Its first line stands at
// least one of its own line heights below the line above (or below a table's bottom edge).
#include "report/print_component.h"

namespace kiv {

class TPCText : public TPrintComponent {
 public:
  using TPrintComponent::TPrintComponent;
  void Print();
};

}  // namespace kiv
