#include "scorm/scorm_runtime.h"

#include "platform/error.h"
#include "scorm/scorm_elements.h"
#include "scorm/scorm_types.h"
#include "support/xml_document.h"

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

std::u16string Widen(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string Quoted(std::string_view name) {
  return u"\"" + Widen(name) + u"\"";
}

std::u16string Quoted(std::u16string_view value) {
  return u"\"" + std::u16string(value) + u"\"";
}

// The name as ASCII; a name with any other character becomes one that no element has.
std::string NarrowName(std::u16string_view name) {
  std::string narrow;
  for (char16_t c : name) narrow += c < 0x80 ? static_cast<char>(c) : '\x7F';
  return narrow;
}

constexpr std::u16string_view kArgumentMustBeEmpty = u"the argument must be \"\"";

}  // namespace

TScormState FinishedScormState(TScormState state, const TScormLaunch& launch) {
  state.TotalTime = AddCMITimespans(state.TotalTime, state.SessionTime);
  state.SessionTime.clear();
  if (state.LessonStatus == u"not attempted") {
    state.LessonStatus = u"completed";
    const auto mastery = CMIDecimalValue(launch.MasteryScore);
    const auto raw = CMIDecimalValue(state.ScoreRaw);
    if (launch.Credit == u"credit" && mastery && raw) {
      state.LessonStatus = *raw >= *mastery ? u"passed" : u"failed";
    }
  }
  state.Entry = state.Exit == u"suspend" ? u"resume" : u"";
  return state;
}

TScormRuntime::TScormRuntime(TScormLaunch launch, TScormState state, TScormStateSink* sink)
    : launch_(std::move(launch)), state_(std::move(state)), sink_(sink) {}

std::u16string TScormRuntime::Fail(TScormError error, std::u16string diagnostic,
                                   std::u16string answer) {
  error_ = error;
  diagnostic_ = std::move(diagnostic);
  return answer;
}

std::u16string TScormRuntime::Succeed(std::u16string answer) {
  error_ = TScormError::NoError;
  diagnostic_.clear();
  return answer;
}

bool TScormRuntime::Running() {
  if (phase_ == TPhase::Running) return true;
  Fail(TScormError::NotInitialized, phase_ == TPhase::NotStarted
                                        ? u"LMSInitialize has not been called"
                                        : u"the session has ended with LMSFinish");
  return false;
}

void TScormRuntime::Save(const TScormState& state) {
  if (sink_) sink_->Save(state);
}

std::u16string TScormRuntime::LMSInitialize(std::u16string_view argument) {
  if (phase_ != TPhase::NotStarted) {
    return Fail(TScormError::GeneralException, phase_ == TPhase::Running
                                                   ? u"LMSInitialize has already been called"
                                                   : u"the session has ended with LMSFinish");
  }
  if (!argument.empty())
    return Fail(TScormError::InvalidArgument, std::u16string(kArgumentMustBeEmpty));
  if (!state_.SessionTime.empty()) {
    state_.TotalTime = AddCMITimespans(state_.TotalTime, state_.SessionTime);
    state_.SessionTime.clear();
  }
  if (state_.Exit == u"suspend") state_.Entry = u"resume";
  state_.Exit.clear();
  phase_ = TPhase::Running;
  return Succeed();
}

std::u16string TScormRuntime::LMSFinish(std::u16string_view argument) {
  if (!Running()) return u"false";
  if (!argument.empty())
    return Fail(TScormError::InvalidArgument, std::u16string(kArgumentMustBeEmpty));
  TScormState finished = FinishedScormState(state_, launch_);
  try {
    Save(finished);
  } catch (const Error& e) {
    return Fail(TScormError::GeneralException, Utf8ToWide(e.what()));
  }
  state_ = std::move(finished);
  phase_ = TPhase::Finished;
  return Succeed();
}

std::u16string TScormRuntime::LMSCommit(std::u16string_view argument) {
  if (!Running()) return u"false";
  if (!argument.empty())
    return Fail(TScormError::InvalidArgument, std::u16string(kArgumentMustBeEmpty));
  try {
    Save(state_);
  } catch (const Error& e) {
    return Fail(TScormError::GeneralException, Utf8ToWide(e.what()));
  }
  return Succeed();
}

