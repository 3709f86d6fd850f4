// The command bridge's edge cases, as one table: each case raises commands from the home movie
// on a freshly shown window and checks what they changed.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/command_tables.h"
#include "lms/lms_api.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell_fixture.h"

namespace kiv::testing {
namespace {

using Bridge = ShellFixture;

struct Raise {
  std::u16string command;
  std::u16string args;
};

struct Case {
  const char* name;
  std::vector<Raise> commands;
  std::function<void(Bridge&, TFormKIV&)> check;
};

TEST(CommandTables, NamesStandInTheSlotsOfTheirNumbers) {
  const std::pair<std::u16string_view, int> home[] = {
      {u"sendQuit", 1},          {u"GoToSCO", 2},           {u"sendExitPlayer", 3},
      {u"OnOpenDocument", 10},   {u"PrintDocument", 11},    {u"PrintReport", 12},
      {u"LMSInitialize", 30},    {u"LMSFinish", 31},        {u"LMSCommit", 32},
      {u"LMSLoad", 33},          {u"SetTrackingId", 40},    {u"SetLogin", 41},
      {u"SetSCO", 42},           {u"SetTrackInteractions", 43}, {u"SetTrackMode", 44},
      {u"SetTrackPath", 45},     {u"GetTracking", 46},      {u"SetUserData", 50},
      {u"GetUserData", 51},      {u"WriteTextFile", 60},    {u"WriteTextFileAs", 61},
      {u"AddUser", 70},          {u"GetUserList", 71},      {u"GetUsersSessions", 72},
      {u"GetUserSessionByName", 73}, {u"SetLang", 80},
  };
  const std::pair<std::u16string_view, int> sco[] = {
      {u"sendAPILoaded", 0},   {u"OnOpenDocument", 10},  {u"sendQuit", 20},
      {u"sendGoToHome", 21},   {u"sendChooseSCO", 22},   {u"sendContinueSCO", 23},
      {u"sendPreviousSCO", 24}, {u"sendPrintPagePDF", 25}, {u"LMSSetValue", 30},
  };
  int filled = 0;
  for (auto [name, number] : home) EXPECT_EQ(LookupCommand(HomeCommandTable(), name), number);
  for (auto [name, number] : sco) EXPECT_EQ(LookupCommand(ScoCommandTable(), name), number);
  for (auto slot : HomeCommandTable()) filled += !slot.empty();
  EXPECT_EQ(filled, 26);
  filled = 0;
  for (auto slot : ScoCommandTable()) filled += !slot.empty();
  EXPECT_EQ(filled, 9);
  // Case-sensitive; the empty name finds the first empty slot, which has no action.
  EXPECT_EQ(LookupCommand(HomeCommandTable(), u"gotosco"), -1);
  EXPECT_EQ(LookupCommand(HomeCommandTable(), u""), 0);
  EXPECT_EQ(LookupCommand(ScoCommandTable(), u""), 1);
  EXPECT_EQ(LookupCommand(ScoCommandTable(), u"GoToSCO"), -1);
}

TEST_F(Bridge, EdgeCases) {
  const std::string drive_d = scratch_ / "data/kivplayer/drive_d/";
  const std::u16string tracking = u"onLoadTrackingCompleteEvent;";
  const std::vector<Case> cases = {
      {"names are case-sensitive: gotosco is logged and ignored",
       {{u"gotosco", u"2"}},
       [](Bridge&, TFormKIV& form) {
         EXPECT_EQ(form.CurrentScoNumber(), -1);
         EXPECT_EQ(form.RichEditDebug().Lines().back(), "gotosco : 2");
       }},
      {"GoToSCO with one piece",
       {{u"GoToSCO", u"2"}},
       [](Bridge&, TFormKIV& form) {
         EXPECT_EQ(form.CurrentScoNumber(), 2);
         EXPECT_TRUE(form.StartScoFlag());
         EXPECT_EQ(form.PendingParameter(), "");
       }},
      {"GoToSCO with number;parameter",
       {{u"GoToSCO", u"2;\u00E9t\u00E9"}},
       [](Bridge&, TFormKIV& form) { EXPECT_EQ(form.PendingParameter(), "\xE9t\xE9"); }},
      {"GoToSCO with three pieces does nothing",
       {{u"GoToSCO", u"2;a;b"}},
       [](Bridge&, TFormKIV& form) {
         EXPECT_EQ(form.CurrentScoNumber(), -1);
         EXPECT_FALSE(form.StartScoFlag());
       }},
      {"GoToSCO past the course keeps the number and stays",
       {{u"GoToSCO", u"9"}},
       [](Bridge&, TFormKIV& form) {
         EXPECT_EQ(form.CurrentScoNumber(), 9);
         EXPECT_EQ(form.Lms().CurrentSCO, -1);
         EXPECT_FALSE(form.StartScoFlag());
       }},
      {"SetTrackInteractions 1",
       {{u"SetTrackInteractions", u"1"}},
       [](Bridge&, TFormKIV& form) { EXPECT_TRUE(form.Lms().TrackInteractions); }},
      {"SetTrackInteractions true",
       {{u"SetTrackInteractions", u"true"}},
       [](Bridge&, TFormKIV& form) { EXPECT_TRUE(form.Lms().TrackInteractions); }},
      {"SetTrackInteractions TRUE sets false",
       {{u"SetTrackInteractions", u"1"}, {u"SetTrackInteractions", u"TRUE"}},
       [](Bridge&, TFormKIV& form) { EXPECT_FALSE(form.Lms().TrackInteractions); }},
      {"SetTrackInteractions yes sets false",
       {{u"SetTrackInteractions", u"1"}, {u"SetTrackInteractions", u"yes"}},
       [](Bridge&, TFormKIV& form) { EXPECT_FALSE(form.Lms().TrackInteractions); }},
      {"SetSCO takes a decimal integer",
       {{u"SetSCO", u"5"}},
       [](Bridge&, TFormKIV& form) { EXPECT_EQ(form.Lms().CurrentSCO, 5); }},
      {"SetSCO keeps the current number when the argument is not one",
       {{u"SetSCO", u"2"}, {u"SetSCO", u"two"}, {u"SetSCO", u""}, {u"SetSCO", u"99999999999"}},
       [](Bridge&, TFormKIV& form) { EXPECT_EQ(form.Lms().CurrentSCO, 2); }},
      {"SetLogin sets the runtime's login and the home movie's",
       {{u"SetLogin", u"ann"}, {u"SetLang", u"fr"}},
       [](Bridge& t, TFormKIV& form) {
         EXPECT_EQ(form.Lms().Login, u"ann");
         form.ButtonBackKIVClick();
         EXPECT_NE(t.HomePlayer()->Movie().find(u"?sLogin=ann&sParam=&sLang=fr&"),
                   std::u16string::npos);
       }},
      {"SetTrackPath expands its macros",
       {{u"SetTrackPath", u"[$WINDOWS]\\kiv"}},
       [](Bridge&, TFormKIV& form) { EXPECT_EQ(form.Lms().TrackPath, u"C:\\WINDOWS\\kiv"); }},
      {"two GetTracking queue two messages separated by |",
       {{u"SetTrackingId", u"t"}, {u"GetTracking", u""}, {u"GetTracking", u""}},
       [&](Bridge& t, TFormKIV& form) {
         const std::u16string text = form.Lms().GetTrackingXml();
         EXPECT_EQ(t.Queue(), tracking + text + u"|" + tracking + text);
       }},
      {"a queue reading undefined restarts with the new message alone",
       {{u"GetTracking", u""}},
       [&](Bridge& t, TFormKIV& form) {
         t.HomePlayer()->SetVariable(u"API._sCommand", u"undefined");
         t.Home(u"GetTracking");
         EXPECT_EQ(t.Queue(), tracking + form.Lms().GetTrackingXml());
       }},
      {"a failed read of the queue restarts it too",
       {{u"GetTracking", u""}},
       [&](Bridge& t, TFormKIV& form) {
         t.HomePlayer()->FailGetVariable(true);
         t.Home(u"GetTracking");
         EXPECT_EQ(t.Queue(), tracking + form.Lms().GetTrackingXml());
       }},
      {"a message for a movie still loading is lost",
       {},
       [](Bridge& t, TFormKIV&) {
         t.HomePlayer()->HoldLoading(true);
         t.Home(u"GetTracking");
         EXPECT_EQ(t.Queue(), u"");
         t.HomePlayer()->HoldLoading(false);
         t.Home(u"GetUsersSessions");
         EXPECT_EQ(t.Queue(), u"onUsersSessionInfoLoadedEvent;<users>\r\n</users>");
       }},
      {"GetUserData sets the named variable to the empty text",
       {{u"SetUserData", u"k;v"}, {u"GetUserData", u"_root.sValue"}},
       [](Bridge& t, TFormKIV&) {
         EXPECT_EQ(t.HomePlayer()->Variables().at(u"_root.sValue"), u"");
       }},
      {"WriteTextFile with path;text",
       {{u"WriteTextFile", u"D:\\out.txt;hello"}},
       [&](Bridge&, TFormKIV&) { EXPECT_EQ(ReadFile(drive_d + "out.txt"), "hello"); }},
      {"WriteTextFile keeps the text after the first ;",
       {{u"WriteTextFile", u"D:\\out.csv;a;b"}},
       [&](Bridge&, TFormKIV&) { EXPECT_EQ(ReadFile(drive_d + "out.csv"), "a;b"); }},
      {"WriteTextFile with path; writes an empty file",
       {{u"WriteTextFile", u"D:\\empty.txt;"}},
       [&](Bridge&, TFormKIV&) { EXPECT_EQ(ReadFile(drive_d + "empty.txt"), ""); }},
      {"WriteTextFile without ; writes nothing",
       {{u"WriteTextFile", u"D:\\alone.txt"}},
       [&](Bridge&, TFormKIV&) { EXPECT_FALSE(FileExists(drive_d + "alone.txt")); }},
      {"WriteTextFile makes missing folders and writes the code page",
       {{u"WriteTextFile", u"[$MYDOCUMENTS]\\out\\data.csv;caf\u00E9;\u20AC"}},
       [](Bridge&, TFormKIV&) {
         EXPECT_EQ(ReadFile(DocumentsFolder() + "/out/data.csv"), "caf\xE9;\x80");
       }},
      {"AddUser with one piece is ignored",
       {{u"SetTrackMode", u"file"}, {u"SetTrackPath", u"D:\\t"}, {u"AddUser", u"solo"}},
       [&](Bridge&, TFormKIV& form) {
         EXPECT_TRUE(form.Lms().Users->UserList.empty());
         EXPECT_FALSE(FileExists(drive_d + "t/users.xml"));
       }},
      {"AddUser adds and stores",
       {{u"SetTrackMode", u"file"}, {u"SetTrackPath", u"D:\\t"}, {u"AddUser", u"ann;pw;x"}},
       [&](Bridge&, TFormKIV& form) {
         ASSERT_EQ(form.Lms().Users->UserList.size(), 1u);
         EXPECT_EQ(form.Lms().Users->UserList[0]->Password, u"pw");
         EXPECT_NE(ReadFile(drive_d + "t/users.xml").find("login=\"ann\""), std::string::npos);
       }},
      {"the empty name does nothing but its log line",
       {{u"", u"x"}},
       [](Bridge&, TFormKIV& form) {
         EXPECT_EQ(form.RichEditDebug().Lines().back(), " : x");
         EXPECT_FALSE(form.Closed());
       }},
      {"sendExitPlayer closes the window",
       {{u"sendExitPlayer", u""}},
       [](Bridge& t, TFormKIV& form) {
         EXPECT_TRUE(form.Closed());
         EXPECT_TRUE(t.host_.Terminated());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_.reset();
    Start();
    for (const Raise& raise : c.commands) Home(raise.command, raise.args);
    c.check(*this, *form_);
  }
}

TEST_F(Bridge, ScoCommandEdgeCases) {
  Start();
  Home(u"SetLogin", u"lee");
  Home(u"SetTrackMode", u"none");
  Home(u"LMSInitialize");
  Home(u"GoToSCO", u"1");
  Tick();
  Sco(u"LMSSetValue", u"lesson_location");  // no ";": nothing
  EXPECT_EQ(form_->Lms().LMSGetValue(u"cmi.core.lesson_location"), u"1");
  Sco(u"LMSSetValue", u"suspend_data;x;y");  // cut at its first ";"
  EXPECT_EQ(form_->Lms().LMSGetValue(u"cmi.suspend_data"), u"x");
  const size_t lines = form_->RichEditDebug().Lines().size();
  Sco(u"sendAPILoaded");
  EXPECT_EQ(form_->RichEditDebug().Lines().size(), lines + 1);
  EXPECT_EQ(form_->RichEditDebug().Lines().back(), "sendAPILoaded : ");
  Sco(u"GoToSCO", u"2");  // a home command: not in the SCO table
  EXPECT_EQ(form_->CurrentScoNumber(), 1);
  Sco(u"sendPrintPagePDF");
  EXPECT_FALSE(form_->Closed());
}

}  // namespace
}  // namespace kiv::testing
