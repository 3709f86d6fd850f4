#include "scorm/scorm_elements.h"

#include <algorithm>
#include <cassert>

#include "scorm/scorm_types.h"

namespace kiv {
namespace {

using A = TScormAccess;
using T = TScormValueType;
using L = TScormLaunch;
using S = TScormState;
using I = TScormIndices;

// The entry at index, appending it when index is the next one.
template <class Entry>
Entry& At(std::vector<Entry>& entries, std::size_t index) {
  assert(index <= entries.size());
  if (index == entries.size()) entries.emplace_back();
  return entries[index];
}

// A Field function; most use only the launch or only the state.
#define KIV_FIELD(expr)                            \
  []([[maybe_unused]] L& l, [[maybe_unused]] S& s, \
     [[maybe_unused]] const I& i) -> std::u16string& { return expr; }

const TScormElementSpec kElements[] = {
    {"cmi.core.student_id", A::ReadOnly, T::Fixed, false, KIV_FIELD(l.StudentId)},
    {"cmi.core.student_name", A::ReadOnly, T::Fixed, false, KIV_FIELD(l.StudentName)},
    {"cmi.core.lesson_location", A::ReadWrite, T::String255, true, KIV_FIELD(s.LessonLocation)},
    {"cmi.core.credit", A::ReadOnly, T::Fixed, false, KIV_FIELD(l.Credit)},
    {"cmi.core.lesson_status", A::ReadWrite, T::LessonStatus, true, KIV_FIELD(s.LessonStatus)},
    {"cmi.core.entry", A::ReadOnly, T::Fixed, true, KIV_FIELD(s.Entry)},
    {"cmi.core.score.raw", A::ReadWrite, T::Score, true, KIV_FIELD(s.ScoreRaw)},
    {"cmi.core.score.min", A::ReadWrite, T::Score, true, KIV_FIELD(s.ScoreMin)},
    {"cmi.core.score.max", A::ReadWrite, T::Score, true, KIV_FIELD(s.ScoreMax)},
    {"cmi.core.total_time", A::ReadOnly, T::Fixed, true, KIV_FIELD(s.TotalTime)},
    {"cmi.core.lesson_mode", A::ReadOnly, T::Fixed, false, KIV_FIELD(l.LessonMode)},
    {"cmi.core.exit", A::WriteOnly, T::Exit, true, KIV_FIELD(s.Exit)},
    {"cmi.core.session_time", A::WriteOnly, T::Timespan, true, KIV_FIELD(s.SessionTime)},
    {"cmi.suspend_data", A::ReadWrite, T::String4096, true, KIV_FIELD(s.SuspendData)},
    {"cmi.launch_data", A::ReadOnly, T::Fixed, false, KIV_FIELD(l.LaunchData)},
    {"cmi.comments", A::ReadWrite, T::String4096, true, KIV_FIELD(s.Comments)},
    {"cmi.comments_from_lms", A::ReadOnly, T::Fixed, false, KIV_FIELD(l.CommentsFromLms)},
    {"cmi.objectives.n.id", A::ReadWrite, T::Identifier, true,
     KIV_FIELD(At(s.Objectives, i[0]).Id)},
    {"cmi.objectives.n.score.raw", A::ReadWrite, T::Score, true,
     KIV_FIELD(At(s.Objectives, i[0]).ScoreRaw)},
    {"cmi.objectives.n.score.min", A::ReadWrite, T::Score, true,
     KIV_FIELD(At(s.Objectives, i[0]).ScoreMin)},
    {"cmi.objectives.n.score.max", A::ReadWrite, T::Score, true,
     KIV_FIELD(At(s.Objectives, i[0]).ScoreMax)},
    {"cmi.objectives.n.status", A::ReadWrite, T::ObjectiveStatus, true,
     KIV_FIELD(At(s.Objectives, i[0]).Status)},
    {"cmi.student_data.mastery_score", A::ReadOnly, T::Fixed, false, KIV_FIELD(l.MasteryScore)},
    {"cmi.student_data.max_time_allowed", A::ReadOnly, T::Fixed, false,
     KIV_FIELD(l.MaxTimeAllowed)},
    {"cmi.student_data.time_limit_action", A::ReadOnly, T::Fixed, false,
     KIV_FIELD(l.TimeLimitAction)},
    {"cmi.student_preference.audio", A::ReadWrite, T::Audio, true, KIV_FIELD(s.Audio)},
    {"cmi.student_preference.language", A::ReadWrite, T::String255, true, KIV_FIELD(s.Language)},
    {"cmi.student_preference.speed", A::ReadWrite, T::Speed, true, KIV_FIELD(s.Speed)},
    {"cmi.student_preference.text", A::ReadWrite, T::Text, true, KIV_FIELD(s.Text)},
    {"cmi.interactions.n.id", A::WriteOnly, T::Identifier, true,
     KIV_FIELD(At(s.Interactions, i[0]).Id)},
    {"cmi.interactions.n.objectives.n.id", A::WriteOnly, T::Identifier, true,
     KIV_FIELD(At(At(s.Interactions, i[0]).ObjectiveIds, i[1]))},
    {"cmi.interactions.n.time", A::WriteOnly, T::Time, true,
     KIV_FIELD(At(s.Interactions, i[0]).Time)},
    {"cmi.interactions.n.type", A::WriteOnly, T::InteractionType, true,
     KIV_FIELD(At(s.Interactions, i[0]).Type)},
    {"cmi.interactions.n.correct_responses.n.pattern", A::WriteOnly, T::String255, true,
     KIV_FIELD(At(At(s.Interactions, i[0]).CorrectResponses, i[1]))},
    {"cmi.interactions.n.weighting", A::WriteOnly, T::Decimal, true,
     KIV_FIELD(At(s.Interactions, i[0]).Weighting)},
    {"cmi.interactions.n.student_response", A::WriteOnly, T::String255, true,
     KIV_FIELD(At(s.Interactions, i[0]).StudentResponse)},
    {"cmi.interactions.n.result", A::WriteOnly, T::InteractionResult, true,
     KIV_FIELD(At(s.Interactions, i[0]).Result)},
    {"cmi.interactions.n.latency", A::WriteOnly, T::Timespan, true,
     KIV_FIELD(At(s.Interactions, i[0]).Latency)},
};

#undef KIV_FIELD

struct TGroup {
  std::string_view Pattern, Children;
};

const TGroup kGroups[] = {
    {"cmi",
     "core,suspend_data,launch_data,comments,objectives,student_data,student_preference,"
     "interactions"},
    {"cmi.core",
     "student_id,student_name,lesson_location,credit,lesson_status,entry,score,total_time,"
     "lesson_mode,exit,session_time"},
    {"cmi.core.score", "raw,min,max"},
    {"cmi.objectives", "id,score,status"},
    {"cmi.objectives.n", ""},
    {"cmi.objectives.n.score", "raw,min,max"},
    {"cmi.student_data", "mastery_score,max_time_allowed,time_limit_action"},
    {"cmi.student_preference", "audio,language,speed,text"},
    {"cmi.interactions",
     "id,objectives,time,type,correct_responses,weighting,student_response,result,latency"},
    {"cmi.interactions.n", ""},
    {"cmi.interactions.n.objectives", ""},
    {"cmi.interactions.n.objectives.n", ""},
    {"cmi.interactions.n.correct_responses", ""},
    {"cmi.interactions.n.correct_responses.n", ""},
};

// The parts after which an index comes.
bool TakesIndex(std::string_view part) {
  return part == "objectives" || part == "interactions" || part == "correct_responses";
}

bool IsKeyword(std::string_view part) {
  return !part.empty() && part.front() == '_';
}

std::optional<std::size_t> ParseIndex(std::string_view part) {
  if (part.empty() || part.size() > 9 || (part.size() > 1 && part.front() == '0')) {
    return std::nullopt;
  }
  std::size_t index = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}

bool OneOf(std::u16string_view value, std::initializer_list<std::u16string_view> words) {
  return std::find(words.begin(), words.end(), value) != words.end();
}

bool IsScore(std::u16string_view value) {
  if (value.empty()) return true;
  const auto number = CMIDecimalValue(value);
  return number && *number >= 0 && *number <= 100;
}

}  // namespace

std::optional<TScormName> ParseScormName(std::string_view name) {
  TScormName parsed;
  bool index_next = false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('.', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!parsed.Pattern.empty()) parsed.Pattern += '.';
    if (index_next && !IsKeyword(part)) {
      const auto index = ParseIndex(part);
      if (!index) return std::nullopt;
      parsed.Indices.push_back(*index);
      parsed.Pattern += 'n';
      index_next = false;
    } else {
      parsed.Pattern += part;
      index_next = TakesIndex(part);
    }
    start = end + 1;
  }
  return parsed;
}

