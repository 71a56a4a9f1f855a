#pragma once
// The CPU clock of another thread of this process: for the benchmarks whose
// exchanges run on a worker thread the bench does not own.

#include <dirent.h>
#include <sys/types.h>
#include <time.h>

#include <cstdlib>
#include <functional>
#include <set>

// The ids of this process's threads.
inline std::set<pid_t> Tasks() {
  std::set<pid_t> tasks;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') tasks.insert(static_cast<pid_t>(std::atoi(e->d_name)));
    ::closedir(dir);
  }
  return tasks;
}

// The thread that `start` makes (0 when none is seen).
inline pid_t StartedThread(const std::function<void()>& start) {
  const std::set<pid_t> before = Tasks();
  start();
  for (pid_t t : Tasks())
    if (!before.count(t)) return t;
  return 0;
}

// The CPU seconds of thread `tid` of this process, -1 once it has ended:
// the kernel's per-thread CPU clock (what pthread_getcpuclockid gives for a
// pthread), made from the thread's id.
inline double CpuSecondsOf(pid_t tid) {
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
  timespec ts{};
  if (tid <= 0 || ::clock_gettime(clock, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
