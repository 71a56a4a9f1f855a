#pragma once
// Linux serial device under the port class COM: a tty opened exclusively,
// non-blocking, configured through termios2, with the read and write
// time-outs of the original platform rebuilt on poll(2). Every result is a
// Win32 error code (0 = success, platform/win_errors.h).
//
// COM numbers and devices
// -----------------------
// A COM number names a device path:
//   1. the process-wide port map (section [PORTS] of "ormix.ini",
//      "COM7=/dev/ttyUSB0"), installed by the shell with SetComPortMap();
//   2. otherwise the system's serial devices, found as /sys/class/tty/*/device
//      (serial-core ports whose "type" reads 0 have no UART and are skipped),
//      are numbered in this fixed order:
//        ttyS* first, then ttyUSB*, ttyACM*, then every other family by name;
//        within a family by the number at the end of the name (ttyUSB2 before
//        ttyUSB10);
//      they take COM1, COM2, ... in that order, skipping every number that
//      the map uses; a device that the map already names is not numbered
//      again. The numbering only changes when devices come or go; fix a
//      number with an entry in [PORTS].
// A COM number that maps to nothing fails to open with ERROR_FILE_NOT_FOUND.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sys {

// --- COM number to device path -------------------------------------------

// Replaces the process-wide port map (COM number -> device path).
void SetComPortMap(std::map<int, std::string> map);
std::map<int, std::string> GetComPortMap();

// Device names of the system's serial ports ("ttyS0", "ttyUSB0" ...) found
// under `sysfs_tty_root` (normally /sys/class/tty), unsorted. False when the
// folder cannot be read.
bool ScanSystemSerialDevices(std::vector<std::string>* names,
                             const std::string& sysfs_tty_root = "/sys/class/tty");

// Numbers `system_names` ("ttyUSB0" -> "/dev/ttyUSB0") in the order described
// above, around the numbers and paths that `map` takes. Result sorted by
// COM number; mapped entries are not included.
std::vector<std::pair<int, std::string>> NumberSystemSerialDevices(
    const std::map<int, std::string>& map, std::vector<std::string> system_names);

// Every port (COM number, device path): the mapped ones whose device exists
// and the numbered system devices, sorted by COM number. False (ports
// untouched) when the system list cannot be read.
bool ListComPorts(std::vector<std::pair<int, std::string>>* ports,
                  const std::string& sysfs_tty_root = "/sys/class/tty");

// The device path of a COM number; empty when nothing maps to it.
std::string ComPortDevicePath(int com_number);

// Resolves a port's device name to a path: "\\.\COM12" or "COM12" through the
// port map and system list, an absolute path as it stands. Returns 0 and the
// path, ERROR_FILE_NOT_FOUND for a COM number without a device, or
// ERROR_INVALID_NAME for a name that is neither.
uint32_t ResolveSerialDeviceName(const std::string& device_name, std::string* path);

// --- The device ------------------------------------------------------------

// Line settings in the program's numbering.
struct SerialLineSettings {
  int32_t baud = 19200;       // bits per second; 56000 and other odd rates via BOTHER
  uint8_t parity = 0;         // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits = 0;      // 0 one, 1 one and a half (not supported), 2 two
  bool hardware_flow = false; // RTS/CTS
};

// The Win32 COMMTIMEOUTS fields that the port uses (ms).
struct SerialTimeouts {
  uint32_t read_interval = 0;
  uint32_t read_multiplier = 0;
  uint32_t read_constant = 0;
  uint32_t write_multiplier = 0;
  uint32_t write_constant = 0;
};

// Win32 line-error bits (ClearCommError) that the device reports.
inline constexpr uint32_t kLineRxOver = 0x1;     // CE_RXOVER
inline constexpr uint32_t kLineOverrun = 0x2;    // CE_OVERRUN
inline constexpr uint32_t kLineParity = 0x4;     // CE_RXPARITY
inline constexpr uint32_t kLineFrame = 0x8;      // CE_FRAME
inline constexpr uint32_t kLineBreak = 0x10;     // CE_BREAK

// Input read with error marking (termios INPCK and PARMRK): the driver hands
// a byte received with a parity or framing error on as FF 00 b, a line break
// as FF 00 00, and a data byte FF as FF FF. MarkedInput turns that back into
// the line's bytes (a marked byte as it was received, a break as 00, as the
// original platform passes them with error replacement off) and the
// line-error bits, keeping a mark cut by the end of one read for the next.
class MarkedInput {
 public:
  // Decodes `count` raw bytes into `out`, which may be `raw` itself (the
  // output never runs ahead of the input). ORs kLineParity (when parity is
  // checked) or kLineFrame for each marked byte and kLineBreak for a break
  // into *errors. Returns the number of bytes.
  size_t Decode(const uint8_t* raw, size_t count, uint8_t* out, uint32_t* errors);
  // Forgets a half-read mark (the input was purged).
  void Reset() { state_ = State::kData; }
  // True between the bytes of one mark.
  bool InsideMark() const { return state_ != State::kData; }

  // Parity is checked on the line: a marked byte counts as a parity error
  // (the driver does not tell it from a framing error), else as a framing
  // error.
  bool parity_checked = false;

 private:
  enum class State : uint8_t { kData, kAfterFF, kAfterFF00 };
  State state_ = State::kData;
};

// Win32 modem status bits returned by ModemStatus().
inline constexpr uint32_t kModemCts = 0x10;
inline constexpr uint32_t kModemDsr = 0x20;
inline constexpr uint32_t kModemRing = 0x40;
inline constexpr uint32_t kModemCarrier = 0x80;

