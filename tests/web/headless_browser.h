#pragma once
// Debian's Chromium, headless, showing one page address, for the web host's tests and benchmark.
// It runs in a process group of its own and is killed with everything it started when the object
// goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kiv::web_test {

inline constexpr const char* kChromium = "/usr/bin/chromium";

class HeadlessBrowser {
 public:
  HeadlessBrowser(const std::string& address, const std::string& profile) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int quiet = ::open("/dev/null", O_WRONLY);
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
      const std::string data = "--user-data-dir=" + profile;
      ::execl(kChromium, kChromium, "--headless", "--no-sandbox", "--disable-gpu",
              "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--window-size=800,600",
              data.c_str(), address.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~HeadlessBrowser() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace kiv::web_test
