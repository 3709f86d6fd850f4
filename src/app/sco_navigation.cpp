// Moving from SCO to SCO and launching a SCO's movie with its start parameters.
#include "app/form_kiv.h"
#include "app/look.h"
#include "course/parcours.h"
#include "lms/lms_api.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kiv {

namespace {

std::u16string Pair(std::u16string_view name, std::u16string_view value) {
  return std::u16string(name) + u"=" + EscapeTextKeepLatin(value);
}

}  // namespace

void TFormKIV::LoadCourse() { course_->LoadManifest(ProgramFolder() + "imsmanifest.xml"); }

void TFormKIV::GoToSco(const std::u16string& number_text, const std::u16string& parameter) {
  if (number_text.empty()) return;
  current_sco_ = ParseDecimalInt(number_text).value_or(-1);
  if (!course_->SCO(current_sco_ - 1)) return;
  const std::string folder_name = WideToAnsi(FolderName(current_sco_));
  lms_->CurrentSCO = current_sco_;
  const std::string movie_path = ProgramFolder() + folder_name + "/kiv.swf";
  if (FileExists(movie_path)) {
    RequestScoMovie(movie_path, WideToAnsi(parameter));
  } else {
    StartHomeMovie(u"");
  }
}

void TFormKIV::GoToNextSco() {
  current_sco_ = current_sco_ > 0 ? current_sco_ + 1 : 1;
  GoToSco(Wide(std::to_string(current_sco_)), u"");
}

void TFormKIV::GoToPreviousSco() {
  if (current_sco_ > 0) --current_sco_;
  GoToSco(Wide(std::to_string(current_sco_)), u"");
}

void TFormKIV::RequestScoMovie(const std::string& movie_path, const std::string& parameter) {
  if (!FileExists(std::string(FolderPart(movie_path)) + "kiv.swf")) return;
  start_sco_ = true;
  pending_movie_path_ = movie_path;
  pending_parameter_ = parameter;
  dispose_sco_ = true;
  timer_swf_->SetEnabled(true);
  dispose_home_ = true;
  timer_swf_->SetEnabled(true);
}

void TFormKIV::ReadLookColour(const std::string& folder) {
  TLook look;
  look.LoadFromFile(folder + "_look/look.xml");
  look_colour_ = look.BGColor;
}

void TFormKIV::StartScoMovie(const std::string& movie_path, const std::string& parameter) {
  const std::string folder(FolderPart(movie_path));
  if (!FileExists(folder + "kiv.swf")) return;
  ReadLookColour(folder);

  sco_player_ = NewPlayer(false);
  sco_player_->SetAllowScriptAccess(u"always");
  sco_player_->SetScaleMode(0);
  sco_player_->SetAlign(TAlign::Client);
  sco_player_->SetQuality(1);
  sco_player_->SetBGColor(AnsiToWide(look_colour_));
  sco_player_->SetStandartMenu(true);

  const std::u16string wide_parameter = AnsiToWide(parameter);
  const std::u16string wide_folder = AnsiToWide(folder);
  TextList items;
  items.push_back(u"bAPIBased=1");
  if (!lms_->TrackingId.empty()) {
    if (lms_->TrackInteractions) items.push_back(u"bTrackInteractions=1");
    items.push_back(Pair(u"sSuspendData", lms_->LMSGetValue(u"cmi.suspend_data")));
    items.push_back(Pair(u"sLessonLocation",
                         !wide_parameter.empty()
                             ? wide_parameter
                             : lms_->LMSGetValue(u"cmi.core.lesson_location")));
    items.push_back(Pair(u"sLessonStatus", lms_->LMSGetValue(u"cmi.core.lesson_status")));
  } else if (!wide_parameter.empty()) {
    items.push_back(Pair(u"sSuspendData", wide_parameter));
    items.push_back(Pair(u"sLessonLocation", wide_parameter));
    items.push_back(u"sLessonStatus=i");
  }
  items.push_back(u"bIsCDRom=1");
  items.push_back(Pair(u"sCoursePath", wide_folder + u"_course/"));
  items.push_back(Pair(u"sLookPath", wide_folder + u"_look/"));
  sco_player_->SetMovie(wide_folder + u"kiv.swf?" + JoinText(items, u"&"));
}

}  // namespace kiv
