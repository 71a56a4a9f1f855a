#pragma once
// What every benchmark program shares: how the command line is read and how
// a benchmark is registered.
//
// Google Benchmark reads its number flags (--benchmark_min_time=0.05) with
// the C library, which follows LC_NUMERIC. A QApplication sets the locale
// from the environment, so under ru_RU.UTF-8 "0.05" no longer reads as a
// number and the benchmark exits before it starts: the flags are read under
// the C locale and the user's locale is put back for the run itself.
//
// Benchmarks are registered with ORMIX_BENCHMARK(BM_Name), which takes the
// same settings as BENCHMARK(BM_Name)->... . With ORMIX_BENCH_ONCE=1 in the
// environment every benchmark's body runs one iteration, once: the
// iteration counts, minimum times and repetitions set in code (and the
// repetitions of the command line) give way. The tests run every benchmark
// so, to see that each still runs to its end; nothing is timed then.

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

inline void InitializeBenchmarkFlags(int* argc, char** argv) {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::setlocale(LC_NUMERIC, "C");
  ::benchmark::Initialize(argc, argv);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

namespace bench_registration {

// True when ORMIX_BENCH_ONCE is set to anything but "" or "0".
inline bool RunOnce() {
  static const bool once = [] {
    const char* value = std::getenv("ORMIX_BENCH_ONCE");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
  }();
  return once;
}

// A registered benchmark's settings, as Google Benchmark's own, except that
// under RunOnce() its timing settings are left out for one iteration.
class Registration {
 public:
  explicit Registration(::benchmark::internal::Benchmark* benchmark) : benchmark_(benchmark) {
    if (RunOnce()) benchmark_->Iterations(1)->Repetitions(1);
  }
  Registration* operator->() { return this; }

  Registration& Arg(int64_t x) { return Set(benchmark_->Arg(x)); }
  Registration& Args(const std::vector<int64_t>& args) { return Set(benchmark_->Args(args)); }
  Registration& ArgsProduct(const std::vector<std::vector<int64_t>>& args) {
    return Set(benchmark_->ArgsProduct(args));
  }
  Registration& ArgName(const std::string& name) { return Set(benchmark_->ArgName(name)); }
  Registration& ArgNames(const std::vector<std::string>& names) { return Set(benchmark_->ArgNames(names)); }
  Registration& Unit(::benchmark::TimeUnit unit) { return Set(benchmark_->Unit(unit)); }
  Registration& UseRealTime() { return Set(benchmark_->UseRealTime()); }
  Registration& UseManualTime() { return Set(benchmark_->UseManualTime()); }
  Registration& MeasureProcessCPUTime() { return Set(benchmark_->MeasureProcessCPUTime()); }

  Registration& Iterations(::benchmark::IterationCount n) {
    if (!RunOnce()) benchmark_->Iterations(n);
    return *this;
  }
  Registration& MinTime(double seconds) {
    if (!RunOnce()) benchmark_->MinTime(seconds);
    return *this;
  }
  Registration& Repetitions(int n) {
    if (!RunOnce()) benchmark_->Repetitions(n);
    return *this;
  }

 private:
  Registration& Set(::benchmark::internal::Benchmark*) { return *this; }

  ::benchmark::internal::Benchmark* benchmark_;
};

}  // namespace bench_registration

#define ORMIX_BENCHMARK(...)                                                                     \
  static ::bench_registration::Registration BENCHMARK_PRIVATE_NAME(_ormix_benchmark_) BENCHMARK_UNUSED = \
      ::bench_registration::Registration(::benchmark::internal::RegisterBenchmarkInternal(        \
          new ::benchmark::internal::FunctionBenchmark(#__VA_ARGS__, &__VA_ARGS__)))
