#pragma once
// A private CUPS server for printing tests: a cupsd of its own configuration, listening on a
// socket in a scratch folder, with two queues whose backend (a tiny script of ours) writes each
// job's document, and its title, into the scratch folder: "KivA4" (the default destination, A4
// paper) and "KivLetter" (letter paper). It needs root and the cups-daemon package (Available).
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files.h"
#include "testing/scratch.h"

namespace kiv::testing {

using namespace std::chrono_literals;

inline constexpr const char* kCupsd = "/usr/sbin/cupsd";
inline constexpr const char* kCupsExec = "/usr/lib/cups/daemon/cups-exec";

inline constexpr const char* kBackend = R"(#!/bin/sh
[ $# -eq 0 ] && { echo 'direct kivfile "Unknown" "kivplayer test file writer"'; exit 0; }
out="${DEVICE_URI#kivfile:}"
printf '%s' "$3" > "$out.title"
if [ -n "$6" ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi && mv "$out.part" "$out"
)";

inline bool CanConnect(const std::string& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

inline bool WaitForFile(const std::string& path) {
  for (auto waited = 0ms; waited < 15s; waited += 50ms) {
    if (FileExists(path)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class PrivateCupsServer {
 public:
  PrivateCupsServer() {
    const std::string root = scratch_.path();
    chmod(root.c_str(), 0755);  // the scheduler's job processes read their files from here
    for (const char* folder : {"conf", "spool", "cache", "state", "log", "out", "bin/backend", "bin/daemon"}) {
      MakeFolders(root + "/" + folder);
    }
    symlink(kCupsExec, (root + "/bin/daemon/cups-exec").c_str());
    // A copy of the scheduler: a security profile that confines the system's cupsd to the
    // system's folders attaches by path, and does not follow the copy into ours.
    const std::string cupsd = root + "/bin/cupsd";
    WriteFileBytes(cupsd, ReadFileBytes(kCupsd).value_or(""));
    chmod(cupsd.c_str(), 0700);
    WriteFile(root + "/bin/backend/kivfile", kBackend);
    chmod((root + "/bin/backend/kivfile").c_str(), 0700);  // run as root, like the server
    socket_ = root + "/cups.sock";
    WriteFile(root + "/conf/cups-files.conf",
                       "ServerRoot " + root + "/conf\nServerBin " + root + "/bin\nRequestRoot " + root +
                           "/spool\nCacheDir " + root + "/cache\nStateDir " + root + "/state\nTempDir " +
                           root + "/spool\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                           "/log/access_log\nPageLog " + root + "/log/page_log\n");
    WriteFile(root + "/conf/cupsd.conf",
                       "Listen " + socket_ +
                           "\nBrowsing Off\nDefaultAuthType None\nLogLevel warn\n"
                           "<Location />\nOrder allow,deny\nAllow all\n</Location>\n");
    WriteFile(root + "/conf/printers.conf",
                       Queue("DefaultPrinter", "KivA4", "iso_a4_210x297mm") +
                           Queue("Printer", "KivLetter", "na_letter_8.5x11in"));
    pid_ = fork();
    if (pid_ == 0) {
      const int log = open((root + "/log/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(log, 1);
      dup2(log, 2);
      const std::string config = root + "/conf/cupsd.conf";
      const std::string files = root + "/conf/cups-files.conf";
      execl(cupsd.c_str(), "cupsd", "-f", "-c", config.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (auto waited = 0ms; waited < 15s && pid_ > 0; waited += 50ms) {
      if (CanConnect(socket_)) {
        ready_ = true;
        break;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  ~PrivateCupsServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (auto waited = 0ms; waited < 5s; waited += 20ms) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(20ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  bool ready() const { return ready_; }
  const std::string& socket() const { return socket_; }
  std::string Output(const std::string& queue) const { return scratch_ / ("out/" + queue + ".pdf"); }
  std::string Log() const {
    return ReadFileBytes(scratch_ / "log/stdout").value_or("") +
           ReadFileBytes(scratch_ / "log/error_log").value_or("");
  }

 private:
  std::string Queue(const char* kind, const char* name, const char* media) const {
    return std::string("<") + kind + " " + name + ">\nDeviceURI kivfile:" + Output(name) +
           "\nState Idle\nAccepting Yes\nShared No\nOption media " + media + "\n</" + kind + ">\n";
  }

  ScratchFolder scratch_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Whether a private server can be started here.
inline bool PrivateCupsServerAvailable() {
  return geteuid() == 0 && access(kCupsd, X_OK) == 0 && access(kCupsExec, X_OK) == 0;
}

}  // namespace kiv::testing
