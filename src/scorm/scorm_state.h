#pragma once
// What the run-time data model holds for one learner in one lesson (TScormState), what the
// player hands a lesson at launch (TScormLaunch), and the flat form in which a store keeps a
// state: a map from data-model element names to values.
#include <map>
#include <string>
#include <vector>

namespace kiv {

// One entry of cmi.objectives.
struct TScormObjective {
  std::u16string Id;
  std::u16string ScoreRaw, ScoreMin, ScoreMax;
  std::u16string Status = u"not attempted";
  bool operator==(const TScormObjective&) const = default;
};

// One entry of cmi.interactions.
struct TScormInteraction {
  std::u16string Id;
  std::vector<std::u16string> ObjectiveIds;  // cmi.interactions.n.objectives.m.id
  std::u16string Time, Type;
  std::vector<std::u16string> CorrectResponses;  // cmi.interactions.n.correct_responses.m.pattern
  std::u16string Weighting, StudentResponse, Result, Latency;
  bool operator==(const TScormInteraction&) const = default;
};

// The learner's state in one lesson. A default-constructed state is a first attempt: status
// "not attempted", entry "ab-initio", no time spent.
struct TScormState {
  std::u16string LessonLocation;
  std::u16string LessonStatus = u"not attempted";
  // Between sessions: the entry the next session will read ("ab-initio" before the first
  // session ends, "" after it). LMSInitialize turns it into "resume" when Exit is "suspend".
  std::u16string Entry = u"ab-initio";
  std::u16string ScoreRaw, ScoreMin, ScoreMax;
  std::u16string TotalTime = u"0000:00:00.00";  // sessions ended so far
  std::u16string Exit;         // as the lesson last set it; cleared when a session begins
  std::u16string SessionTime;  // of the session under way; emptied when it is added to TotalTime
  std::u16string SuspendData;
  std::u16string Comments;  // everything the lesson appended, in order
  std::u16string Audio = u"0", Language, Speed = u"0", Text = u"0";  // cmi.student_preference
  std::vector<TScormObjective> Objectives;
  std::vector<TScormInteraction> Interactions;
  bool operator==(const TScormState&) const = default;
};

// What the player knows of the learner and the lesson at launch, read-only for the lesson. The
// last four come from the package manifest (adlcp:datafromlms, adlcp:masteryscore,
// adlcp:maxtimeallowed, adlcp:timelimitaction); an empty text means "not given".
struct TScormLaunch {
  std::u16string StudentId, StudentName;
  std::u16string Credit = u"credit";
  std::u16string LessonMode = u"normal";
  std::u16string CommentsFromLms;
  std::u16string LaunchData;
  std::u16string MasteryScore, MaxTimeAllowed, TimeLimitAction;
};

using TScormElementMap = std::map<std::string, std::u16string>;

// The state as element names (ASCII) and values: "cmi.core.lesson_status", "cmi.suspend_data",
// "cmi.objectives.0.id", "cmi.interactions.2.objectives.0.id", ... Every field of every array
// entry is written, empty or not, so the number of entries survives. Launch data is not part of it.
TScormElementMap ScormStateToElements(const TScormState& state);

// The state that ScormStateToElements wrote: ScormStateFromElements(ScormStateToElements(s)) == s.
// Names it does not know, and array indices beyond the number of entries in the map (which no
// written map has), are ignored; an entry that the map skips stays at its defaults.
TScormState ScormStateFromElements(const TScormElementMap& elements);

}  // namespace kiv
