#pragma once
// A lock on a folder for the life of a process: a lock file in the folder,
// held with flock(2) on its own open file description and holding the
// holder's process id as text. The kernel drops the lock when the holder
// closes the file or ends in any way (a crash, a kill), so a lock is never
// left behind; the file itself stays and is only read when the lock is
// taken. The descriptor is not handed to started programs (close-on-exec).

#include <sys/types.h>

#include <string>

namespace sys {

class FolderLock {
 public:
  enum class Result {
    kHeld,          // this object holds the lock now
    kHeldByOther,   // another open file description holds it (HolderPid)
    kNotLockable,   // the lock file cannot be opened or locked (LastError)
  };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on `lock_file` without waiting. Writes this process's id
  // into the file only when the lock was taken; a refused attempt writes
  // nothing. The path is copied before anything else, so the call allocates
  // no memory (safe in a forked child of a threaded program).
  Result Acquire(const char* lock_file);
  // Lets the lock go (also done by the destructor).
  void Release();

  bool Held() const { return fd_ >= 0; }
  // The process id written by the holder, after kHeldByOther; 0 when the
  // file did not hold one yet (the holder had just taken it).
  pid_t HolderPid() const { return holder_pid_; }
  // errno of the failure, after kNotLockable.
  int LastError() const { return error_; }

 private:
  int fd_ = -1;
  pid_t holder_pid_ = 0;
  int error_ = 0;
};

}  // namespace sys
