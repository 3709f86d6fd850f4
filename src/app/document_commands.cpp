// The operations behind the commands that reach outside the movies: documents opened with the
// desktop, text files, export documents printed into a PDF file or on a printer, and the page
// capture of the SCO movie.
#include <exception>

#include "app/capture_jpeg.h"
#include "app/form_kiv.h"
#include "lms/lms_api.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "platform/utf8.h"
#include "report/print_setup.h"
#include "support/file_functions.h"
#include "support/xml_document.h"

namespace kiv {
namespace {


// The print setup dialog of the report engine, shown by the host.
class THostPrintSetup : public TPrintSetupDialog {
 public:
  explicit THostPrintSetup(TFlashHost& host) : host_(host) {}
  std::optional<std::string> ExecutePrintSetupDialog(const std::string& printer) override {
    return host_.ExecutePrintSetupDialog(printer);
  }

 private:
  TFlashHost& host_;
};

// An attribute value between double quotes: the reader decodes these back to the path.
std::string QuotedAttribute(std::string_view value) {
  std::string result = "\"";
  for (char ch : value) {
    switch (ch) {
      case '&': result += "&amp;"; break;
      case '"': result += "&quot;"; break;
      case '<': result += "&lt;"; break;
      case '>': result += "&gt;"; break;
      default: result += ch;
    }
  }
  return result + "\"";
}

// A report that fails tells the learner why; the failure still goes on to the command bridge,
// which logs it.
void ShowReportFailure(TFlashHost& host, std::u16string_view what, const std::exception& error) {
  // Error texts are UTF-8 (native paths); one that is not holds code page text from a document.
  const std::optional<std::u16string> cause = DecodeUtf8(error.what());
  host.ShowMessageBox(std::u16string(what) + u": " + cause.value_or(AnsiToWide(error.what())),
                      TFormKIV::MessageCaption);
}

// Removes the capture folder when the capture ends, however it ends.
class TCaptureFolder {
 public:
  explicit TCaptureFolder(std::string path) : path_(std::move(path)) {}
  ~TCaptureFolder() { DeleteFolderTree(path_, true); }
  TCaptureFolder(const TCaptureFolder&) = delete;
  TCaptureFolder& operator=(const TCaptureFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

void TFormKIV::WriteTextFileAt(const std::u16string& path, const std::u16string& text) {
  const std::string target = WideToAnsi(ExpandPathMacros(path));
  const std::string folder(FolderPart(target));
  if (!folder.empty() && !FolderExists(folder) && !MakeFolders(folder)) return;
  WriteTextToFile(text, target);
}

void TFormKIV::WriteTextFileAs(const std::u16string& args) {
  TextList pieces = SplitText(args, u";");
  // Without a file name there is no dialog to show.
  if (pieces.size() < 2) return;
  const std::string extension = WideToAnsi(pieces[0]);
  save_dialog_.DefaultExt = extension;
  save_dialog_.Filter = "*." + extension + "|*." + extension;
  save_dialog_.FileName = WideToAnsi(pieces[1]);
  DeleteItem(pieces, 1);
  DeleteItem(pieces, 0);
  if (!host_.ExecuteSaveDialog(save_dialog_) || save_dialog_.FileName.empty()) return;
  WriteTextFileAt(AnsiToWide(save_dialog_.FileName), JoinText(pieces, u";"));
}

void TFormKIV::OpenDocument(const std::string& target) {
  const std::optional<std::string> failure = ShellOpen(target);
  if (!failure) return;
  std::u16string text = Utf8ToWide(*failure);
  if (text.empty()) text = AnsiToWide(*failure);
  host_.ShowMessageBox(text, MessageCaption);
}

bool TFormKIV::ExecutePdfSaveDialog() {
  save_dialog_.InitialDir = WideToAnsi(lms_->TrackPath);
  save_dialog_.DefaultExt = "pdf";
  save_dialog_.Filter = "*.pdf|*.pdf";
  return host_.ExecuteSaveDialog(save_dialog_) && !save_dialog_.FileName.empty();
}

TReportOutput& TFormKIV::ReportOutput() {
  if (!report_output_) report_output_ = NewReportOutput();
  return *report_output_;
}

void TFormKIV::PrintDocumentToPdf(const std::string& export_text) {
  if (!ExecutePdfSaveDialog()) return;
  try {
    PrintExportTextToPdf(ReportOutput(), export_text, save_dialog_.FileName);
  } catch (const std::exception& error) {
    ShowReportFailure(host_, u"The PDF document could not be made", error);
    throw;
  }
}

void TFormKIV::PrintReportToPrinter(const std::string& export_text) {
  THostPrintSetup dialog(host_);
  try {
    PrintExportTextToPrinter(ReportOutput(), export_text, dialog);
  } catch (const std::exception& error) {
    ShowReportFailure(host_, u"The report could not be printed", error);
    throw;
  }
}

void TFormKIV::CapturePageToPdf() {
  // Without a SCO movie there is no page to capture.
  if (!sco_player_) return;
  try {
    const TBitmap frame = sco_player_->Capture();
    const std::string folder_path = MakeUniqueTempFolder("kivrunner");
    if (folder_path.empty() || !FolderExists(folder_path)) return;
    const TCaptureFolder folder(folder_path);
    const std::string capture = folder.path() + "capture.jpg";
    SaveCaptureJpeg(frame, capture);
    rich_edit_debug_.Add("Capture dans : " + folder.path());  // a native path: UTF-8, as the log
    if (!ExecutePdfSaveDialog()) return;
    PrintExportTextToPdf(ReportOutput(),
                         "<export><img src=" + QuotedAttribute(capture) + "/></export>",
                         save_dialog_.FileName);
  } catch (const std::exception& error) {
    ShowReportFailure(host_, u"The page could not be made into a PDF document", error);
    throw;
  }
}

}  // namespace kiv
