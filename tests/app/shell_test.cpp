// The main window on the headless host: start-up, the home movie, the switching timer and the
// move from SCO to SCO.
#include <gtest/gtest.h>

#include <filesystem>

#include "lms/lms_api.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "shell_fixture.h"
#include "support/text_functions.h"

namespace kiv::testing {
namespace {

using Shell = ShellFixture;

std::u16string W(const std::string& native) { return AnsiToWide(native); }

TEST_F(Shell, HomeMovieStartsWithEmptyParametersAndTheEscapedFolder) {
  Start();
  THeadlessPlayer* home = HomePlayer();
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->Movie(), W(course_) + u"cdrom/cdrom.swf?sLogin=&sParam=&sLang=&sCdromPath=" +
                               EscapeText(W(course_)));
  EXPECT_EQ(home->AllowScriptAccess(), u"always");
  EXPECT_EQ(home->ScaleMode(), 0);
  EXPECT_EQ(home->Quality(), 1);
  EXPECT_EQ(home->Align(), TAlign::Client);
  EXPECT_FALSE(home->StandartMenu().has_value());
  EXPECT_EQ(home->OwnerName(), "FormKIV");
  EXPECT_EQ(home->ParentName(), "PanelKIV");
  EXPECT_EQ(ScoPlayer(), nullptr);
  EXPECT_FALSE(form_->PanelDebug.Visible);
  EXPECT_FALSE(form_->SplitterDebug.Visible);
  EXPECT_EQ(form_->PanelKIV.Color, "#000000");
  EXPECT_TRUE(form_->BorderNone);
}

TEST_F(Shell, ProgramFolderIsEscapedByteByByte) {
  // A folder with a space and an accent: each byte of the native path is one %XX.
  const std::string folder = scratch_ / "Cours \xC3\xA9t\xC3\xA9/";
  WriteFile(folder + "cdrom/cdrom.swf", TinyMovie());
  SetProgramFolder(folder);
  Start();
  const std::u16string movie = HomePlayer()->Movie();
  EXPECT_NE(movie.find(u"&sCdromPath="), std::u16string::npos);
  EXPECT_TRUE(movie.ends_with(u"%2FCours%20%C3%A9t%C3%A9%2F")) << WideToAnsi(movie);
}

TEST_F(Shell, MissingHomeMovieLeavesTheWindowEmpty) {
  RemoveFile(course_ + "cdrom/cdrom.swf");
  Start();
  EXPECT_EQ(form_->HomePlayer(), nullptr);
  Tick();
  EXPECT_EQ(host_.PlayersCreated(), 0);
}

TEST_F(Shell, ATickWithNoFlagOnlyDisablesTheTimer) {
  Start();
  Tick();  // disposes of the SCO player there is not
  EXPECT_FALSE(form_->TimerSWF().Enabled());
  THeadlessPlayer* home = HomePlayer();
  form_->TimerSWF().SetEnabled(true);
  Tick();
  EXPECT_FALSE(form_->TimerSWF().Enabled());
  EXPECT_EQ(HomePlayer(), home);
  EXPECT_EQ(host_.LivePlayers().size(), 1u);
}

TEST_F(Shell, GoToScoSwitchesPlayersAtTheNextTick) {
  Start();
  THeadlessPlayer* home = HomePlayer();
  Home(u"GoToSCO", u"3");
  // Inside the command nothing is freed: the flags wait for the timer.
  EXPECT_EQ(HomePlayer(), home);
  EXPECT_TRUE(form_->StartScoFlag());
  EXPECT_TRUE(form_->DisposeHomeFlag());
  EXPECT_TRUE(form_->DisposeScoFlag());
  EXPECT_EQ(form_->CurrentScoNumber(), 3);
  Tick();
  EXPECT_EQ(form_->HomePlayer(), nullptr);
  ASSERT_NE(ScoPlayer(), nullptr);
  EXPECT_EQ(host_.LivePlayers().size(), 1u);
  EXPECT_FALSE(form_->StartScoFlag());
  EXPECT_TRUE(form_->PendingMoviePath().empty());
  const std::u16string folder = W(course_) + u"SCO_0003/";
  EXPECT_EQ(ScoPlayer()->Movie(), folder + u"kiv.swf?bAPIBased=1&bIsCDRom=1&sCoursePath=" +
                                      EscapeTextKeepLatin(folder + u"_course/") + u"&sLookPath=" +
                                      EscapeTextKeepLatin(folder + u"_look/"));
  EXPECT_EQ(ScoPlayer()->BGColor(), u"#000003");
  EXPECT_EQ(ScoPlayer()->StandartMenu(), true);
  EXPECT_EQ(ScoPlayer()->AllowScriptAccess(), u"always");
  EXPECT_EQ(ScoPlayer()->Quality(), 1);
  EXPECT_EQ(ScoPlayer()->ScaleMode(), 0);
  EXPECT_EQ(form_->Lms().CurrentSCO, 3);
}

TEST_F(Shell, MissingLookGivesAnEmptyBackground) {
  RemoveFile(course_ + "SCO_0002/_look/look.xml");
  Start();
  Home(u"GoToSCO", u"2");
  Tick();
  EXPECT_EQ(ScoPlayer()->BGColor(), u"");
  EXPECT_EQ(form_->LookColour(), "");
}

TEST_F(Shell, ScoToScoDisposesTheOldPlayerBeforeStartingTheNew) {
  Start();
  Home(u"GoToSCO", u"1");
  Tick();
  THeadlessPlayer* first = ScoPlayer();
  Sco(u"sendChooseSCO", u"2");
  EXPECT_EQ(ScoPlayer(), first);  // still alive after its own command
  Tick();
  ASSERT_EQ(host_.LivePlayers().size(), 1u);
  EXPECT_EQ(host_.LivePlayers()[0]->Number(), 3);
  EXPECT_TRUE(ScoPlayer()->Movie().starts_with(W(course_) + u"SCO_0002/kiv.swf?"));
}

TEST_F(Shell, MissingScoMovieRestartsTheHomeMovieAndRetiresTheOldOneAtTheTick) {
  RemoveFile(course_ + "SCO_0002/kiv.swf");
  Start();
  THeadlessPlayer* old_home = HomePlayer();
  Home(u"SetLogin", u"ann");
  Home(u"GoToSCO", u"2;x");
  // The old home player raised the command: hidden, still alive until the tick.
  EXPECT_EQ(form_->CurrentScoNumber(), 2);
  EXPECT_NE(HomePlayer(), old_home);
  EXPECT_FALSE(old_home->Visible());
  EXPECT_EQ(host_.LivePlayers().size(), 2u);
  EXPECT_EQ(form_->RetiredPlayers(), 1u);
  EXPECT_NE(HomePlayer()->Movie().find(u"?sLogin=ann&sParam=&sLang="), std::u16string::npos);
  EXPECT_FALSE(form_->StartScoFlag());
  Tick();
  EXPECT_EQ(host_.LivePlayers().size(), 1u);
  EXPECT_EQ(form_->RetiredPlayers(), 0u);
  EXPECT_EQ(ScoPlayer(), nullptr);
}

TEST_F(Shell, HomeButtonWhileHomePlaysReplacesTheHomePlayerAtTheTick) {
  Start();
  form_->ButtonBackKIVClick();
  EXPECT_EQ(host_.LivePlayers().size(), 2u);
  Tick();
  ASSERT_EQ(host_.LivePlayers().size(), 1u);
  EXPECT_EQ(host_.LivePlayers()[0], HomePlayer());
}

TEST_F(Shell, SendQuitCommitsFinishesAndCloses) {
  Start();
  Home(u"SetTrackMode", u"file");
  Home(u"SetTrackPath", W(scratch_ / "track"));
  Home(u"SetLogin", u"kim");
  Home(u"LMSInitialize");
  Home(u"GoToSCO", u"1");
  Tick();
  Sco(u"LMSSetValue", u"score;70");
  Sco(u"sendQuit");
  EXPECT_TRUE(form_->Closed());
  EXPECT_TRUE(host_.Terminated());
  EXPECT_EQ(form_->Lms().CurrentSession, 0);
  EXPECT_NE(ReadFile(scratch_ / "track/kim/tracking.xml").find("<score><![CDATA[70]]>"),
            std::string::npos);
}

TEST_F(Shell, ErrorInACommandEndsOnlyThatCommand) {
  WriteFile(scratch_ / "track/zoe/tracking.xml", "<trackings><tracking></trackings>");
  Start();
  Home(u"SetTrackMode", u"file");
  Home(u"SetTrackPath", W(scratch_ / "track"));
  Home(u"SetLogin", u"zoe");
  ::testing::internal::CaptureStderr();
  Home(u"LMSLoad");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("LMSLoad"), std::string::npos) << err;
  const auto& lines = form_->RichEditDebug().Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "LMSLoad : ");
  EXPECT_TRUE(lines.back().starts_with("LMSLoad : error: ")) << lines.back();
  // The program goes on.
  Home(u"SetLang", u"de");
  EXPECT_EQ(form_->Language(), u"de");
}

