#pragma once
// Folder and file functions. Paths are 8-bit texts (native bytes, or Windows-style paths, which
// NativePath maps); folders returned by TempFolder and MakeUniqueTempFolder end with '/'.
#include <string>
#include <string_view>

namespace kiv {

// The shell's special folder with that number, without a trailing separator: 5 is the user's
// documents folder. Other numbers have no counterpart here and give the empty text.
std::string SpecialFolder(int number);
std::string MyDocumentsFolder();

// The temporary folder (TEMP, else TMPDIR, else /tmp) with a trailing '/'.
std::string TempFolder();

// Makes and returns TempFolder + base + n + "/" for the first n from 1 on whose folder does not
// exist; the empty text when TempFolder does not exist. IoError when the folder cannot be made.
std::string MakeUniqueTempFolder(std::string_view base);

std::string WindowsFolder();       // "C:\WINDOWS"
std::string SystemRoot();          // "C:"
std::string ProgramFilesFolder();  // "C:\Program Files"

bool DeleteFileNamed(std::string_view path);

// Removes a folder, with everything in it when recursive; stops at the first entry that cannot
// be removed and leaves the folder. Links are removed, never followed (RemoveFolderTree). True
// when the folder is gone.
bool DeleteFolderTree(std::string_view folder, bool recursive);

// The whole file as text: each line, read as 8-bit text in the code page, followed by CR LF (a
// line ends at CR LF, LF or CR). The empty text when the file does not exist; IoError when it
// cannot be read.
std::u16string ReadTextFile(std::string_view path);

// Creates the file or empties an existing one, and writes the text in the code page, without a
// byte-order mark and with its line ends unchanged. False when the file cannot be created.
bool WriteTextToFile(std::u16string_view text, std::string_view path);

}  // namespace kiv
