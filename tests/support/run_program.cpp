/*
 * Starts child programs with their output sent to a file, and waits for them or stops them.
 * RunProgram() blocks until the child ends, while RunningProgram keeps one child, polls it and its
 * output file, and stops it on destruction or before a new start. A pid of -1 means there is no
 * child to wait for or signal.
 */
#include "support/run_program.h"

#include "support/event_pump.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& output_file) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn call; the list must end with a
  // null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Standard error shares standard output's open file, so both land there in the order written.
    // Append mode keeps what the file already held.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  pid_t pid = -1;
  // Returns an error number rather than setting errno; a name without a slash is looked up in
  // PATH.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

bool RunProgram(const std::vector<std::string>& argv, const std::string& output_file) {
  const pid_t pid = SpawnProgram(argv, output_file);
  if (pid < 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal counts as failure, as does any non-zero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StopProgram(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  // A program that does not end within the hung-test bound of the request
  // is killed, so that a test never waits on it for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  // 0 means still running; the pid (now reaped) or -1 (no such child) ends the loop.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& output_file) {
  Start(argv, output_file);
}

RunningProgram::~RunningProgram() { StopProgram(pid_); }

bool RunningProgram::Start(const std::vector<std::string>& argv, const std::string& output_file) {
  StopProgram(pid_);
  output_file_ = output_file.empty() ? dir_.File("out") : output_file;
  pid_ = SpawnProgram(argv, output_file_);
  return pid_ > 0;
}

std::string RunningProgram::Output() const { return ReadFileBytes(output_file_); }

bool RunningProgram::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // waitpid has reaped the child, so its pid may be reused; forgetting it keeps StopProgram() from
  // signalling another process.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

bool RunningProgram::WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    // The program may have met the condition just before it ended, so it is checked once more.
    if (!Running()) return done();
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool RunningProgram::WaitForOutput(const std::function<bool(const std::string&)>& seen, int timeout_ms) {
  return WaitUntil([&] { return seen(Output()); }, timeout_ms);
}

bool RunningProgram::WaitForOutput(const std::string& part, int timeout_ms) {
  return WaitForOutput([&](const std::string& output) { return output.find(part) != std::string::npos; },
                       timeout_ms);
}

}  // namespace testsupport
