#pragma once
// COM: the program's serial port and its byte-transport interface. Remote
// serial ports (UDP, TCP, the line adapter's UDP port) derive from it and
// override the virtual operations, so a caller holding a COM* works the same
// over a local port or a remote one.
//
// On Linux a COM number maps to a device path: the [PORTS] section of
// "ormix.ini" (COM7=/dev/ttyUSB0) first, then the system's serial devices
// numbered in a fixed order (see platform/serial_device.h). System errors are
// kept in the Win32 numbering (platform/win_errors.h).

#include <cstdint>
#include <string>

#include "foundation/file_handle.h"
#include "foundation/string_list.h"
#include "platform/record_file.h"
#include "platform/serial_device.h"

// Baud index 0..11 and its tables, the one numbering of line speeds in the
// whole program.
extern const int32_t BaudRates[12];
extern const char* const BaudRateNames[13];   // "110" .. "115200", nullptr
extern const char* const StopBitNames[4];     // "1", "1.5", "2", nullptr
extern const char* const ParityNames[6];      // "нет" .. "пробел (0)", nullptr
// Rate of a baud index 0..11; -1 for any other index.
int32_t BaudIndexToRate(int index);
namespace foundation {

// Per-byte read time-out factor (ms) of a baud index; indexes above 7 give 1.
uint32_t BaudIndexByteFactor(int index);

}  // namespace foundation

// PurgeComm flags.
enum : uint32_t {
  PURGE_TXABORT = 0x1,
  PURGE_RXABORT = 0x2,
  PURGE_TXCLEAR = 0x4,
  PURGE_RXCLEAR = 0x8,
};
// EscapeCommFunction codes.
enum : uint32_t {
  SETXOFF = 1,
  SETXON = 2,
  SETRTS = 3,
  CLRRTS = 4,
  SETDTR = 5,
  CLRDTR = 6,
  SETBREAK = 8,
  CLRBREAK = 9,
};
// GetCommModemStatus bits.
enum : uint32_t {
  MS_CTS_ON = 0x10,
  MS_DSR_ON = 0x20,
  MS_RING_ON = 0x40,
  MS_RLSD_ON = 0x80,
};
// ClearCommError line-error bits.
enum : uint32_t {
  CE_RXOVER = 0x1,
  CE_OVERRUN = 0x2,
  CE_RXPARITY = 0x4,
  CE_FRAME = 0x8,
  CE_BREAK = 0x10,
  CE_TXFULL = 0x100,
  CE_IOE = 0x400,
};

struct COMSTAT {
  uint32_t cbInQue = 0;
  uint32_t cbOutQue = 0;
};

class COM {
 public:
  COM();
  virtual ~COM();
  COM(const COM&) = delete;
  COM& operator=(const COM&) = delete;

  // Virtual operations, in the order of the original slot table.
  virtual bool IsOpen();
  virtual bool OpenByName();
  virtual bool Close();
  virtual bool SetTimeout(uint32_t timeout_ms);
  virtual bool WriteByte(uint8_t byte);
  virtual bool Write(const uint8_t* data, uint32_t count);
  virtual bool Transaction(const uint8_t* request, uint32_t request_length, uint8_t* answer,
                           uint32_t expected_length, uint32_t time_limit_ms, bool purge_first);
  virtual bool ReadByte(uint8_t* byte);
  virtual bool ReadByteRef(uint8_t* byte);
  virtual bool Read(uint8_t* buffer, uint32_t count);
  virtual uint8_t GetByte();
  virtual bool PutByte(uint8_t byte);
  virtual uint32_t GetInQueue();
  virtual bool EscapeFunction(uint32_t function);
  virtual bool Purge(uint32_t flags);
  virtual uint32_t GetModemStatus();
  virtual bool ClearErrors();
  virtual std::string GetPortName();
  virtual int32_t GetPortNumber();
  virtual uint32_t GetLastError();
  virtual std::string GetErrorText();
  // Remote ports only; a local port answers 0.
  virtual int ReadWordPair(uint16_t* first, uint16_t* second);
  virtual int ExchangeWordPair(uint16_t* first, uint16_t* second);
  virtual int SendCode(uint8_t code);
  // Waits up to `ms` for received bytes without spending the processor:
  // true when input is waiting. It may answer false before `ms` have passed
  // (callers ask the queue count again either way). A local port waits on
  // its device; a port that cannot wait on its input sleeps one
  // millisecond and answers whether input is waiting.
  virtual bool WaitInput(uint32_t ms);
  // Whether the port counts itself open, without asking the line (no system
  // call). IsOpen may ask whether the line still stands (a TCP port looks at
  // its connection). A port whose GetInQueue meets a line that hung up or
  // closed shuts itself, so that this answers false after it.
  virtual bool HeldOpen() { return IsOpen(); }

