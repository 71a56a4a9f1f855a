/*
 * Replaces files by renaming a finished temporary file over the old name, and reads files whole
 * within a bound. Both replacing functions set permissions, flush, and reach the rename only when
 * each earlier checked step succeeded, so a failure before it leaves the old name as it was.
 * Reading checks the kind and size before taking any bytes; its error code can then be turned into
 * Russian text for the operator. The test hooks are shared state behind one mutex and stand in for
 * a full disk or a failing rename.
 */
#include "platform/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/win_errors.h"

namespace sys {
namespace {

std::mutex g_hook_mutex;
RenameHook g_rename_hook;
WriteFaultHook g_write_fault_hook;

// The number of bytes after which a write of `path` is to fail, or -1.
long WriteFaultFor(const std::string& path) {
  // The hook is copied under the lock and called after its release, so a hook that itself sets a
  // hook does not deadlock on the mutex.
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

// write(2) may take only part of the bytes, so the loop moves on by what was taken: 10 bytes with
// 6 accepted leave 4 for the next call. An interrupted call is repeated; another error ends the
// loop with errno still set for the caller.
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
  // mkstemp replaces the X's inside `tmp` itself, so from here on `tmp` holds the real name that
  // the rename and unlink need. The name starts with `path`, which keeps both in one folder and
  // lets the rename replace the old file in one step.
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
    // A fault count beyond the data is cut to its length: 10 for a 4-byte text writes all 4. The
    // call still fails, because `ok` stays false.
    WriteAll(fd, bytes.substr(0, std::min(bytes.size(), static_cast<size_t>(fault))));
    errno = ENOSPC;
  } else {
    ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  }
  // Taken before close and unlink, which may overwrite errno.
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
    // When nothing exists at `path`, the finished file keeps the mode it already has.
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

bool ReadWholeFile(const std::string& path, size_t limit, std::string& bytes, int* error) {
  bytes.clear();
  // Leaves room for the extra byte, so that limit + 1 neither wraps around nor exceeds what a
  // string can hold.
  limit = std::min(limit, bytes.max_size() - 1);
  int fd = -1;
  // `code` is passed by value, so the errno handed in survives the close.
  const auto fail = [&](int code) {
    if (fd >= 0) ::close(fd);
    bytes.clear();
    bytes.shrink_to_fit();
    if (error) *error = code;
    errno = code;
    return false;
  };
  // A pipe or a device is refused before it is opened: opening a pipe with
  // no writer would wait for one, and a device may never end.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(ENODEV);
  // Should a pipe have taken the name since the check above, O_NONBLOCK keeps the open from
  // waiting for a writer.
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  // The name may have been replaced between the two looks.
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(ENODEV);
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return fail(EFBIG);
  // Read straight into the string, sized by the file's size and one byte
  // more, which tells a file that grew since; growing stops one byte past
  // the limit.
  size_t got = 0;
  bytes.resize(static_cast<size_t>(st.st_size) + 1);
  for (;;) {
    if (got == bytes.size()) {
      if (got > limit) return fail(EFBIG);
      // Doubles the buffer without passing limit + 1. With a limit of 100, a full 50 becomes 100
      // and then 101; filling that last byte proves the file too long. `got` is at least 1 here,
      // so the size does grow.
      bytes.resize(std::min(limit - got < got ? limit + 1 : got * 2, limit + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > limit) return fail(EFBIG);
  bytes.resize(got);
  ::close(fd);
  if (error) *error = 0;
  return true;
}

std::string FileSizeText(size_t bytes) {
  constexpr size_t kKb = 1024, kMb = kKb * 1024;
  // Only exact multiples take the larger unit, so no bound is rounded: 16777216 gives 16 МБ,
  // 1572864 gives 1536 КБ and 1500 stays in bytes.
  if (bytes >= kMb && bytes % kMb == 0) return std::to_string(bytes / kMb) + " МБ";
  if (bytes >= kKb && bytes % kKb == 0) return std::to_string(bytes / kKb) + " КБ";
  return std::to_string(bytes) + " байт";
}

std::string WholeFileReadReason(size_t limit, int error) {
  switch (error) {
    case EFBIG: return "файл больше " + FileSizeText(limit);
    case EISDIR: return "это папка, а не файл";
    case ENODEV: return "это не файл, а канал или устройство";
    default: {
      const std::string text = win::SystemMessageText(win::ErrnoToWin32(error));
      // An error without a system text is shown as its errno number.
      return text.empty() ? std::to_string(error) : text;
    }
  }
}

std::string WholeFileReadText(const std::string& path, size_t limit, int error) {
  return "Не удалось прочитать файл " + path + ": " + WholeFileReadReason(limit, error);
}

bool IsWholeFileRefusal(int error) { return error == EFBIG || error == EISDIR || error == ENODEV; }

}  // namespace sys
