#include "flashhost/web_dialogs.h"

#include <cups/cups.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "support/text_functions.h"

namespace kiv {

namespace {

struct ProgramResult {
  int ExitCode = -1;
  std::string Output;
};

// Runs a program (no shell) and collects its standard output.
ProgramResult RunProgram(const std::vector<std::string>& args) {
  ProgramResult result;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return result;
  }
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.Output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  while (!result.Output.empty() && result.Output.back() == '\n') result.Output.pop_back();
  return result;
}

}  // namespace

bool ZenityAvailable() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = JoinPath(folders.substr(start, end - start), "zenity");
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string WithDefaultExtension(const std::string& name, const std::string& extension) {
  if (extension.empty()) return name;
  const std::string_view file = NamePart(name);
  if (file.find('.') != std::string_view::npos) return name;
  return name + "." + extension;
}

bool ZenitySaveDialog(TSaveDialog& dialog) {
  std::vector<std::string> args = {"zenity", "--file-selection", "--save"};
  if (dialog.OverwritePrompt) args.push_back("--confirm-overwrite");
  std::string start = dialog.InitialDir.empty() ? std::string() : NativePath(dialog.InitialDir);
  if (!start.empty() && start.back() != '/') start += '/';
  if (!dialog.FileName.empty()) start += std::string(NamePart(dialog.FileName));
  if (!start.empty()) args.push_back("--filename=" + start);
  // "description|pattern|description|pattern"
  std::vector<std::string> pieces;
  size_t from = 0;
  while (from <= dialog.Filter.size() && !dialog.Filter.empty()) {
    size_t bar = dialog.Filter.find('|', from);
    if (bar == std::string::npos) bar = dialog.Filter.size();
    pieces.push_back(dialog.Filter.substr(from, bar - from));
    from = bar + 1;
  }
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
    std::string patterns = pieces[i + 1];
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    args.push_back("--file-filter=" + pieces[i] + " | " + patterns);
  }
  const ProgramResult result = RunProgram(args);
  if (result.ExitCode != 0 || result.Output.empty()) return false;
  dialog.FileName = WithDefaultExtension(result.Output, dialog.DefaultExt);
  return true;
}

void ZenityMessageBox(const std::string& text_utf8, const std::string& caption_utf8) {
  RunProgram({"zenity", "--info", "--no-markup", "--title=" + caption_utf8, "--text=" + text_utf8});
}

std::vector<TPrinterChoice> ListPrinters() {
  std::vector<TPrinterChoice> printers;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    if (dest.instance) continue;
    TPrinterChoice choice;
    choice.Name = dest.name ? dest.name : "";
    choice.IsDefault = dest.is_default != 0;
    if (const char* media = cupsGetOption("media", dest.num_options, dest.options)) {
      choice.Paper = media;
    } else if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, &dests[i])) {
      // No default set by the user: the printer's own.
      cups_size_t size;
      if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, &dests[i], info, 0, &size)) {
        choice.Paper = size.media;
      }
      cupsFreeDestInfo(info);
    }
    if (choice.IsDefault) {
      printers.insert(printers.begin(), choice);
    } else {
      printers.push_back(choice);
    }
  }
  cupsFreeDests(count, dests);
  return printers;
}

std::optional<std::string> ZenityPrintSetupDialog(const std::vector<TPrinterChoice>& printers,
                                                  const std::string& current) {
  if (printers.empty()) {
    RunProgram({"zenity", "--warning", "--no-markup", "--title=Print setup",
                "--text=No printer is installed."});
    return std::nullopt;
  }
  std::vector<std::string> args = {"zenity", "--list", "--title=Print setup",
                                   "--text=Choose the printer", "--column=Printer",
                                   "--column=Paper"};
  for (const TPrinterChoice& printer : printers) {
    args.push_back(printer.Name);
    args.push_back(printer.Paper.empty() ? "(printer default)" : printer.Paper);
  }
  (void)current;
  const ProgramResult result = RunProgram(args);
  if (result.ExitCode != 0 || result.Output.empty()) return std::nullopt;
  const std::string chosen = result.Output.substr(0, result.Output.find('|'));
  return chosen;
}

}  // namespace kiv
