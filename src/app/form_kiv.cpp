#include "app/form_kiv.h"

#include <cstdio>
#include <exception>

#include "course/parcours.h"
#include "lms/lms_api.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "support/file_functions.h"

namespace kiv {

TFormKIV::TFormKIV(TFlashHost& host) : host_(host) {
  timer_swf_ = host_.CreateTimer(TimerSWFInterval, [this] { TimerSWFTimer(); });
  // The timer is enabled when the window is created.
  timer_swf_->SetEnabled(true);
  save_dialog_.Filter = "XML|*.xml";
}

TFormKIV::~TFormKIV() {
  // Players go before the objects their commands reach.
  sco_player_.reset();
  home_player_.reset();
  retired_players_.clear();
}

void TFormKIV::FormCreate() {
  BorderNone = true;
  course_ = std::make_unique<TParcours>();
  lms_ = std::make_unique<TLMSAPI>(course_.get());
  // Why something was not stored, and where a stored document was kept: for the debug log. The
  // runtime tells it in UTF-8 (its texts converted, native paths and error texts as they are).
  lms_->OnLog = [this](const std::string& utf8_line) { rich_edit_debug_.Add(utf8_line); };
  lms_->OnStoreFailure = [this](const std::string& utf8_line) {
    ++store_failures_;
    host_.ShowMessageBox(u"Your progress could not be saved.\n" +
                             DecodeUtf8(ValidUtf8(utf8_line)).value_or(std::u16string()),
                         MessageCaption);
  };
  current_sco_ = -1;
  login_.clear();
  language_.clear();
}

void TFormKIV::FormShow() {
  FormKIV.Color = "#000000";
  PanelKIV.Color = "#000000";
  PanelDebug.Visible = false;
  SplitterDebug.Visible = false;
  PanelKIV.Width = FormKIV.Width;
  PanelKIV.Height = FormKIV.Height;
  try {
    LoadCourse();
  } catch (const std::exception& error) {
    // The window stays black: no home movie without its course.
    ReportError("FormShow", error.what());
    return;
  }
  StartHomeMovie(u"");
}

std::unique_ptr<TFlashPlayerControl> TFormKIV::NewPlayer(bool home) {
  std::unique_ptr<TFlashPlayerControl> player = host_.CreatePlayer(FormKIV, PanelKIV);
  if (home) {
    player->OnFSCommand = [this](TFlashPlayerControl& sender, const std::u16string& command,
                                 const std::u16string& args) {
      HandleHomeCommand(sender, command, args);
    };
  } else {
    player->OnFSCommand = [this](TFlashPlayerControl& sender, const std::u16string& command,
                                 const std::u16string& args) {
      HandleScoCommand(sender, command, args);
    };
  }
  return player;
}

void TFormKIV::StartHomeMovie(const std::u16string& parameter) {
  const std::string path = ProgramFolder() + "cdrom/cdrom.swf";
  if (!FileExists(path)) return;
  dispose_sco_ = true;
  timer_swf_->SetEnabled(true);
  if (home_player_) {
    // This may run inside the old home player's own event: hide it now, free it at the tick.
    home_player_->SetVisible(false);
    retired_players_.push_back(std::move(home_player_));
  }
  home_player_ = NewPlayer(true);
  home_player_->SetAllowScriptAccess(u"always");
  home_player_->SetAlign(TAlign::Client);
  home_player_->SetScaleMode(0);
  home_player_->SetQuality(1);
  home_player_->SetMovie(AnsiToWide(path) + u"?sLogin=" + EscapeText(login_) + u"&sParam=" +
                         EscapeText(parameter) + u"&sLang=" + EscapeText(language_) +
                         u"&sCdromPath=" + EscapeText(AnsiToWide(ProgramFolder())));
}

void TFormKIV::DisposeHomePlayer() {
  if (!home_player_) return;
  home_player_->SetVisible(false);
  home_player_.reset();
}

void TFormKIV::DisposeScoPlayer() {
  if (!sco_player_) return;
  sco_player_->SetVisible(false);
  sco_player_.reset();
}

void TFormKIV::TimerSWFTimer() {
  timer_swf_->SetEnabled(false);
  if (dispose_sco_) {
    dispose_sco_ = false;
    DisposeScoPlayer();
  }
  if (dispose_home_) {
    dispose_home_ = false;
    DisposeHomePlayer();
  }
  retired_players_.clear();
  if (start_sco_) {
    start_sco_ = false;
    const std::string path = std::move(pending_movie_path_);
    const std::string parameter = std::move(pending_parameter_);
    pending_movie_path_.clear();
    pending_parameter_.clear();
    try {
      StartScoMovie(path, parameter);
    } catch (const std::exception& error) {
      // The tick runs outside any command; the window stays as the failure left it.
      ReportError("TimerSWFTimer", error.what());
    }
  }
}

void TFormKIV::ButtonBackKIVClick() { StartHomeMovie(u""); }

std::u16string TFormKIV::ExpandPathMacros(std::u16string_view text) const {
  std::string documents = MyDocumentsFolder();
  if (!documents.empty() && (documents.back() == '\\' || documents.back() == '/')) {
    documents.pop_back();
  }
  std::u16string result = ReplaceText(text, u"[$PROGRAMFILES]", AnsiToWide(ProgramFilesFolder()));
  result = ReplaceText(result, u"[$WINDOWS]", AnsiToWide(WindowsFolder()));
  result = ReplaceText(result, u"[$ROOT]", AnsiToWide(SystemRoot()));
  result = ReplaceText(result, u"[$MYDOCUMENTS]", AnsiToWide(documents));
  return result;
}

void TFormKIV::ReportError(const std::string& where, const char* what) {
  rich_edit_debug_.Add(where + " : error: " + what);
  std::fprintf(stderr, "kivplayer: %s failed: %s\n", where.c_str(), what);
}

void TFormKIV::Close() {
  closed_ = true;
  host_.Terminate();
}

}  // namespace kiv
