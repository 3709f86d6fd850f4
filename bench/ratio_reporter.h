#pragma once
// The console output of a benchmark program, followed by the ratios of our times to the
// references measured in the same run ("ratio LABEL: R (target at most T)").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kiv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // CPU time is steadier on a shared machine; real time where the work waits on the disk.
  enum class Clock { Cpu, Real };
  explicit RatioReporter(Clock clock = Clock::Cpu) : clock_(clock) {}

  // target 0: the ratio is printed without a target.
  void AddRatio(std::string label, std::string ours, std::string reference, double target = 0) {
    ratios_.push_back({std::move(label), std::move(ours), std::move(reference), target});
  }

  // Further lines, printed after the ratios.
  std::function<void(const RatioReporter&)> OnFinalize;

  // A benchmark's time in seconds: the median over repetitions when there were several, else the
  // fastest run; 0 when it did not run.
  double Seconds(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    if (auto it = fastest_.find(name); it != fastest_.end()) return it->second;
    return 0;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      const double time = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime()
                                               : run.GetAdjustedRealTime();
      const double seconds = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = seconds;
        continue;
      }
      auto [it, added] = fastest_.emplace(name, seconds);
      if (!added) it->second = std::min(it->second, seconds);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      const double ours = Seconds(ratio.ours);
      const double reference = Seconds(ratio.reference);
      if (ours <= 0 || reference <= 0) continue;
      if (ratio.target > 0) {
        std::printf("ratio %s: %.2f (target at most %g)\n", ratio.label.c_str(), ours / reference,
                    ratio.target);
      } else {
        std::printf("ratio %s: %.2f\n", ratio.label.c_str(), ours / reference);
      }
    }
    if (OnFinalize) OnFinalize(*this);
  }

 private:
  struct Ratio {
    std::string label;
    std::string ours;
    std::string reference;
    double target;
  };
  Clock clock_;
  std::vector<Ratio> ratios_;
  std::map<std::string, double> medians_;
  std::map<std::string, double> fastest_;
};

}  // namespace kiv::bench
