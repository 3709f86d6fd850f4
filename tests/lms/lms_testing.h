#pragma once
// A small course and pinned dates for the LMS tests.
#include <memory>
#include <string>

#include "course/parcours.h"
#include "testing/scratch.h"

namespace kiv::testing {

// Three SCOs: "Intro" (0), "Étape 2" (mastery score 80), "Fin" (0).
inline std::unique_ptr<TParcours> ThreeScoCourse() {
  auto course = std::make_unique<TParcours>();
  const std::pair<const char16_t*, int> scos[] = {
      {u"Intro", 0}, {u"\u00C9tape 2", 80}, {u"Fin", 0}};
  for (auto [title, score] : scos) {
    auto sco = std::make_unique<TSCO>();
    sco->Title = title;
    sco->MasteryScore = score;
    course->AddSCO(std::move(sco));
  }
  return course;
}

// Today is 5 March 2024 and the short date format is dd/mm/yyyy.
struct PinnedDate {
  ScopedEnv today{"KIV_TODAY", "2024-03-05"};
  ScopedEnv format{"KIV_DATE_FORMAT", "%d/%m/%Y"};
};

}  // namespace kiv::testing
