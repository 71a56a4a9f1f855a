#pragma once
// Starting helper programs from tests (openssl, python3 peers, localedef)
// with an argument vector, never through a shell.

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// Starts argv[0] (searched on PATH) with stdout and stderr appended to
// `output_file` (or inherited when it is empty). The process id, or -1.
pid_t SpawnProgram(const std::vector<std::string>& argv, const std::string& output_file = "");

// Runs the program to its end; true when it exited with status 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& output_file = "");

// Asks a spawned program to end (SIGTERM) and waits for it.
void StopProgram(pid_t pid);

}  // namespace testsupport
