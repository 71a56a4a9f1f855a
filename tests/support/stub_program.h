#pragma once
// Stand-in programs and environment changes for tests of code that starts
// other programs (openers, terminals, PuTTY, systemctl).

#include <optional>
#include <string>
#include <vector>
#include "support/event_pump.h"

namespace testsupport {

// Writes an executable /bin/sh script with the given body (after the
// "#!/bin/sh" line); fails the test when it cannot.
void WriteShellScript(const std::string& path, const std::string& body);

// A script body that appends its argument count and then each argument on a
// line of its own to `record_file`, then exits with `exit_code`.
std::string RecordArgumentsScript(const std::string& record_file, int exit_code = 0);

// The arguments recorded by RecordArgumentsScript (one call), or nullopt when
// the file is missing or its count does not match. Waits up to timeout_ms
// for the file to be complete (the program may run in the background).
std::optional<std::vector<std::string>> ReadRecordedArguments(const std::string& record_file,
                                                              int timeout_ms = kHungTestMs);

// Sets an environment variable (or removes it with nullopt) for the life of
// the object and restores the old value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace testsupport
