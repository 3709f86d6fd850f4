#include "app/command_tables.h"

#include <initializer_list>
#include <utility>

namespace kiv {

namespace {

TCommandTable MakeTable(std::initializer_list<std::pair<int, std::u16string_view>> rows) {
  TCommandTable table{};
  for (const auto& [number, name] : rows) table[static_cast<size_t>(number)] = name;
  return table;
}

}  // namespace

const TCommandTable& HomeCommandTable() {
  namespace c = home_command;
  static const TCommandTable table = MakeTable({
      {c::SendQuit, u"sendQuit"},
      {c::GoToSCO, u"GoToSCO"},
      {c::SendExitPlayer, u"sendExitPlayer"},
      {c::OnOpenDocument, u"OnOpenDocument"},
      {c::PrintDocument, u"PrintDocument"},
      {c::PrintReport, u"PrintReport"},
      {c::LMSInitialize, u"LMSInitialize"},
      {c::LMSFinish, u"LMSFinish"},
      {c::LMSCommit, u"LMSCommit"},
      {c::LMSLoad, u"LMSLoad"},
      {c::SetTrackingId, u"SetTrackingId"},
      {c::SetLogin, u"SetLogin"},
      {c::SetSCO, u"SetSCO"},
      {c::SetTrackInteractions, u"SetTrackInteractions"},
      {c::SetTrackMode, u"SetTrackMode"},
      {c::SetTrackPath, u"SetTrackPath"},
      {c::GetTracking, u"GetTracking"},
      {c::SetUserData, u"SetUserData"},
      {c::GetUserData, u"GetUserData"},
      {c::WriteTextFile, u"WriteTextFile"},
      {c::WriteTextFileAs, u"WriteTextFileAs"},
      {c::AddUser, u"AddUser"},
      {c::GetUserList, u"GetUserList"},
      {c::GetUsersSessions, u"GetUsersSessions"},
      {c::GetUserSessionByName, u"GetUserSessionByName"},
      {c::SetLang, u"SetLang"},
  });
  return table;
}

const TCommandTable& ScoCommandTable() {
  namespace c = sco_command;
  static const TCommandTable table = MakeTable({
      {c::SendAPILoaded, u"sendAPILoaded"},
      {c::OnOpenDocument, u"OnOpenDocument"},
      {c::SendQuit, u"sendQuit"},
      {c::SendGoToHome, u"sendGoToHome"},
      {c::SendChooseSCO, u"sendChooseSCO"},
      {c::SendContinueSCO, u"sendContinueSCO"},
      {c::SendPreviousSCO, u"sendPreviousSCO"},
      {c::SendPrintPagePDF, u"sendPrintPagePDF"},
      {c::LMSSetValue, u"LMSSetValue"},
  });
  return table;
}

int LookupCommand(const TCommandTable& table, std::u16string_view name) {
  for (size_t slot = 0; slot < table.size(); ++slot) {
    if (table[slot] == name) return static_cast<int>(slot);
  }
  return -1;
}

}  // namespace kiv
