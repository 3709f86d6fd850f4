#pragma once
// The formula component: prints a "mathml" element by handing the markup of its first child
// node (written compactly) to the formula movie, whose 200 by 100 pixel picture is drawn at the
// left margin, on a new page when it does not fit; the cursor ends one line below it. An
// element without a child node has no formula and prints nothing.
#include <string>

#include "report/print_component.h"

namespace kiv {

// The folder of the formula movie: the bin folder of the course, beside the player code.
std::string FormulaPlayerFolder();

// The movie address (after the folder) that draws the markup: the markup goes into the query
// unchanged, without escaping.
std::string FormulaMovie(const std::string& markup);

class TPCMathml : public TPrintComponent {
 public:
  using TPrintComponent::TPrintComponent;
  void Print();

  double X = 0, Y = 0;
  double Width = 200.0 / 96, Height = 100.0 / 96;
  std::string Markup;
};

}  // namespace kiv