std::span<const TScormElementSpec> ScormElements() {
  return kElements;
}

const TScormElementSpec* FindScormElement(std::string_view pattern) {
  for (const TScormElementSpec& spec : kElements) {
    if (spec.Pattern == pattern) return &spec;
  }
  return nullptr;
}

std::optional<std::string_view> ScormGroupChildren(std::string_view pattern) {
  for (const TGroup& group : kGroups) {
    if (group.Pattern == pattern) return group.Children;
  }
  return std::nullopt;
}

bool IsScormArray(std::string_view pattern) {
  return pattern == "cmi.objectives" || pattern == "cmi.interactions" ||
         pattern == "cmi.interactions.n.objectives" ||
         pattern == "cmi.interactions.n.correct_responses";
}

std::size_t ScormArrayCount(const TScormState& state, std::string_view pattern,
                            const TScormIndices& indices) {
  if (pattern == "cmi.objectives") return state.Objectives.size();
  if (pattern == "cmi.interactions") return state.Interactions.size();
  if (pattern == "cmi.interactions.n.objectives") {
    return state.Interactions.at(indices.at(0)).ObjectiveIds.size();
  }
  if (pattern == "cmi.interactions.n.correct_responses") {
    return state.Interactions.at(indices.at(0)).CorrectResponses.size();
  }
  return 0;
}

