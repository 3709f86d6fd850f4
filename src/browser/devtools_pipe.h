#pragma once
// A headless browser driven through its debugging protocol over a pipe: the browser is started
// with --remote-debugging-pipe, reads our commands on its fd 3 and writes its answers and events
// on its fd 4, each message one JSON text ended by a NUL byte. No network port is opened.
//
// The object owns the browser process (in a process group of its own) and a fresh profile folder
// under the temporary folder: the destructor closes the browser, kills what is left of it after a
// short wait, and removes the profile. Every failure (the program cannot start, an error answer,
// no answer in time, the browser gone) is a BrowserError; the object is then still safe to
// destroy. Single-threaded: events are handed to OnEvent while a call waits for its answer.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"

namespace kiv {

class BrowserError : public Error {
 public:
  using Error::Error;
};

// No answer in time: the browser may be stuck on a page.
class BrowserTimeout : public BrowserError {
 public:
  using BrowserError::BrowserError;
};

// The program's path: a name without a slash is looked up on PATH as execvp would. Empty when
// there is no such executable file.
std::string FindExecutable(const std::string& program);

struct TBrowserLaunch {
  std::string Program = "chromium";  // a path, or a name looked up on PATH
  std::vector<std::string> ExtraFlags;
  std::chrono::milliseconds StartTimeout{30000};
};

struct TDevToolsEvent {
  std::string Method;
  nlohmann::json Params;
  std::string SessionId;  // empty for the browser's own events
};

class TDevToolsPipe {
 public:
  using Json = nlohmann::json;
  static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

  // Starts the browser and waits until it answers. BrowserError naming the program otherwise.
  explicit TDevToolsPipe(const TBrowserLaunch& launch);
  ~TDevToolsPipe();
  TDevToolsPipe(const TDevToolsPipe&) = delete;
  TDevToolsPipe& operator=(const TDevToolsPipe&) = delete;

  // Sends a command and waits for its answer; returns its "result". An error answer or the
  // browser's end is a BrowserError naming the method, no answer within the timeout a
  // BrowserTimeout.
  Json Call(const std::string& method, const Json& params = Json::object(),
            const std::string& session = {}, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Sends a command without waiting; its answer is dropped when it comes. Safe inside OnEvent.
  void Send(const std::string& method, const Json& params = Json::object(),
            const std::string& session = {});
  // Waits for an event of that method (and session, when not empty); one that came while an
  // earlier call waited counts too (the latest events are kept). BrowserTimeout on timeout.
  TDevToolsEvent WaitForEvent(const std::string& method, const std::string& session = {},
                              std::chrono::milliseconds timeout = kDefaultTimeout);

  // Called for every event as it is read.
  std::function<void(const TDevToolsEvent&)> OnEvent;

  pid_t ProcessId() const { return pid_; }
  // False once the browser has closed its end of the pipe (it ended or crashed).
  bool Running() const { return pid_ > 0 && !ended_; }
  const std::string& ProfileFolder() const { return profile_; }
  // The end of what the browser wrote on its standard error, for messages.
  std::string LogTail() const;

 private:
  std::int64_t Write(const std::string& method, const Json& params, const std::string& session);
  void WriteAll(const std::string& bytes);
  // Reads what is there, waiting at most until the deadline; false when nothing came in time.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);
  // Takes the next whole message out of the buffer, if any.
  bool NextMessage(Json& message);
  void Dispatch(Json& message);
  [[noreturn]] void Fail(const std::string& what) const;
  [[noreturn]] void TimedOut(const std::string& what) const;
  void Close() noexcept;

  std::string program_;
  std::string temp_;     // our temporary folder: the profile and the browser's log
  std::string profile_;
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  bool ended_ = false;  // end of file from the browser
  std::string input_;
  std::int64_t next_id_ = 1;
  std::int64_t awaited_id_ = 0;
  Json awaited_answer_;
  bool answered_ = false;
  std::deque<TDevToolsEvent> recent_;
};

}  // namespace kiv
