#include "support/file_functions.h"

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/text_functions.h"

namespace kiv {

std::string SpecialFolder(int number) {
  constexpr int kPersonal = 5;
  return number == kPersonal ? DocumentsFolder() : std::string();
}

std::string MyDocumentsFolder() { return SpecialFolder(5); }

std::string TempFolder() {
  std::string folder = TempEnvironmentFolder();
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string MakeUniqueTempFolder(std::string_view base) {
  const std::string temp = TempFolder();
  if (!FolderExists(temp)) return {};
  for (int n = 1; n <= 2147483645; ++n) {
    std::string candidate = temp + std::string(base) + std::to_string(n) + "/";
    if (FolderExists(candidate)) continue;
    if (!MakeFolder(candidate)) {
      throw IoError("Cannot make the folder \"" + candidate + "\": " + std::strerror(errno));
    }
    return candidate;
  }
  throw IoError("No free temporary folder name for \"" + temp + std::string(base) + "\"");
}

std::string WindowsFolder() { return std::string(kWindowsFolder); }

std::string SystemRoot() {
  TextList pieces = SplitText(AnsiToWide(WindowsFolder()), u"\\");
  return pieces.empty() ? std::string() : WideToAnsi(pieces.front());
}

std::string ProgramFilesFolder() { return std::string(kProgramFilesFolder); }

bool DeleteFileNamed(std::string_view path) { return RemoveFile(path); }

bool DeleteFolderTree(std::string_view folder, bool recursive) {
  return recursive ? RemoveFolderTree(folder) : RemoveEmptyFolder(folder);
}

std::u16string ReadTextFile(std::string_view path) {
  std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) return {};
  const std::string& data = *bytes;
  std::u16string text;
  text.reserve(data.size() + data.size() / 32 + 2);
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = data.size();
    text += AnsiToWide(std::string_view(data).substr(pos, end - pos));
    text += u"\r\n";
    if (end == data.size()) break;
    pos = end + 1;  // past the CR or LF that ended the line
    if (data[end] == '\r' && pos < data.size() && data[pos] == '\n') ++pos;
  }
  return text;
}

bool WriteTextToFile(std::u16string_view text, std::string_view path) {
  return WriteFileBytes(path, WideToAnsi(text));
}

}  // namespace kiv
