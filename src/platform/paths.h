#pragma once
// Where the original names Windows paths and folders, and what they are on this machine.
// Every file-system call goes through NativePath, whatever built the path.
#include <string>
#include <string_view>

namespace kiv {

// The course folder: native, absolute, with a trailing '/'. Set once at start-up.
void SetProgramFolder(std::string_view folder);
const std::string& ProgramFolder();

// The program's own data folder: $XDG_DATA_HOME/kivplayer, else ~/.local/share/kivplayer.
std::string DataFolder();

// TEMP, else TMPDIR, else /tmp; without a trailing '/'. A relative one names a folder under the
// working folder.
std::string TempEnvironmentFolder();

// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents.
std::string DocumentsFolder();

// Windows folders that have no counterpart here; they map into drive_c like any "C:" path.
inline constexpr std::string_view kWindowsFolder = "C:\\WINDOWS";
inline constexpr std::string_view kProgramFilesFolder = "C:\\Program Files";

// The native path for a path of either form: backslashes become '/'; "X:" maps to the folder
// drive_x of DataFolder(); a leading backslash (the root of the current drive) maps into drive_c;
// a path beginning with '/' is native and a relative one is relative to ProgramFolder() (the
// original ran from the course's disc). A component that is not valid UTF-8 is code-page text
// (a movie's or a document's 8-bit text) and becomes UTF-8, unless a name with exactly those
// bytes exists. Where the exact spelling does not exist, an existing file or folder whose name
// differs only in letter case is found instead (course CDs were authored on a case-insensitive
// file system). The empty path stays empty.
std::string NativePath(std::string_view path);

// Whether NativePath reads the path against the course folder: not empty, no drive prefix, and
// no leading '/' or '\'.
bool IsRelativePath(std::string_view path);

// A path the user gave (on the command line, in an environment variable), as a shell means it: a
// relative one is joined to the working folder, so that it keeps that meaning although NativePath
// reads relative paths against the course folder. Other paths come back unchanged.
std::string FromWorkingFolder(std::string_view path);

// The folder part of a path, up to and including its last '\' or '/'; empty when it has none.
std::string_view FolderPart(std::string_view path);
// The name after the folder part.
std::string_view NamePart(std::string_view path);
// The name's extension, from its last '.' on, in ASCII lower case (".swf"); empty when it has none.
std::string LowerExtension(std::string_view path);

// Joins a folder and a name with '/' unless the folder already ends with a separator.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace kiv
