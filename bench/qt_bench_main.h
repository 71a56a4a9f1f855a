#pragma once
// main() of the benchmarks that need a QApplication (offscreen unless the
// environment names a platform).

#include <QApplication>

#include "benchmark_flags.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int RunQtBenchmarks(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InitializeBenchmarkFlags(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
