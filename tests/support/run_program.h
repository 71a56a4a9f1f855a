#pragma once
// Starting helper programs from tests (openssl, python3 peers, localedef)
// with an argument vector, never through a shell.

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

// Starts argv[0] (searched on PATH) with stdout and stderr appended to
// `output_file` (or inherited when it is empty). The process id, or -1.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& output_file = "");

// Runs the program to its end; true when it exited with status 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& output_file = "");

// Asks a spawned program to end (SIGTERM) and waits for it.
void StopProgram(pid_t pid);

// A helper program (a simulator of tests/sim, a python peer) running for a
// test: its stdout and stderr go to one file, which a test reads until the
// line it waits for appears; the program is stopped with the object.
class RunningProgram {
 public:
  // Not started yet: Dir() can name the files its arguments mention.
  RunningProgram() = default;
  // Starts `argv` at once (see Start).
  explicit RunningProgram(const std::vector<std::string>& argv, const std::string& output_file = "");
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Starts argv[0] with stdout and stderr appended to `output_file`, or to
  // Dir().File("out") when it is empty. False when it could not start (an
  // empty argv does not start).
  bool Start(const std::vector<std::string>& argv, const std::string& output_file = "");

  // The object's own temporary folder.
  const TempDir& Dir() const { return dir_; }
  const std::string& OutputFile() const { return output_file_; }
  // All the program has printed so far.
  std::string Output() const;

  // True while the started program has not ended (an ended one is reaped).
  bool Running();

  // Polls every 20 ms until `done()` holds: false when `timeout_ms` ran
  // out or the program has ended without it (looked at once more after
  // the end, for what it printed last).
  bool WaitUntil(const std::function<bool()>& done, int timeout_ms);
  // The same on the output: until `seen(Output())` holds, or until the
  // output contains `part`.
  bool WaitForOutput(const std::function<bool(const std::string&)>& seen, int timeout_ms);
  bool WaitForOutput(const std::string& part, int timeout_ms);

 private:
  TempDir dir_;
  std::string output_file_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
