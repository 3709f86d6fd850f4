// How report layout grows with the size of what it lays out: a table whose every row begins a
// cell spanning down to the last row, and one paragraph of many words. Each is laid out on preview
// pages (no PDF) at a large size and, as the reference, a small size laid out as many times as
// makes the same number of rows or words: the ratio of the two times is the ratio of the time per
// row (per word) at the large size to that at the small one, 1 for linear growth. A third pair
// scales a picture far wider than asked to 1,000 rows, against scaling it to its own 2 rows: the
// work should follow the picture's pixels, not the rows asked for. Each ratio is of the medians
// of three runs, so that one slow second of the machine does not decide it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "layout_preview.h"
#include "report/image_decoder.h"
#include "ratio_reporter.h"

namespace {

constexpr int kManyRows = 40000;
constexpr int kFewRows = 5000;
constexpr int kManyWords = 1000000;
constexpr int kFewWords = 62500;

// rows rows of two bordered cells; the first cell of each spans down to the last row.
std::string SpanningTable(int rows) {
  std::string out = "<export><table>";
  const std::string span = std::to_string(rows);
  for (int r = 0; r < rows; ++r) {
    out += "<tr><td border=\"1\" rowspan=\"" + span + "\"><![CDATA[row " + std::to_string(r) +
           "]]></td><td border=\"1\"><![CDATA[cell]]></td></tr>";
  }
  return out + "</table></export>";
}

const char* const kWords[] = {"le",    "cours",  "apprenant", "module",   "evaluation", "de",
                              "la",    "session", "question", "reponse",  "score",      "et",
                              "a",     "revoir", "objectif",  "formation"};

// One paragraph of words words.
std::string LongParagraph(int words) {
  unsigned seed = 12345;
  std::string out = "<export><p><![CDATA[";
  for (int w = 0; w < words; ++w) {
    seed = seed * 1103515245u + 12345u;
    if (w > 0) out += ' ';
    out += kWords[(seed >> 16) % (sizeof kWords / sizeof kWords[0])];
  }
  return out + "]]></p></export>";
}

// The documents are made once each, outside the timing.
const std::string& Document(std::string (*make)(int), int size) {
  static std::map<std::pair<std::string (*)(int), int>, std::string> made;
  auto [it, added] = made.try_emplace({make, size});
  if (added) it->second = make(size);
  return it->second;
}

// The document of that size laid out times times an iteration.
void LayOut(benchmark::State& state, std::string (*make)(int), int size, int times) {
  const std::string& document = Document(make, size);
  std::size_t pages = 0;
  for (auto _ : state) {
    for (int k = 0; k < times; ++k) {
      const kiv::TPageDescription laid_out = LayOutPreview(document);
      pages = laid_out.Pages.size();
      benchmark::DoNotOptimize(pages);
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
}

BENCHMARK_CAPTURE(LayOut, spans_40000_rows, &SpanningTable, kManyRows, 1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(LayOut, spans_5000_rows_8_times, &SpanningTable, kFewRows, kManyRows / kFewRows)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(LayOut, paragraph_1000000_words, &LongParagraph, kManyWords, 1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(LayOut, paragraph_62500_words_16_times, &LongParagraph, kFewWords,
                  kManyWords / kFewWords)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

// A picture of 1,000,000 by 2 pixels made 100 pixels wide and rows tall.
void ScaleWidePicture(benchmark::State& state, int rows) {
  const kiv::TBitmap picture(1000000, 2);
  for (auto _ : state) {
    const kiv::TBitmap scaled = kiv::ScaleBitmap(picture, 100, rows);
    benchmark::DoNotOptimize(scaled.Pixels.data());
  }
}

BENCHMARK_CAPTURE(ScaleWidePicture, to_1000_rows, 1000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK_CAPTURE(ScaleWidePicture, to_2_rows, 2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // No printer is asked for the paper: the pages are letter size, as without a printer.
  setenv("CUPS_SERVER", "/nonexistent/kiv-bench/cups.sock", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  kiv::bench::RatioReporter reporter;
  reporter.AddRatio("time per row, 40,000 spanning rows/5,000", "LayOut/spans_40000_rows/repeats:3",
                    "LayOut/spans_5000_rows_8_times/repeats:3", 2);
  reporter.AddRatio("time per word, a paragraph of 1,000,000 words/62,500",
                    "LayOut/paragraph_1000000_words/repeats:3", "LayOut/paragraph_62500_words_16_times/repeats:3", 2);
  reporter.AddRatio("a 1,000,000 by 2 picture made 100 by 1,000/made 100 by 2",
                    "ScaleWidePicture/to_1000_rows/repeats:3", "ScaleWidePicture/to_2_rows/repeats:3", 2);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
