#pragma once
// One HTTP or HTTPS GET of a small text (the program's update list). The
// body is taken up to `max_bytes`; a longer one is an error. HTTPS
// certificates are verified, TLS 1.2 is the oldest version accepted, and
// only http and https are followed.

#include <cstddef>
#include <string>

struct SHttpGetResult {
  bool ok = false;          // status 200 and the whole body read
  long status = 0;          // HTTP status; 0 when no answer came
  std::string body;
  std::string error;        // why it failed: libcurl's own text for the log
  std::string reason;       // the same in the operator's words, for a box
};

namespace foundation {

SHttpGetResult HttpGetText(const std::string& url, size_t max_bytes, long timeout_ms);

}  // namespace foundation
