#include "foundation/ini_file_bytes.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/codepage.h"

namespace initext {

bool ReadAllBytes(int fd, std::string& bytes) {
  try {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) return true;
      bytes.append(buf, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::string ToIniFileBytes(const std::string& text) {
  const std::string cp = cp::Utf8ToCp1251(text);
  std::string out;
  out.reserve(cp.size() + cp.size() / 8);
  for (char c : cp) {
    if (c == '\n') out += "\r\n";
    else out.push_back(c);
  }
  return out;
}

}  // namespace initext
