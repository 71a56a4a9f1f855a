#include "platform/record_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/safe_file.h"

namespace sys {
namespace {

std::mutex g_append_hook_mutex;
AppendFaultHook g_append_fault_hook;

long AppendFaultFor(const std::string& path) {
  AppendFaultHook hook;
  {
    std::lock_guard<std::mutex> lock(g_append_hook_mutex);
    hook = g_append_fault_hook;
  }
  return hook ? hook(path) : -1;
}

bool WriteAllAt(int fd, std::string_view bytes, uint64_t at) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::pwrite(fd, p, left, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    p += n;
    at += static_cast<uint64_t>(n);
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Writes `bytes` at `at`, through the tests' full-disk hook for `path`;
// on a short or failed write the file is cut back to `keep` bytes (should
// even that fail, the write's own failure is what is reported) and the
// reason is returned, 0 when the bytes went in whole.
int WriteOrCutBack(int fd, const std::string& path, std::string_view bytes, uint64_t at, uint64_t keep) {
  int reason = 0;
  const long fault = AppendFaultFor(path);
  if (fault >= 0) {
    WriteAllAt(fd, bytes.substr(0, std::min(bytes.size(), static_cast<size_t>(fault))), at);
    reason = ENOSPC;
  } else if (!WriteAllAt(fd, bytes, at)) {
    reason = errno;
  }
  if (reason != 0) {
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(keep));
  }
  return reason;
}

bool Fail(int reason, int* error) {
  if (error) *error = reason;
  errno = reason;
  return false;
}

}  // namespace

void SetAppendFaultHookForTests(AppendFaultHook hook) {
  std::lock_guard<std::mutex> lock(g_append_hook_mutex);
  g_append_fault_hook = std::move(hook);
}

bool AppendRecords(const std::string& path, std::string_view bytes, size_t record_size, uint64_t limit,
                   uint64_t from, int* error) {
  if (record_size == 0 || bytes.size() % record_size != 0) return Fail(EINVAL, error);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(errno, error);
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int reason = errno;
    ::close(fd);
    return Fail(reason, error);
  }
  const uint64_t old_size = static_cast<uint64_t>(st.st_size);
  const uint64_t whole = WholeRecordsSize(old_size, record_size);
  const uint64_t start = from == kAfterWholeRecords ? whole : from;
  if (start > whole || start % record_size != 0) {
    ::close(fd);
    return Fail(EINVAL, error);
  }
  const uint64_t end = start + bytes.size();
  if (end > limit || bytes.size() > limit) {
    ::close(fd);
    return Fail(EFBIG, error);
  }

  // A failed write goes back to the whole records the file had.
  int reason = WriteOrCutBack(fd, path, bytes, start, whole);
  bool ok = reason == 0;
  if (ok && old_size > std::max(end, whole)) {
    // A partial record left after the new ones is of no use to any reader;
    // when it cannot be dropped, readers skip it as before.
    [[maybe_unused]] const int cut = ::ftruncate(fd, static_cast<off_t>(std::max(end, whole)));
  }
  if (::close(fd) != 0 && ok) {
    // The system reported the write only now: the records may not be there.
    ok = false;
    reason = errno;
    [[maybe_unused]] const int cut = ::truncate(path.c_str(), static_cast<off_t>(whole));
  }
  if (!ok) return Fail(reason, error);
  if (error) *error = 0;
  return true;
}

std::string RecordStoreFullText(const std::string& path, uint64_t limit) {
  return "Файл " + path + " достиг предела " + FileSizeText(static_cast<size_t>(limit)) +
         ": новые записи в него не добавляются";
}

// --- Logs -------------------------------------------------------------------

std::string RotatedLogName(const std::string& path) { return path + ".1"; }

LogFile::LogFile(std::string path, uint64_t limit) : path_(std::move(path)), limit_(std::max<uint64_t>(limit, 1)) {}

LogFile::~LogFile() { Close(); }

void LogFile::SetPath(std::string path) {
  Close();
  path_ = std::move(path);
}

bool LogFile::Open() {
  if (fd_ >= 0) return true;
  if (path_.empty()) return Fail(ENOENT, nullptr);
  // Not blocking: a pipe put in the log's place would hold the open until
  // some program reads it. Only a plain file is written.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int reason = errno;
    ::close(fd);
    return Fail(reason, nullptr);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(EINVAL, nullptr);
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

void LogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool LogFile::TurnOver() {
  Close();
  const std::string older = RotatedLogName(path_);
  // A failed rename leaves the full file where it is: it is begun anew
  // rather than grown past its bound.
  if (std::rename(path_.c_str(), older.c_str()) != 0) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  return Open();
}

bool LogFile::Append(std::string_view bytes) {
  if (!Open()) return false;
  if (bytes.size() > limit_) bytes = bytes.substr(0, static_cast<size_t>(limit_));
  if (size_ > 0 && size_ + bytes.size() > limit_ && !TurnOver()) return false;
  // A failed write leaves the lines the log had.
  const int reason = WriteOrCutBack(fd_, path_, bytes, size_, size_);
  if (reason != 0) return Fail(reason, nullptr);
  size_ += bytes.size();
  return true;
}

bool AppendToLog(const std::string& path, std::string_view bytes, uint64_t limit, std::string_view heading) {
  LogFile log(path, limit);
  if (!log.Open()) return false;
  std::string text;
  if (!heading.empty()) {
    struct stat st{};
    const bool turns_over = ::stat(path.c_str(), &st) == 0 && st.st_size > 0 &&
                            static_cast<uint64_t>(st.st_size) + heading.size() + bytes.size() > limit;
    if (st.st_size == 0 || turns_over) {
      text.reserve(heading.size() + bytes.size());
      text.append(heading);
      text.append(bytes);
      bytes = text;
    }
  }
  return log.Append(bytes);
}

}  // namespace sys
