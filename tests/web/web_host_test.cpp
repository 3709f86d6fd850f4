// The windowed host with a real page: headless Chromium plays a movie of ours in Ruffle, and the
// shell's operations (ready state, variables, the one-step append, capture) go through the page.
// Skipped when the browser or the Ruffle bundle is not installed (scripts/web-deps.sh).
#include "flashhost/web_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "flashhost/avm1_assembler.h"
#include "flashhost/swf_tags.h"
#include "flashhost/swf_writer.h"
#include "platform/codepage.h"
#include "testing/scratch.h"
#include "web/headless_browser.h"
#include "web/test_movies.h"

namespace kiv {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

using web_test::kChromium;

std::string WebFolder() { return std::string(KIV_SOURCE_DIR) + "/web"; }

// 200 x 150 pixels on green, the left half blue. Frame 1: API._sCommand = "", greeting = "héllo",
// fscommand Ready. Every frame after: what it finds in API._sCommand it sends back (Seen) and
// empties the queue.
std::string TestMovie() {
  Avm1Assembler first;
  web_test::MakeApi(first);
  first.Push({"greeting", "h\xC3\xA9llo"});
  first.Emit(Avm1Op::SetVariable);
  first.FsCommand("Ready", "");

  Avm1Assembler loop;
  web_test::TakeQueue(loop, "seen", "done");
  loop.Label("seen");
  loop.Push({"FSCommand:Seen"});
  loop.PushVariable("q");
  loop.GetUrl2(Avm1SendVars::None, false, false);
  loop.Label("done");

  SwfMovieHeader header;
  header.frame = {0, 0, 200 * 20, 150 * 20};
  header.frame_rate = SwfFrameRate(30);
  SwfMovieWriter movie(header);
  movie.Add(SetBackgroundColorTag({0x00, 0xAA, 0x00}));
  movie.Add(DefineShapeTag(1, {SwfRectangle{{0, 0, 100 * 20, 150 * 20}, SwfRgb{0, 0, 255}, {}}}));
  movie.Add(PlaceObject2Tag(SwfPlaceObject{1, 1, false, 0, 0, ""}));
  for (const std::string& code : {first.Finish(), loop.Finish(), web_test::LoopBack()}) {
    movie.Add(DoActionTag(code));
    movie.ShowFrame();
  }
  return movie.Finish();
}

TEST(WebHost, StartUpStopsWhenThePlayerCodeIsMissingAndNamesTheFile) {
  ScratchFolder scratch;
  TWebHostOptions options;
  options.CourseFolder = scratch.path() + "/";
  options.PageFolder = WebFolder() + "/page";
  options.RuffleFolder = scratch / "no-ruffle";
  TWebHost host(options);
  try {
    host.LoadPlayerCode();
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find(scratch / "no-ruffle/ruffle.js"), std::string::npos)
        << error.what();
  }
}

TEST(WebHost, WithoutAPageAPlayerStaysLoadingAndItsVariablesCannotBeRead) {
  ScratchFolder scratch;
  WriteFile(scratch / "ruffle/ruffle.js", "");
  WriteFile(scratch / "course/movie.swf", TestMovie());
  TWebHostOptions options;
  options.CourseFolder = scratch / "course/";
  options.PageFolder = WebFolder() + "/page";
  options.RuffleFolder = scratch / "ruffle";
  TWebHost host(options);
  host.LoadPlayerCode();
  EXPECT_TRUE(host.PageAddress().starts_with("http://127.0.0.1:")) << host.PageAddress();
  TWinControl window{"FormKIV", 400, 300, "", true};
  std::unique_ptr<TFlashPlayerControl> player = host.CreatePlayer(window, window);
  player->SetMovie(AnsiToWide(scratch / "course/movie.swf"));
  EXPECT_EQ(player->ReadyState(), 1);
  EXPECT_THROW(player->GetVariable(u"API._sCommand"), PlayerError);
  EXPECT_THROW(player->Capture(), PlayerError);
}

