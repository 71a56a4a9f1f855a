#include "platform/serial_device.h"

// termios2 (asm/termbits.h) is used instead of <termios.h>: it is the only
// way to set a rate without a B-constant (56000 baud). The two headers
// cannot be included together.
#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "platform/open_watch.h"
#include "platform/ticks.h"
#include "platform/wait_pump.h"
#include "platform/win_errors.h"

namespace sys {

namespace {

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

std::mutex& MapMutex() {
  static std::mutex m;
  return m;
}

std::map<int, std::string>& PortMap() {
  static std::map<int, std::string> map;
  return map;
}

// "ttyUSB12" -> ("ttyUSB", 12); no trailing digits gives -1.
std::pair<std::string, long> SplitTrailingNumber(const std::string& name) {
  size_t i = name.size();
  while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
  if (i == name.size() || name.size() - i > 9) return {name, -1};
  return {name.substr(0, i), std::strtol(name.c_str() + i, nullptr, 10)};
}

int FamilyRank(const std::string& family) {
  if (family == "ttyS") return 0;
  if (family == "ttyUSB") return 1;
  if (family == "ttyACM") return 2;
  return 3;
}

std::string CanonicalPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) != nullptr) return buf;
  return path;
}

bool ReadSmallFile(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[64];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n < 0) return false;
  text->assign(buf, static_cast<size_t>(n));
  return true;
}

uint32_t ErrnoCode(int err) { return win::ErrnoToWin32(err); }

// The B-constant of a standard rate; 0 when there is none.
speed_t StandardSpeed(int32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

int WaitFor(int fd, short events, int timeout_ms, short* revents) {
  struct pollfd p {};
  p.fd = fd;
  p.events = events;
  // A window's poll awaiting the device takes its events meanwhile.
  const int rc = sys::PollPumped(&p, 1, timeout_ms);
  *revents = rc > 0 ? p.revents : 0;
  return rc;
}

}  // namespace

bool SerialDevice::WaitInput(uint32_t ms) {
  if (fd_ < 0) return false;
  if (!ready_.empty()) return true;
  short revents = 0;
  const int wait_ms = static_cast<int>(std::min<uint32_t>(ms, INT_MAX));
  if (WaitFor(fd_, POLLIN, wait_ms, &revents) <= 0) return false;
  if (IsHangUp(revents)) {
    // A hung-up line reads as readable for ever: waiting on it again would
    // spin. The descriptor goes; the caller's next call finds the port shut.
    DropLostLine();
    return false;
  }
  return (revents & POLLIN) != 0;
}

void SerialDevice::DropIfHungUp() {
  if (fd_ < 0) return;
  short revents = 0;
  if (WaitFor(fd_, POLLIN, 0, &revents) > 0 && IsHangUp(revents)) DropLostLine();
}

bool SerialDevice::IsHangUp(short revents) { return (revents & (POLLHUP | POLLERR)) != 0; }

bool SerialDevice::IsLostDeviceError(int err) { return err == EIO || err == ENODEV || err == ENXIO; }

uint32_t SerialDevice::DropLostLine() {
  if (fd_ >= 0) {
    // The device is gone: its exclusive mode and lock go with the
    // descriptor, so the port opens again by its name once it is back.
    const int fd = fd_;
    fd_ = -1;
    ::close(fd);
  }
  ready_.clear();
  marked_.Reset();
  lost_ = true;
  return win::ERROR_IO_DEVICE;
}

uint32_t SerialDevice::Failure(int err) {
  if (IsLostDeviceError(err)) return DropLostLine();
  return ErrnoCode(err);
}

bool IsUnsupportedIoctlError(int err) {
  return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// --- COM number to device path ------------------------------------------------

void SetComPortMap(std::map<int, std::string> map) {
  std::lock_guard<std::mutex> lock(MapMutex());
  PortMap() = std::move(map);
}

std::map<int, std::string> GetComPortMap() {
  std::lock_guard<std::mutex> lock(MapMutex());
  return PortMap();
}

bool ScanSystemSerialDevices(std::vector<std::string>* names, const std::string& sysfs_tty_root) {
  DIR* dir = ::opendir(sysfs_tty_root.c_str());
  if (dir == nullptr) return false;
  names->clear();
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string base = sysfs_tty_root + "/" + name;
    struct stat st {};
    if (::stat((base + "/device").c_str(), &st) != 0) continue;
    // Serial-core ports report their UART type; 0 means no UART behind it
    // (the 8250 driver registers ttyS0..ttyS31 whether or not they exist).
    std::string type;
    if (ReadSmallFile(base + "/type", &type) && std::atoi(type.c_str()) == 0) continue;
    names->push_back(name);
  }
  ::closedir(dir);
  return true;
}

