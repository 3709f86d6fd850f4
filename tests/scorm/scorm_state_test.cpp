#include "scorm/scorm_state.h"

#include <gtest/gtest.h>

#include "support/xml_document.h"

namespace kiv {
namespace {

TScormState FullState() {
  TScormState state;
  state.LessonLocation = u"page 3 — « fin »";
  state.LessonStatus = u"incomplete";
  state.Entry = u"";
  state.ScoreRaw = u"72.5";
  state.ScoreMin = u"0";
  state.ScoreMax = u"100";
  state.TotalTime = u"0001:02:03.04";
  state.Exit = u"suspend";
  state.SessionTime = u"00:10:00";
  state.SuspendData = u"a=1;b=2\nsecond line";
  state.Comments = u"first.second.";
  state.Audio = u"-1";
  state.Language = u"fr-FR";
  state.Speed = u"-100";
  state.Text = u"1";
  state.Objectives = {{u"obj1", u"80", u"0", u"100", u"passed"},
                      {u"obj2", u"", u"", u"", u"not attempted"}};
  TScormInteraction empty;  // an interaction the lesson began but left empty keeps its place
  TScormInteraction full;
  full.Id = u"q2";
  full.ObjectiveIds = {u"obj1", u"obj2"};
  full.Time = u"10:11:12";
  full.Type = u"choice";
  full.CorrectResponses = {u"a,b", u""};
  full.Weighting = u"2";
  full.StudentResponse = u"a";
  full.Result = u"wrong";
  full.Latency = u"00:00:12.5";
  state.Interactions = {empty, full};
  for (int i = 0; i < 10; ++i) {  // indices of two digits sort before those of one
    TScormInteraction more;
    more.Id = u"q" + Utf8ToWide(std::to_string(10 + i));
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
  EXPECT_EQ(elements.at("cmi.core.lesson_status"), u"incomplete");
  EXPECT_EQ(elements.at("cmi.suspend_data"), u"a=1;b=2\nsecond line");
  EXPECT_EQ(elements.at("cmi.objectives.1.status"), u"not attempted");
  EXPECT_EQ(elements.at("cmi.interactions.1.objectives.1.id"), u"obj2");
  EXPECT_EQ(elements.at("cmi.interactions.1.correct_responses.0.pattern"), u"a,b");
  EXPECT_EQ(elements.at("cmi.interactions.0.id"), u"");
  EXPECT_EQ(elements.at("cmi.interactions.11.id"), u"q19");
  // Launch data is the player's, not the learner's.
  EXPECT_EQ(elements.count("cmi.core.student_name"), 0u);
  EXPECT_EQ(elements.count("cmi.launch_data"), 0u);
}

TEST(ScormState, UnknownNamesAndWildIndicesAreIgnored) {
  const TScormElementMap elements = {{"cmi.core.lesson_status", u"passed"},
                                     {"cmi.core.student_id", u"intruder"},
                                     {"cmi.nonsense", u"x"},
                                     {"cmi.interactions.4000000.id", u"huge"},
                                     {"cmi.objectives.01.id", u"leading zero"}};
  const TScormState state = ScormStateFromElements(elements);
  EXPECT_EQ(state.LessonStatus, u"passed");
  EXPECT_TRUE(state.Interactions.empty());
  EXPECT_TRUE(state.Objectives.empty());
}

}  // namespace
}  // namespace kiv
