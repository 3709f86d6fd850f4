// Movies and formulas drawn by the headless browser: laid out into a PDF and checked on the
// page's pixels, the browser's life, and what happens without a browser or Ruffle bundle.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_media_renderer.h"
#include "app/report_output.h"
#include "browser/devtools_pipe.h"
#include "flashhost/swf_tags.h"
#include "flashhost/swf_writer.h"
#include "report/media_renderer.h"
#include "support/swf_test_files.h"
#include "testing/scratch.h"

namespace kiv {
namespace {

constexpr unsigned kBlue = 0x0000FF, kYellow = 0xFFFF00, kRed = 0xFF0000, kWhite = 0xFFFFFF;

const std::string kFraction =
    "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mfrac><mi>a</mi><mi>b</mi></mfrac></math>";

std::string FormulaRequest(const std::string& markup) {
  return "/nowhere/bin/ZozuRIZuvare.swf?sMML=" + markup + "&sWidth=200&sHeight=100";
}

// A 192 by 96 pixel stage on a yellow background; the first frame shows a blue rectangle over
// its left half, the second covers the whole stage in red (which a capture must never show).
std::string TwoFrameMovie(bool compressed) {
  SwfMovieHeader header;
  header.compressed = compressed;
  header.frame = {0, 0, 192 * 20, 96 * 20};
  header.frame_rate = SwfFrameRate(30);
  SwfMovieWriter writer(header);
  writer.Add(SetBackgroundColorTag({0xFF, 0xFF, 0x00}));
  writer.Add(DefineShapeTag(1, {{{0, 0, 96 * 20, 96 * 20}, SwfRgb{0, 0, 0xFF}, std::nullopt}}));
  SwfPlaceObject place;
  place.character = 1;
  writer.Add(PlaceObject2Tag(place));
  writer.ShowFrame();
  writer.Add(DefineShapeTag(2, {{{0, 0, 192 * 20, 96 * 20}, SwfRgb{0xFF, 0, 0}, std::nullopt}}));
  place.depth = 2;
  place.character = 2;
  writer.Add(PlaceObject2Tag(place));
  writer.ShowFrame();
  return writer.Finish();
}

bool BrowserReady(const TBrowserRenderSetup& setup) {
  return !FindExecutable(setup.Chromium).empty() && !setup.RuffleFolder.empty();
}

#define SKIP_WITHOUT_BROWSER(setup)                                                          \
  if (!BrowserReady(setup))                                                                  \
  GTEST_SKIP() << "needs Chromium (apt-get install chromium) and the Ruffle bundle "         \
                  "(scripts/web-deps.sh); found chromium '"                                   \
               << FindExecutable((setup).Chromium) << "', Ruffle '" << (setup).RuffleFolder << "'"

// Pixels of an RGB image.
struct Pixels {
  const std::uint8_t* data;
  int width;
  const std::uint8_t* at(int x, int y) const { return data + (static_cast<std::size_t>(y) * width + x) * 3; }
  bool Dark(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return p[0] < 110 && p[1] < 110 && p[2] < 110;
  }
  // Dark or grey: a thin rule is drawn antialiased, and blurred a little more in the PDF.
  bool Inked(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return p[0] < 200 && p[1] < 200 && p[2] < 200;
  }
};

::testing::AssertionResult Near(const std::uint8_t* pixel, unsigned colour, int tolerance = 40) {
  const int expected[3] = {static_cast<int>(colour >> 16), static_cast<int>((colour >> 8) & 0xFF),
                           static_cast<int>(colour & 0xFF)};
  for (int k = 0; k < 3; ++k) {
    if (std::abs(pixel[k] - expected[k]) > tolerance) {
      return ::testing::AssertionFailure() << "pixel " << int(pixel[0]) << "," << int(pixel[1]) << ","
                                           << int(pixel[2]) << " is not near " << std::hex << colour;
    }
  }
  return ::testing::AssertionSuccess();
}

// A drawn fraction within a rectangle: dark pixels (glyphs), and a row with a horizontal run of
// inked pixels (the bar) with glyphs both above and below it (numerator and denominator).
::testing::AssertionResult ShowsFraction(const Pixels& image, int left, int top, int right, int bottom) {
  int dark = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) dark += image.Dark(x, y);
  }
  if (dark < 30) return ::testing::AssertionFailure() << "only " << dark << " dark pixels";
  for (int y = top + 1; y < bottom - 1; ++y) {
    int run = 0, longest = 0, first = -1, last = -1;
    for (int x = left; x < right; ++x) {
      run = image.Inked(x, y) ? run + 1 : 0;
      if (run > longest) {
        longest = run;
        last = x;
        first = x - run + 1;
      }
    }
    if (longest < 8) continue;
    // Glyphs are not bars: the rows just above and below the run must be mostly blank.
    int around = 0;
    for (int x = first; x <= last; ++x) around += image.Inked(x, y - 1) && image.Inked(x, y + 1);
    if (around > longest / 2) continue;
    int above = 0, below = 0;
    for (int x = first; x <= last; ++x) {
      for (int d = 3; d < 30; ++d) {
        if (y - d >= top) above += image.Dark(x, y - d);
        if (y + d < bottom) below += image.Dark(x, y + d);
      }
    }
    if (above > 5 && below > 5) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "no fraction bar with glyphs above and below among "
                                       << dark << " dark pixels";
}

// Browsers that are children of this process, from /proc.
int BrowserChildren() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent != ::getpid()) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    count += args.find("--remote-debugging-pipe") != std::string::npos;
  }
  return count;
}

class BrowserMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(movie_, TwoFrameMovie(false));
    testing::WriteFile(compressed_, TwoFrameMovie(true));
    const std::string plain = TwoFrameMovie(false);
    std::string lzma = testing::LzmaSwf(plain.substr(8));
    lzma.replace(3, 5, plain.substr(3, 5));
    testing::WriteFile(lzma_, lzma);
  }
  testing::ScratchFolder scratch_;
  const std::string movie_ = scratch_ / "rectangle.swf";
  const std::string compressed_ = scratch_ / "compressed.swf";
  const std::string lzma_ = scratch_ / "lzma.swf";
  TBrowserRenderSetup setup_ = DefaultBrowserRenderSetup();
};

TEST_F(BrowserMedia, MovieFirstFrameAndFractionAppearInThePdf) {
  SKIP_WITHOUT_BROWSER(setup_);
  testing::ScopedEnv no_cups("CUPS_SERVER", "/nonexistent/kiv-test/cups.sock");
  const std::string output = scratch_ / "out.pdf";
  // The movie is drawn 2 by 1 inch at the top margin, the formula one line below it.
  const std::string export_text = "<export><img src=\"" + movie_ +
                                  "\" width=\"192\" height=\"96\"/><mathml>" + kFraction +
                                  "</mathml></export>";
  auto report = NewReportOutput();
  ::testing::internal::CaptureStderr();
  PrintExportTextToPdf(*report, export_text, output);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("not rendered"), std::string::npos) << err;

  const std::string prefix = scratch_ / "page";
  const std::string command = "pdftoppm -r 96 -singlefile '" + output + "' '" + prefix + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string ppm = testing::ReadFile(prefix + ".ppm");
  int width = 0, height = 0, max = 0, header = 0;
  ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &max, &header), 3);
  ASSERT_GE(width, 400);
  ASSERT_GE(height, 400);
  const Pixels page{reinterpret_cast<const std::uint8_t*>(ppm.data() + header + 1), width};

  // The movie: page pixels 48..240 by 48..144; blue left half, yellow right half, no red.
  EXPECT_TRUE(Near(page.at(48 + 24, 48 + 24), kBlue));
  EXPECT_TRUE(Near(page.at(48 + 72, 48 + 72), kBlue));
  EXPECT_TRUE(Near(page.at(48 + 120, 48 + 24), kYellow));
  EXPECT_TRUE(Near(page.at(48 + 170, 48 + 72), kYellow));
  EXPECT_FALSE(Near(page.at(48 + 72, 48 + 48), kRed));
  EXPECT_TRUE(Near(page.at(300, 96), kWhite));

  // The formula: 200 by 100 pixels at the left margin, one line (16 pixels) below the movie.
  const int formula_top = 48 + 96 + 16;
  EXPECT_TRUE(ShowsFraction(page, 48, formula_top, 48 + 200, formula_top + 100));
  EXPECT_TRUE(Near(page.at(48 + 190, formula_top + 5), kWhite));
  // Nothing dark outside the two pictures on the first rows of the page.
  int stray = 0;
  for (int y = 40; y < 280; ++y) {
    for (int x = 260; x < width - 48; ++x) stray += page.Dark(x, y);
  }
  EXPECT_EQ(stray, 0);
}

