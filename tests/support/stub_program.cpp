/*
 * Writes shell scripts that stand in for other programs and reads back the arguments they were
 * started with. The script records a count and then one line per argument, and the reader checks
 * the lines against that count. ScopedEnv changes this process's environment, which programs
 * started meanwhile normally inherit.
 */
#include "support/stub_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace testsupport {

void WriteShellScript(const std::string& path, const std::string& body) {
  WriteFileBytes(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
}

// The path is put between single quotes, so it must hold none itself. Each run replaces the record
// of the one before.
std::string RecordArgumentsScript(const std::string& record_file, int exit_code) {
  // The record is written to a temporary name and renamed, so a reader never
  // sees half of it.
  return "tmp='" + record_file + ".tmp'\n"
         "printf '%s\\n' \"$#\" > \"$tmp\"\n"
         "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$tmp\"; done\n"
         "mv \"$tmp\" '" + record_file + "'\n"
         "exit " + std::to_string(exit_code) + "\n";
}

std::optional<std::vector<std::string>> ReadRecordedArguments(const std::string& record_file, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string text;
  for (;;) {
    text = ReadFileBytes(record_file);
    // The file is read before the clock is looked at, so a time-out of 0 still reads once.
    if (!text.empty() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (text.empty()) return std::nullopt;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  size_t count = std::strtoul(line.c_str(), nullptr, 10);
  std::vector<std::string> args;
  while (std::getline(in, line)) args.push_back(line);
  // An argument with a line break in it fails here: "a\nb" alone records count 1 but reads back as
  // 2 lines.
  if (args.size() != count) return std::nullopt;
  return args;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Copied at once, because the setenv below may invalidate the pointer from getenv.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace testsupport