std::vector<std::pair<int, std::string>> NumberSystemSerialDevices(
    const std::map<int, std::string>& map, std::vector<std::string> system_names) {
  std::sort(system_names.begin(), system_names.end(), [](const std::string& a, const std::string& b) {
    const auto [fa, na] = SplitTrailingNumber(a);
    const auto [fb, nb] = SplitTrailingNumber(b);
    return std::make_tuple(FamilyRank(fa), fa, na, a) < std::make_tuple(FamilyRank(fb), fb, nb, b);
  });
  system_names.erase(std::unique(system_names.begin(), system_names.end()), system_names.end());

  std::set<std::string> mapped_paths;
  for (const auto& [number, path] : map) {
    mapped_paths.insert(path);
    mapped_paths.insert(CanonicalPath(path));
  }

  std::vector<std::pair<int, std::string>> result;
  int next = 1;
  for (const std::string& name : system_names) {
    const std::string path = "/dev/" + name;
    if (mapped_paths.count(path) != 0 || mapped_paths.count(CanonicalPath(path)) != 0) continue;
    while (map.count(next) != 0) ++next;
    result.emplace_back(next++, path);
  }
  return result;
}

bool ListComPorts(std::vector<std::pair<int, std::string>>* ports, const std::string& sysfs_tty_root) {
  std::vector<std::string> names;
  if (!ScanSystemSerialDevices(&names, sysfs_tty_root)) return false;
  const std::map<int, std::string> map = GetComPortMap();
  std::vector<std::pair<int, std::string>> result;
  for (const auto& [number, path] : map) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) result.emplace_back(number, path);
  }
  for (auto& entry : NumberSystemSerialDevices(map, std::move(names))) result.push_back(std::move(entry));
  std::sort(result.begin(), result.end());
  *ports = std::move(result);
  return true;
}

std::string ComPortDevicePath(int com_number) {
  const std::map<int, std::string> map = GetComPortMap();
  if (const auto it = map.find(com_number); it != map.end()) return it->second;
  std::vector<std::string> names;
  if (!ScanSystemSerialDevices(&names, "/sys/class/tty")) return {};
  for (const auto& [number, path] : NumberSystemSerialDevices(map, std::move(names)))
    if (number == com_number) return path;
  return {};
}

uint32_t ResolveSerialDeviceName(const std::string& device_name, std::string* path) {
  std::string name = device_name;
  if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
  if (name.empty()) return win::ERROR_INVALID_NAME;
  if (name[0] == '/') {
    *path = name;
    return 0;
  }
  const bool com_prefix = name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
                          (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm');
  if (!com_prefix) return win::ERROR_INVALID_NAME;
  const std::string digits = name.substr(3);
  if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return win::ERROR_INVALID_NAME;
  const int number = std::atoi(digits.c_str());
  if (number < 1) return win::ERROR_FILE_NOT_FOUND;
  std::string found = ComPortDevicePath(number);
  if (found.empty()) return win::ERROR_FILE_NOT_FOUND;
  *path = std::move(found);
  return 0;
}

// --- Marked input ------------------------------------------------------------------

size_t MarkedInput::Decode(const uint8_t* raw, size_t count, uint8_t* out, uint32_t* errors) {
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = raw[i];
    switch (state_) {
      case State::kData:
        if (b == 0xFF) {
          state_ = State::kAfterFF;
        } else {
          out[n++] = b;
        }
        break;
      case State::kAfterFF:
        if (b == 0x00) {
          state_ = State::kAfterFF00;
        } else {
          // FF FF is a data byte FF. A lone FF before any other byte cannot
          // come from the driver; the byte after it is taken as it is.
          out[n++] = b;
          state_ = State::kData;
        }
        break;
      case State::kAfterFF00:
        out[n++] = b;
        if (errors) *errors |= b == 0x00 ? kLineBreak : (parity_checked ? kLineParity : kLineFrame);
        state_ = State::kData;
        break;
    }
  }
  return n;
}

// --- The device -------------------------------------------------------------------

SerialDevice::~SerialDevice() { Close(); }

