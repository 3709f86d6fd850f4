// The LMS runtime's storage against plain references, for a learner with 200 sessions of a
// 100-SCO course in mode "file":
//  - LMSCommit (tracking.xml and users.xml) against writing the same two files the same safe way
//    with plain POSIX calls (temporary file, write, fsync, rename);
//  - LMSLoad against reading the same tracking.xml and parsing it with pugixml.
// Run with --benchmark_repetitions=N to compare medians; disk times vary a lot from run to run.
// At the end the ratios are printed with their targets (commit at most 3, load at most 5).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "course/parcours.h"
#include "lms/lms_api.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "ratio_reporter.h"

namespace {

constexpr int kSessions = 200;
constexpr int kScos = 100;

struct Setup {
  std::string folder;
  kiv::TParcours course;
  std::unique_ptr<kiv::TLMSAPI> api;
  std::string tracking_file;
  std::string users_file;
  std::string tracking_bytes;
  std::string users_bytes;

  Setup() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kiv-lms-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    for (int i = 1; i <= kScos; ++i) {
      auto sco = std::make_unique<kiv::TSCO>();
      sco->Title = u"Le\u00E7on " + kiv::Wide(std::to_string(i)) + u" : introduction";
      sco->MasteryScore = 80;
      course.AddSCO(std::move(sco));
    }
    api = Runtime();
    for (int s = 0; s < kSessions; ++s) {
      api->AddSession(std::make_unique<kiv::TSessionTracking>(&course));
      for (auto& unit : api->Sessions.back()->Units) {
        const int seed = s * 131 + std::stoi(kiv::WideToAnsi(unit->Id));
        unit->LessonLocation = kiv::Wide(std::to_string(seed % 20 + 1));
        unit->LessonStatus = seed % 3 ? u"completed" : u"incomplete";
        unit->Score = kiv::Wide(std::to_string(seed % 101));
        unit->SessionTime = u"00:" + kiv::Wide(std::to_string(10 + seed % 50)) + u":07";
        unit->SuspendData = u"v=2|page=" + kiv::Wide(std::to_string(seed % 37)) +
                            u"|answers=1,0,3,2,4,1,0,2|note=r\u00E9ponse " +
                            kiv::Wide(std::to_string(seed)) + u"|a=1&b=2";
      }
    }
    api->LoadUsers();  // nothing stored yet: the store of this place is known to be empty
    for (int u = 0; u < 30; ++u) {
      api->Users->AddUser(u"learner" + kiv::Wide(std::to_string(u)), u"secret", u"12/12/2026");
    }
    api->LMSCommit();
    tracking_file = folder + "/course42/learner/tracking.xml";
    users_file = folder + "/course42/users.xml";
    tracking_bytes = *kiv::ReadFileBytes(tracking_file);
    users_bytes = *kiv::ReadFileBytes(users_file);
  }
  ~Setup() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::unique_ptr<kiv::TLMSAPI> Runtime() {
    auto runtime = std::make_unique<kiv::TLMSAPI>(&course);
    runtime->TrackMode = u"file";
    runtime->TrackPath = kiv::AnsiToWide(folder);
    runtime->TrackingId = u"course42";
    runtime->Login = u"learner";
    return runtime;
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void PlainWrites(const Setup& setup);

// The commit and the plain writes take turns in both benchmarks, each timing only its own part,
// so that both meet the same state of the disk (the other's pages still being written back).
void LMSCommit(benchmark::State& state) {
  Setup& setup = Shared();
  for (auto _ : state) {
    PlainWrites(setup);
    const auto start = std::chrono::steady_clock::now();
    setup.api->LMSCommit();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(
      state.iterations() * (setup.tracking_bytes.size() + setup.users_bytes.size())));
}

void SafeWrite(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".plain";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
  if (::rename(temp.c_str(), (path + ".ref").c_str()) != 0) std::abort();
}

void PlainWrites(const Setup& setup) {
  SafeWrite(setup.tracking_file, setup.tracking_bytes);
  SafeWrite(setup.users_file, setup.users_bytes);
}

void PlainSafeWrites(benchmark::State& state) {
  Setup& setup = Shared();
  for (auto _ : state) {
    setup.api->LMSCommit();
    const auto start = std::chrono::steady_clock::now();
    PlainWrites(setup);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(
      state.iterations() * (setup.tracking_bytes.size() + setup.users_bytes.size())));
}

void LMSLoad(benchmark::State& state) {
  Setup& setup = Shared();
  auto runtime = setup.Runtime();
  for (auto _ : state) {
    runtime->LMSLoad();
    benchmark::DoNotOptimize(runtime->Sessions.size());
  }
  if (runtime->Sessions.size() != kSessions) state.SkipWithError("sessions lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.tracking_bytes.size()));
}

void ReadAndParsePugixml(benchmark::State& state) {
  Setup& setup = Shared();
  for (auto _ : state) {
    const int fd = ::open(setup.tracking_file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    ::close(fd);
    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size())) std::abort();
    benchmark::DoNotOptimize(document.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * setup.tracking_bytes.size()));
}

BENCHMARK(LMSCommit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PlainSafeWrites)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(LMSLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadAndParsePugixml)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("tracking.xml: %zu bytes, users.xml: %zu bytes\n", Shared().tracking_bytes.size(),
              Shared().users_bytes.size());
  kiv::bench::RatioReporter reporter(kiv::bench::RatioReporter::Clock::Real);
  reporter.AddRatio("LMSCommit / plain safe writes", "LMSCommit/manual_time",
                    "PlainSafeWrites/manual_time", 3);
  reporter.AddRatio("LMSLoad / read + pugixml parse", "LMSLoad/real_time",
                    "ReadAndParsePugixml/real_time", 5);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
