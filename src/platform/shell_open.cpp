#include "platform/shell_open.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

extern char** environ;

namespace kiv {
namespace {

using namespace std::chrono_literals;

constexpr auto kFailureWindow = 2s;
constexpr auto kPollInterval = 10ms;

std::string Launcher() {
  const char* command = std::getenv("KIV_OPEN_COMMAND");
  return command != nullptr && *command != '\0' ? command : "xdg-open";
}

}  // namespace

bool HasUrlScheme(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const auto ch = static_cast<unsigned char>(target[i]);
    if (!std::isalnum(ch) && ch != '+' && ch != '-' && ch != '.') return false;
  }
  return true;
}

std::optional<std::string> ShellOpen(std::string_view target) {
  std::string argument(target);
  if (!HasUrlScheme(target)) {
    argument = NativePath(target);
    if (target.empty() || (!FileExists(argument) && !FolderExists(argument))) return std::strerror(ENOENT);
  }
  const std::string launcher = Launcher();
  std::vector<char*> argv{const_cast<char*>(launcher.c_str()), argument.data(), nullptr};
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, launcher.c_str(), nullptr, nullptr, argv.data(), environ);
  if (started != 0) return launcher + ": " + std::strerror(started);

  const auto deadline = std::chrono::steady_clock::now() + kFailureWindow;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
      if (WIFSIGNALED(status)) return launcher + ": " + strsignal(WTERMSIG(status));
      // xdg-open's status 2 means the file does not exist.
      if (WEXITSTATUS(status) == 2) return std::strerror(ENOENT);
      return launcher + " could not open " + argument + " (exit status " +
             std::to_string(WEXITSTATUS(status)) + ")";
    }
    if (done < 0 && errno != EINTR) return std::nullopt;  // not ours to wait for any more
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  // Still running: it has the target. Reap it whenever it ends.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return std::nullopt;
}

}  // namespace kiv