uint32_t SerialDevice::Open(const std::string& path) {
  if (fd_ >= 0) return 0;
  ReportOpen(OpenedDevice::kSerialPort, path);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return ErrnoCode(errno);

  if (!::isatty(fd)) {
    ::close(fd);
    return win::ERROR_INVALID_NAME;
  }
  // Another program (or another port object) holding the device.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? win::ERROR_ACCESS_DENIED : ErrnoCode(err);
  }
  // Keeps other programs that do not use flock from opening it meanwhile.
  ::ioctl(fd, TIOCEXCL);

  fd_ = fd;
  lost_ = false;
  timeouts_ = SerialTimeouts{};
  counters_supported_ = true;
  counts_ = ErrorCounts{};
  marked_ = MarkedInput{};
  marked_errors_ = 0;
  ready_.clear();
  // Start counting line errors from now.
  uint32_t ignored_errors = 0, in_queue = 0, out_queue = 0;
  ClearErrors(&ignored_errors, &in_queue, &out_queue);
  return 0;
}

uint32_t SerialDevice::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  ::ioctl(fd, TIOCNXCL);
  if (::close(fd) != 0 && errno != EINTR) return ErrnoCode(errno);
  return 0;
}

uint32_t SerialDevice::Configure(const SerialLineSettings& s) {
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  if (s.baud <= 0 || s.parity > 4 || s.stop_bits > 2) return win::ERROR_INVALID_PARAMETER;
  if (s.stop_bits == 1) return win::ERROR_NOT_SUPPORTED;

  struct termios2 tio {};
  if (::ioctl(fd_, TCGETS2, &tio) != 0) return ErrnoCode(errno);
  // Bytes with a parity or framing error and breaks are marked in the input
  // (FF 00 b, FF 00 00; a data byte FF comes doubled), so that they are
  // counted as line errors instead of arriving as plain bytes or zeros.
  tio.c_iflag = INPCK | PARMRK;
  marked_.parity_checked = s.parity != 0;
  tio.c_oflag = 0;
  tio.c_lflag = 0;
  tio.c_cflag = CS8 | CREAD | CLOCAL;
  switch (s.parity) {
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.stop_bits == 2) tio.c_cflag |= CSTOPB;
  if (s.hardware_flow) tio.c_cflag |= CRTSCTS;
  const speed_t speed = StandardSpeed(s.baud);
  tio.c_cflag |= speed != 0 ? speed : BOTHER;
  tio.c_ispeed = static_cast<speed_t>(s.baud);
  tio.c_ospeed = static_cast<speed_t>(s.baud);
  std::memset(tio.c_cc, 0, sizeof tio.c_cc);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::ioctl(fd_, TCSETS2, &tio) != 0) return ErrnoCode(errno);

  // DTR disabled; RTS disabled unless the handshake drives it. A device
  // without modem lines simply has none to drop.
  Escape(6 /* CLRDTR */);
  if (!s.hardware_flow) Escape(4 /* CLRRTS */);
  return 0;
}

uint32_t SerialDevice::Write(const uint8_t* data, uint32_t count, uint32_t* written) {
  *written = 0;
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  if (count == 0) return 0;
  if (data == nullptr) return win::ERROR_INVALID_PARAMETER;
  const bool limited = timeouts_.write_multiplier != 0 || timeouts_.write_constant != 0;
  const uint64_t deadline = GetTickCount64() + timeouts_.write_constant +
                            static_cast<uint64_t>(timeouts_.write_multiplier) * count;
  for (;;) {
    const ssize_t w = ::write(fd_, data + *written, count - *written);
    if (w > 0) {
      *written += static_cast<uint32_t>(w);
      if (*written == count) return 0;
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) return Failure(errno);
    int wait = -1;
    if (limited) {
      const uint64_t now = GetTickCount64();
      if (now >= deadline) return 0;  // time-out: the short count tells
      wait = static_cast<int>(std::min<uint64_t>(deadline - now, INT_MAX));
    }
    short revents = 0;
    if (WaitFor(fd_, POLLOUT, wait, &revents) < 0 && errno != EINTR) return ErrnoCode(errno);
    if (IsHangUp(revents)) return DropLostLine();
    if ((revents & POLLNVAL) != 0 && (revents & POLLOUT) == 0) return win::ERROR_IO_DEVICE;
  }
}

