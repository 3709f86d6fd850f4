#include "scorm/scorm_runtime.h"

#include <charconv>

#include "platform/error.h"
#include "scorm/scorm_elements.h"
#include "scorm/scorm_types.h"

namespace kiv {
namespace {

// Whether every index names an existing entry, or for a set the next one (an entry appended
// by the set holds no entries of its own yet).
bool IndicesAllowed(const TScormState& state, std::string_view pattern,
                    const TScormIndices& indices, bool for_set) {
  std::size_t level = 0;
  bool fresh = false;
  for (std::size_t pos = pattern.find(".n"); pos != std::string_view::npos;
       pos = pattern.find(".n", pos + 2)) {
    if (pos + 2 < pattern.size() && pattern[pos + 2] != '.') continue;  // ".name"
    const std::size_t count = fresh ? 0 : ScormArrayCount(state, pattern.substr(0, pos), indices);
    const std::size_t index = indices.at(level++);
    if (for_set ? index > count : index >= count) return false;
    fresh = index == count;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

TScormState FinishedScormState(TScormState state, const TScormLaunch& launch) {
  state.TotalTime = AddCMITimespans(state.TotalTime, state.SessionTime);
  state.SessionTime.clear();
  if (state.LessonStatus == "not attempted") {
    state.LessonStatus = "completed";
    const auto mastery = CMIDecimalValue(launch.MasteryScore);
    const auto raw = CMIDecimalValue(state.ScoreRaw);
    if (launch.Credit == "credit" && mastery && raw) {
      state.LessonStatus = *raw >= *mastery ? "passed" : "failed";
    }
  }
  state.Entry = state.Exit == "suspend" ? "resume" : "";
  return state;
}

TScormRuntime::TScormRuntime(TScormLaunch launch, TScormState state, TScormStateSink* sink)
    : launch_(std::move(launch)), state_(std::move(state)), sink_(sink) {}

std::string TScormRuntime::Fail(TScormError error, std::string diagnostic, std::string answer) {
  error_ = error;
  diagnostic_ = std::move(diagnostic);
  return answer;
}

std::string TScormRuntime::Succeed(std::string answer) {
  error_ = TScormError::NoError;
  diagnostic_.clear();
  return answer;
}

bool TScormRuntime::Running() {
  if (phase_ == TPhase::Running) return true;
  Fail(TScormError::NotInitialized, phase_ == TPhase::NotStarted
                                        ? "LMSInitialize has not been called"
                                        : "the session has ended with LMSFinish");
  return false;
}

void TScormRuntime::Save(const TScormState& state) {
  if (sink_) sink_->Save(state);
}

std::string TScormRuntime::LMSInitialize(std::string_view argument) {
  if (phase_ != TPhase::NotStarted) {
    return Fail(TScormError::GeneralException, phase_ == TPhase::Running
                                                   ? "LMSInitialize has already been called"
                                                   : "the session has ended with LMSFinish");
  }
  if (!argument.empty()) return Fail(TScormError::InvalidArgument, "the argument must be \"\"");
  if (!state_.SessionTime.empty()) {
    state_.TotalTime = AddCMITimespans(state_.TotalTime, state_.SessionTime);
    state_.SessionTime.clear();
  }
  if (state_.Exit == "suspend") state_.Entry = "resume";
  state_.Exit.clear();
  phase_ = TPhase::Running;
  return Succeed();
}

std::string TScormRuntime::LMSFinish(std::string_view argument) {
  if (!Running()) return "false";
  if (!argument.empty()) return Fail(TScormError::InvalidArgument, "the argument must be \"\"");
  TScormState finished = FinishedScormState(state_, launch_);
  try {
    Save(finished);
  } catch (const Error& e) {
    return Fail(TScormError::GeneralException, e.what());
  }
  state_ = std::move(finished);
  phase_ = TPhase::Finished;
  return Succeed();
}

std::string TScormRuntime::LMSCommit(std::string_view argument) {
  if (!Running()) return "false";
  if (!argument.empty()) return Fail(TScormError::InvalidArgument, "the argument must be \"\"");
  try {
    Save(state_);
  } catch (const Error& e) {
    return Fail(TScormError::GeneralException, e.what());
  }
  return Succeed();
}

std::string TScormRuntime::Keyword(std::string_view name, std::string_view keyword, bool set) {
  const std::string_view answer = set ? "false" : "";
  const auto parsed = ParseScormName(name.substr(0, name.size() - keyword.size() - 1));
  if (!parsed)
    return Fail(TScormError::InvalidArgument, "bad array index in " + Quoted(name),
                std::string(answer));
  const std::string& parent = parsed->Pattern;
  const bool known = FindScormElement(parent) || ScormGroupChildren(parent);
  const bool is_keyword =
      keyword == "_children" || keyword == "_count" || (keyword == "_version" && parent == "cmi");
  if (!known || !is_keyword) {
    return Fail(TScormError::NotImplemented, Quoted(name) + " is not an element",
                std::string(answer));
  }
  if (set) {
    return Fail(TScormError::InvalidSetValueKeyword, Quoted(name) + " is a keyword", "false");
  }
  if (keyword == "_version") return Succeed("3.4");
  if (keyword == "_children") {
    const auto children = ScormGroupChildren(parent);
    if (!children || children->empty()) {
      return Fail(TScormError::ElementCannotHaveChildren, Quoted(parent) + " has no children", "");
    }
    return Succeed(std::string(*children));
  }
  if (!IsScormArray(parent)) {
    return Fail(TScormError::ElementNotAnArray, Quoted(parent) + " is not an array", "");
  }
  if (!IndicesAllowed(state_, parent, parsed->Indices, false)) {
    return Fail(TScormError::InvalidArgument, "no entry " + Quoted(name), "");
  }
  return Succeed(std::to_string(ScormArrayCount(state_, parent, parsed->Indices)));
}

std::string TScormRuntime::LMSGetValue(std::string_view element) {
  if (!Running()) return "";
  if (element.empty()) return Fail(TScormError::InvalidArgument, "no element named", "");
  const std::size_t dot = element.rfind('.');
  const std::string_view last = element.substr(dot == std::string_view::npos ? 0 : dot + 1);
  if (dot != std::string_view::npos && last.starts_with('_')) {
    return Keyword(element, last, false);
  }
  const auto parsed = ParseScormName(element);
  if (!parsed)
    return Fail(TScormError::InvalidArgument, "bad array index in " + Quoted(element), "");
  const TScormElementSpec* spec = FindScormElement(parsed->Pattern);
  if (!spec) return Fail(TScormError::NotImplemented, Quoted(element) + " is not an element", "");
  if (spec->Access == TScormAccess::WriteOnly) {
    return Fail(TScormError::ElementIsWriteOnly, Quoted(element) + " is write only", "");
  }
  if (!IndicesAllowed(state_, parsed->Pattern, parsed->Indices, false)) {
    return Fail(TScormError::InvalidArgument, "no entry " + Quoted(element), "");
  }
  return Succeed(spec->Field(launch_, state_, parsed->Indices));
}

std::string TScormRuntime::LMSSetValue(std::string_view element, std::string_view value) {
  if (!Running()) return "false";
  if (element.empty()) return Fail(TScormError::InvalidArgument, "no element named");
  const std::size_t dot = element.rfind('.');
  const std::string_view last = element.substr(dot == std::string_view::npos ? 0 : dot + 1);
  if (dot != std::string_view::npos && last.starts_with('_')) {
    return Keyword(element, last, true);
  }
  const auto parsed = ParseScormName(element);
  if (!parsed) return Fail(TScormError::InvalidArgument, "bad array index in " + Quoted(element));
  const TScormElementSpec* spec = FindScormElement(parsed->Pattern);
  if (!spec) return Fail(TScormError::NotImplemented, Quoted(element) + " is not an element");
  if (spec->Access == TScormAccess::ReadOnly) {
    return Fail(TScormError::ElementIsReadOnly, Quoted(element) + " is read only");
  }
  if (!IndicesAllowed(state_, parsed->Pattern, parsed->Indices, true)) {
    return Fail(TScormError::InvalidArgument,
                "the index of " + Quoted(element) + " is beyond the next free entry");
  }
  if (!IsScormValue(spec->Type, value)) {
    return Fail(TScormError::IncorrectDataType,
                Quoted(value) + " is not a valid value of " + Quoted(element));
  }
  std::string& field = spec->Field(launch_, state_, parsed->Indices);
  if (parsed->Pattern == "cmi.comments") {
    // Each comment adds to the earlier ones.
    if (!IsCMIString(field + std::string(value), 4096)) {
      return Fail(TScormError::IncorrectDataType, "the comments would exceed 4096 characters");
    }
    field += value;
  } else {
    field = value;
  }
  return Succeed();
}

std::string TScormRuntime::LMSGetLastError() const {
  return std::to_string(static_cast<int>(error_));
}

std::string TScormRuntime::LMSGetErrorString(std::string_view code) const {
  int number = -1;
  const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
  if (error != std::errc() || end != code.data() + code.size()) return "";
  return std::string(ScormErrorString(number));
}

std::string TScormRuntime::LMSGetDiagnostic(std::string_view code) const {
  if (code.empty() || code == LMSGetLastError()) {
    return diagnostic_.empty() ? std::string(ScormErrorString(static_cast<int>(error_)))
                               : diagnostic_;
  }
  return LMSGetErrorString(code);
}

}  // namespace kiv