TEST_F(BrowserMedia, RendersAnyRequestedSizeAndLeavesTheRestToTheNativeRenderer) {
  SKIP_WITHOUT_BROWSER(setup_);
  TBrowserMediaRenderer renderer(setup_);
  // Smaller and larger than the stage and the viewport, plain and compressed (zlib or LZMA);
  // always the first frame (blue and yellow), never the second (red).
  const struct {
    std::string movie;
    int w, h;
  } cases[] = {{movie_, 96, 48},        {movie_, 20, 10}, {compressed_, 192, 96},
               {compressed_, 1000, 500}, {lzma_, 192, 96}};
  for (const auto& [movie, w, h] : cases) {
    SCOPED_TRACE(movie + " " + std::to_string(w) + "x" + std::to_string(h));
    const auto bitmap = renderer.Render({movie, w, h, 0, 0});
    ASSERT_EQ(bitmap->Width, w);
    ASSERT_EQ(bitmap->Height, h);
    const Pixels image{bitmap->Pixels.data(), w};
    EXPECT_TRUE(Near(image.at(w / 4, h / 2), kBlue, 60));
    EXPECT_TRUE(Near(image.at(w * 3 / 4, h / 2), kYellow, 60));
  }
  EXPECT_EQ(renderer.Render({movie_, 0, 0, 0, 0})->Pixels.size(), 0u);
  // A JPEG is not the browser's: a missing one is noted by the native renderer.
  ::testing::internal::CaptureStderr();
  const auto photo = renderer.Render({scratch_ / "missing.jpg", 8, 8, 0, 0});
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("unreadable image"), std::string::npos);
  EXPECT_EQ(photo->Width, 8);
}

