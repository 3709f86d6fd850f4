#include "browser/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kRecentEvents = 256;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

std::string FindExecutable(const std::string& program) {
  if (program.empty()) return "";
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start);
    if (candidate.empty()) candidate = ".";
    candidate += "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

TDevToolsPipe::TDevToolsPipe(const TBrowserLaunch& launch) : program_(launch.Program) {
  const std::string program = FindExecutable(launch.Program);
  if (program.empty()) throw BrowserError("the browser " + launch.Program + " is not installed");

  std::string pattern = (fs::temp_directory_path() / "kiv-browser-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw BrowserError("cannot make a profile folder for the browser in " +
                       fs::temp_directory_path().string() + ": " + std::strerror(errno));
  }
  temp_ = pattern;
  profile_ = temp_ + "/profile";
  const std::string log = temp_ + "/browser.log";

  std::vector<std::string> args = {
      program,
      "--headless",
      // Only our own pages are shown (every request is answered by us), and the sandbox does
      // not start as root nor in many containers.
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--mute-audio",
      "--hide-scrollbars",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile_,
  };
  for (const std::string& flag : launch.ExtraFlags) args.push_back(flag);
  args.push_back("about:blank");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int commands[2], answers[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) {
    Close();
    throw BrowserError(std::string("cannot make a pipe for the browser: ") + std::strerror(errno));
  }
  if (::pipe2(answers, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    Close();
    throw BrowserError(std::string("cannot make a pipe for the browser: ") + std::strerror(errno));
  }
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on. Moving the pipe ends above fd 4 first keeps
    // the two dup2 calls from overwriting each other.
    ::setpgid(0, 0);
    const int in = ::fcntl(commands[0], F_DUPFD, 10);
    const int out = ::fcntl(answers[1], F_DUPFD, 10);
    if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) ::_exit(127);
    if (null_fd >= 0) ::dup2(null_fd, 0);
    if (log_fd >= 0) {
      ::dup2(log_fd, 1);
      ::dup2(log_fd, 2);
    }
    for (int fd = 5; fd < 1024; ++fd) ::close(fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const int fork_error = errno;
  ::close(commands[0]);
  ::close(answers[1]);
  if (log_fd >= 0) ::close(log_fd);
  if (null_fd >= 0) ::close(null_fd);
  to_browser_ = commands[1];
  from_browser_ = answers[0];
  if (pid_ < 0) {
    Close();
    throw BrowserError("cannot start the browser " + program + ": " + std::strerror(fork_error));
  }
  ::setpgid(pid_, pid_);  // as the child does; whichever runs first
  SetNonBlocking(to_browser_);
  SetNonBlocking(from_browser_);
  try {
    Call("Browser.getVersion", Json::object(), {}, launch.StartTimeout);
  } catch (const BrowserError& failure) {
    std::string message = "the browser " + program + " did not start: " + failure.what();
    Close();
    throw BrowserError(message);
  }
}

TDevToolsPipe::~TDevToolsPipe() { Close(); }

std::string TDevToolsPipe::LogTail() const {
  std::ifstream in(temp_ + "/browser.log", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t line = text.rfind('\n');
  if (line != std::string::npos) text.erase(0, line + 1);
  if (text.size() > 300) text = text.substr(text.size() - 300);
  return text;
}

void TDevToolsPipe::Fail(const std::string& what) const {
  std::string message = what;
  if (ended_) {
    const std::string tail = LogTail();
    if (!tail.empty()) message += " (" + tail + ")";
  }
  throw BrowserError(message);
}

void TDevToolsPipe::TimedOut(const std::string& what) const { throw BrowserTimeout(what); }

std::int64_t TDevToolsPipe::Write(const std::string& method, const Json& params,
                                  const std::string& session) {
  if (ended_ || to_browser_ < 0) Fail("the browser has ended; " + method + " was not sent");
  const std::int64_t id = next_id_++;
  Json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  std::string bytes = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  bytes.push_back('\0');
  WriteAll(bytes);
  return id;
}

void TDevToolsPipe::WriteAll(const std::string& bytes) {
  // A write to a browser that has gone must be an error, not the end of kivplayer: SIGPIPE is
  // held back on this thread for the write and taken off again.
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  std::size_t done = 0;
  int error = 0;
  // A browser that stops reading must not hold kivplayer forever.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (done < bytes.size()) {
    if (Clock::now() >= deadline) {
      error = ETIMEDOUT;
      break;
    }
    const ssize_t written = ::write(to_browser_, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) {
      error = errno;
      break;
    }
    // The pipe is full: read the browser's output meanwhile so that neither side waits for the
    // other (messages are kept in the buffer for later).
    pollfd fds[2] = {{to_browser_, POLLOUT, 0}, {from_browser_, POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) {
      error = errno;
      break;
    }
    if (fds[1].revents != 0 && !ended_) ReadSome(Clock::now());
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      error = EPIPE;
      break;
    }
  }
  if (error == EPIPE) {
    const timespec none = {0, 0};
    ::sigtimedwait(&pipe_signal, nullptr, &none);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error == ETIMEDOUT) {
    // Half a message is in the pipe: nothing more can be sent.
    ended_ = true;
    TimedOut("the browser took no input for 30 s");
  }
  if (error != 0) {
    ended_ = true;
    Fail(std::string("cannot write to the browser: ") + std::strerror(error));
  }
}

