#include "scorm/scorm_state.h"

#include <gtest/gtest.h>

namespace kiv {
namespace {

TScormState FullState() {
  TScormState state;
  state.LessonLocation = "page 3 — « fin »";
  state.LessonStatus = "incomplete";
  state.Entry = "";
  state.ScoreRaw = "72.5";
  state.ScoreMin = "0";
  state.ScoreMax = "100";
  state.TotalTime = "0001:02:03.04";
  state.Exit = "suspend";
  state.SessionTime = "00:10:00";
  state.SuspendData = "a=1;b=2\nsecond line";
  state.Comments = "first.second.";
  state.Audio = "-1";
  state.Language = "fr-FR";
  state.Speed = "-100";
  state.Text = "1";
  state.Objectives = {{"obj1", "80", "0", "100", "passed"}, {"obj2", "", "", "", "not attempted"}};
  TScormInteraction empty;  // an interaction the lesson began but left empty keeps its place
  TScormInteraction full;
  full.Id = "q2";
  full.ObjectiveIds = {"obj1", "obj2"};
  full.Time = "10:11:12";
  full.Type = "choice";
  full.CorrectResponses = {"a,b", ""};
  full.Weighting = "2";
  full.StudentResponse = "a";
  full.Result = "wrong";
  full.Latency = "00:00:12.5";
  state.Interactions = {empty, full};
  for (int i = 0; i < 10; ++i) {  // indices of two digits sort before those of one
    TScormInteraction more;
    more.Id = "q" + std::to_string(10 + i);
    state.Interactions.push_back(more);
  }
  return state;
}

TEST(ScormState, EveryElementSurvivesTheFlatForm) {
  for (const TScormState& state : {TScormState(), FullState()}) {
    const TScormElementMap elements = ScormStateToElements(state);
    EXPECT_EQ(ScormStateFromElements(elements), state);
  }
}

TEST(ScormState, FlatFormUsesElementNames) {
  const TScormElementMap elements = ScormStateToElements(FullState());
  EXPECT_EQ(elements.at("cmi.core.lesson_status"), "incomplete");
  EXPECT_EQ(elements.at("cmi.suspend_data"), "a=1;b=2\nsecond line");
  EXPECT_EQ(elements.at("cmi.objectives.1.status"), "not attempted");
  EXPECT_EQ(elements.at("cmi.interactions.1.objectives.1.id"), "obj2");
  EXPECT_EQ(elements.at("cmi.interactions.1.correct_responses.0.pattern"), "a,b");
  EXPECT_EQ(elements.at("cmi.interactions.0.id"), "");
  EXPECT_EQ(elements.at("cmi.interactions.11.id"), "q19");
  // Launch data is the player's, not the learner's.
  EXPECT_EQ(elements.count("cmi.core.student_name"), 0u);
  EXPECT_EQ(elements.count("cmi.launch_data"), 0u);
}

TEST(ScormState, UnknownNamesAndWildIndicesAreIgnored) {
  const TScormElementMap elements = {{"cmi.core.lesson_status", "passed"},
                                     {"cmi.core.student_id", "intruder"},
                                     {"cmi.nonsense", "x"},
                                     {"cmi.interactions.4000000.id", "huge"},
                                     {"cmi.objectives.01.id", "leading zero"}};
  const TScormState state = ScormStateFromElements(elements);
  EXPECT_EQ(state.LessonStatus, "passed");
  EXPECT_TRUE(state.Interactions.empty());
  EXPECT_TRUE(state.Objectives.empty());
}

}  // namespace
}  // namespace kiv
