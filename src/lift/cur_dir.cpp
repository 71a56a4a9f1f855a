/*
 * Remembers getcwd's path on construction; the destructor returns there unless getcwd failed.
 */
#include "lift/cur_dir.h"

#include <unistd.h>

#include <climits>

CURDIR::CURDIR() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer)) saved_ = buffer;
}

CURDIR::~CURDIR() {
  if (!saved_.empty()) (void)!chdir(saved_.c_str());
}