uint32_t SerialDevice::ReadAvailable(uint8_t* buffer, uint32_t count, uint32_t* got, bool* moved) {
  *moved = false;
  for (;;) {
    const uint32_t asked = count - *got;
    const ssize_t r = ::read(fd_, buffer + *got, asked);
    if (r > 0) {
      // Decoded in place: the bytes never outnumber what was read.
      const size_t n = marked_.Decode(buffer + *got, static_cast<size_t>(r), buffer + *got, &marked_errors_);
      *got += static_cast<uint32_t>(n);
      // A read of nothing but half a mark moved no byte yet.
      *moved = *moved || n > 0;
      // The driver had no more than it gave, unless marks took room.
      if (*got == count || static_cast<uint32_t>(r) < asked) return 0;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN) return Failure(errno);
    return 0;
  }
}

uint32_t SerialDevice::Read(uint8_t* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  if (count == 0) return 0;
  if (buffer == nullptr) return win::ERROR_INVALID_PARAMETER;
  // Bytes a queue count took in from the driver come first.
  while (*got < count && !ready_.empty()) {
    buffer[(*got)++] = ready_.front();
    ready_.pop_front();
  }
  if (*got == count) return 0;
  const SerialTimeouts& t = timeouts_;
  // Win32: interval MAXDWORD with both totals 0 returns at once with what
  // is waiting.
  const bool immediate = t.read_interval == kMaxDword && t.read_multiplier == 0 && t.read_constant == 0;
  if (immediate) {
    bool moved = false;
    return ReadAvailable(buffer, count, got, &moved);
  }
  const bool limited = t.read_multiplier != 0 || t.read_constant != 0;
  const bool interval = t.read_interval != 0 && t.read_interval != kMaxDword;
  const uint64_t start = GetTickCount64();
  const uint64_t deadline = start + t.read_constant + static_cast<uint64_t>(t.read_multiplier) * count;
  uint64_t last_byte_at = start;
  // Wait first, then read: the bytes of an answer come after the request,
  // so a read before the wait would find nothing.
  for (;;) {
    const uint64_t now = GetTickCount64();
    int64_t wait = -1;
    if (limited) {
      if (now >= deadline) return 0;
      wait = static_cast<int64_t>(deadline - now);
    }
    if (interval && *got > 0) {
      const uint64_t quiet_end = last_byte_at + t.read_interval;
      if (now >= quiet_end) return 0;
      const auto left = static_cast<int64_t>(quiet_end - now);
      wait = wait < 0 ? left : std::min(wait, left);
    }
    const int wait_ms = wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, INT_MAX));
    short revents = 0;
    if (WaitFor(fd_, POLLIN, wait_ms, &revents) < 0 && errno != EINTR) return ErrnoCode(errno);
    if ((revents & POLLNVAL) != 0) return win::ERROR_INVALID_HANDLE;
    // The wait ran out: the top of the loop ends the read (at once when the
    // window awaiting it has closed).
    if (revents == 0) {
      if (sys::WaitsStopped()) return 0;
      continue;
    }
    // Readable, or a hang-up or error: the read reports which.
    bool moved = false;
    if (const uint32_t error = ReadAvailable(buffer, count, got, &moved); error != 0) return error;
    if (*got == count) return 0;
    if (moved) {
      last_byte_at = GetTickCount64();
    } else if (IsHangUp(revents)) {
      // A pulled adapter (or a pseudo-terminal whose far end closed): poll
      // reports it readable, often with POLLIN, and every read gives
      // nothing. It is a device failure now, not a quiet line to wait out.
      return DropLostLine();
    }
  }
}

uint32_t SerialDevice::Purge(uint32_t flags) {
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  const bool rx = (flags & (0x2 | 0x8)) != 0;
  if (rx) {
    // Input already taken in from the driver goes with the driver's.
    ready_.clear();
    marked_.Reset();
  }
  // The transmit flags drop nothing. A write here ends when its bytes are
  // with the driver, where on Windows it ends when they have left: the
  // bytes still queued belong to a finished request and leave whole.
  // Flushing them would cut the request that a purge usually follows (a
  // broadcast sent with a 1 ms wait, then the purge before the next
  // request).
  if (!rx) return 0;
  if (::ioctl(fd_, TCFLSH, TCIFLUSH) != 0) return Failure(errno);
  return 0;
}

