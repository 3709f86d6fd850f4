#include "flashhost/headless_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/scratch.h"

namespace kiv {
namespace {

// An owner and a panel whose names and sizes the player reports; Capture takes its size from the
// panel.
struct HeadlessFixture : ::testing::Test {
  THeadlessHost host;
  TWinControl owner{"FormKIV", 800, 600, "", true};
  TWinControl panel{"PanelKIV", 640, 480, "", true};

  // holder owns the player, and the returned reference is valid only while holder keeps it. The
  // cast relies on the host creating THeadlessPlayer objects.
  THeadlessPlayer& Player(std::unique_ptr<TFlashPlayerControl>& holder) {
    holder = host.CreatePlayer(owner, panel);
    return static_cast<THeadlessPlayer&>(*holder);
  }
};

TEST_F(HeadlessFixture, QueueAppendFollowsTheSeparatorRule) {
  struct Case {
    const char* name;
    std::optional<std::u16string> current;  // nullopt: never set
    bool fail_read;
    std::u16string expected;
  };
  // "undefined" and the empty string start a new queue, any other text gains "|" and the message,
  // a failed read counts as empty, and separators inside messages are not escaped.
  const std::vector<Case> cases = {
      {"never set reads undefined", std::nullopt, false, u"ev;x"},
      {"undefined restarts", u"undefined", false, u"ev;x"},
      {"empty restarts", u"", false, u"ev;x"},
      {"queued message kept", u"a;1", false, u"a;1|ev;x"},
      {"failed read counts as empty", u"a;1", true, u"ev;x"},
      {"nothing escaped", u"a;|;\r\n", false, u"a;|;\r\n|ev;x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TFlashPlayerControl> holder;
    THeadlessPlayer& player = Player(holder);
    if (c.current) player.SetVariable(u"API._sCommand", *c.current);
    // Set after SetVariable, so only the read made by the append fails.
    player.FailGetVariable(c.fail_read);
    std::vector<std::u16string> told;
    host.OnQueued = [&](THeadlessPlayer&, const std::u16string&, const std::u16string& message) {
      told.push_back(message);
    };
    player.AppendToQueueVariable(u"API._sCommand", u"ev;x");
    EXPECT_EQ(player.Variables().at(u"API._sCommand"), c.expected);
    // OnQueued hears each append once with the message alone, whatever the queue held.
    EXPECT_EQ(told, std::vector<std::u16string>{u"ev;x"});
  }
}

TEST_F(HeadlessFixture, PlayerRecordsWhatIsSetAndCanBeHeldLoading) {
  std::unique_ptr<TFlashPlayerControl> holder;
  THeadlessPlayer& player = Player(holder);
  // Ready state is 0 before a movie is set and 4 once one is; HoldLoading drops it to 1.
  EXPECT_EQ(player.ReadyState(), 0);
  EXPECT_FALSE(player.Quality().has_value());
  player.SetMovie(u"/c/cdrom/cdrom.swf?sLogin=");
  player.SetQuality(1);
  player.SetScaleMode(0);
  player.SetBGColor(u"#102030");
  player.SetStandartMenu(true);
  player.SetAllowScriptAccess(u"always");
  EXPECT_EQ(player.ReadyState(), 4);
  player.HoldLoading(true);
  EXPECT_EQ(player.ReadyState(), 1);
  EXPECT_EQ(player.Movie(), u"/c/cdrom/cdrom.swf?sLogin=");
  EXPECT_EQ(player.Quality(), 1);
  EXPECT_EQ(player.ScaleMode(), 0);
  EXPECT_EQ(player.BGColor(), u"#102030");
  EXPECT_EQ(player.StandartMenu(), true);
  EXPECT_EQ(player.AllowScriptAccess(), u"always");
  EXPECT_EQ(player.OwnerName(), "FormKIV");
  EXPECT_EQ(player.ParentName(), "PanelKIV");
  player.FailGetVariable(true);
  // With reads failing, GetVariable throws PlayerError.
  EXPECT_THROW(player.GetVariable(u"x"), PlayerError);
}

TEST_F(HeadlessFixture, CaptureHasTheClientSizeAndBackground) {
  std::unique_ptr<TFlashPlayerControl> holder;
  THeadlessPlayer& player = Player(holder);
  player.SetBGColor(u"#FF8000");
  player.SetAlign(TAlign::Client);
  // With client alignment the capture takes the panel's size, three bytes a pixel, filled with the
  // background.
  TBitmap bitmap = player.Capture();
  EXPECT_EQ(bitmap.Width, 640);
  EXPECT_EQ(bitmap.Height, 480);
  ASSERT_EQ(bitmap.Pixels.size(), 640u * 480u * 3);
  // PixelAt gives the colour as 0xRRGGBB.
  EXPECT_EQ(bitmap.PixelAt(0, 0), 0xFF8000u);
  EXPECT_EQ(bitmap.PixelAt(639, 479), 0xFF8000u);
  panel.Width = 100;
  // The size is read at each capture, so resizing the panel shows at once.
  EXPECT_EQ(player.Capture().Width, 100);
}

TEST_F(HeadlessFixture, CommandsReachTheHandlerAndDisposalIsSeen) {
  std::unique_ptr<TFlashPlayerControl> holder;
  THeadlessPlayer& player = Player(holder);
  std::u16string seen;
  player.OnFSCommand = [&](TFlashPlayerControl& sender, const std::u16string& command,
                           const std::u16string& args) {
    // The handler receives the player itself as the sender.
    EXPECT_EQ(&sender, &player);
    seen = command + u"|" + args;
  };
  player.RaiseCommand(u"GoToSCO", u"3");
  EXPECT_EQ(seen, u"GoToSCO|3");
  EXPECT_EQ(host.LivePlayers().size(), 1u);
  holder.reset();
  // Destroying the player removes it from the live players, while PlayersCreated still counts it.
  EXPECT_TRUE(host.LivePlayers().empty());
  EXPECT_EQ(host.PlayersCreated(), 1);
}

TEST_F(HeadlessFixture, TimerFiresOnTheCallersClock) {
  std::vector<long long> fired;
  std::unique_ptr<TTimer> timer;
  // Advance runs each callback with Now() at its due time.
  timer = host.CreateTimer(100, [&] {
    fired.push_back(host.Now());
    timer->SetEnabled(false);  // one-shot, as the shell uses it
  });
  // A new timer starts disabled, so the 500 ms advance fires nothing.
  EXPECT_FALSE(timer->Enabled());
  host.Advance(500);
  EXPECT_TRUE(fired.empty());

  timer->SetEnabled(true);  // at 500: due at 600
  host.Advance(60);
  timer->SetEnabled(true);  // already enabled: still due at 600
  host.Advance(39);
  EXPECT_TRUE(fired.empty());
  // The clock reaches 600 here and the one-shot fires; disabled in its callback, it stays silent
  // through the next 1000 ms.
  host.Advance(1);
  EXPECT_EQ(fired, std::vector<long long>{600});
  host.Advance(1000);
  EXPECT_EQ(fired.size(), 1u);

  // A periodic timer fires once per interval, each at its own time.
  std::vector<long long> ticks;
  std::unique_ptr<TTimer> periodic = host.CreateTimer(30, [&] { ticks.push_back(host.Now()); });
  periodic->SetEnabled(true);
  host.Advance(100);
  // Enabled at 1600 with a 30 ms interval: it fires at 1630, 1660 and 1690, and 1720 falls after
  // the advance ends at 1700.
  EXPECT_EQ(ticks, (std::vector<long long>{1630, 1660, 1690}));
}

TEST_F(HeadlessFixture, DialogsAnswerFromTheQueueAndCancelWhenEmpty) {
  TSaveDialog dialog;
  dialog.Filter = "*.pdf|*.pdf";
  dialog.FileName = "old.pdf";
  host.QueueSaveAnswer("/tmp/out.pdf");
  // A nullopt answer is a cancel.
  host.QueueSaveAnswer(std::nullopt);
  EXPECT_TRUE(host.ExecuteSaveDialog(dialog));
  EXPECT_EQ(dialog.FileName, "/tmp/out.pdf");
  EXPECT_FALSE(host.ExecuteSaveDialog(dialog));
  // With the queue empty the dialog cancels as well.
  EXPECT_FALSE(host.ExecuteSaveDialog(dialog));
  ASSERT_EQ(host.SaveDialogsShown().size(), 3u);
  // Each dialog is recorded as it was when shown, before the answer changed FileName.
  EXPECT_EQ(host.SaveDialogsShown()[0].FileName, "old.pdf");
  EXPECT_EQ(host.SaveDialogsShown()[0].Filter, "*.pdf|*.pdf");

  host.QueuePrintSetupAnswer("Office");
  EXPECT_EQ(host.ExecutePrintSetupDialog(""), "Office");
  EXPECT_EQ(host.ExecutePrintSetupDialog(""), std::nullopt);
  // Print setup shares the rule: one queued answer, then a cancel, and each dialog shown is
  // counted.
  EXPECT_EQ(host.PrintSetupDialogsShown(), 2);

  host.ShowMessageBox(u"No such file or directory", u"KIV");
  EXPECT_EQ(host.MessageBoxes(), std::vector<std::u16string>{u"No such file or directory"});
}

TEST(HeadlessPlayerCode, MissingCodeStopsStartUpNamingTheFile) {
  kiv::testing::ScratchFolder scratch;
  // The host is pointed at a player code file that does not exist yet.
  THeadlessHost missing(THeadlessOptions{scratch / "bin/flash.ocx"});
  try {
    missing.LoadPlayerCode();
    FAIL() << "no error";
  } catch (const Error& error) {
    // The error must name the missing file's path.
    EXPECT_NE(std::string(error.what()).find(scratch / "bin/flash.ocx"), std::string::npos);
  }
  kiv::testing::WriteFile(scratch / "bin/flash.ocx", "code");
  THeadlessHost present(THeadlessOptions{scratch / "bin/flash.ocx"});
  // Any file at the path is accepted, whatever its contents, and a host built without options
  // loads without a file.
  EXPECT_NO_THROW(present.LoadPlayerCode());
  EXPECT_NO_THROW(THeadlessHost().LoadPlayerCode());
}

}  // namespace
}  // namespace kiv
