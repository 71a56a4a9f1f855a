/*
 * Maps Win32-style file calls onto POSIX descriptors and reports their outcome through error,
 * last_error and count. Open turns the access, share and creation values into open flags and a
 * lock, and stores the descriptor only when every step has succeeded. Most operations clear
 * last_error first and leave through Finish, the one place that raises. The text helpers are built
 * on these calls: WriteLine and WriteHexLine go through Write, while ReadLine reads ahead and then
 * moves the position back to the end of its line.
 */
#include "foundation/file_handle.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/text_hex.h"
#include "platform/win_errors.h"

namespace {

// GetPosition returns this value on failure, so it can't also be a valid position; the highest one
// accepted is 0xFFFFFFFE.
constexpr uint32_t kInvalidPosition = 0xFFFFFFFFu;
constexpr uint32_t kMaxHexLineBytes = 199;

// Call it right after the failing call, because later system calls may overwrite errno.
uint32_t LastSystemError() { return win::ErrnoToWin32(errno); }

bool ParentFolderExists(const char* file_name) {
  std::string folder = file_name;
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current folder
  // "data/log/a.txt" is cut to "data/log", while "/a.txt" keeps its slash and gives "/", since an
  // empty path would fail in stat.
  folder.resize(slash == 0 ? 1 : slash);
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFileLineBreak(char c) { return c == '\r' || c == '\n'; }

// open(2) access flags of a Win32 desired access.
int AccessFlags(uint32_t access) {
  const bool all = (access & GENERIC_ALL) != 0;
  const bool rd = all || (access & GENERIC_READ) != 0;
  const bool wr = all || (access & GENERIC_WRITE) != 0;
  if (rd && wr) return O_RDWR;
  if (wr) return O_WRONLY;
  // Access without any of the three bits also ends here, but Read still refuses it, because
  // WantsRead checks the original access value.
  return O_RDONLY;
}

bool WantsWrite(uint32_t access) { return (access & (GENERIC_WRITE | GENERIC_ALL)) != 0; }
bool WantsRead(uint32_t access) { return (access & (GENERIC_READ | GENERIC_ALL)) != 0; }

// The flock(2) operation that stands for a share mode (see the header).
int LockFor(uint32_t access, uint32_t share) {
  const bool share_read = (share & FILE_SHARE_READ) != 0;
  const bool share_write = (share & FILE_SHARE_WRITE) != 0;
  // 0 can stand for "no lock" because LOCK_SH and LOCK_EX are both nonzero.
  if (share_read && share_write) return 0;
  if (share_read && !WantsWrite(access)) return LOCK_SH;
  // Read and write access with only FILE_SHARE_READ lands here, and so does any access with share
  // mode 0.
  return LOCK_EX;
}

}  // namespace

TFile::TFile(bool throw_on_error) : throw_on_error(throw_on_error) {}

TFile::TFile(const char* file_name, uint32_t desired_access, uint32_t share_mode,
             uint32_t creation_disposition, uint32_t attributes, bool throw_on_error)
    : throw_on_error(throw_on_error) {
  // If Open raises here, the destructor won't run; no descriptor leaks, because Open raises only
  // before handle_ is set and closes its own fd first.
  Open(file_name, desired_access, share_mode, creation_disposition, attributes);
}

TFile::TFile(const std::string& file_name, uint32_t desired_access, uint32_t share_mode,
             uint32_t creation_disposition, uint32_t attributes, bool throw_on_error)
    : TFile(file_name.c_str(), desired_access, share_mode, creation_disposition, attributes,
            throw_on_error) {}

TFile::~TFile() {
  // Closes directly instead of through Close, whose Finish could throw out of the destructor.
  // Closing also gives up the flock, unless a duplicate descriptor remains.
  if (handle_ >= 0) ::close(handle_);
}

// Success doesn't touch last_error, which is why callers zero it first. The flags are set before
// the throw, so a handler can read them.
bool TFile::Finish(bool failed, uint32_t code) {
  error = failed;
  if (failed) {
    last_error = code;
    if (throw_on_error) throw 0;
  }
  return !failed;
}

bool TFile::Open(const std::string& file_name, uint32_t desired_access, uint32_t share_mode,
                 uint32_t creation_disposition, uint32_t attributes) {
  return Open(file_name.c_str(), desired_access, share_mode, creation_disposition, attributes);
}

bool TFile::Open(const char* file_name, uint32_t desired_access, uint32_t share_mode,
                 uint32_t creation_disposition, uint32_t attributes) {
  if (IsOpen()) return false;
  last_error = 0;
  if (file_name == nullptr || *file_name == '\0')
    return Finish(true, win::ERROR_PATH_NOT_FOUND);

  // O_CLOEXEC keeps the descriptor from programs started later, which would otherwise share the
  // open file description and hold its lock after Close.
  int flags = AccessFlags(desired_access) | O_CLOEXEC | O_NOCTTY;
  // O_TRUNC would empty the file inside open, before flock has had a chance to refuse, so
  // truncation is a separate later step.
  bool truncate_after_lock = false;
  switch (creation_disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT; truncate_after_lock = true; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      // ftruncate needs a writable descriptor.
      if (!WantsWrite(desired_access)) return Finish(true, win::ERROR_INVALID_PARAMETER);
      truncate_after_lock = true;
      break;
    default: return Finish(true, win::ERROR_INVALID_PARAMETER);
  }
  if (attributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  // The mode matters only when the file is created, and the umask narrows it. Even with 0444 this
  // descriptor can write if opened for writing; later opens meet the restriction.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

  int fd;
  do {
    fd = ::open(file_name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved because ParentFolderExists calls stat, which may change errno.
    const int err = errno;
    // Opening a folder for writing: Win32 says "access denied".
    if (err == EISDIR) return Finish(true, win::ERROR_ACCESS_DENIED);
    // Win32 tells a missing file from a missing folder on its way.
    if (err == ENOENT && !ParentFolderExists(file_name)) return Finish(true, win::ERROR_PATH_NOT_FOUND);
    return Finish(true, win::ErrnoToWin32(err));
  }

  // The code arrives as an argument, so LastSystemError has read errno before close can change it.
  auto fail_closing = [&](uint32_t code) {
    ::close(fd);
    return Finish(true, code);
  };

  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail_closing(LastSystemError());
  // open accepts a folder for reading, so EISDIR above doesn't cover that case.
  if (S_ISDIR(st.st_mode)) return fail_closing(win::ERROR_ACCESS_DENIED);

  if (const int lock = LockFor(desired_access, share_mode); lock != 0) {
    int rc;
    do {
      // LOCK_NB makes a conflict fail at once with EWOULDBLOCK instead of waiting for the other
      // holder.
      rc = ::flock(fd, lock | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      return fail_closing(errno == EWOULDBLOCK ? win::ERROR_SHARING_VIOLATION
                                               : LastSystemError());
    }
  }
  // Devices and pipes have no length to cut, so only regular files are truncated.
  if (truncate_after_lock && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
    return fail_closing(LastSystemError());

  handle_ = fd;
  access_ = desired_access;
  return Finish(false, 0);
}

bool TFile::Close() {
  if (!IsOpen()) return false;
  last_error = 0;
  const int fd = handle_;
  // Cleared before Finish, which may throw; otherwise the destructor would close the same number
  // again, perhaps after it had been reused.
  handle_ = -1;
  access_ = 0;
  // The descriptor is released even when close reports an error.
  const bool failed = ::close(fd) != 0 && errno != EINTR;
  return Finish(failed, failed ? LastSystemError() : 0);
}

bool TFile::Write(const void* data, uint32_t n) {
  count = 0;
  // Passing last_error back keeps the earlier reason, for example why the open failed, instead of
  // wiping it.
  if (!IsOpen() || data == nullptr) return Finish(true, last_error);
  last_error = 0;
  if (!WantsWrite(access_)) return Finish(true, win::ERROR_ACCESS_DENIED);
  const auto* p = static_cast<const uint8_t*>(data);
  while (count < n) {
    // write may take fewer bytes than asked: with n = 10 and a first result of 4, the next pass
    // sends 6 from offset 4.
    const ssize_t w = ::write(handle_, p + count, n - count);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Finish(true, LastSystemError());
    }
    // Stops when no progress is made, which would otherwise loop forever; the short count then
    // fails with last_error 0.
    if (w == 0) break;
    count += static_cast<uint32_t>(w);
  }
  return Finish(count != n, 0);
}

bool TFile::Read(void* buffer, uint32_t n) {
  count = 0;
  if (!IsOpen() || buffer == nullptr) return Finish(true, last_error);
  last_error = 0;
  if (!WantsRead(access_)) return Finish(true, win::ERROR_ACCESS_DENIED);
  auto* p = static_cast<uint8_t*>(buffer);
  while (count < n) {
    const ssize_t r = ::read(handle_, p + count, n - count);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Finish(true, LastSystemError());
    }
    if (r == 0) break;  // end of file: a short read fails
    count += static_cast<uint32_t>(r);
  }
  return Finish(count != n, 0);
}

// Sets errno for its own range failure too, so callers can report both kinds through
// LastSystemError. Callers check IsOpen first.
bool TFile::CheckedSeek(int64_t distance, int whence, uint32_t* new_position) {
  const off_t pos = ::lseek(handle_, static_cast<off_t>(distance), whence);
  if (pos < 0) return false;
  if (static_cast<uint64_t>(pos) >= kInvalidPosition) {
    // Beyond what a 32-bit position can express.
    errno = EINVAL;
    return false;
  }
  *new_position = static_cast<uint32_t>(pos);
  return true;
}

bool TFile::Seek(int32_t distance, uint32_t move_method) {
  if (!IsOpen()) return Finish(true, last_error);
  last_error = 0;
  int whence;
  switch (move_method) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return Finish(true, win::ERROR_INVALID_PARAMETER);
  }
  uint32_t pos = 0;
  if (!CheckedSeek(distance, whence, &pos)) return Finish(true, LastSystemError());
  return Finish(false, 0);
}

uint32_t TFile::GetPosition() {
  if (!IsOpen()) return 0;
  last_error = 0;
  uint32_t pos = 0;
  if (!CheckedSeek(0, SEEK_CUR, &pos)) {
    Finish(true, LastSystemError());
    return kInvalidPosition;
  }
  Finish(false, 0);
  return pos;
}

// 0 may mean a closed, failed or empty file. A failure sets error and an empty file clears it, but
// a closed object leaves it unchanged.
uint32_t TFile::GetSize() {
  if (!IsOpen()) return 0;
  last_error = 0;
  struct stat st {};
  if (::fstat(handle_, &st) != 0) {
    Finish(true, LastSystemError());
    return 0;
  }
  const auto size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
  if (size == kInvalidPosition) {
    Finish(true, 0);
    return 0;
  }
  Finish(false, 0);
  return size;
}

// Cuts at the current position, which doesn't move. If that lies past the end, the file grows with
// zero bytes instead.
bool TFile::Truncate() {
  if (!IsOpen()) return false;
  last_error = 0;
  const off_t pos = ::lseek(handle_, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(handle_, pos) != 0) return Finish(true, LastSystemError());
  return Finish(false, 0);
}

// Null text writes a bare CR LF. The two Write calls each reset count, so it is 2 after success,
// whatever the text length.
bool TFile::WriteLine(const char* text) {
  const char* t = text != nullptr ? text : "";
  bool ok = Write(t, static_cast<uint32_t>(std::strlen(t)));
  if (ok) ok = Write("\r\n", 2);
  error = !ok;
  return ok;
}

bool TFile::ReadLine(char* buffer, uint32_t buffer_size) {
  if (!IsOpen() || buffer == nullptr || buffer_size == 0) return false;
  buffer[0] = '\0';
  // The start is needed to reposition after reading ahead, so nothing is read when it can't be
  // had.
  const uint32_t start = GetPosition();
  if (error) return false;
  last_error = 0;
  // One byte is held back for the terminator, so buffer[taken] stays in range even when the buffer
  // fills. A longer line comes in pieces: size 4 on "abcdef" gives "abc", and the next call goes
  // on at "def".
  const uint32_t want = buffer_size - 1;
  uint32_t got = 0;
  while (got < want) {
    const ssize_t r = ::read(handle_, buffer + got, want - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Finish(true, LastSystemError());
    }
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  if (got == 0) {
    // End of file: a normal end of a reading loop, so it never raises.
    error = true;
    return false;
  }

  uint32_t taken = 0;
  while (taken < got && !IsFileLineBreak(buffer[taken])) ++taken;
  int breaks = 0;
  while (taken < got && breaks < 2 && IsFileLineBreak(buffer[taken])) {
    ++taken;
    ++breaks;
  }
  buffer[taken] = '\0';
  uint32_t pos = 0;
  // With start 100 and 79 bytes read, a line "abc" plus CR LF has taken = 5, so the next read
  // begins at 105.
  if (!CheckedSeek(static_cast<int64_t>(start) + taken, SEEK_SET, &pos))
    return Finish(true, LastSystemError());
  return Finish(false, 0);
}

bool TFile::WriteHexLine(const char* prefix, const void* data, uint32_t n) {
  const std::string line = HexLineText(prefix, data, n);
  // Empty can only mean refused input: even n = 0 with non-null data gives four blanks and CR LF.
  if (line.empty()) return false;
  const bool ok = Write(line.data(), static_cast<uint32_t>(line.size()));
  error = !ok;
  return ok;
}

// Prefix "A" with bytes 41 0A (hex) gives "A", two blanks, "410A", two blanks, "A." and CR LF.
std::string TFile::HexLineText(const char* prefix, const void* data, uint32_t n) {
  if (data == nullptr || n > kMaxHexLineBytes) return std::string();
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string line = prefix != nullptr ? prefix : "";
  // Four blanks, plus two hex digits and one character for each byte.
  line.reserve(line.size() + 4 + 3 * n);
  line += "  ";
  for (uint32_t i = 0; i < n; ++i) {
    line += NibbleToHexChar(bytes[i] >> 4);
    line += NibbleToHexChar(bytes[i]);
  }
  line += "  ";
  for (uint32_t i = 0; i < n; ++i)
    line += (bytes[i] >= 0x20 && bytes[i] <= 0x7F) ? static_cast<char>(bytes[i]) : '.';
  line += "\r\n";
  return line;
}

TAppendFile::TAppendFile(const char* file_name) : TFile(false) {
  // Share mode 0 takes an exclusive lock, so a second TAppendFile on the same file fails to open
  // while this one is open.
  if (Open(file_name, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL))
    Seek(0, FILE_END);
}