bool IsScormValue(TScormValueType type, std::u16string_view value) {
  switch (type) {
    case T::String255:
      return IsCMIString(value, 255);
    case T::String4096:
      return IsCMIString(value, 4096);
    case T::Identifier:
      return IsCMIIdentifier(value);
    case T::Decimal:
      return IsCMIDecimal(value);
    case T::Score:
      return IsScore(value);
    case T::Time:
      return IsCMITime(value);
    case T::Timespan:
      return IsCMITimespan(value);
    case T::LessonStatus:
      return OneOf(value, {u"passed", u"completed", u"failed", u"incomplete", u"browsed"});
    case T::ObjectiveStatus:
      return OneOf(
          value, {u"passed", u"completed", u"failed", u"incomplete", u"browsed", u"not attempted"});
    case T::Exit:
      return OneOf(value, {u"time-out", u"suspend", u"logout", u""});
    case T::InteractionType:
      return OneOf(value, {u"true-false", u"choice", u"fill-in", u"matching", u"performance",
                           u"sequencing", u"likert", u"numeric"});
    case T::InteractionResult:
      return OneOf(value, {u"correct", u"wrong", u"unanticipated", u"neutral"}) ||
             IsCMIDecimal(value);
    case T::Audio:
      return IsCMISInteger(value, -1, 100);
    case T::Speed:
      return IsCMISInteger(value, -100, 100);
    case T::Text:
      return IsCMISInteger(value, -1, 1);
    case T::Fixed:
      return false;
  }
  return false;
}

}  // namespace kiv
