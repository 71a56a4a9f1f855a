#pragma once
// main() of the benchmarks that measure the program against a floor (a raw
// loop on the same kind of line): both run in one process, their repetitions
// interleaved in random order, so that the load of a shared machine falls on
// both alike; at the end the ratio of their medians is printed per pair:
//
//   ratio BM_ComTransaction / BM_RawWritePollRead: wall 1.02, cpu 1.04
//
// Unless given on the command line, the run uses
// --benchmark_enable_random_interleaving=true and 9 repetitions, and shows
// only the aggregates. A benchmark that sets the counters "us_per_rt" and
// "own_cpu_us_per_rt" (wall and own CPU time per round trip) is compared by
// those; any other by its real and CPU time per iteration. A benchmark that
// measures both loops itself and sets the counters "wall_ratio" and
// "cpu_ratio" gets their medians printed the same way.

#include "benchmark_flags.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace paired {

struct Medians {
  double wall = 0;
  double cpu = 0;
};

// The console report, keeping the median of every benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred) continue;
      Medians m{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      const auto wall = run.counters.find("us_per_rt");
      const auto cpu = run.counters.find("own_cpu_us_per_rt");
      if (wall != run.counters.end() && cpu != run.counters.end()) m = Medians{wall->second.value, cpu->second.value};
      medians_[run.run_name.function_name] = m;
      const auto wall_ratio = run.counters.find("wall_ratio");
      const auto cpu_ratio = run.counters.find("cpu_ratio");
      if (wall_ratio != run.counters.end() && cpu_ratio != run.counters.end())
        own_ratios_[run.run_name.function_name] = Medians{wall_ratio->second.value, cpu_ratio->second.value};
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, Medians>& medians() const { return medians_; }
  const std::map<std::string, Medians>& own_ratios() const { return own_ratios_; }

 private:
  std::map<std::string, Medians> medians_;
  std::map<std::string, Medians> own_ratios_;
};

inline bool HasFlag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], name, std::strlen(name)) == 0) return true;
  return false;
}

// Runs every benchmark and prints the ratio of the medians of each pair
// (program, floor). Returns the exit code.
inline int RunPaired(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<std::string> defaults;
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
    defaults.push_back("--benchmark_enable_random_interleaving=true");
  if (!HasFlag(argc, argv, "--benchmark_repetitions")) defaults.push_back("--benchmark_repetitions=9");
  if (!HasFlag(argc, argv, "--benchmark_report_aggregates_only"))
    defaults.push_back("--benchmark_report_aggregates_only=true");
  std::vector<char*> args(argv, argv + argc);
  for (std::string& flag : defaults) args.push_back(flag.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  InitializeBenchmarkFlags(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& [program, floor] : pairs) {
    const auto p = reporter.medians().find(program);
    const auto f = reporter.medians().find(floor);
    if (p == reporter.medians().end() || f == reporter.medians().end() || f->second.wall <= 0 || f->second.cpu <= 0)
      continue;
    std::printf("ratio %s / %s: wall %.2f, cpu %.2f\n", program.c_str(), floor.c_str(), p->second.wall / f->second.wall,
                p->second.cpu / f->second.cpu);
  }
  for (const auto& [name, ratio] : reporter.own_ratios())
    std::printf("ratio %s: wall %.2f, cpu %.2f\n", name.c_str(), ratio.wall, ratio.cpu);
  return 0;
}

}  // namespace paired
