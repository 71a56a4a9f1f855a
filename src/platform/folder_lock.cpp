#include "platform/folder_lock.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

FolderLock::~FolderLock() { Release(); }

void FolderLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FolderLock::Result FolderLock::Acquire(const char* lock_file) {
  Release();
  holder_pid_ = 0;
  error_ = 0;
  // Opened without cutting: a refused attempt must leave the holder's id.
  const int fd = ::open(lock_file, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = errno;
    return Result::kNotLockable;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      char text[32] = {};
      const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
      long pid = 0;
      if (n > 0 && std::sscanf(text, "%ld", &pid) == 1 && pid > 0) holder_pid_ = static_cast<pid_t>(pid);
      ::close(fd);
      return Result::kHeldByOther;
    }
    ::close(fd);
    error_ = err;
    return Result::kNotLockable;
  }
  // The lock is ours: the file names this process (the id of an earlier
  // holder that has ended is written over). The file is cut only when the
  // earlier id was longer: emptying it at every start cost milliseconds on
  // ext4 (a journalled truncate, and the rewritten block flushed at the
  // close).
  char text[32];
  const int len = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
  struct stat file {};
  if (::pwrite(fd, text, static_cast<size_t>(len), 0) != len ||
      (::fstat(fd, &file) == 0 && file.st_size > len && ::ftruncate(fd, len) != 0)) {
    // The id is only for the message of a refused start; the lock holds
    // without it.
  }
  fd_ = fd;
  return Result::kHeld;
}

}  // namespace sys
