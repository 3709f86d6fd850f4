// The command bridge: both movies' commands, looked up in their tables and run.
#include <cstdio>
#include <exception>

#include "app/command_tables.h"
#include "app/form_kiv.h"
#include "lms/lms_api.h"
#include "lms/users.h"
#include "platform/codepage.h"
#include "platform/utf8.h"

namespace kiv {

namespace {

constexpr std::u16string_view kQueueVariable = u"API._sCommand";

}  // namespace

std::optional<int> ParseDecimalInt(std::u16string_view text) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
    negative = text[pos] == u'-';
    ++pos;
  }
  if (pos == text.size()) return std::nullopt;
  long long value = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < u'0' || text[pos] > u'9') return std::nullopt;
    value = value * 10 + (text[pos] - u'0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<int>(value);
}

void TFormKIV::LogCommand(const std::u16string& command, const std::u16string& args) {
  rich_edit_debug_.Add(EncodeUtf8(command + u" : " + args));
}

void TFormKIV::SendToMovie(TFlashPlayerControl* player, const std::u16string& name,
                           const std::u16string& args) {
  if (!player || player->ReadyState() != 4) return;
  player->AppendToQueueVariable(std::u16string(kQueueVariable),
                                ThroughCodePage(name + u";" + args));
}

void TFormKIV::HandleHomeCommand(TFlashPlayerControl&, const std::u16string& command,
                                 const std::u16string& args) {
  LogCommand(command, args);
  const int number = LookupCommand(HomeCommandTable(), command);
  if (number < 0) return;
  try {
    RunHomeAction(number, args);
  } catch (const std::exception& error) {
    ReportError(EncodeUtf8(command), error.what());
  }
}

void TFormKIV::HandleScoCommand(TFlashPlayerControl&, const std::u16string& command,
                                const std::u16string& args) {
  LogCommand(command, args);
  const int number = LookupCommand(ScoCommandTable(), command);
  if (number < 0) return;
  try {
    RunScoAction(number, args);
  } catch (const std::exception& error) {
    ReportError(EncodeUtf8(command), error.what());
  }
}

void TFormKIV::RunHomeAction(int number, const std::u16string& args) {
  namespace c = home_command;
  TLMSAPI& lms = *lms_;
  switch (number) {
    case c::SendQuit:
    case c::SendExitPlayer:
      Close();
      break;
    case c::GoToSCO: {
      const TextList pieces = SplitText(args, u";");
      if (pieces.size() == 1) GoToSco(pieces[0], u"");
      if (pieces.size() == 2) GoToSco(pieces[0], pieces[1]);
      break;
    }
    case c::LMSInitialize:
      lms.LMSInitialize();
      break;
    case c::LMSFinish:
      lms.LMSFinish();
      break;
    case c::LMSCommit:
      lms.LMSCommit();
      break;
    case c::LMSLoad:
      lms.LMSLoad();
      break;
    case c::SetTrackingId:
      lms.TrackingId = args;
      break;
    case c::SetLogin:
      lms.Login = args;
      login_ = args;
      break;
    case c::SetSCO:
      // A number that does not convert keeps the current SCO.
      if (std::optional<int> sco = ParseDecimalInt(args)) lms.CurrentSCO = *sco;
      break;
    case c::SetTrackInteractions:
      lms.TrackInteractions = args == u"1" || args == u"true";
      break;
    case c::SetTrackMode:
      lms.TrackMode = args;
      break;
    case c::SetTrackPath:
      lms.TrackPath = ExpandPathMacros(args);
      break;
    case c::GetTracking:
      SendToMovie(home_player_.get(), u"onLoadTrackingCompleteEvent",
                  ThroughCodePage(lms.GetTrackingXml()));
      break;
    case c::SetUserData: {
      const TextList pieces = SplitText(args, u";");
      if (pieces.size() >= 2) lms.SetUserData(pieces[0], pieces[1]);
      break;
    }
    case c::GetUserData:
      if (home_player_) home_player_->SetVariable(args, lms.GetUserData(args));
      break;
    case c::OnOpenDocument:
      OpenDocument(WideToAnsi(args));
      break;
    case c::PrintDocument:
      PrintDocumentToPdf(WideToAnsi(args));
      break;
    case c::PrintReport:
      PrintReportToPrinter(WideToAnsi(args));
      break;
    case c::WriteTextFile: {
      TextList pieces = SplitText(args, u";");
      if (pieces.size() < 2) break;
      const std::u16string path = pieces[0];
      DeleteItem(pieces, 0);
      WriteTextFileAt(path, JoinText(pieces, u";"));
      break;
    }
    case c::WriteTextFileAs:
      WriteTextFileAs(args);
      break;
    case c::AddUser: {
      // Without a password there is nobody to add.
      const TextList pieces = SplitText(args, u";");
      if (pieces.size() < 2) break;
      lms.AddUser(pieces[0], pieces[1]);
      break;
    }
    case c::GetUserList:
      lms.LoadUsers();
      SendToMovie(home_player_.get(), u"onUsersCompleteEvent", lms.Users->ToXml(u"\t"));
      break;
    case c::GetUsersSessions:
      SendToMovie(home_player_.get(), u"onUsersSessionInfoLoadedEvent", lms.GetUsersSessions());
      break;
    case c::GetUserSessionByName:
      SendToMovie(home_player_.get(), u"onUserSessionByNameLoadedEvent",
                  lms.GetUserSessionByName(args, false));
      break;
    case c::SetLang:
      language_ = args;
      break;
    default:
      break;
  }
}

void TFormKIV::RunScoAction(int number, const std::u16string& args) {
  namespace c = sco_command;
  TLMSAPI& lms = *lms_;
  switch (number) {
    case c::SendQuit:
      lms.LMSCommit();
      lms.LMSFinish();
      Close();
      break;
    case c::SendGoToHome:
      lms.LMSCommit();
      StartHomeMovie(args.empty() ? std::u16string(u"back") : args);
      break;
    case c::SendChooseSCO:
      GoToSco(args, u"");
      break;
    case c::SendContinueSCO:
      GoToNextSco();
      break;
    case c::SendPreviousSCO:
      GoToPreviousSco();
      break;
    case c::OnOpenDocument:
      OpenDocument(WideToAnsi(args));
      break;
    case c::SendPrintPagePDF:
      CapturePageToPdf();
      break;
    case c::LMSSetValue: {
      const TextList pieces = SplitText(args, u";");
      if (pieces.size() >= 2) lms.LMSSetValue(pieces[0], pieces[1]);
      break;
    }
    default:
      // sendAPILoaded: its line in the log.
      break;
  }
}

}  // namespace kiv
