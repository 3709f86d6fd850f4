#pragma once
// Printing an export document file, as the print commands do with a document sent by a movie:
// margins of 0.5 inch, no page numbers. The file is read as UTF-8 when it is well-formed UTF-8 as
// a whole (a byte order mark is dropped), else as code page text, as stored documents are. Every
// failure (unreadable file, a document that does not parse, a bad number attribute, a printer
// that refuses the job) is an Error whose message begins with the file's path; no output file is
// left behind.
#include <string>

namespace kiv {

class TPrintSetupDialog;

// The export document's characters. IoError naming the file.
std::u16string ReadExportText(const std::string& path);

void PrintExportToPdf(const std::string& export_path, const std::string& pdf_path);

// Asks the dialog for the printer first; returns false (printing nothing) when it is cancelled.
bool PrintExportToPrinter(const std::string& export_path, TPrintSetupDialog& dialog);

}  // namespace kiv
