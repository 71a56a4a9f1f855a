/*
 * Starts programs from an argument vector, without a shell, and waits for them with or without a
 * time limit. SpawnSetup prepares the child's signals and descriptors. SpawnProcess leaves the
 * child to its caller, who has to reap it through WaitProcess, WaitProcessFor or ReapInBackground;
 * RunAndCapture and OpenDocument see to that themselves. A failed start comes back as an errno
 * value, apart from the exit code.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace sys {
namespace {

// Follows the shell's convention for signals: a child ended by SIGKILL (9) gives 137, the same as
// one that exits with 137 by itself.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Everything a spawn needs besides the argument vector.
class SpawnSetup {
 public:
  SpawnSetup() {
    ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    if (!ok_) return;
    ok_ = posix_spawnattr_init(&attr_) == 0;
    // ok_ stays false from here, so the destructor skips its cleanup and the file actions have to
    // be released now.
    if (!ok_) {
      posix_spawn_file_actions_destroy(&actions_);
      return;
    }
    // The child starts with the usual signal state whatever the program has
    // set for itself (an ignored SIGPIPE would otherwise be inherited).
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attr_, &empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    if (!ok_) return;
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }

  // Starts the program; the descriptors above 2 are closed in the child (no
  // handle inheritance).
  int Spawn(const std::vector<std::string>& argv, const std::string& folder, pid_t* pid) {
    if (!ok_) return ENOMEM;
    if (argv.empty() || argv[0].empty()) return ENOENT;
    if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()) != 0) return ENOMEM;
    // File actions run in the order they were added. Coming last, this leaves the caller's
    // redirections working: the pipe is copied to descriptor 1 before its original is closed. Each
    // Spawn adds its actions again, so a setup serves one start.
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) return ENOMEM;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = -1;
    int rc = posix_spawnp(&child, args[0], &actions_, &attr_, args.data(), environ);
    if (rc != 0) return rc;
    if (pid) *pid = child;
    return 0;
  }

 private:
  bool ok_ = false;
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

}  // namespace

int SpawnProcess(const std::vector<std::string>& argv, const std::string& folder, pid_t* pid) {
  SpawnSetup setup;
  return setup.Spawn(argv, folder, pid);
}

int WaitProcess(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, 0);
    if (r == pid) return ExitCodeOf(status);
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

// Polls every 10 ms. False means the child still runs and still has to be reaped; with a timeout
// of 0 it is checked once. True with exit code -1 means that waitpid had no status to give.
bool WaitProcessFor(pid_t pid, int timeout_ms, int* exit_code) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (exit_code) *exit_code = ExitCodeOf(status);
      return true;
    }
    if (r < 0 && errno != EINTR) {
      // Not our child any more (already reaped): nothing to wait for.
      if (exit_code) *exit_code = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// An ended child stays a zombie until it is waited for; the detached thread does this without
// holding up the caller.
void ReapInBackground(pid_t pid) {
  if (pid <= 0) return;
  std::thread([pid] { WaitProcess(pid); }).detach();
}

// Returns 0 once the program has ended, whatever its exit code; exit_code is written only then.
// The timeout applies to the output and again to the ending after it, so 2000 ms can take about
// 4000 in all.
int RunAndCapture(const std::vector<std::string>& argv, int timeout_ms, std::string* output, int* exit_code,
                  size_t max_output) {
  if (output) output->clear();
  int fds[2];
  // O_CLOEXEC keeps both ends out of other programs started meanwhile; the copy that dup2 makes on
  // descriptor 1 does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  SpawnSetup setup;
  if (!setup.ok()) {
    ::close(fds[0]);
    ::close(fds[1]);
    return ENOMEM;
  }
  posix_spawn_file_actions_addopen(setup.actions(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(setup.actions(), fds[1], 1);
  posix_spawn_file_actions_addopen(setup.actions(), 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // The parent's write end is closed right after the start, because read reports the end of output
  // only when no writer is left.
  int rc = setup.Spawn(argv, std::string(), &pid);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return rc;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool timed_out = false;
  char buffer[4096];
  for (;;) {
    // Worked out anew in each round from the fixed deadline, so a program that keeps writing
    // little by little cannot stretch the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      timed_out = n == 0;
      break;
    }
    ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of output
    // Beyond max_output the data is still read but dropped, since a full pipe would block the
    // child. With a limit of 5000, a first read of 4096 bytes leaves room for 904.
    if (output && output->size() < max_output)
      output->append(buffer, std::min(static_cast<size_t>(got), max_output - output->size()));
  }
  ::close(fds[0]);
  if (timed_out) {
    ::kill(pid, SIGKILL);
    // A killed child still has to be reaped; after SIGKILL this wait is normally short.
    WaitProcess(pid);
    return ETIMEDOUT;
  }
  // The output ended; the program may still be finishing.
  int code = -1;
  if (!WaitProcessFor(pid, timeout_ms, &code)) {
    ::kill(pid, SIGKILL);
    WaitProcess(pid);
    return ETIMEDOUT;
  }
  if (exit_code) *exit_code = code;
  return 0;
}

std::string DocumentOpenerProgram() {
  const char* v = std::getenv("ORMIX_OPENER");
  // An empty variable counts as unset. The value is used whole as the program's name, so arguments
  // in it are not split off.
  return v && *v ? v : "xdg-open";
}

std::string TerminalProgram() {
  const char* v = std::getenv("ORMIX_TERMINAL");
  return v && *v ? v : "x-terminal-emulator";
}

OpenResult OpenDocument(const std::string& path, int wait_ms) {
  OpenResult result;
  std::string argument = path;
  // Keeps the opener from taking a file name for an option: "-a.txt" becomes "./-a.txt", the same
  // file.
  if (!argument.empty() && argument[0] == '-') argument = "./" + argument;
  pid_t pid = -1;
  result.start_error = SpawnProcess({DocumentOpenerProgram(), argument}, std::string(), &pid);
  if (result.start_error != 0) return result;
  int code = 0;
  if (!WaitProcessFor(pid, wait_ms, &code)) {
    // Still busy handing the document on (or it runs the viewer itself):
    // the request was taken.
    ReapInBackground(pid);
    result.accepted = true;
    return result;
  }
  result.exit_code = code;
  result.accepted = code == 0;
  return result;
}

}  // namespace sys
