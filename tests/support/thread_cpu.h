#pragma once
// The calling thread's own processor time, for "loads quickly" checks that
// must not depend on how loaded the machine is: the time the thread was
// waiting for a processor is not counted.

#include <time.h>

namespace testsupport {

inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

}  // namespace testsupport
