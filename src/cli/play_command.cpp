// kivplayer play [COURSE] [--no-browser]: plays a course for a person, each movie in Ruffle in a
// browser window served by kivplayer on 127.0.0.1.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/form_kiv.h"
#include "cli/commands.h"
#include "cli/install_layout.h"
#include "cli/screen_size.h"
#include "flashhost/web_host.h"
#include "flashhost/web_movie_address.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kiv::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: kivplayer play [COURSE] [--no-browser]\n"
    "  COURSE        the course folder (default: the demo course)\n"
    "  --no-browser  print the page's address (http://127.0.0.1:...) instead of opening a window\n"
    "Environment: KIV_WEB_DIR (the web folder: page/ and node_modules/), KIV_RUFFLE_DIR,\n"
    "  KIV_CHROMIUM (the browser), KIV_CHROMIUM_FLAGS (extra browser flags), KIV_DIALOGS=page\n";

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The browser's command line is readable by every user of the machine, so the token goes through
// a page of the user's own instead: a file only its owner can read, which opens the address.
// Empty when the file cannot be written (the address is then given directly).
std::string WriteLaunchFile(const std::string& address) {
  const std::string path = JoinPath(DataFolder(), "launch-" + std::to_string(::getpid()) + ".html");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  const std::string page = "<!DOCTYPE html><meta charset=\"utf-8\"><title>kivplayer</title>"
                           "<script>location.replace(\"" + address + "\");</script>\n";
  const bool written = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return {};
  }
  return path;
}

