// The whole program's start against the least Qt Widgets window and against
// a window showing the same widgets as the main window (the cost of the
// content itself: fonts, text, menus), each as a process of its own: from
// the start of the process to its end, where each program ends after the
// first paint of its window (ORMIX_QUIT_AFTER_START for the program), with
// a data folder of 38 sites, offscreen and without the splash window. What the dynamic loader does (the libraries the
// program links) is in the figure, as the operator waits for it.
//
// Counters: us_per_rt is the wall time of one start, own_cpu_us_per_rt the
// child's user and system time; the pair's ratio is printed at the end.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "paired_main.h"
#include "platform/codepage.h"
#include "site/site_list.h"

extern char** environ;

namespace {

// A home for the started programs: data folder (XDG_DATA_HOME/ormix) with
// `sites` sites in "ormix.ini", and a configuration folder of its own.
struct ProgramHome {
  std::string root;

  explicit ProgramHome(int sites) {
    char pattern[] = "/tmp/ormix-start-bench-XXXXXX";
    const char* made = bench::MakeTempFolder(pattern);
    if (!made) return;
    root = made;
    const std::string data = root + "/data/ormix/";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(root + "/config");
    std::string ini = "[SETUP]\r\nTestOpros=2\r\n";
    for (int i = 1; i <= sites; ++i) {
      const std::string site = "site" + std::to_string(i);
      std::filesystem::create_directories(data + site);
      ini += "[OBJECT" + std::to_string(i) + "]\r\nCfgPath=" + site + "\r\nNAME=Объект " + std::to_string(i) +
             "\r\nCONNECTION=0\r\nRS232=" + std::to_string(i) + "\r\n";
    }
    std::ofstream(data + "ormix.ini", std::ios::binary) << cp::Utf8ToCp1251(ini);
  }
  ~ProgramHome() {
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

  // The environment of a start: ours, with the folders, the platform and
  // the switches replaced.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string item = *e;
      const std::string name = item.substr(0, item.find('='));
      if (name == "XDG_DATA_HOME" || name == "XDG_CONFIG_HOME" || name == "QT_QPA_PLATFORM" ||
          name == "ORMIX_NOSPLASH" || name == "ORMIX_QUIT_AFTER_START")
        continue;
      env.push_back(item);
    }
    env.push_back("XDG_DATA_HOME=" + root + "/data");
    env.push_back("XDG_CONFIG_HOME=" + root + "/config");
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("ORMIX_NOSPLASH=1");
    env.push_back("ORMIX_QUIT_AFTER_START=1");
    return env;
  }
};

struct StartResult {
  bool ok = false;
  double wall_us = 0;
  double cpu_us = 0;
};

// Starts `program` with `env`, output to /dev/null, and waits for its end.
StartResult RunOnce(const std::string& program, const std::vector<std::string>& env) {
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  StartResult result;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return result;
  const auto end = std::chrono::steady_clock::now();
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.wall_us = std::chrono::duration<double, std::micro>(end - start).count();
  auto micro = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
  result.cpu_us = micro(usage.ru_utime) + micro(usage.ru_stime);
  return result;
}

void MeasureStarts(benchmark::State& state, const std::string& program) {
  ProgramHome home(kMaxObjects);
  if (home.root.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::vector<std::string> env = home.Environment();
  // The first start carries the sites over into their "object.par" files,
  // as every later start finds them.
  if (!RunOnce(program, env).ok) {
    state.SkipWithError(("the program did not start and end cleanly: " + program).c_str());
    return;
  }
  double wall = 0;
  double cpu = 0;
  for (auto _ : state) {
    const StartResult run = RunOnce(program, env);
    if (!run.ok) {
      state.SkipWithError("a start failed");
      return;
    }
    state.SetIterationTime(run.wall_us / 1e6);
    wall += run.wall_us;
    cpu += run.cpu_us;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_rt"] = wall / n;
  state.counters["own_cpu_us_per_rt"] = cpu / n;
}

void BM_ProgramStart(benchmark::State& state) { MeasureStarts(state, ORMIX_PROGRAM); }
void BM_MinimalWindowStart(benchmark::State& state) { MeasureStarts(state, MINIMAL_WINDOW_PROGRAM); }
void BM_SimilarWindowStart(benchmark::State& state) { MeasureStarts(state, SIMILAR_WINDOW_PROGRAM); }

ORMIX_BENCHMARK(BM_ProgramStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
ORMIX_BENCHMARK(BM_MinimalWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
ORMIX_BENCHMARK(BM_SimilarWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  return paired::RunPaired(argc, argv,
                           {{"BM_ProgramStart", "BM_MinimalWindowStart"}, {"BM_ProgramStart", "BM_SimilarWindowStart"}});
}
