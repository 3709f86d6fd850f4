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
  std::string Id;
  std::string ScoreRaw, ScoreMin, ScoreMax;
  std::string Status = "not attempted";
  bool operator==(const TScormObjective&) const = default;
};

// One entry of cmi.interactions.
struct TScormInteraction {
  std::string Id;
  std::vector<std::string> ObjectiveIds;  // cmi.interactions.n.objectives.m.id
  std::string Time, Type;
  std::vector<std::string> CorrectResponses;  // cmi.interactions.n.correct_responses.m.pattern
  std::string Weighting, StudentResponse, Result, Latency;
  bool operator==(const TScormInteraction&) const = default;
};

// The learner's state in one lesson. A default-constructed state is a first attempt: status
// "not attempted", entry "ab-initio", no time spent.
struct TScormState {
  std::string LessonLocation;
  std::string LessonStatus = "not attempted";
  // Between sessions: the entry the next session will read ("ab-initio" before the first
  // session ends, "" after it). LMSInitialize turns it into "resume" when Exit is "suspend".
  std::string Entry = "ab-initio";
  std::string ScoreRaw, ScoreMin, ScoreMax;
  std::string TotalTime = "0000:00:00.00";  // sessions ended so far
  std::string Exit;         // as the lesson last set it; cleared when a session begins
  std::string SessionTime;  // of the session under way; emptied when it is added to TotalTime
  std::string SuspendData;
  std::string Comments;  // everything the lesson appended, in order
  std::string Audio = "0", Language, Speed = "0", Text = "0";  // cmi.student_preference
  std::vector<TScormObjective> Objectives;
  std::vector<TScormInteraction> Interactions;
  bool operator==(const TScormState&) const = default;
};

// What the player knows of the learner and the lesson at launch, read-only for the lesson. The
// last four come from the package manifest (adlcp:datafromlms, adlcp:masteryscore,
// adlcp:maxtimeallowed, adlcp:timelimitaction); an empty text means "not given".
struct TScormLaunch {
  std::string StudentId, StudentName;
  std::string Credit = "credit";
  std::string LessonMode = "normal";
  std::string CommentsFromLms;
  std::string LaunchData;
  std::string MasteryScore, MaxTimeAllowed, TimeLimitAction;
};

using TScormElementMap = std::map<std::string, std::string>;

// The state as element names and values: "cmi.core.lesson_status", "cmi.suspend_data",
// "cmi.objectives.0.id", "cmi.interactions.2.objectives.0.id", ... Every field of every array
// entry is written, empty or not, so the number of entries survives. Launch data is not part of it.
TScormElementMap ScormStateToElements(const TScormState& state);

// The state that ScormStateToElements wrote: ScormStateFromElements(ScormStateToElements(s)) == s.
// Names it does not know, and array indices beyond the number of entries in the map (which no
// written map has), are ignored; an entry that the map skips stays at its defaults.
TScormState ScormStateFromElements(const TScormElementMap& elements);

}  // namespace kiv
