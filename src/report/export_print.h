#pragma once
// Printing an export document file, as the print commands do with a document sent by a movie:
// margins of 0.5 inch, no page numbers. The file may be UTF-8 or code page text; it is handed to
// the report printer as code page text. Every failure (unreadable file, a document that does not
// parse, a bad number attribute, a printer that refuses the job) is an Error whose message begins
// with the file's path; no output file is left behind.
#include <string>

namespace kiv {

class TPrintSetupDialog;

// The export document's text as the report printer takes it. IoError naming the file.
std::string ReadExportText(const std::string& path);

void PrintExportToPdf(const std::string& export_path, const std::string& pdf_path);

// Asks the dialog for the printer first; returns false (printing nothing) when it is cancelled.
bool PrintExportToPrinter(const std::string& export_path, TPrintSetupDialog& dialog);

}  // namespace kiv