TEST_F(Shell, DebugLogKeepsTheMostRecentLines) {
  Start();
  for (int i = 0; i < 10050; ++i) Home(u"sendAPILoaded", Wide(std::to_string(i)));
  const auto& lines = form_->RichEditDebug().Lines();
  ASSERT_EQ(lines.size(), TDebugLog::MaxLines);
  EXPECT_EQ(lines.front(), "sendAPILoaded : 50");
  EXPECT_EQ(lines.back(), "sendAPILoaded : 10049");
}

TEST_F(Shell, DebugLogLinesAreUtf8WhateverTheirSource) {
  Start();
  // The movie's text: in the code page, outside it, outside the Basic Multilingual Plane.
  Home(u"SetLang", u"Donn\u00E9es \u0141\U0001F389");
  EXPECT_EQ(form_->RichEditDebug().Lines().back(), "SetLang : Donn\u00E9es \u0141\U0001F389");
  // A line from the LMS runtime naming a native path: the tracking document cannot be stored
  // because a folder stands in its place.
  const std::string track = scratch_ / "suivi enti\u00E8re";
  ASSERT_TRUE(MakeFolders(track + "/demo/zoe/tracking.xml/x"));
  Home(u"SetTrackMode", u"file");
  Home(u"SetTrackPath", W(track));
  Home(u"SetTrackingId", u"demo");
  Home(u"SetLogin", u"zoe");
  Home(u"LMSInitialize");
  Home(u"LMSCommit");
  const std::string& stored = form_->RichEditDebug().Lines().back();
  EXPECT_TRUE(stored.starts_with("Tracking not stored")) << stored;
  EXPECT_NE(stored.find(track + "/demo/zoe/tracking.xml"), std::string::npos) << stored;
}