TEST(WebHost, PlaysAMovieInThePageAndReadsSetsAppendsAndCaptures) {
  if (::access(kChromium, X_OK) != 0 ||
      !std::filesystem::exists(WebFolder() + "/node_modules/@ruffle-rs/ruffle/ruffle.js")) {
    GTEST_SKIP() << "needs " << kChromium << " and the Ruffle bundle (scripts/web-deps.sh)";
  }
  ScratchFolder scratch;
  WriteFile(scratch / "course/movie.swf", TestMovie());

  TWebHostOptions options;
  options.CourseFolder = scratch / "course/";
  options.PageFolder = WebFolder() + "/page";
  options.RuffleFolder = WebFolder() + "/node_modules/@ruffle-rs/ruffle";
  TWebHost host(options);
  host.LoadPlayerCode();
  web_test::HeadlessBrowser browser(host.PageAddress(), scratch / "profile");

  TWinControl owner{"FormKIV", 400, 300, "", true};
  TWinControl parent{"PanelKIV", 400, 300, "", true};
  std::unique_ptr<TFlashPlayerControl> player = host.CreatePlayer(owner, parent);
  std::unique_ptr<TFlashPlayerControl> idle = host.CreatePlayer(owner, parent);
  EXPECT_EQ(player->ReadyState(), 0);
  std::vector<std::u16string> seen;
  bool ready = false;
  player->OnFSCommand = [&](TFlashPlayerControl&, const std::u16string& command,
                            const std::u16string& args) {
    if (command == u"Ready") ready = true;
    if (command == u"Seen") seen.push_back(args);
  };
  player->SetMovie(AnsiToWide(scratch / "course/movie.swf") + u"?x=1");
  EXPECT_EQ(player->ReadyState(), 1);

  enum class Step { Loading, Appended, Done } step = Step::Loading;
  std::unique_ptr<TTimer> give_up = host.CreateTimer(30000, [&] {
    ADD_FAILURE() << "the movie did not play through (ready " << ready << ", seen " << seen.size()
                  << ")";
    host.Terminate();
  });
  give_up->SetEnabled(true);
  std::unique_ptr<TTimer> poll = host.CreateTimer(20, [&] {
    if (step == Step::Loading && ready && player->ReadyState() == 4) {
      EXPECT_EQ(player->GetVariable(u"greeting"), u"h\u00E9llo");
      player->SetVariable(u"greeting", u"\u00E7a va");
      EXPECT_EQ(player->GetVariable(u"greeting"), u"\u00E7a va");
      const std::u16string unset = player->GetVariable(u"nothing");
      EXPECT_TRUE(unset.empty() || unset == u"undefined") << WideToAnsi(unset);
      EXPECT_THROW(idle->GetVariable(u"greeting"), PlayerError);

      // The player fills the page; the stage is shown whole in its middle (the window's size
      // is the browser's to choose: headless windows have a minimum width).
      const TBitmap frame = player->Capture();
      ASSERT_GE(frame.Width, 100);
      ASSERT_GE(frame.Height, 100);
      ASSERT_EQ(frame.Pixels.size(), static_cast<size_t>(frame.Width) * frame.Height * 3);
      const int middle = frame.Height / 2;
      const auto at = [&](int x) { return frame.PixelAt(x, middle); };
      EXPECT_EQ(at(frame.Width * 3 / 8), 0x0000FFu);  // the left half of the stage, blue
      EXPECT_EQ(at(frame.Width * 5 / 8), 0x00AA00u);  // the background, green

      player->AppendToQueueVariable(u"API._sCommand", u"a;1");
      player->AppendToQueueVariable(u"API._sCommand", u"b;2");
      step = Step::Appended;
    } else if (step == Step::Appended) {
      std::u16string all;
      for (const std::u16string& piece : seen) all += (all.empty() ? u"" : u"|") + piece;
      if (all == u"a;1|b;2") {
        step = Step::Done;
        host.Terminate();
      }
    }
  });
  poll->SetEnabled(true);
  host.Run();
  EXPECT_EQ(step, Step::Done);
}

}  // namespace
}  // namespace kiv