std::u16string TScormRuntime::Keyword(std::string_view name, std::string_view keyword, bool set) {
  const std::u16string answer = set ? u"false" : u"";
  const auto parsed = ParseScormName(name.substr(0, name.size() - keyword.size() - 1));
  if (!parsed) {
    return Fail(TScormError::InvalidArgument, u"bad array index in " + Quoted(name), answer);
  }
  const std::string& parent = parsed->Pattern;
  const bool known = FindScormElement(parent) || ScormGroupChildren(parent);
  const bool is_keyword =
      keyword == "_children" || keyword == "_count" || (keyword == "_version" && parent == "cmi");
  if (!known || !is_keyword) {
    return Fail(TScormError::NotImplemented, Quoted(name) + u" is not an element", answer);
  }
  if (set) return Fail(TScormError::InvalidSetValueKeyword, Quoted(name) + u" is a keyword");
  if (keyword == "_version") return Succeed(u"3.4");
  if (keyword == "_children") {
    const auto children = ScormGroupChildren(parent);
    if (!children || children->empty()) {
      return Fail(TScormError::ElementCannotHaveChildren, Quoted(parent) + u" has no children",
                  u"");
    }
    return Succeed(Widen(*children));
  }
  if (!IsScormArray(parent)) {
    return Fail(TScormError::ElementNotAnArray, Quoted(parent) + u" is not an array", u"");
  }
  if (!IndicesAllowed(state_, parent, parsed->Indices, false)) {
    return Fail(TScormError::InvalidArgument, u"no entry " + Quoted(name), u"");
  }
  return Succeed(Widen(std::to_string(ScormArrayCount(state_, parent, parsed->Indices))));
}

std::u16string TScormRuntime::LMSGetValue(std::u16string_view element) {
  if (!Running()) return u"";
  return GetValue(NarrowName(element));
}

std::u16string TScormRuntime::GetValue(std::string_view element) {
  if (element.empty()) return Fail(TScormError::InvalidArgument, u"no element named", u"");
  const std::size_t dot = element.rfind('.');
  const std::string_view last = element.substr(dot == std::string_view::npos ? 0 : dot + 1);
  if (dot != std::string_view::npos && last.starts_with('_')) {
    return Keyword(element, last, false);
  }
  const auto parsed = ParseScormName(element);
  if (!parsed) {
    return Fail(TScormError::InvalidArgument, u"bad array index in " + Quoted(element), u"");
  }
  const TScormElementSpec* spec = FindScormElement(parsed->Pattern);
  if (!spec) {
    return Fail(TScormError::NotImplemented, Quoted(element) + u" is not an element", u"");
  }
  if (spec->Access == TScormAccess::WriteOnly) {
    return Fail(TScormError::ElementIsWriteOnly, Quoted(element) + u" is write only", u"");
  }
  if (!IndicesAllowed(state_, parsed->Pattern, parsed->Indices, false)) {
    return Fail(TScormError::InvalidArgument, u"no entry " + Quoted(element), u"");
  }
  return Succeed(spec->Field(launch_, state_, parsed->Indices));
}

std::u16string TScormRuntime::LMSSetValue(std::u16string_view element, std::u16string_view value) {
  if (!Running()) return u"false";
  return SetValue(NarrowName(element), value);
}

std::u16string TScormRuntime::SetValue(std::string_view element, std::u16string_view value) {
  if (element.empty()) return Fail(TScormError::InvalidArgument, u"no element named");
  const std::size_t dot = element.rfind('.');
  const std::string_view last = element.substr(dot == std::string_view::npos ? 0 : dot + 1);
  if (dot != std::string_view::npos && last.starts_with('_')) {
    return Keyword(element, last, true);
  }
  const auto parsed = ParseScormName(element);
  if (!parsed) return Fail(TScormError::InvalidArgument, u"bad array index in " + Quoted(element));
  const TScormElementSpec* spec = FindScormElement(parsed->Pattern);
  if (!spec) return Fail(TScormError::NotImplemented, Quoted(element) + u" is not an element");
  if (spec->Access == TScormAccess::ReadOnly) {
    return Fail(TScormError::ElementIsReadOnly, Quoted(element) + u" is read only");
  }
  if (!IndicesAllowed(state_, parsed->Pattern, parsed->Indices, true)) {
    return Fail(TScormError::InvalidArgument,
                u"the index of " + Quoted(element) + u" is beyond the next free entry");
  }
  if (!IsScormValue(spec->Type, value)) {
    return Fail(TScormError::IncorrectDataType,
                Quoted(value) + u" is not a valid value of " + Quoted(element));
  }
  std::u16string& field = spec->Field(launch_, state_, parsed->Indices);
  if (parsed->Pattern == "cmi.comments") {
    // Each comment adds to the earlier ones.
    if (!IsCMIString(field + std::u16string(value), 4096)) {
      return Fail(TScormError::IncorrectDataType, u"the comments would exceed 4096 characters");
    }
    field += value;
  } else {
    field = value;
  }
  return Succeed();
}

std::u16string TScormRuntime::LMSGetLastError() const {
  return Widen(std::to_string(static_cast<int>(error_)));
}

std::u16string TScormRuntime::LMSGetErrorString(std::u16string_view code) const {
  if (code.empty() || code.size() > 3) return u"";
  int number = 0;
  for (char16_t c : code) {
    if (c < u'0' || c > u'9') return u"";
    number = number * 10 + (c - u'0');
  }
  return Widen(ScormErrorString(number));
}

std::u16string TScormRuntime::LMSGetDiagnostic(std::u16string_view code) const {
  if (code.empty() || code == LMSGetLastError()) {
    return diagnostic_.empty() ? Widen(ScormErrorString(static_cast<int>(error_))) : diagnostic_;
  }
  return LMSGetErrorString(code);
}

}  // namespace kiv