class SerialDevice {
 public:
  SerialDevice() = default;
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Opens `path` read/write, non-blocking, without becoming the controlling
  // terminal, exclusively (flock plus TIOCEXCL): a device held by another
  // open gives ERROR_ACCESS_DENIED. The line is switched to raw 8-bit mode
  // with bytes of parity and framing errors and line breaks marked in the
  // input (never dropped or turned into signals); Read and the queue count
  // take the marks out and count them as line errors.
  uint32_t Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Drops the exclusive mode and closes. 0 or the close error.
  uint32_t Close();

  // Applies the line settings. A rate of 0 or below and a parity code above
  // 4 give ERROR_INVALID_PARAMETER; one and a half stop bits give
  // ERROR_NOT_SUPPORTED (Linux cannot send them). DTR is dropped, and RTS
  // too unless RTS/CTS flow control drives it.
  uint32_t Configure(const SerialLineSettings& settings);

  // Stored for the following reads and writes; cannot fail.
  void SetTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }
  const SerialTimeouts& Timeouts() const { return timeouts_; }

  // Writes up to `count` bytes, waiting at most write_constant +
  // write_multiplier * count ms (all zero: no limit) for room in the
  // driver's queue. A time-out is no error: *written tells how far it got.
  uint32_t Write(const uint8_t* data, uint32_t count, uint32_t* written);

  // Reads up to `count` bytes. It ends when all have come, when
  // read_constant + read_multiplier * count ms have passed since the start,
  // or when read_interval ms pass without a byte after the first one. A
  // time-out is no error: *got tells how many came. A hang-up ends it at
  // once with ERROR_IO_DEVICE (see Lost).
  uint32_t Read(uint8_t* buffer, uint32_t count, uint32_t* got);

  // PurgeComm flags (0x1 TX abort, 0x2 RX abort, 0x4 TX clear, 0x8 RX clear):
  // the receive queue is flushed. Output that a finished Write queued is
  // never dropped: it leaves whole, as a finished write has on Windows.
  uint32_t Purge(uint32_t flags);

  // EscapeCommFunction codes: 1 SETXOFF, 2 SETXON, 3 SETRTS, 4 CLRRTS,
  // 5 SETDTR, 6 CLRDTR, 8 SETBREAK, 9 CLRBREAK. A device without modem lines
  // (a pseudo-terminal) gives ERROR_NOT_SUPPORTED; callers treat that as a
  // quiet failure.
  uint32_t Escape(uint32_t function);

  // The Win32 modem status bits. ERROR_NOT_SUPPORTED without modem lines.
  uint32_t ModemStatus(uint32_t* bits);

  // Line errors since the last call in the Win32 CE_* bits, and the bytes
  // waiting in the input and output queues. The errors are those of the
  // driver's counters (a driver without them, such as a pseudo-terminal or
  // some USB adapters, has none) and of the marked bytes read so far.
  uint32_t ClearErrors(uint32_t* errors, uint32_t* in_queue, uint32_t* out_queue);
  // The line errors alone (as ClearErrors reports them), without the queue
  // counts: one counter query on a port that has counters, none otherwise.
  uint32_t TakeLineErrors(uint32_t* errors);
  // Waits up to `ms` for input: true at once when decoded input is held,
  // else when the driver has bytes to read. A hung-up line answers false at
  // once and leaves the device closed (see Lost).
  bool WaitInput(uint32_t ms);

  // A pulled adapter (or a pseudo-terminal whose far end closed) hangs the
  // line up: poll reports POLLHUP or POLLERR (often with POLLIN), reads give
  // nothing and writes and queries fail with EIO. The first call that meets
  // it closes the dead descriptor and fails with ERROR_IO_DEVICE, without
  // waiting out its time-out; the device is then shut (IsOpen false) and
  // Lost() is true until the next Open, which opens the port by its name
  // afresh once the device is back.
  bool Lost() const { return lost_; }
  // Looks for a hang-up without waiting and closes a dead line (Lost).
  void DropIfHungUp();

  int fd() const { return fd_; }

 private:
  struct ErrorCounts {
    int frame = 0, overrun = 0, parity = 0, brk = 0, buf_overrun = 0;
  };

  // Moves the input bytes waiting in the driver into `ready_` (decoded),
  // so that they can be counted as the line brought them; *left gets the
  // bytes left in the driver (beyond what `ready_` may hold).
  uint32_t TakeInWaitingInput(uint32_t* left);
  // Reads into buffer[*got .. count) what the driver has, decoded; sets
  // *moved when any byte came. 0, or the error of the read.
  uint32_t ReadAvailable(uint8_t* buffer, uint32_t count, uint32_t* got, bool* moved);
  // The hang-up events of poll.
  static bool IsHangUp(short revents);
  // An errno that means the device itself has gone.
  static bool IsLostDeviceError(int err);
  // Closes the descriptor of a line that hung up; ERROR_IO_DEVICE.
  uint32_t DropLostLine();
  // The Win32 code of a failed call's errno, dropping the line when the
  // error says the device has gone.
  uint32_t Failure(int err);

  int fd_ = -1;
  bool lost_ = false;
  SerialTimeouts timeouts_{};
  bool counters_supported_ = true;
  ErrorCounts counts_{};
  MarkedInput marked_;
  uint32_t marked_errors_ = 0;   // line errors of marked bytes not yet reported
  std::deque<uint8_t> ready_;    // decoded input taken in by a queue count
};

// True when errno `err` from a modem-line or counter ioctl means "this driver
// has no such thing" rather than a device failure.
bool IsUnsupportedIoctlError(int err);

}  // namespace sys