  // Non-virtual operations.
  void SetPortIndex(int index);          // port number index+1, name "\\.\COM<n>"
  // Opens "\\.\COM<n>" (or "COM<n>", or an absolute device path) with the
  // line fields. A baud index outside 0..11 or a parity code above 4 fails
  // with ERROR_INVALID_PARAMETER and one and a half stop bits with
  // ERROR_NOT_SUPPORTED; the port is then left closed.
  bool Open(const std::string& device_name);
  bool ApplyTimeouts();
  void SetDTR(bool on);
  void SetRTS(bool on);
  void PurgeAll();
  uint32_t GetOutQueue();
  bool HasLineErrors() const;
  // The local device hung up (a pulled adapter) since it was opened: the
  // port has shut itself and opens again by its name (sys::SerialDevice::
  // Lost). A remote port answers false.
  bool DeviceLost() const { return device_.Lost(); }
  // Shuts a local port whose device hung up while nothing was asked of it
  // (one poll, no wait); nothing for a port in order or a remote one.
  void DropIfHungUp() { device_.DropIfHungUp(); }

  // Line settings, set directly by callers before opening.
  int8_t baud_index = 7;          // 19200
  uint8_t parity = 0;             // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t stop_bits = 2;          // 0 one, 1 one and a half, 2 two
  uint8_t hardware_flow = 0;      // RTS/CTS
  uint32_t input_queue_size = 4096;
  uint32_t output_queue_size = 4096;
  uint32_t timeout = 100;         // ms, base time-out of reads and writes

  // State, readable by callers.
  uint32_t bytes_written = 0;
  uint32_t bytes_read = 0;
  uint8_t dtr_state = 0;
  uint8_t rts_state = 0;
  uint8_t failed = 0;
  uint32_t line_errors = 0;
  COMSTAT port_status{};

 protected:
  // Exchange log writers, shared with the remote ports.
  void LogOpen(bool ok);
  void LogClose();
  void LogWrite(uint32_t asked, const uint8_t* data, uint32_t written);
  void LogRead(uint32_t asked, const uint8_t* data, uint32_t got);
  void LogReadByte(const uint8_t* byte, bool got);
  void OpenLog();
  void CloseLog();
  void LogLine(const std::string& text);
  void LogBytes(const std::string& head, const uint8_t* data, uint32_t count);

  sys::LogFile exchange_log_;
  std::string device_name_ = "\\\\.\\COM1";
  int32_t port_number_ = 1;
  uint32_t last_error_ = 0;
  sys::SerialDevice device_;      // the open device (platform/serial_device.h)

 private:
  // The line errors after every read and write, as ClearErrors has them
  // (all ones when the query fails). The queue counts of the port status are
  // left to GetInQueue, GetOutQueue and ClearErrors, the calls that use them:
  // asking for them after every byte would double the system calls of a
  // byte exchange.
  void TakeLineErrors();

  bool device_failed_ = false;    // the last local Read failed in the device
};

// Fills `list` with the computer's serial ports: text the device name, object
// the COM number, sorted by number. False (list untouched) when the system
// list cannot be read.
bool GetComPortList(TStringList& list);