bool TDevToolsPipe::ReadSome(Clock::time_point deadline) {
  if (ended_) return false;
  pollfd fd = {from_browser_, POLLIN, 0};
  const int ready = ::poll(&fd, 1, MillisecondsUntil(deadline));
  if (ready <= 0) return false;
  bool got = false;
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(from_browser_, chunk, sizeof chunk);
    if (count > 0) {
      input_.append(chunk, static_cast<std::size_t>(count));
      got = true;
      continue;
    }
    if (count == 0) {
      ended_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) ended_ = true;
    return got;
  }
}

bool TDevToolsPipe::NextMessage(Json& message) {
  const std::size_t end = input_.find('\0');
  if (end == std::string::npos) return false;
  message = Json::parse(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(end), nullptr,
                        false);
  input_.erase(0, end + 1);
  return true;
}

void TDevToolsPipe::Dispatch(Json& message) {
  if (!message.is_object()) return;  // not JSON: nothing to do with it
  if (message.contains("id")) {
    if (message["id"].is_number_integer() && message["id"].get<std::int64_t>() == awaited_id_) {
      awaited_answer_ = std::move(message);
      answered_ = true;
    }
    return;
  }
  if (!message.contains("method") || !message["method"].is_string()) return;
  TDevToolsEvent event;
  event.Method = message["method"].get<std::string>();
  if (message.contains("params")) event.Params = std::move(message["params"]);
  if (message.contains("sessionId") && message["sessionId"].is_string()) {
    event.SessionId = message["sessionId"].get<std::string>();
  }
  if (OnEvent) OnEvent(event);
  recent_.push_back(std::move(event));
  if (recent_.size() > kRecentEvents) recent_.pop_front();
}

TDevToolsPipe::Json TDevToolsPipe::Call(const std::string& method, const Json& params,
                                        const std::string& session,
                                        std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const std::int64_t previous_awaited = awaited_id_;
  awaited_id_ = Write(method, params, session);
  answered_ = false;
  Json message;
  while (!answered_) {
    if (NextMessage(message)) {
      Dispatch(message);
      continue;
    }
    if (ended_) {
      awaited_id_ = previous_awaited;
      Fail("the browser ended before answering " + method);
    }
    if (Clock::now() >= deadline || (!ReadSome(deadline) && Clock::now() >= deadline)) {
      awaited_id_ = previous_awaited;
      TimedOut("the browser did not answer " + method + " within " +
           std::to_string(timeout.count()) + " ms");
    }
  }
  awaited_id_ = previous_awaited;
  Json answer = std::move(awaited_answer_);
  if (answer.contains("error")) {
    const Json& error = answer["error"];
    std::string text = error.is_object() && error.contains("message") && error["message"].is_string()
                           ? error["message"].get<std::string>()
                           : error.dump();
    throw BrowserError(method + " failed: " + text);
  }
  return answer.contains("result") ? std::move(answer["result"]) : Json::object();
}

void TDevToolsPipe::Send(const std::string& method, const Json& params, const std::string& session) {
  Write(method, params, session);
}

TDevToolsEvent TDevToolsPipe::WaitForEvent(const std::string& method, const std::string& session,
                                           std::chrono::milliseconds timeout) {
  auto matches = [&](const TDevToolsEvent& event) {
    return event.Method == method && (session.empty() || event.SessionId == session);
  };
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    for (auto it = recent_.begin(); it != recent_.end(); ++it) {
      if (matches(*it)) {
        TDevToolsEvent event = std::move(*it);
        recent_.erase(it);
        return event;
      }
    }
    Json message;
    bool progressed = false;
    while (NextMessage(message)) {
      Dispatch(message);
      progressed = true;
    }
    if (progressed) continue;
    if (ended_) Fail("the browser ended while waiting for " + method);
    if (Clock::now() >= deadline || (!ReadSome(deadline) && Clock::now() >= deadline)) {
      TimedOut("no " + method + " from the browser within " + std::to_string(timeout.count()) + " ms");
    }
  }
}

void TDevToolsPipe::Close() noexcept {
  if (pid_ > 0) {
    // A polite close first, so that the browser tidies its profile; then the whole group goes.
    if (!ended_ && to_browser_ >= 0) {
      try {
        Write("Browser.close", Json::object(), {});
      } catch (...) {
      }
    }
    bool reaped = false;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < deadline) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_ || (done < 0 && errno == ECHILD)) {
        reaped = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid_, SIGKILL);  // helpers of the browser that outlived it, or the browser itself
    if (!reaped) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
  to_browser_ = from_browser_ = -1;
  if (!temp_.empty()) {
    std::error_code ignored;
    fs::remove_all(temp_, ignored);
    temp_.clear();
  }
}

}  // namespace kiv