uint32_t SerialDevice::Escape(uint32_t function) {
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  int rc;
  int bits;
  switch (function) {
    case 1: rc = ::ioctl(fd_, TCXONC, TCOOFF); break;   // SETXOFF
    case 2: rc = ::ioctl(fd_, TCXONC, TCOON); break;    // SETXON
    case 3: bits = TIOCM_RTS; rc = ::ioctl(fd_, TIOCMBIS, &bits); break;
    case 4: bits = TIOCM_RTS; rc = ::ioctl(fd_, TIOCMBIC, &bits); break;
    case 5: bits = TIOCM_DTR; rc = ::ioctl(fd_, TIOCMBIS, &bits); break;
    case 6: bits = TIOCM_DTR; rc = ::ioctl(fd_, TIOCMBIC, &bits); break;
    case 8: rc = ::ioctl(fd_, TIOCSBRK); break;
    case 9: rc = ::ioctl(fd_, TIOCCBRK); break;
    default: return win::ERROR_INVALID_PARAMETER;
  }
  if (rc == 0) return 0;
  return IsUnsupportedIoctlError(errno) ? win::ERROR_NOT_SUPPORTED : Failure(errno);
}

uint32_t SerialDevice::ModemStatus(uint32_t* bits) {
  *bits = 0;
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  int lines = 0;
  if (::ioctl(fd_, TIOCMGET, &lines) != 0)
    return IsUnsupportedIoctlError(errno) ? win::ERROR_NOT_SUPPORTED : Failure(errno);
  if (lines & TIOCM_CTS) *bits |= kModemCts;
  if (lines & TIOCM_DSR) *bits |= kModemDsr;
  if (lines & TIOCM_RNG) *bits |= kModemRing;
  if (lines & TIOCM_CAR) *bits |= kModemCarrier;
  return 0;
}

uint32_t SerialDevice::TakeLineErrors(uint32_t* errors) {
  *errors = 0;
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  if (counters_supported_) {
    struct serial_icounter_struct ic {};
    if (::ioctl(fd_, TIOCGICOUNT, &ic) == 0) {
      // Win32 CE_* bits of the counters that moved since the last call.
      if (ic.buf_overrun != counts_.buf_overrun) *errors |= kLineRxOver;
      if (ic.overrun != counts_.overrun) *errors |= kLineOverrun;
      if (ic.parity != counts_.parity) *errors |= kLineParity;
      if (ic.frame != counts_.frame) *errors |= kLineFrame;
      if (ic.brk != counts_.brk) *errors |= kLineBreak;
      counts_ = ErrorCounts{ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    } else if (IsUnsupportedIoctlError(errno)) {
      counters_supported_ = false;  // no counters: only the marked bytes tell
    } else {
      return Failure(errno);
    }
  }
  *errors |= marked_errors_;
  marked_errors_ = 0;
  return 0;
}

uint32_t SerialDevice::TakeInWaitingInput(uint32_t* left) {
  *left = 0;
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return Failure(errno);
  if (n <= 0) return 0;
  *left = static_cast<uint32_t>(n);
  // Bounded like the driver's own queue; beyond it the bytes stay there.
  constexpr size_t kMaxTakenIn = 4096;
  if (ready_.size() >= kMaxTakenIn) return 0;
  uint8_t raw[kMaxTakenIn];
  const size_t room = kMaxTakenIn - ready_.size();
  ssize_t r;
  do {
    r = ::read(fd_, raw, std::min(static_cast<size_t>(n), room));
  } while (r < 0 && errno == EINTR);
  if (r < 0) return errno == EAGAIN ? 0 : Failure(errno);
  *left -= std::min(*left, static_cast<uint32_t>(r));
  const size_t decoded = marked_.Decode(raw, static_cast<size_t>(r), raw, &marked_errors_);
  ready_.insert(ready_.end(), raw, raw + decoded);
  return 0;
}

uint32_t SerialDevice::ClearErrors(uint32_t* errors, uint32_t* in_queue, uint32_t* out_queue) {
  *errors = 0;
  *in_queue = 0;
  *out_queue = 0;
  if (fd_ < 0) return win::ERROR_INVALID_HANDLE;
  // The count of waiting bytes must be that of the line's bytes, not of the
  // marked input (every FF doubled): what waits is taken in and decoded
  // first, so that its marks count among the errors too.
  uint32_t left = 0;
  if (const uint32_t error = TakeInWaitingInput(&left); error != 0) return error;
  if (const uint32_t error = TakeLineErrors(errors); error != 0) return error;
  // Bytes beyond what could be taken in are counted as the driver has them.
  *in_queue = static_cast<uint32_t>(ready_.size()) + left;
  int n = 0;
  if (::ioctl(fd_, TIOCOUTQ, &n) != 0) return Failure(errno);
  *out_queue = static_cast<uint32_t>(std::max(n, 0));
  return 0;
}

}  // namespace sys
