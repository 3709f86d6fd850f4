#pragma once
// The two numbered command tables of the bridge: the home movie's and the SCO movie's. A
// table has 101 slots, 0 to 100; a command's name stands in the slot of its number and every
// other slot is empty. The numbers group the commands and are what the handlers switch on.
#include <array>
#include <string>
#include <string_view>

namespace kiv {

using TCommandTable = std::array<std::u16string_view, 101>;

namespace home_command {
inline constexpr int SendQuit = 1;
inline constexpr int GoToSCO = 2;
inline constexpr int SendExitPlayer = 3;
inline constexpr int OnOpenDocument = 10;
inline constexpr int PrintDocument = 11;
inline constexpr int PrintReport = 12;
inline constexpr int LMSInitialize = 30;
inline constexpr int LMSFinish = 31;
inline constexpr int LMSCommit = 32;
inline constexpr int LMSLoad = 33;
inline constexpr int SetTrackingId = 40;
inline constexpr int SetLogin = 41;
inline constexpr int SetSCO = 42;
inline constexpr int SetTrackInteractions = 43;
inline constexpr int SetTrackMode = 44;
inline constexpr int SetTrackPath = 45;
inline constexpr int GetTracking = 46;
inline constexpr int SetUserData = 50;
inline constexpr int GetUserData = 51;
inline constexpr int WriteTextFile = 60;
inline constexpr int WriteTextFileAs = 61;
inline constexpr int AddUser = 70;
inline constexpr int GetUserList = 71;
inline constexpr int GetUsersSessions = 72;
inline constexpr int GetUserSessionByName = 73;
inline constexpr int SetLang = 80;
}  // namespace home_command

namespace sco_command {
inline constexpr int SendAPILoaded = 0;
inline constexpr int OnOpenDocument = 10;
inline constexpr int SendQuit = 20;
inline constexpr int SendGoToHome = 21;
inline constexpr int SendChooseSCO = 22;
inline constexpr int SendContinueSCO = 23;
inline constexpr int SendPreviousSCO = 24;
inline constexpr int SendPrintPagePDF = 25;
inline constexpr int LMSSetValue = 30;
}  // namespace sco_command

const TCommandTable& HomeCommandTable();
const TCommandTable& ScoCommandTable();

// The number of the first slot whose text equals name exactly (case-sensitive), or -1. The empty
// name therefore finds the first empty slot.
int LookupCommand(const TCommandTable& table, std::u16string_view name);

}  // namespace kiv
