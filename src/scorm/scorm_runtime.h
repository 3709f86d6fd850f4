#pragma once
// The SCORM 1.2 run-time API that a lesson calls (through the page's window.API): one session of
// one learner in one lesson. It knows nothing of the page or of storage: it starts from a
// TScormState and hands the state to a TScormStateSink at LMSCommit and LMSFinish.
//
// Every call answers as the standard says: "true" or "false" for LMSInitialize, LMSFinish,
// LMSSetValue and LMSCommit; the value (or "" on failure) for LMSGetValue; and every call but the
// three error calls sets the code that LMSGetLastError then answers ("0" after a success).
// Element names are ASCII; one with any other character names no element.
//
// Names: an unknown element, or a part of the model that holds no value ("cmi.core"), gives 401
// (the standard's code for names outside the data model); an array index that is malformed, or
// beyond the existing entries (reading) or the next free one (setting), gives 201. A set to the
// next free index appends the entry, and only once the value has been accepted.
//
// Session rules:
// - LMSInitialize: the entry becomes "resume" when the previous session ended with exit
//   "suspend"; exit and session_time start empty. A session_time still in the state belongs to a
//   session that committed but never finished: it is added to total_time first. A second
//   LMSInitialize, also after LMSFinish, is refused with 101: a new session takes a new object.
// - Any other call but the three error calls, before LMSInitialize or after LMSFinish: 301.
// - LMSFinish: total_time grows by session_time, which is then emptied; a status the lesson
//   never set (still "not attempted") becomes "completed", then, with credit, a mastery score and
//   a raw score, "passed" when raw >= mastery and "failed" otherwise; the entry of the next session
//   becomes "" (or "resume" after "suspend"). The state then goes to the sink. When the sink fails,
//   LMSFinish answers "false" with 101, the state is left as before the call and the session stays
//   open.
#include <string>
#include <string_view>

#include "scorm/scorm_error.h"
#include "scorm/scorm_state.h"

namespace kiv {

// Where committed states go (a store, later). Save throws a kiv::Error when the state could not
// be kept; the message becomes the diagnostic the lesson can read.
class TScormStateSink {
 public:
  virtual ~TScormStateSink() = default;
  virtual void Save(const TScormState& state) = 0;
};

class TScormRuntime {
 public:
  // sink may be nullptr (nothing is kept); otherwise it must outlive the runtime.
  TScormRuntime(TScormLaunch launch, TScormState state, TScormStateSink* sink = nullptr);

  std::u16string LMSInitialize(std::u16string_view argument);
  std::u16string LMSFinish(std::u16string_view argument);
  std::u16string LMSGetValue(std::u16string_view element);
  std::u16string LMSSetValue(std::u16string_view element, std::u16string_view value);
  std::u16string LMSCommit(std::u16string_view argument);
  std::u16string LMSGetLastError() const;
  // The standard text of the code given as a decimal number; "" for an unknown code.
  std::u16string LMSGetErrorString(std::u16string_view code) const;
  // Details of the last error when code is "" or the last error's code; otherwise the code's text.
  std::u16string LMSGetDiagnostic(std::u16string_view code) const;

  // The state as it stands (with the finish rules applied once LMSFinish succeeded).
  const TScormState& State() const { return state_; }
  const TScormLaunch& Launch() const { return launch_; }
  bool Initialized() const { return phase_ == TPhase::Running; }
  bool Finished() const { return phase_ == TPhase::Finished; }
  TScormError LastError() const { return error_; }

 private:
  enum class TPhase { NotStarted, Running, Finished };

  // Records the error and its details; answers the value the failed call returns.
  std::u16string Fail(TScormError error, std::u16string diagnostic,
                      std::u16string answer = u"false");
  std::u16string Succeed(std::u16string answer = u"true");
  // 301 unless the session is running.
  bool Running();
  std::u16string Keyword(std::string_view name, std::string_view keyword, bool set);
  std::u16string GetValue(std::string_view element);
  std::u16string SetValue(std::string_view element, std::u16string_view value);
  void Save(const TScormState& state);

  TScormLaunch launch_;
  TScormState state_;
  TScormStateSink* sink_;
  TPhase phase_ = TPhase::NotStarted;
  TScormError error_ = TScormError::NoError;
  std::u16string diagnostic_;
};

// The state after a session ends, by the LMSFinish rules above (launch gives credit and mastery).
TScormState FinishedScormState(TScormState state, const TScormLaunch& launch);

}  // namespace kiv
