/*
 * Reads one byte range of a regular file into a string: the range is cut to the size fstat
 * reports, held against the limit, allocated, then filled by positioned reads.
 */
#include "audio/sound_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace audio {

SoundRead ReadSoundBytes(const std::string& name, uint64_t offset, uint64_t count, std::string& out) {
  out.clear();
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SoundRead::kCannotOpen;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return SoundRead::kCannotOpen;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // An offset at or past the end wants 0 bytes and gives kRead with an empty string; testing it
  // first also keeps size - offset from wrapping. Size 100, offset 90 and count 50 want 10 bytes.
  const uint64_t wanted = offset < size ? std::min(count, size - offset) : 0;
  if (wanted > kMaxSoundRead) {
    ::close(fd);
    return SoundRead::kTooLarge;
  }
  try {
    out.resize(static_cast<size_t>(wanted));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    out.clear();
    return SoundRead::kTooLarge;
  }
  // What was added since the size was taken stays for the next read.
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      out.clear();
      return SoundRead::kCannotOpen;
    }
    if (n == 0) break;  // the file was cut short meanwhile
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  ::close(fd);
  return SoundRead::kRead;
}

}  // namespace audio
