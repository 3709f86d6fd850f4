#pragma once
// The main window's logic, independent of any toolkit: start-up, the home movie, the command
// bridge from both movies, the move from SCO to SCO, and the one-shot timer through which
// players are switched. The window shows one of two movies at a time, each in a player of its
// own that a host provides.
//
// Everything runs on the user-interface thread. Commands arrive inside a player's OnFSCommand,
// so no player is ever freed there: switching sets flags that TimerSWFTimer handles at its next
// tick, in the order dispose SCO player, dispose home player, start SCO player.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/debug_log.h"
#include "app/report_output.h"
#include "flashhost/host.h"
#include "support/text_functions.h"

namespace kiv {

class TParcours;
class TLMSAPI;

class TFormKIV {
 public:
  static constexpr int TimerSWFInterval = 100;  // milliseconds

  // The window and its controls exist; nothing else does until FormCreate.
  explicit TFormKIV(TFlashHost& host);
  ~TFormKIV();
  TFormKIV(const TFormKIV&) = delete;
  TFormKIV& operator=(const TFormKIV&) = delete;

  // Window events.
  void FormCreate();  // the course and the LMS runtime; login and language empty
  void FormShow();    // hides the debug panel, reads the course, starts the home movie
  void TimerSWFTimer();
  void ButtonBackKIVClick();

  // Home movie: program folder + cdrom/cdrom.swf with sLogin, sParam, sLang and sCdromPath.
  // Does nothing when the movie is missing. A home player that already exists is hidden and
  // retired, and freed at the next tick.
  void StartHomeMovie(const std::u16string& parameter);
  void DisposeHomePlayer();
  void DisposeScoPlayer();

  // The text with [$PROGRAMFILES], [$WINDOWS], [$ROOT] and [$MYDOCUMENTS] replaced, in that
  // order; the result has passed through the code page.
  std::u16string ExpandPathMacros(std::u16string_view text) const;

  // Command bridge. Each handler logs the command, looks its name up in its own table and runs
  // the row's operation. An error raised by an operation ends that command only: it goes to the
  // debug log and to standard error with the command's name.
  void HandleHomeCommand(TFlashPlayerControl& sender, const std::u16string& command,
                         const std::u16string& args);
  void HandleScoCommand(TFlashPlayerControl& sender, const std::u16string& command,
                        const std::u16string& args);
  // Queues name;args in the player's API._sCommand; dropped when there is no player or its movie
  // is still loading.
  void SendToMovie(TFlashPlayerControl* player, const std::u16string& name,
                   const std::u16string& args);
  void LogCommand(const std::u16string& command, const std::u16string& args);

  // SCO navigation and launch.
  void LoadCourse();
  void GoToSco(const std::u16string& number_text, const std::u16string& parameter);
  void GoToNextSco();
  void GoToPreviousSco();
  // Schedules the launch for the next tick; the paths are native 8-bit texts.
  void RequestScoMovie(const std::string& movie_path, const std::string& parameter);
  void StartScoMovie(const std::string& movie_path, const std::string& parameter);
  void ReadLookColour(const std::string& folder);

  // Text files for the movies: the path's macros expanded, its folder made when missing, the
  // text written in the code page. Nothing is reported; a failure writes nothing.
  void WriteTextFileAt(const std::u16string& path, const std::u16string& text);

  // Document, capture and print commands. The target and export texts are 8-bit code page text.
  // Opens the target with the desktop; a failure shows the system's text in a message box.
  void OpenDocument(const std::string& target);
  // Asks for a PDF file name (the shared SaveDialog, opened in TrackPath) and lays the export
  // document out into it; a cancelled dialog prints nothing. A report that fails (an empty
  // document among the causes) shows the learner a message box naming the cause, then the
  // error passes on to the command bridge; so for the two below.
  void PrintDocumentToPdf(const std::string& export_text);
  // The print setup dialog, then the export document on the chosen printer.
  void PrintReportToPrinter(const std::string& export_text);
  // The SCO player's frame, as JPEG in a fresh kivrunner temporary folder, laid out into a PDF
  // file as PrintDocumentToPdf does; the folder is removed afterwards, whatever happened.
  void CapturePageToPdf();
  // extension;file name;text: the SaveDialog with that extension and name, then the text to the
  // chosen file. Fewer than two pieces: nothing.
  void WriteTextFileAs(const std::u16string& args);

