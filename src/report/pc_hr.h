#pragma once
// The rule component: prints an "hr" element as a horizontal line on the current baseline
// ("width" in percent of the width between the margins, "align" "left" or "right", else
// centred), then moves to the next line. It never breaks the page.
#include "report/print_component.h"

namespace kiv {

class TPCHr : public TPrintComponent {
 public:
  using TPrintComponent::TPrintComponent;
  void Print();
};

}  // namespace kiv
