#pragma once
// Wake-ups of the process's threads, for "a program at rest waits on
// events" checks: each thread's voluntary context switches (a return from a
// sleep, a poll or a lock wait) from /proc/self/task/*/status. A thread that
// polls on a 1 ms sleep makes about a thousand a second; one that waits on
// its events makes a few. A loaded machine only makes fewer of them (being
// put off a processor is an involuntary switch).

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace testsupport {

// Voluntary context switches by thread id, of every thread now running.
inline std::map<long, uint64_t> ThreadWakeUps() {
  std::map<long, uint64_t> counts;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      static const std::string kKey = "voluntary_ctxt_switches:";
      if (line.rfind(kKey, 0) != 0) continue;
      counts[std::stol(task.path().filename().string())] = std::stoull(line.substr(kKey.size()));
      break;
    }
  }
  return counts;
}

// The wake-ups of the process's other threads (all but the caller) since
// `before` was taken; a thread started since then counts all of its own.
inline uint64_t OtherThreadsWakeUpsSince(const std::map<long, uint64_t>& before) {
  const long self = static_cast<long>(::syscall(SYS_gettid));
  uint64_t total = 0;
  for (const auto& [tid, count] : ThreadWakeUps()) {
    if (tid == self) continue;
    const auto was = before.find(tid);
    total += was == before.end() || was->second > count ? count : count - was->second;
  }
  return total;
}

}  // namespace testsupport