  // Closes the main window: the program ends.
  void Close();

  // State, for the hosts, the road runner and tests.
  TFlashPlayerControl* HomePlayer() const { return home_player_.get(); }
  TFlashPlayerControl* ScoPlayer() const { return sco_player_.get(); }
  const std::u16string& LoginText() const { return login_; }
  const std::u16string& Language() const { return language_; }
  int CurrentScoNumber() const { return current_sco_; }
  const std::string& LookColour() const { return look_colour_; }
  const std::string& PendingMoviePath() const { return pending_movie_path_; }
  const std::string& PendingParameter() const { return pending_parameter_; }
  bool DisposeScoFlag() const { return dispose_sco_; }
  bool DisposeHomeFlag() const { return dispose_home_; }
  bool StartScoFlag() const { return start_sco_; }
  bool Closed() const { return closed_; }
  size_t RetiredPlayers() const { return retired_players_.size(); }
  TParcours& Course() const { return *course_; }
  TLMSAPI& Lms() const { return *lms_; }
  TTimer& TimerSWF() const { return *timer_swf_; }
  TDebugLog& RichEditDebug() { return rich_edit_debug_; }
  TSaveDialog& SaveDialog() { return save_dialog_; }
  // How often the learner was shown that progress could not be saved: once per failing place,
  // and again for a place that failed anew after it had worked.
  int StoreFailures() const { return store_failures_; }

  // The caption of the program's message boxes.
  static constexpr char16_t MessageCaption[] = u"kivplayer";

  // The controls, as the hosts need them.
  TWinControl FormKIV{"FormKIV", 696, 480, "", true};
  TWinControl PanelKIV{"PanelKIV", 696, 480 - 125, "", true};
  TWinControl SplitterDebug{"SplitterDebug", 696, 7, "", true};
  TWinControl PanelDebug{"PanelDebug", 696, 118, "", true};
  TWinControl PanelCommand{"PanelCommand", 696, 41, "", true};
  TWinControl ButtonBackKIV{"ButtonBackKIV", 75, 25, "", true};
  bool BorderNone = false;

 private:
  void RunHomeAction(int number, const std::u16string& args);
  void RunScoAction(int number, const std::u16string& args);
  // An error that ended a command or an event: to the debug log and to standard error. where and
  // what are UTF-8 (error texts name native paths and are written in UTF-8).
  void ReportError(const std::string& where, const char* what);
  std::unique_ptr<TFlashPlayerControl> NewPlayer(bool home);
  // The SaveDialog for a PDF file, opened in TrackPath; true with a non-empty chosen name.
  bool ExecutePdfSaveDialog();
  TReportOutput& ReportOutput();

  TFlashHost& host_;
  std::unique_ptr<TTimer> timer_swf_;
  TDebugLog rich_edit_debug_;
  TSaveDialog save_dialog_;
  TReportOutputPtr report_output_;  // made at the first print command

  std::unique_ptr<TFlashPlayerControl> home_player_;
  std::unique_ptr<TFlashPlayerControl> sco_player_;
  // Home players replaced while they still existed; freed at the next tick.
  std::vector<std::unique_ptr<TFlashPlayerControl>> retired_players_;

  std::unique_ptr<TParcours> course_;
  std::unique_ptr<TLMSAPI> lms_;

  std::u16string login_;
  std::u16string language_;
  int current_sco_ = -1;
  std::string look_colour_;
  std::string pending_movie_path_;
  std::string pending_parameter_;
  bool dispose_sco_ = false;
  bool dispose_home_ = false;
  bool start_sco_ = false;
  bool closed_ = false;
  int store_failures_ = 0;
};

// The text as a 32-bit decimal integer (an optional sign and digits only), or nullopt.
std::optional<int> ParseDecimalInt(std::u16string_view text);

}  // namespace kiv
