#include "report/export_print.h"

#include <optional>

#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "report/pdf_renderer.h"
#include "report/print_setup.h"
#include "report/report_printer.h"
#include "report/report_system.h"

namespace kiv {
namespace {

constexpr double kPrintMargin = 0.5;

void Run(const std::string& export_path, TReportSystem& system) {
  const std::u16string text = ReadExportText(export_path);
  try {
    TReportPrinter printer;
    printer.SetXmlText(text);
    printer.SetReportSystem(&system);
    printer.SetMargins(kPrintMargin, kPrintMargin, kPrintMargin, kPrintMargin);
    printer.Execute();
  } catch (const Error& error) {
    throw Error(export_path + ": " + error.what());
  }
}

}  // namespace

std::u16string ReadExportText(const std::string& path) {
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes) throw IoError(path + ": cannot read the file");
  std::string_view text = *bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (std::optional<std::u16string> characters = DecodeUtf8(text)) return std::move(*characters);
  return AnsiToWide(text);
}

void PrintExportToPdf(const std::string& export_path, const std::string& pdf_path) {
  TPdfRenderer renderer;
  TReportSystem system;
  system.DefaultDest = TReportDest::rdFile;
  system.Renderer = &renderer;
  system.OutputFileName = pdf_path;
  system.AllowSetup = false;
  Run(export_path, system);
}

bool PrintExportToPrinter(const std::string& export_path, TPrintSetupDialog& dialog) {
  TReportSystem system;
  if (!PrinterSetupCheck(system, dialog)) return false;
  system.DefaultDest = TReportDest::rdPrinter;
  system.AllowSetup = false;
  Run(export_path, system);
  return true;
}

}  // namespace kiv
