// Movies and formulas drawn by the headless browser in a report, against a cold one-shot
// browser for each item. The report has 20 formulas and 20 SWF images (movies made by our SWF
// writer) and is laid out into a PDF as the print commands do: one browser, started when the
// first item needs it, serves them all. The reference draws one movie and one formula of that
// report, each with a browser of its own that is started, asked for that one picture and ended,
// and (for the formula) the browser's own --screenshot command line on a page with the formula.
// Wall time throughout, since the work is done in the browser's processes. At the end the time
// per item of both and their ratio are printed (target: at most a quarter).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/browser_media_renderer.h"
#include "app/report_output.h"
#include "browser/devtools_pipe.h"
#include "flashhost/swf_tags.h"
#include "flashhost/swf_writer.h"
#include "platform/files.h"
#include "report/mathml_component.h"
#include "support/file_functions.h"

namespace {

constexpr int kItems = 20;  // of each kind

struct Fixture {
  std::string folder;
  std::vector<std::string> movies;
  std::vector<std::string> formulas;
  std::string export_text;
  std::string formula_page;  // an HTML page showing the first formula, for the command line
};

std::string Movie(int index) {
  kiv::SwfMovieHeader header;
  header.frame = {0, 0, 192 * 20, 96 * 20};
  kiv::SwfMovieWriter writer(header);
  writer.Add(kiv::SetBackgroundColorTag({255, 255, static_cast<std::uint8_t>(index * 12)}));
  const std::int32_t left = (index % 5) * 20 * 20;
  writer.Add(kiv::DefineShapeTag(
      1, {{{left, 10 * 20, left + 80 * 20, 80 * 20},
           kiv::SwfRgb{static_cast<std::uint8_t>(index * 10), 0, 200},
           kiv::SwfLineStyle{40, kiv::SwfRgb{0, 0, 0}}}}));
  kiv::SwfPlaceObject place;
  place.character = 1;
  writer.Add(kiv::PlaceObject2Tag(place));
  writer.ShowFrame();
  return writer.Finish();
}

std::string Formula(int index) {
  const std::string n = std::to_string(index + 1);
  switch (index % 4) {
    case 0:
      return "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mfrac><mi>a</mi><mn>" + n +
             "</mn></mfrac></math>";
    case 1:
      return "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><msqrt><msup><mi>x</mi><mn>2</mn>"
             "</msup><mo>+</mo><mn>" + n + "</mn></msqrt></math>";
    case 2:
      return "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi><mo>=</mo><mfrac><mrow>"
             "<mo>-</mo><mi>b</mi><mo>&#177;</mo><msqrt><msup><mi>b</mi><mn>2</mn></msup><mo>-</mo>"
             "<mn>4</mn><mi>a</mi><mi>c</mi></msqrt></mrow><mrow><mn>2</mn><mi>a</mi></mrow></mfrac>"
             "</math>";
    default:
      return "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><munderover><mo>&#8721;</mo><mrow>"
             "<mi>i</mi><mo>=</mo><mn>1</mn></mrow><mn>" + n + "</mn></munderover><msub><mi>x</mi>"
             "<mi>i</mi></msub></math>";
  }
}

const Fixture& Files() {
  static const Fixture fixture = [] {
    Fixture f;
    f.folder = kiv::MakeUniqueTempFolder("kiv-render-bench");
    f.export_text = "<export>";
    for (int i = 0; i < kItems; ++i) {
      f.movies.push_back(f.folder + "movie" + std::to_string(i) + ".swf");
      kiv::WriteFileBytes(f.movies.back(), Movie(i));
      f.formulas.push_back(Formula(i));
      f.export_text += "<img src=\"" + f.movies.back() + "\" width=\"192\" height=\"96\"/>";
      f.export_text += "<mathml>" + f.formulas.back() + "</mathml>";
    }
    f.export_text += "</export>";
    f.formula_page = f.folder + "formula.html";
    kiv::WriteFileBytes(f.formula_page,
                        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>math { font-family: "
                        "\"DejaVu Math TeX Gyre\", math; font-size: 20px; }</style></head><body>" +
                            f.formulas[0] + "</body></html>");
    return f;
  }();
  return fixture;
}

bool BrowserReady(benchmark::State& state) {
  const kiv::TBrowserRenderSetup setup = kiv::DefaultBrowserRenderSetup();
  if (kiv::FindExecutable(setup.Chromium).empty() || setup.RuffleFolder.empty()) {
    state.SkipWithError("needs Chromium (apt-get install chromium) and the Ruffle bundle (scripts/web-deps.sh)");
    return false;
  }
  return true;
}

// The whole report into a PDF: the browser's start, 40 pictures, its end, and the layout.
void Report(benchmark::State& state) {
  if (!BrowserReady(state)) return;
  const Fixture& files = Files();
  const std::string pdf = files.folder + "report.pdf";
  auto output = kiv::NewReportOutput();
  for (auto _ : state) kiv::PrintExportTextToPdf(*output, files.export_text, pdf);
  state.counters["items"] = 2 * kItems;
}

// One picture with a browser of its own: 0 a movie, 1 a formula of the report.
void ColdOneShot(benchmark::State& state) {
  if (!BrowserReady(state)) return;
  const Fixture& files = Files();
  const kiv::TMediaRequest request =
      state.range(0) == 0 ? kiv::TMediaRequest{files.movies[0], 192, 96, 0, 0}
                          : kiv::TMediaRequest{"/bin/" + kiv::FormulaMovie(files.formulas[0]), 200, 100,
                                               4000, 2000};
  for (auto _ : state) {
    kiv::TBrowserMediaRenderer renderer;
    benchmark::DoNotOptimize(renderer.Render(request)->Pixels.data());
  }
}

// One picture more for a browser that is already running: 0 a movie, 1 a formula.
void Warm(benchmark::State& state) {
  if (!BrowserReady(state)) return;
  const Fixture& files = Files();
  kiv::TBrowserMediaRenderer renderer;
  int index = 0;
  const auto request = [&files, &state](int i) {
    return state.range(0) == 0 ? kiv::TMediaRequest{files.movies[i % kItems], 192, 96, 0, 0}
                               : kiv::TMediaRequest{"/bin/" + kiv::FormulaMovie(files.formulas[i % kItems]),
                                                    200, 100, 4000, 2000};
  };
  renderer.Render(request(index++));  // the browser's start is not measured here
  for (auto _ : state) benchmark::DoNotOptimize(renderer.Render(request(index++))->Pixels.data());
}

// The browser's own one-shot screenshot of a page with the formula.
void ColdScreenshotCommand(benchmark::State& state) {
  const std::string chromium = kiv::FindExecutable(kiv::DefaultBrowserRenderSetup().Chromium);
  if (chromium.empty()) {
    state.SkipWithError("needs Chromium (apt-get install chromium)");
    return;
  }
  const Fixture& files = Files();
  const std::string profile = files.folder + "profile";
  const std::string command = "'" + chromium + "' --headless --no-sandbox --disable-gpu --disable-quic "
                              "--no-first-run --disable-background-networking --disable-component-update "
                              "--disable-sync --hide-scrollbars --user-data-dir='" + profile +
                              "' --window-size=800,600 --screenshot='" + files.folder +
                              "shot.png' 'file://" + files.formula_page + "' >/dev/null 2>&1";
  for (auto _ : state) {
    std::filesystem::remove_all(profile);
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the browser's --screenshot failed");
      return;
    }
  }
}

BENCHMARK(Report)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ColdOneShot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Warm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(ColdScreenshotCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
      times_[run.run_name.str()] = run.GetAdjustedRealTime();  // milliseconds
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const double report = Time("Report/iterations:3/real_time");
    const double movie = Time("ColdOneShot/0/iterations:5/real_time");
    const double formula = Time("ColdOneShot/1/iterations:5/real_time");
    const double command = Time("ColdScreenshotCommand/iterations:5/real_time");
    if (report <= 0 || movie <= 0 || formula <= 0) return;
    const double per_item = report / (2 * kItems);
    const double cold = (movie + formula) / 2;
    std::printf("report of %d items: %.1f ms per item (browser start and end included)\n", 2 * kItems, per_item);
    std::printf("cold one-shot browser per item: movie %.0f ms, formula %.0f ms, mean %.0f ms\n", movie,
                formula, cold);
    std::printf("ratio report item / cold one-shot item: %.3f (target at most 0.25)\n", per_item / cold);
    if (command > 0) {
      std::printf("browser's own --screenshot of the formula: %.0f ms; ratio %.3f\n", command,
                  per_item / command);
    }
  }

 private:
  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("CUPS_SERVER", "/nonexistent/kiv-bench/cups.sock", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Files().folder, ignored);
  return 0;
}