// The browser's own messages (its launcher script, D-Bus and GPU complaints) would bury kivplayer's
// on the terminal: they go to `log`, emptied at each start. -1 leaves them on the terminal.
pid_t StartBrowser(const std::vector<std::string>& args, int log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    ::setpgid(0, 0);  // its own group, so that its helpers end with it
    int terminal = STDERR_FILENO;
    if (log >= 0) {
      terminal = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    if (terminal >= 0) ::dprintf(terminal, "kivplayer play: cannot start %s\n", args[0].c_str());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

int PlayCommand(const Arguments& args) {
  std::optional<std::string> course;
  bool no_browser = false;
  for (const std::string& arg : args) {
    if (arg == "--no-browser") {
      no_browser = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!arg.starts_with("--") && !course) {
      course = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }

  course = CourseOrDemo(course, "play");
  if (!course) return 2;
  std::error_code error;
  const fs::path course_path = fs::absolute(*course, error).lexically_normal();
  if (error || !FolderExists(course_path.string())) {
    std::fprintf(stderr, "kivplayer play: the course folder %s does not exist\n", course->c_str());
    return 2;
  }
  std::string program_folder = course_path.string();
  if (program_folder.back() != '/') program_folder += '/';

  std::string web = EnvText("KIV_WEB_DIR");
  if (web.empty()) {
    const auto top = FindShipped("web/page/index.html");
    web = top ? (*top / "web").string() : "web";
  }
  web = FromWorkingFolder(web);
  TWebHostOptions options;
  options.CourseFolder = program_folder;
  options.PageFolder = JoinPath(web, "page");
  options.RuffleFolder = FromWorkingFolder(EnvText("KIV_RUFFLE_DIR"));
  if (options.RuffleFolder.empty()) {
    options.RuffleFolder = JoinPath(web, "node_modules/@ruffle-rs/ruffle");
  }
  const std::string extra_flags = EnvText("KIV_CHROMIUM_FLAGS");
  const bool display = !EnvText("DISPLAY").empty() || !EnvText("WAYLAND_DISPLAY").empty();
  const bool headless = extra_flags.find("--headless") != std::string::npos;
  if (!no_browser && !display && !headless) {
    std::fprintf(stderr, "kivplayer play: no display to open a window on; use --no-browser and "
                         "open the address it prints in a browser\n");
    return 2;
  }
  options.DesktopDialogs = !no_browser && display && !headless && EnvText("KIV_DIALOGS") != "page";

  // Signals are taken by one thread of ours, which asks the shell thread to end.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SetProgramFolder(program_folder);
  TWebHost host(options);
  try {
    host.LoadPlayerCode();
  } catch (const Error& failure) {
    std::fprintf(stderr, "kivplayer play: %s (scripts/web-deps.sh installs it)\n", failure.what());
    return 1;
  }

  TFormKIV form(host);
  form.RichEditDebug().OnLine = [&host, no_browser](const std::string& line) {
    host.Log(line);
    if (no_browser) {
      std::printf("log: %s\n", line.c_str());
      std::fflush(stdout);
    }
  };
  host.OnHome = [&form] { form.ButtonBackKIVClick(); };
  host.OnRefused = [](const std::string& line) {
    std::fprintf(stderr, "kivplayer play: %s\n", line.c_str());
  };

  std::atomic<bool> ending{false};
  std::thread signal_thread([&] {
    int signal = 0;
    sigwait(&signals, &signal);
    if (!ending) host.Post([&host] { host.Terminate(); });
  });

  pid_t browser = -1;
  std::thread browser_watch;
  std::string launch_file;
  if (no_browser) {
    std::printf("%s\n", host.PageAddress().c_str());
    std::fflush(stdout);
  } else {
    std::string program = EnvText("KIV_CHROMIUM");
    if (program.empty()) program = "chromium";
    const std::string profile = JoinPath(DataFolder(), "chromium-profile");
    MakeFolders(profile);
    launch_file = WriteLaunchFile(host.PageAddress());
    std::vector<std::string> browser_args = {
        program,
        "--app=" + (launch_file.empty() ? host.PageAddress() : "file://" + UrlPathOfFile(launch_file)),
        "--start-maximized",
        "--start-fullscreen",
        "--user-data-dir=" + profile,
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-quic",
        "--password-store=basic",
        // Without it, a flag the browser warns about (--no-sandbox, or one of KIV_CHROMIUM_FLAGS)
        // puts a bar over the top of the course until the learner closes it.
        "--test-type",
    };
    // With no window manager (a kiosk, a bare X server) the browser ignores --start-fullscreen and
    // opens a small window in a corner: it is placed over the whole screen itself. The page scales
    // the movie to the window, keeping its aspect.
    if (const auto screen = XScreenSize()) {
      browser_args.push_back("--window-position=0,0");
      browser_args.push_back("--window-size=" + std::to_string(screen->Width) + "," +
                             std::to_string(screen->Height));
    }
    if (::geteuid() == 0) browser_args.push_back("--no-sandbox");
    for (std::string& flag : SplitWords(extra_flags)) browser_args.push_back(std::move(flag));
    const std::string log_path = JoinPath(DataFolder(), "chromium.log");
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    browser = StartBrowser(browser_args, log);
    if (log >= 0) ::close(log);
    if (browser < 0) {
      std::fprintf(stderr, "kivplayer play: cannot start %s\n", program.c_str());
    } else {
      // Closing the window ends the program.
      browser_watch = std::thread([&host, browser] {
        int status = 0;
        while (::waitpid(browser, &status, 0) < 0 && errno == EINTR) {
        }
        host.Post([&host] { host.Terminate(); });
      });
    }
  }

  // The window closed: its page went away and no other came back (a reload comes back at once).
  std::unique_ptr<TTimer> page_gone = host.CreateTimer(3000, [&host] { host.Terminate(); });
  if (!no_browser) {
    host.OnPageConnected = [&page_gone] { page_gone->SetEnabled(false); };
    host.OnPageDisconnected = [&page_gone] { page_gone->SetEnabled(true); };
  }

  form.FormCreate();
  form.FormShow();
  host.Run();

  ending = true;
  if (browser > 0) {
    ::kill(-browser, SIGTERM);
    ::kill(browser, SIGTERM);
    if (browser_watch.joinable()) browser_watch.join();
  }
  if (!launch_file.empty()) ::unlink(launch_file.c_str());
  ::pthread_kill(signal_thread.native_handle(), SIGTERM);
  signal_thread.join();
  return 0;
}

}  // namespace kiv::cli
