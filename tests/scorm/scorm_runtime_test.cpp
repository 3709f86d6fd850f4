#include "scorm/scorm_runtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "support/xml_document.h"

namespace kiv {
namespace {

// Keeps what the runtime saved; fails while failing is set.
class TRecordingSink : public TScormStateSink {
 public:
  void Save(const TScormState& state) override {
    if (failing) throw IoError("disk full: /home/élève/progress.db");
    saved.push_back(state);
  }
  std::vector<TScormState> saved;
  bool failing = false;
};

TScormLaunch Launch() {
  TScormLaunch launch;
  launch.StudentId = u"s1";
  launch.StudentName = u"Dupont, Hélène";
  launch.LaunchData = u"SCO1LaunchData";
  launch.CommentsFromLms = u"Bienvenue";
  launch.MasteryScore = u"80";
  launch.MaxTimeAllowed = u"0000:30:00";
  launch.TimeLimitAction = u"continue,no message";
  return launch;
}

// The runtime with UTF-8 texts, so that the tables below read plainly.
class TApi {
 public:
  explicit TApi(TScormLaunch launch = Launch(), TScormState state = TScormState(),
                TScormStateSink* sink = nullptr)
      : api_(std::move(launch), std::move(state), sink) {}
  std::string LMSInitialize(std::string_view a) { return U(api_.LMSInitialize(W(a))); }
  std::string LMSFinish(std::string_view a) { return U(api_.LMSFinish(W(a))); }
  std::string LMSCommit(std::string_view a) { return U(api_.LMSCommit(W(a))); }
  std::string LMSGetValue(std::string_view e) { return U(api_.LMSGetValue(W(e))); }
  std::string LMSSetValue(std::string_view e, std::string_view v) {
    return U(api_.LMSSetValue(W(e), W(v)));
  }
  std::string LMSGetLastError() const { return U(api_.LMSGetLastError()); }
  std::string LMSGetErrorString(std::string_view c) const {
    return U(api_.LMSGetErrorString(W(c)));
  }
  std::string LMSGetDiagnostic(std::string_view c) const { return U(api_.LMSGetDiagnostic(W(c))); }
  const TScormState& State() const { return api_.State(); }