TEST_F(BrowserMedia, BrowserStartsOnFirstNeedAndEndsWithTheRenderer) {
  SKIP_WITHOUT_BROWSER(setup_);
  const std::string photo = scratch_ / "none.bmp";
  int pid = -1;
  {
    TBrowserMediaRenderer renderer(setup_);
    ::testing::internal::CaptureStderr();
    renderer.Render({photo, 10, 10, 0, 0});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(renderer.BrowserProcessId(), -1);
    const auto formula = renderer.Render({FormulaRequest(kFraction), 200, 100, 200 * 20, 100 * 20});
    pid = renderer.BrowserProcessId();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(BrowserChildren(), 1);
    EXPECT_TRUE(ShowsFraction({formula->Pixels.data(), 200}, 0, 0, 200, 100));
    renderer.Render({movie_, 40, 20, 0, 0});
    EXPECT_EQ(renderer.BrowserProcessId(), pid);  // one browser for everything
  }
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(BrowserMedia, FormulaMarkupInItsFormsIsDrawnAndCannotRunScripts) {
  SKIP_WITHOUT_BROWSER(setup_);
  TBrowserMediaRenderer renderer(setup_);
  const std::string blacken = "document.getElementById('box').style.background='black'";
  const std::string markups[] = {
      "<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>",  // no namespace: read as HTML
      "<m:math xmlns:m=\"http://www.w3.org/1998/Math/MathML\"><m:mfrac><m:mi>a</m:mi><m:mi>b</m:mi>"
      "</m:mfrac></m:math>",
      "<mfrac><mi>a</mi><mi>&alpha;</mi></mfrac>",  // no math element, an HTML entity
      // Script in the markup, which the page's policy keeps inert.
      "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mfrac><mi>a</mi><mi>b</mi></mfrac><mtext>"
      "<img src=\"x\" onerror=\"" + blacken + "\"/><script>" + blacken + "</script></mtext></math>",
      "<math><mfrac><mi>a</mi><mi>b</mi></mfrac><mtext><img src=\"x\" onerror=\"" + blacken +
          "\"/></mtext></math>",
  };
  for (const std::string& markup : markups) {
    SCOPED_TRACE(markup);
    const auto formula = renderer.Render({FormulaRequest(markup), 200, 100, 0, 0});
    const Pixels image{formula->Pixels.data(), 200};
    EXPECT_TRUE(ShowsFraction(image, 0, 0, 200, 100));
    EXPECT_TRUE(Near(image.at(190, 5), kWhite, 0));
    EXPECT_TRUE(Near(image.at(190, 95), kWhite, 0));
  }
}

TEST_F(BrowserMedia, ABrowserThatDiesIsReplacedForTheNextPicture) {
  SKIP_WITHOUT_BROWSER(setup_);
  TBrowserMediaRenderer renderer(setup_);
  const TMediaRequest fraction{FormulaRequest(kFraction), 200, 100, 0, 0};
  renderer.Render(fraction);
  const int first = renderer.BrowserProcessId();
  ASSERT_GT(first, 0);
  ::kill(first, SIGKILL);
  ::testing::internal::CaptureStderr();
  const auto lost = renderer.Render(fraction);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ShowsFraction({lost->Pixels.data(), 200}, 0, 0, 200, 100));
  EXPECT_NE(err.find("MathML formula, not drawn by the browser"), std::string::npos) << err;
  const auto again = renderer.Render(fraction);
  EXPECT_TRUE(ShowsFraction({again->Pixels.data(), 200}, 0, 0, 200, 100));
  EXPECT_GT(renderer.BrowserProcessId(), 0);
  EXPECT_NE(renderer.BrowserProcessId(), first);
}

TEST_F(BrowserMedia, TheBrowserEndsWithAReportThatFails) {
  SKIP_WITHOUT_BROWSER(setup_);
  testing::ScopedEnv no_cups("CUPS_SERVER", "/nonexistent/kiv-test/cups.sock");
  // The movie starts the browser; the width that is not a number ends the report.
  const std::string export_text = "<export><img src=\"" + movie_ +
                                  "\" width=\"192\" height=\"96\"/><img src=\"a.jpg\" width=\"wide\" "
                                  "height=\"10\"/></export>";
  auto report = NewReportOutput();
  EXPECT_THROW(PrintExportTextToPdf(*report, export_text, scratch_ / "out.pdf"), Error);
  EXPECT_EQ(BrowserChildren(), 0);
}