// A store that fails is shown to the learner once per place, and again once it failed anew
// after working.
TEST_F(Shell, StorageFailuresAreShownToTheLearnerOncePerPlace) {
  Start();
  const std::string track = scratch_ / "suivi";
  const std::string blocker = track + "/demo/zoe/tracking.xml/x";
  ASSERT_TRUE(MakeFolders(blocker));
  Home(u"SetTrackMode", u"file");
  Home(u"SetTrackPath", W(track));
  Home(u"SetTrackingId", u"demo");
  Home(u"SetLogin", u"zoe");
  Home(u"LMSInitialize");
  Home(u"LMSCommit");
  Home(u"LMSCommit");
  ASSERT_EQ(host_.MessageBoxes().size(), 1u);
  EXPECT_TRUE(host_.MessageBoxes()[0].starts_with(u"Your progress could not be saved.\n"
                                                  u"Tracking not stored"));
  std::filesystem::remove_all(track + "/demo/zoe/tracking.xml");
  Home(u"LMSCommit");
  std::filesystem::remove(track + "/demo/zoe/tracking.xml");
  ASSERT_TRUE(MakeFolders(blocker));
  Home(u"LMSCommit");
  EXPECT_EQ(host_.MessageBoxes().size(), 2u);
  EXPECT_EQ(form_->StoreFailures(), 2);
}

TEST_F(Shell, ManifestErrorEndsFormShowBeforeTheHomeMovie) {
  WriteFile(course_ + "imsmanifest.xml",
            "<manifest><organizations><organization><item><adlcp:masteryscore>high"
            "</adlcp:masteryscore></item></organization></organizations><resources><resource/>"
            "</resources></manifest>");
  ::testing::internal::CaptureStderr();
  Start();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("FormShow"), std::string::npos) << err;
  EXPECT_EQ(form_->HomePlayer(), nullptr);
}

TEST_F(Shell, PathMacrosAreReplacedExactly) {
  Start();
  const std::string documents = DocumentsFolder();
  EXPECT_EQ(form_->ExpandPathMacros(
                u"[$WINDOWS]\\x;[$ROOT]\\y;[$PROGRAMFILES]\\z;[$MYDOCUMENTS]\\d;[$windows]"),
            u"C:\\WINDOWS\\x;C:\\y;C:\\Program Files\\z;" + W(documents) + u"\\d;[$windows]");
  EXPECT_EQ(form_->ExpandPathMacros(u""), u"");
  // The result has passed through the code page.
  EXPECT_EQ(form_->ExpandPathMacros(u"\u0152\u4E2D"), u"\u0152?");
}

}  // namespace
}  // namespace kiv::testing