 private:
  static std::u16string W(std::string_view utf8) { return Utf8ToWide(utf8); }
  static std::string U(std::u16string_view wide) { return WideToUtf8(wide); }
  TScormRuntime api_;
};

struct TCase {
  const char* element;
  std::optional<std::string> value;  // nullopt: LMSGetValue; else LMSSetValue with it
  std::string result;
  int error;
};

void RunCases(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    TApi api;
    ASSERT_EQ(api.LMSInitialize(""), "true");
    const std::string result =
        c.value ? api.LMSSetValue(c.element, *c.value) : api.LMSGetValue(c.element);
    const std::string what = std::string(c.value ? "set " : "get ") + c.element +
                             (c.value ? " = \"" + c.value->substr(0, 40) + "\"" : "");
    EXPECT_EQ(result, c.result) << what;
    EXPECT_EQ(api.LMSGetLastError(), std::to_string(c.error)) << what;
  }
}

TEST(ScormRuntime, ReadsWhatTheLaunchAndAFirstAttemptGive) {
  RunCases({
      {"cmi._version", {}, "3.4", 0},
      {"cmi.core._children",
       {},
       "student_id,student_name,lesson_location,credit,lesson_status,entry,score,total_time,"
       "lesson_mode,exit,session_time",
       0},
      {"cmi.core.score._children", {}, "raw,min,max", 0},
      {"cmi.objectives._children", {}, "id,score,status", 0},
      {"cmi.student_data._children", {}, "mastery_score,max_time_allowed,time_limit_action", 0},
      {"cmi.student_preference._children", {}, "audio,language,speed,text", 0},
      {"cmi.interactions._children",
       {},
       "id,objectives,time,type,correct_responses,weighting,student_response,result,latency",
       0},
      {"cmi.core.student_id", {}, "s1", 0},
      {"cmi.core.student_name", {}, "Dupont, Hélène", 0},
      {"cmi.core.credit", {}, "credit", 0},
      {"cmi.core.entry", {}, "ab-initio", 0},
      {"cmi.core.lesson_mode", {}, "normal", 0},
      {"cmi.core.lesson_status", {}, "not attempted", 0},
      {"cmi.core.total_time", {}, "0000:00:00.00", 0},
      {"cmi.core.score.raw", {}, "", 0},
      {"cmi.launch_data", {}, "SCO1LaunchData", 0},
      {"cmi.comments_from_lms", {}, "Bienvenue", 0},
      {"cmi.student_data.mastery_score", {}, "80", 0},
      {"cmi.student_data.max_time_allowed", {}, "0000:30:00", 0},
      {"cmi.student_data.time_limit_action", {}, "continue,no message", 0},
      {"cmi.student_preference.audio", {}, "0", 0},
      {"cmi.objectives._count", {}, "0", 0},
      {"cmi.interactions._count", {}, "0", 0},
  });
}

TEST(ScormRuntime, RefusesReadsWithTheirCodes) {
  RunCases({
      {"cmi.core.exit", {}, "", 404},
      {"cmi.core.session_time", {}, "", 404},
      {"cmi.interactions.0.id", {}, "", 404},
      {"cmi.core.lesson_status._children", {}, "", 202},
      {"cmi.objectives.0.id._children", {}, "", 202},
      {"cmi.core._count", {}, "", 203},
      {"cmi.core.score._count", {}, "", 203},
      {"cmi.suspend_data._count", {}, "", 203},
      {"cmi.objectives.0.id", {}, "", 201},  // no such entry yet
      {"cmi.interactions.0.objectives._count", {}, "", 201},
      {"cmi.objectives.x.id", {}, "", 201},
      {"cmi.objectives.00.id", {}, "", 201},
      {"", {}, "", 201},
      {"cmi.core.foo", {}, "", 401},
      {"xyz.score.result", {}, "", 401},
      {"cmi.core", {}, "", 401},
      {"cmi.core._version", {}, "", 401},
      {"cmi.core._foo", {}, "", 401},
      {"cmi.nothing._children", {}, "", 401},
  });
}

TEST(ScormRuntime, ChecksEverySetValue) {
  RunCases({
      {"cmi.core._children", "x", "false", 402},
      {"cmi._version", "3.4", "false", 402},
      {"cmi.objectives._count", "1", "false", 402},
      {"cmi.core.student_id", "me", "false", 403},
      {"cmi.core.student_name", "me", "false", 403},
      {"cmi.core.credit", "no-credit", "false", 403},
      {"cmi.core.entry", "resume", "false", 403},
      {"cmi.core.total_time", "00:00:01", "false", 403},
      {"cmi.core.lesson_mode", "review", "false", 403},
      {"cmi.launch_data", "x", "false", 403},
      {"cmi.comments_from_lms", "x", "false", 403},
      {"cmi.student_data.mastery_score", "10", "false", 403},
      {"cmi.core.foo", "x", "false", 401},
      {"cmi.core.lesson_status", "passed", "true", 0},
      {"cmi.core.lesson_status", "browsed", "true", 0},
      {"cmi.core.lesson_status", "not attempted", "false", 405},
      {"cmi.core.lesson_status", "Passed", "false", 405},
      {"cmi.core.lesson_status", "", "false", 405},
      {"cmi.core.exit", "suspend", "true", 0},
      {"cmi.core.exit", "", "true", 0},
      {"cmi.core.exit", "time-out", "true", 0},
      {"cmi.core.exit", "resume", "false", 405},
      {"cmi.core.session_time", "00:01:30", "true", 0},
      {"cmi.core.session_time", "0001:01:30.5", "true", 0},
      {"cmi.core.session_time", "0:01:30", "false", 405},
      {"cmi.core.session_time", "PT1M30S", "false", 405},
      {"cmi.core.score.raw", "99.5", "true", 0},
      {"cmi.core.score.raw", "", "true", 0},
      {"cmi.core.score.raw", "100", "true", 0},
      {"cmi.core.score.raw", "101", "false", 405},
      {"cmi.core.score.raw", "-1", "false", 405},
      {"cmi.core.score.min", "abc", "false", 405},
      {"cmi.core.score.max", "100.01", "false", 405},
      {"cmi.core.lesson_location", std::string(255, 'x'), "true", 0},
      {"cmi.core.lesson_location", std::string(256, 'x'), "false", 405},
      {"cmi.suspend_data", std::string(4096, 'x'), "true", 0},
      {"cmi.suspend_data", std::string(4097, 'x'), "false", 405},
      {"cmi.student_preference.audio", "-1", "true", 0},
      {"cmi.student_preference.audio", "100", "true", 0},
      {"cmi.student_preference.audio", "-2", "false", 405},
      {"cmi.student_preference.audio", "101", "false", 405},
      {"cmi.student_preference.speed", "-100", "true", 0},
      {"cmi.student_preference.speed", "-101", "false", 405},
      {"cmi.student_preference.text", "1", "true", 0},
      {"cmi.student_preference.text", "2", "false", 405},
      {"cmi.student_preference.language", "fr-FR", "true", 0},
      {"cmi.objectives.0.id", "obj1", "true", 0},
      {"cmi.objectives.0.id", "obj 1", "false", 405},
      {"cmi.objectives.1.id", "obj1", "false", 201},  // past the next free entry
      {"cmi.objectives.0.status", "not attempted", "true", 0},
      {"cmi.objectives.0.score.raw", "150", "false", 405},
      {"cmi.interactions.0.type", "choice", "true", 0},
      {"cmi.interactions.0.type", "multiple", "false", 405},
      {"cmi.interactions.0.result", "unanticipated", "true", 0},
      {"cmi.interactions.0.result", "0.5", "true", 0},
      {"cmi.interactions.0.result", "right", "false", 405},
      {"cmi.interactions.0.time", "23:59:59.9", "true", 0},
      {"cmi.interactions.0.time", "25:00:00", "false", 405},
      {"cmi.interactions.0.latency", "00:00:01", "true", 0},
      {"cmi.interactions.0.latency", "0:00:01", "false", 405},
      {"cmi.interactions.0.weighting", "-2.5", "true", 0},
      {"cmi.interactions.0.weighting", "heavy", "false", 405},
      {"cmi.interactions.0.objectives.0.id", "obj1", "true", 0},
      {"cmi.interactions.0.objectives.1.id", "obj1", "false", 201},
      {"cmi.interactions.0.correct_responses.0.pattern", "a,b", "true", 0},
      {"cmi.interactions.1.id", "q1", "false", 201},
  });
}

TEST(ScormRuntime, ArraysGrowOneEntryAtATime) {
  TApi api;
  api.LMSInitialize("");
  EXPECT_EQ(api.LMSSetValue("cmi.objectives.0.id", "bad id"), "false");
  EXPECT_EQ(api.LMSGetValue("cmi.objectives._count"), "0") << "a refused value adds no entry";
  EXPECT_EQ(api.LMSSetValue("cmi.objectives.0.id", "obj1"), "true");
  EXPECT_EQ(api.LMSSetValue("cmi.objectives.1.score.raw", "50"), "true");
  EXPECT_EQ(api.LMSSetValue("cmi.objectives.0.status", "passed"), "true");
  EXPECT_EQ(api.LMSGetValue("cmi.objectives._count"), "2");
  EXPECT_EQ(api.LMSGetValue("cmi.objectives.0.id"), "obj1");
  EXPECT_EQ(api.LMSGetValue("cmi.objectives.0.status"), "passed");
  EXPECT_EQ(api.LMSGetValue("cmi.objectives.1.status"), "not attempted");
  EXPECT_EQ(api.LMSGetValue("cmi.objectives.1.score.raw"), "50");
  EXPECT_EQ(api.LMSGetValue("cmi.objectives.1.score._children"), "raw,min,max");

  EXPECT_EQ(api.LMSSetValue("cmi.interactions.0.objectives.0.id", "obj1"), "true");
  EXPECT_EQ(api.LMSSetValue("cmi.interactions.0.objectives.1.id", "obj2"), "true");
  EXPECT_EQ(api.LMSSetValue("cmi.interactions.1.correct_responses.1.pattern", "x"), "false");
  EXPECT_EQ(api.LMSGetLastError(), "201");
  EXPECT_EQ(api.LMSGetValue("cmi.interactions._count"), "1");
  EXPECT_EQ(api.LMSGetValue("cmi.interactions.0.objectives._count"), "2");
  EXPECT_EQ(api.LMSGetValue("cmi.interactions.0.correct_responses._count"), "0");
  EXPECT_EQ(api.State().Interactions.at(0).ObjectiveIds,
            (std::vector<std::u16string>{u"obj1", u"obj2"}));
}

TEST(ScormRuntime, CommentsAppendUpToTheirLimit) {
  TApi api;
  api.LMSInitialize("");
  EXPECT_EQ(api.LMSSetValue("cmi.comments", "Très bien. "), "true");
  EXPECT_EQ(api.LMSSetValue("cmi.comments", "À revoir."), "true");
  EXPECT_EQ(api.LMSGetValue("cmi.comments"), "Très bien. À revoir.");
  EXPECT_EQ(api.LMSSetValue("cmi.comments", std::string(4096 - 20, 'x')), "true");
  EXPECT_EQ(api.LMSSetValue("cmi.comments", "y"), "false");
  EXPECT_EQ(api.LMSGetLastError(), "405");
  EXPECT_EQ(api.State().Comments.size(), 4096u);
}

TEST(ScormRuntime, TextComesBackAsItWasSet) {
  TScormRuntime api(Launch(), TScormState());
  api.LMSInitialize(u"");
  const std::u16string text = u"Élève « Zoé » — \U0001D11E fin\n";
  EXPECT_EQ(api.LMSSetValue(u"cmi.suspend_data", text), u"true");
  EXPECT_EQ(api.LMSGetValue(u"cmi.suspend_data"), text);
  EXPECT_EQ(api.LMSSetValue(u"cmi.core.lesson_locatión", u"x"), u"false");
  EXPECT_EQ(api.LMSGetLastError(), u"401");
}

enum class TCall { Initialize, Finish, Commit, Get, Set };

struct TStep {
  TCall call;
  const char* argument;
  std::string result;
  int error;
};

void RunSteps(const char* scenario, const std::vector<TStep>& steps) {
  TApi api;
  int number = 0;
  for (const TStep& s : steps) {
    std::string result;
    switch (s.call) {
      case TCall::Initialize:
        result = api.LMSInitialize(s.argument);
        break;
      case TCall::Finish:
        result = api.LMSFinish(s.argument);
        break;
      case TCall::Commit:
        result = api.LMSCommit(s.argument);
        break;
      case TCall::Get:
        result = api.LMSGetValue(s.argument);
        break;
      case TCall::Set:
        result = api.LMSSetValue(s.argument, "here");
        break;
    }
    ++number;
    EXPECT_EQ(result, s.result) << scenario << ", step " << number;
    EXPECT_EQ(api.LMSGetLastError(), std::to_string(s.error)) << scenario << ", step " << number;
  }
}

TEST(ScormRuntime, SessionStateMachine) {
  using C = TCall;
  const char* location = "cmi.core.lesson_location";
  RunSteps("calls before LMSInitialize", {{C::Get, location, "", 301},
                                          {C::Set, location, "false", 301},
                                          {C::Commit, "", "false", 301},
                                          {C::Finish, "", "false", 301},
                                          {C::Initialize, "", "true", 0}});
  RunSteps("arguments must be empty", {{C::Initialize, "x", "false", 201},
                                       {C::Initialize, "", "true", 0},
                                       {C::Commit, "x", "false", 201},
                                       {C::Finish, "x", "false", 201},
                                       {C::Set, location, "true", 0},
                                       {C::Commit, "", "true", 0},
                                       {C::Finish, "", "true", 0}});
  RunSteps("LMSInitialize twice", {{C::Initialize, "", "true", 0},
                                   {C::Initialize, "", "false", 101},
                                   {C::Get, "cmi.core.entry", "ab-initio", 0}});
  RunSteps("calls after LMSFinish", {{C::Initialize, "", "true", 0},
                                     {C::Finish, "", "true", 0},
                                     {C::Get, location, "", 301},
                                     {C::Set, location, "false", 301},
                                     {C::Commit, "", "false", 301},
                                     {C::Finish, "", "false", 301},
                                     {C::Initialize, "", "false", 101}});
}

TEST(ScormRuntime, ErrorTextsAndDiagnostics) {
  TApi api;
  EXPECT_EQ(api.LMSGetLastError(), "0");
  EXPECT_EQ(api.LMSGetValue("cmi.core.student_id"), "");
  EXPECT_EQ(api.LMSGetLastError(), "301");
  EXPECT_NE(api.LMSGetDiagnostic(""), "");
  EXPECT_EQ(api.LMSGetLastError(), "301") << "the error calls leave the code alone";
  api.LMSInitialize("");
  EXPECT_EQ(api.LMSGetLastError(), "0");
  const struct {
    const char* code;
    const char* text;
  } texts[] = {{"0", "No error"},
               {"101", "General exception"},
               {"201", "Invalid argument error"},
               {"202", "Element cannot have children"},
               {"203", "Element not an array - cannot have count"},
               {"301", "Not initialized"},
               {"401", "Not implemented error"},
               {"402", "Invalid set value, element is a keyword"},
               {"403", "Element is read only"},
               {"404", "Element is write only"},
               {"405", "Incorrect Data Type"},
               {"999", ""},
               {"", ""},
               {"abc", ""}};
  for (const auto& t : texts) EXPECT_EQ(api.LMSGetErrorString(t.code), t.text) << t.code;
  api.LMSSetValue("cmi.core.score.raw", "150");
  EXPECT_NE(api.LMSGetDiagnostic("405").find("150"), std::string::npos);
  EXPECT_EQ(api.LMSGetDiagnostic("403"), "Element is read only");
}

TEST(ScormRuntime, FinishDecidesTheStatusTheLessonLeftOpen) {
  const struct {
    const char* status;  // what the lesson set, "" for nothing
    const char* raw;
    const char* mastery;
    const char* credit;
    const char* expected;
  } cases[] = {
      {"", "", "80", "credit", "completed"},
      {"", "85", "80", "credit", "passed"},
      {"", "80", "80", "credit", "passed"},
      {"", "79.99", "80", "credit", "failed"},
      {"", "50", "", "credit", "completed"},
      {"", "90", "80", "no-credit", "completed"},
      {"incomplete", "90", "80", "credit", "incomplete"},
      {"failed", "90", "80", "credit", "failed"},
      {"browsed", "", "", "credit", "browsed"},
  };
  for (const auto& c : cases) {
    TScormLaunch launch = Launch();
    launch.MasteryScore = Utf8ToWide(c.mastery);
    launch.Credit = Utf8ToWide(c.credit);
    TRecordingSink sink;
    TApi api(launch, TScormState(), &sink);
    api.LMSInitialize("");
    if (*c.status) api.LMSSetValue("cmi.core.lesson_status", c.status);
    if (*c.raw) api.LMSSetValue("cmi.core.score.raw", c.raw);
    ASSERT_EQ(api.LMSFinish(""), "true");
    EXPECT_EQ(WideToUtf8(api.State().LessonStatus), c.expected)
        << "status \"" << c.status << "\", raw " << c.raw << ", mastery " << c.mastery;
    ASSERT_EQ(sink.saved.size(), 1u);
    EXPECT_EQ(sink.saved.back(), api.State());
  }
}

// One session over the state a store gave back; answers the state the store got at the end.
TScormState Session(const TScormState& stored, const char* expected_entry,
                    const char* expected_total, const char* session_time, const char* exit) {
  TRecordingSink sink;
  TApi api(Launch(), ScormStateFromElements(ScormStateToElements(stored)), &sink);
  EXPECT_EQ(api.LMSInitialize(""), "true");
  EXPECT_EQ(api.LMSGetValue("cmi.core.entry"), expected_entry);
  EXPECT_EQ(api.LMSGetValue("cmi.core.total_time"), expected_total);
  EXPECT_EQ(api.LMSSetValue("cmi.core.session_time", session_time), "true");
  EXPECT_EQ(api.LMSSetValue("cmi.core.exit", exit), "true");
  EXPECT_EQ(api.LMSFinish(""), "true");
  return sink.saved.at(0);
}

TEST(ScormRuntime, EntryAndTotalTimeAcrossSessions) {
  TScormState state;
  state = Session(state, "ab-initio", "0000:00:00.00", "00:10:00", "suspend");
  state = Session(state, "resume", "0000:10:00.00", "01:49:59.5", "");
  state = Session(state, "", "0001:59:59.50", "00:00:00.5", "logout");
  state = Session(state, "", "0002:00:00.00", "00:00:00", "");
  EXPECT_EQ(state.LessonStatus, u"completed");
}

TEST(ScormRuntime, ASessionThatNeverFinishedKeepsItsCommittedTime) {
  TRecordingSink sink;
  {
    TApi api(Launch(), TScormState(), &sink);
    api.LMSInitialize("");
    api.LMSSetValue("cmi.core.session_time", "00:05:00");
    api.LMSSetValue("cmi.core.exit", "suspend");
    ASSERT_EQ(api.LMSCommit(""), "true");
  }  // the page closed without LMSFinish
  TApi next(Launch(), sink.saved.back());
  next.LMSInitialize("");
  EXPECT_EQ(next.LMSGetValue("cmi.core.total_time"), "0000:05:00.00");
  EXPECT_EQ(next.LMSGetValue("cmi.core.entry"), "resume");
}

TEST(ScormRuntime, AFailedSaveLeavesTheSessionOpenAndUncounted) {
  TRecordingSink sink;
  TApi api(Launch(), TScormState(), &sink);
  api.LMSInitialize("");
  api.LMSSetValue("cmi.core.session_time", "00:20:00");
  sink.failing = true;
  EXPECT_EQ(api.LMSCommit(""), "false");
  EXPECT_EQ(api.LMSGetLastError(), "101");
  EXPECT_EQ(api.LMSFinish(""), "false");
  EXPECT_EQ(api.LMSGetLastError(), "101");
  EXPECT_NE(api.LMSGetDiagnostic("").find("disk full"), std::string::npos);
  EXPECT_EQ(api.State().TotalTime, u"0000:00:00.00");
  EXPECT_EQ(api.State().LessonStatus, u"not attempted");
  sink.failing = false;
  EXPECT_EQ(api.LMSFinish(""), "true");
  EXPECT_EQ(api.State().TotalTime, u"0000:20:00.00") << "counted once";
  EXPECT_EQ(sink.saved.size(), 1u);
}

}  // namespace
}  // namespace kiv
