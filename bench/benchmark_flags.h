#pragma once
// Google Benchmark reads its number flags (--benchmark_min_time=0.05) with
// the C library, which follows LC_NUMERIC. A QApplication sets the locale
// from the environment, so under ru_RU.UTF-8 "0.05" no longer reads as a
// number and the benchmark exits before it starts: the flags are read under
// the C locale and the user's locale is put back for the run itself.

#include <benchmark/benchmark.h>

#include <clocale>
#include <string>

inline void InitializeBenchmarkFlags(int* argc, char** argv) {
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::setlocale(LC_NUMERIC, "C");
  ::benchmark::Initialize(argc, argv);
  std::setlocale(LC_NUMERIC, saved.c_str());
}