TEST_F(BrowserMedia, FailuresLeaveWhiteBoxesAndOneNoteThatSaysWhy) {
  SKIP_WITHOUT_BROWSER(setup_);
  const std::string garbage = scratch_ / "garbage.swf";
  testing::WriteFile(garbage, "this is not a movie at all");
  struct Case {
    const char* name;
    std::string chromium, ruffle, movie;
    bool formula_drawn;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"no browser", "/nonexistent/chromium", setup_.RuffleFolder, movie_, false,
       {"SWF movie, needs Chromium: apt-get install chromium (" + movie_ + ")",
        "MathML formula, needs Chromium: apt-get install chromium (<math"}},
      {"no Ruffle", setup_.Chromium, "", movie_, true,
       {"SWF movie, needs the Ruffle bundle: run scripts/web-deps.sh"}},
      {"missing movie", setup_.Chromium, setup_.RuffleFolder, scratch_ / "gone.swf", true,
       {"unreadable SWF movie (" + scratch_ / "gone.swf" + ": missing file)"}},
      {"not a movie", setup_.Chromium, setup_.RuffleFolder, garbage, true,
       {"not an SWF movie (" + garbage + ")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBrowserRenderSetup setup = setup_;
    setup.Chromium = c.chromium;
    setup.RuffleFolder = c.ruffle;
    setup.FirstFrameTimeoutMs = 2000;
    std::string err;
    {
      TBrowserMediaRenderer renderer(setup);
      ::testing::internal::CaptureStderr();
      {
        TMediaReportScope report;
        const auto movie = renderer.Render({c.movie, 40, 20, 0, 0});
        ASSERT_EQ(movie->Width, 40);
        for (const std::uint8_t value : movie->Pixels) ASSERT_EQ(value, 255);
        // The formula after a failed movie: drawn when there is a browser.
        const auto formula = renderer.Render({FormulaRequest(kFraction), 200, 100, 0, 0});
        EXPECT_EQ(ShowsFraction({formula->Pixels.data(), 200}, 0, 0, 200, 100), c.formula_drawn);
      }
      err = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const std::string& text : c.said) EXPECT_NE(err.find(text), std::string::npos) << err;
  }
}

// A picture renamed ".swf", or any file that does not begin as a movie does, is known at once:
// no browser is started and nothing is waited for.
TEST_F(BrowserMedia, FilesThatAreNotMoviesAreNotWaitedFor) {
  const std::string photo = scratch_ / "photo.swf";
  testing::WriteFile(photo, std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + std::string(200, 'j'));
  TBrowserMediaRenderer renderer(setup_);
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const auto bitmap = renderer.Render({photo, 40, 20, 0, 0});
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(took, std::chrono::milliseconds(500));
  EXPECT_EQ(renderer.BrowserProcessId(), -1);
  EXPECT_NE(err.find("not an SWF movie (" + photo + ")"), std::string::npos) << err;
  ASSERT_EQ(bitmap->Width, 40);
  for (const std::uint8_t value : bitmap->Pixels) ASSERT_EQ(value, 255);
}

// Movies that never show a frame wait, all together, no longer than the report's budget; the
// first may wait its full time, the next what is left, and after that none is waited for.
TEST_F(BrowserMedia, AReportsMoviesWaitNoLongerThanItsBudget) {
  SKIP_WITHOUT_BROWSER(setup_);
  const std::string damaged = scratch_ / "damaged.swf";
  // A compressed movie whose stream is damaged right after its zlib header.
  std::string bytes = TwoFrameMovie(true);
  for (std::size_t i = 10; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xFF);
  testing::WriteFile(damaged, bytes);
  TBrowserRenderSetup setup = setup_;
  setup.FirstFrameTimeoutMs = 3000;
  setup.MovieWaitBudgetMs = 4000;
  TBrowserMediaRenderer renderer(setup);
  using Clock = std::chrono::steady_clock;
  auto render = [&](const std::string& movie, Clock::duration& took) {
    const auto start = Clock::now();
    const auto bitmap = renderer.Render({movie, 96, 48, 0, 0});
    took = Clock::now() - start;
    return bitmap;
  };
  Clock::duration first{}, second{}, third{}, unused{};
  // The browser and the runtime start before the report, so that on a busy machine their start
  // does not count against the budget that the report's own movies share.
  {
    TMediaReportScope warm_up;
    render(movie_, unused);
  }
  std::string err;
  ::testing::internal::CaptureStderr();
  {
    TMediaReportScope report;
    const auto good = render(movie_, unused);
    EXPECT_TRUE(Near(Pixels{good->Pixels.data(), 96}.at(24, 24), kBlue, 60));
    render(damaged, first);
    render(damaged, second);
    render(damaged, third);
    const auto late = render(movie_, unused);
    EXPECT_TRUE(Near(Pixels{late->Pixels.data(), 96}.at(24, 24), kWhite, 0));
  }
  err = ::testing::internal::GetCapturedStderr();
  using std::chrono::milliseconds;
  EXPECT_GE(first, milliseconds(2900));
  EXPECT_LT(first + second, milliseconds(4000 + 1500));
  EXPECT_LT(third, milliseconds(300));
  EXPECT_NE(err.find("not waited for: this report's movies already waited 4 s"), std::string::npos)
      << err;
  EXPECT_NE(err.find("not drawn by the browser (" + damaged), std::string::npos) << err;
}

}  // namespace
}  // namespace kiv
