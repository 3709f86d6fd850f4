// Round trips through the real page: a home movie at 30 frames a second asks for the tracking
// (GetTracking), waits until it sees the answer in API._sCommand and reports the time by its own
// clock; 200 times. And start-up: from the server's start and the browser's launch to the home
// movie's first frame (its first command).
//
// A command raised in one frame cannot be answered before the next, so the best round trip is one
// frame. Targets: 99th percentile under two frames (67 ms); start-up under 2.5 seconds.
//
// The reference, measured in the same run, is a plain thread of this process keeping a 30 frames a
// second clock: the 99th percentile of its frame intervals is what any frame-paced program gets on
// this machine, where a process now and then wakes tens of milliseconds late. A round trip that is
// one frame on a perfect machine is one such interval here, so p99_vs_clock near 1 means the host
// adds nothing, and under 2 keeps the two-frame budget whatever the machine's jitter. The movie also
// counts the frames it waited (p99_frames).
//
// Needs Debian's chromium and the Ruffle bundle (scripts/web-deps.sh); without them the benchmark
// reports that it was skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "../tests/web/headless_browser.h"
#include "../tests/web/test_movies.h"
#include "app/form_kiv.h"
#include "flashhost/web_host.h"
#include "platform/paths.h"
#include "support/file_functions.h"

namespace {

using namespace kiv;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTrips = 200;
using web_test::kChromium;

std::optional<fs::path> WebFolder() {
  if (const char* given = std::getenv("KIV_WEB_DIR"); given && *given) return fs::path(given);
  std::error_code error;
  for (fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path(); !folder.empty();
       folder = folder.parent_path()) {
    if (fs::exists(folder / "web/page/index.html", error)) return folder / "web";
    if (folder == folder.root_path()) break;
  }
  return std::nullopt;
}

// A 30 frames a second clock on a thread of its own, recording the interval between its wake-ups
// until stopped.
class FrameClock {
 public:
  explicit FrameClock(double frame_ms) {
    thread_ = std::thread([this, frame_ms] {
      const auto frame = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double, std::milli>(frame_ms));
      Clock::time_point last = Clock::now();
      Clock::time_point due = last + frame;
      while (!stop_) {
        std::this_thread::sleep_until(due);
        const Clock::time_point now = Clock::now();
        intervals_.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        due += frame;
      }
    });
  }
  std::vector<double> Stop() {
    stop_ = true;
    thread_.join();
    return std::move(intervals_);
  }

 private:
  std::atomic<bool> stop_ = false;
  std::vector<double> intervals_;
  std::thread thread_;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void BM_GetTrackingRoundTrip(benchmark::State& state) {
  const std::optional<fs::path> web = WebFolder();
  if (!web || ::access(kChromium, X_OK) != 0 ||
      !fs::exists(*web / "node_modules/@ruffle-rs/ruffle/ruffle.js")) {
    state.SkipWithError("needs /usr/bin/chromium and the Ruffle bundle (scripts/web-deps.sh)");
    return;
  }
  const std::string scratch = MakeUniqueTempFolder("kivbench");
  web_test::WriteTestCourse(fs::path(scratch) / "course", web_test::BenchHomeMovie(kTrips),
                            web_test::RoadScoMovie());

  const double frame_ms = 1000.0 / 30.0;
  std::vector<double> trips;
  std::vector<double> frames_waited;
  std::vector<double> clock_intervals;
  double startup_ms = 0;
  for (auto _ : state) {
    trips.clear();
    SetProgramFolder(scratch + "/course/");
    TWebHostOptions options;
    options.CourseFolder = scratch + "/course/";
    options.PageFolder = (*web / "page").string();
    options.RuffleFolder = (*web / "node_modules/@ruffle-rs/ruffle").string();
    TWebHost host(options);
    const Clock::time_point launch = Clock::now();
    host.LoadPlayerCode();
    std::optional<web_test::HeadlessBrowser> browser;
    browser.emplace(host.PageAddress(), scratch + "/profile");

    TFormKIV form(host);
    std::optional<Clock::time_point> first_frame;
    form.RichEditDebug().OnLine = [&](const std::string& line) {
      if (!first_frame && line.starts_with("Started")) first_frame = Clock::now();
      if (line.starts_with("Trip : ")) {
        std::istringstream fields(line.substr(7));
        double ms = 0, frames = 0;
        fields >> ms >> frames;
        trips.push_back(ms);
        frames_waited.push_back(frames);
      }
      if (line.starts_with("BenchDone")) host.Terminate();
    };
    std::unique_ptr<TTimer> give_up = host.CreateTimer(60000, [&] { host.Terminate(); });
    give_up->SetEnabled(true);
    form.FormCreate();
    form.FormShow();
    FrameClock reference(frame_ms);
    host.Run();
    clock_intervals = reference.Stop();
    browser.reset();
    if (first_frame) {
      startup_ms = std::chrono::duration<double, std::milli>(*first_frame - launch).count();
    }
  }
  DeleteFolderTree(scratch, true);
  if (trips.size() != static_cast<size_t>(kTrips)) {
    state.SkipWithError("the movie did not finish its round trips");
    return;
  }
  const double p99 = Percentile(trips, 0.99);
  const double clock_p99 = Percentile(clock_intervals, 0.99);
  state.counters["median_ms"] = Percentile(trips, 0.5);
  state.counters["p99_ms"] = p99;  // target: under 67
  state.counters["max_ms"] = *std::max_element(trips.begin(), trips.end());
  state.counters["frame_ms"] = frame_ms;
  state.counters["p99_in_frames"] = p99 / frame_ms;  // target: under 2
  state.counters["p99_frames"] = Percentile(frames_waited, 0.99);
  state.counters["clock_p99_ms"] = clock_p99;
  state.counters["p99_vs_clock"] = p99 / clock_p99;  // target: under 2
  state.counters["startup_ms"] = startup_ms;          // target: under 2500
  state.counters["startup_vs_target"] = startup_ms / 2500.0;
}
BENCHMARK(BM_GetTrackingRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
