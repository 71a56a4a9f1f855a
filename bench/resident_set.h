#pragma once
// The process's resident set in kilobytes, for the benchmarks that show
// memory staying flat over many polls.

#include <unistd.h>

#include <cstdio>

inline long ResidentKb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE) / 1024;
}
