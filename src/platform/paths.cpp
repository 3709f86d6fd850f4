#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/codepage.h"
#include "platform/utf8.h"

namespace kiv {
namespace {

std::string& ProgramFolderStore() {
  static std::string folder = "./";
  return folder;
}

std::string EnvOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string(fallback);
}

std::string HomeFolder() { return EnvOr("HOME", "/"); }

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Letter case folded for ASCII and for the letters of the code page in UTF-8: Latin-1
// (C3 80..9E -> C3 A0..BE) and the capitals Œ Š Ž Ÿ. Each folded letter keeps its length.
std::string FoldCase(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if ((c == 0xC3 || c == 0xC5) && i + 1 < out.size()) {
      unsigned char next = static_cast<unsigned char>(out[i + 1]);
      if (c == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
        out[i + 1] = static_cast<char>(next + 32);
      } else if (c == 0xC5 && (next == 0x92 || next == 0xA0 || next == 0xBD)) {
        out[i + 1] = static_cast<char>(next + 1);  // Œ Š Ž
      } else if (c == 0xC5 && next == 0xB8) {
        out[i] = static_cast<char>(0xC3);  // Ÿ -> ÿ
        out[i + 1] = static_cast<char>(0xBF);
      }
      ++i;
    }
  }
  return out;
}

// The entry of folder whose name equals name but for letter case, or empty.
std::string FindByFoldedName(const std::string& folder, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          ::closedir);
  if (!dir) return {};
  const std::string wanted = FoldCase(name);
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view candidate = entry->d_name;
    if (candidate.size() == name.size() && FoldCase(candidate) == wanted) {
      return std::string(candidate);
    }
  }
  return {};
}

// Walks the path component by component. A component that is not UTF-8 is taken in the code
// page unless those very bytes exist; a missing component is replaced by a case variant that
// exists. Components after the first missing one keep their spelling, converted where needed:
// they may be made next.
std::string ResolveComponents(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string resolved;
  size_t pos = 0;
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool matching = true;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      if (!IsUtf8(part) && !(matching && Exists(candidate))) {
        part = AnsiToUtf8(part);
        candidate = resolved + part;
      }
      if (matching && part != "." && part != ".." && !Exists(candidate)) {
        std::string variant = FindByFoldedName(resolved, part);
        if (variant.empty()) {
          matching = false;
        } else {
          candidate = resolved + variant;
        }
      }
      resolved = std::move(candidate);
    }
    if (end < path.size()) resolved += '/';
    pos = end + 1;
  }
  return resolved;
}

}  // namespace

void SetProgramFolder(std::string_view folder) {
  std::string value(folder);
  if (value.empty() || value.back() != '/') value += '/';
  ProgramFolderStore() = std::move(value);
}

const std::string& ProgramFolder() { return ProgramFolderStore(); }

std::string DataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/kivplayer";
  return HomeFolder() + "/.local/share/kivplayer";
}

std::string TempEnvironmentFolder() {
  std::string folder = FromWorkingFolder(EnvOr("TEMP", EnvOr("TMPDIR", "/tmp")));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string DocumentsFolder() {
  const std::string home = HomeFolder();
  std::string config = EnvOr("XDG_CONFIG_HOME", home + "/.config");
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(dirs, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // The file names $HOME itself when the user has no documents folder of its own.
    if (!value.empty() && value != home && value != home + "/") return value;
    break;
  }
  return home + "/Documents";
}

std::string NativePath(std::string_view path) {
  std::string native;
  std::string_view rest = path;
  if (HasDrivePrefix(path)) {
    char drive = static_cast<char>(path[0] | 0x20);
    native = DataFolder() + "/drive_" + drive;
    rest = path.substr(2);
    if (rest.empty() || !IsSeparator(rest.front())) native += '/';
  } else if (!path.empty() && path.front() == '\\') {
    native = DataFolder() + "/drive_c";
  } else if (IsRelativePath(path)) {
    native = ProgramFolder();
  }
  native.reserve(native.size() + rest.size());
  for (char c : rest) native += c == '\\' ? '/' : c;
  return ResolveComponents(native);
}

bool IsRelativePath(std::string_view path) {
  return !path.empty() && !HasDrivePrefix(path) && !IsSeparator(path.front());
}

std::string FromWorkingFolder(std::string_view path) {
  if (!IsRelativePath(path)) return std::string(path);
  std::error_code error;
  const std::string folder = std::filesystem::current_path(error).string();
  if (error) return std::string(path);  // no working folder to name: the path as given
  while (path.starts_with("./")) {
    path.remove_prefix(2);
    while (path.starts_with("/")) path.remove_prefix(1);
  }
  if (path == ".") path = {};
  return path.empty() ? folder : JoinPath(folder, path);
}

std::string_view FolderPart(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? std::string_view() : path.substr(0, pos + 1);
}

std::string_view NamePart(std::string_view path) { return path.substr(FolderPart(path).size()); }

std::string LowerExtension(std::string_view path) {
  const std::string_view name = NamePart(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(name.substr(dot));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsSeparator(out.back())) out += '/';
  out += name;
  return out;
}

}  // namespace kiv
