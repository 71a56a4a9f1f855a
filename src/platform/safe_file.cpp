#include "platform/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace sys {
namespace {

std::mutex g_hook_mutex;
RenameHook g_rename_hook;
WriteFaultHook g_write_fault_hook;

// The number of bytes after which a write of `path` is to fail, or -1.
long WriteFaultFor(const std::string& path) {
  WriteFaultHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_write_fault_hook;
  }
  return hook ? hook(path) : -1;
}

int DoRename(const char* from, const char* to) {
  RenameHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    hook = g_rename_hook;
  }
  if (hook) return hook(from, to);
  return ::rename(from, to);
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void SetRenameHookForTests(RenameHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_rename_hook = std::move(hook);
}

void SetWriteFaultHookForTests(WriteFaultHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  g_write_fault_hook = std::move(hook);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, int* error) {
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  // Keep the permissions of the file being replaced; new files get 0644
  // less the umask, like an ordinary open(2).
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
  }
  bool ok = false;
  const long fault = WriteFaultFor(path);
  if (fault >= 0) {
    WriteAll(fd, bytes.substr(0, std::min(bytes.size(), static_cast<size_t>(fault))));
    errno = ENOSPC;
  } else {
    ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  }
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && DoRename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    if (error) *error = saved;
    errno = saved;
    return false;
  }
  if (error) *error = 0;
  return true;
}

bool ReplaceWithFinishedFile(const std::string& finished, const std::string& path, int* error) {
  bool ok = false;
  int saved = 0;
  const int fd = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    saved = errno;
  } else {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    if (WriteFaultFor(path) >= 0) {
      saved = ENOSPC;
    } else if (::fsync(fd) != 0) {
      saved = errno;
    } else {
      ok = true;
    }
    ::close(fd);
  }
  if (ok && DoRename(finished.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    if (fd >= 0) ::unlink(finished.c_str());
    if (error) *error = saved;
    errno = saved;
    return false;
  }
  if (error) *error = 0;
  return true;
}

bool DiscardTemporaryFile(const std::string& temporary) {
  return ::unlink(temporary.c_str()) == 0 || errno == ENOENT;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, int* error) {
  return ReadBoundedFile(path, bytes.max_size() - 1, bytes, error);
}

bool ReadBoundedFile(const std::string& path, size_t limit, std::string& bytes, int* error) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  char buf[65536];
  for (;;) {
    const size_t room = limit - bytes.size() + 1;  // one byte past the limit tells a longer file
    ssize_t n = ::read(fd, buf, room < sizeof buf ? room : sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > limit) {
      ::close(fd);
      bytes.clear();
      bytes.shrink_to_fit();
      if (error) *error = EFBIG;
      errno = EFBIG;
      return false;
    }
  }
  ::close(fd);
  if (error) *error = 0;
  return true;
}

}  // namespace sys
