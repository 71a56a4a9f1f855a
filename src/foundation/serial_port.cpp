/*
 * Drives a local serial device behind the virtual byte interface of COM, and lists the ports of
 * the computer. Opening resolves the name to a path, opens and configures the device, sets its
 * time-outs and starts the exchange log if logging is on. Reads and writes then go through
 * device_, leave their outcome in the state fields (`failed`, the byte counts, last_error_), add a
 * log line and refresh the line errors. Line settings are plain fields that take effect at the
 * next opening, except the time-out, which SetTimeout also applies to an open port.
 */
#include "foundation/serial_port.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>
#include <utility>
#include <vector>

#include "foundation/program_globals.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"

const int32_t BaudRates[12] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};
const char* const BaudRateNames[13] = {"110",   "300",   "600",   "1200",  "2400",  "4800",   "9600",
                                       "19200", "38400", "56000", "57600", "115200", nullptr};
const char* const StopBitNames[4] = {"1", "1.5", "2", nullptr};
const char* const ParityNames[6] = {"нет", "нечет", "чет", "маркер (1)", "пробел (0)", nullptr};

namespace {

constexpr uint32_t kAllPurgeFlags = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr uint32_t kLineErrorMask =
    CE_RXOVER | CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK | CE_TXFULL | CE_IOE;  // 0x51F
constexpr uint32_t kDefaultQueueSize = 4096;
const char kDevicePrefix[] = "\\\\.\\";

// "mm:ss:mmm": minutes, seconds and milliseconds of the local hour.
std::string LogTime() {
  // At 14:05:09.042 this gives "05:09:042"; the hour is left out.
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  struct tm local {};
  const time_t seconds = tv.tv_sec;
  ::localtime_r(&seconds, &local);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%03u", static_cast<unsigned>(local.tm_min),
                static_cast<unsigned>(local.tm_sec), static_cast<unsigned>(tv.tv_usec / 1000));
  return buf;
}

}  // namespace

int32_t BaudIndexToRate(int index) { return index >= 0 && index < 12 ? BaudRates[index] : -1; }

uint32_t foundation::BaudIndexByteFactor(int index) {
  // The factors follow the time of one character: 11 bits last 100 ms at 110 baud and about 9 ms
  // at 1200. Index 7 still gives 2, and an index outside the table gives 1.
  static const uint32_t kFactors[8] = {100, 35, 18, 9, 5, 3, 2, 2};
  return index >= 0 && index < 8 ? kFactors[index] : 1;
}

COM::COM() = default;

COM::~COM() {
  COM::Close();
  // Closed here as well, because Close leaves the log alone when the device is already shut or
  // logging has been turned off since the opening.
  CloseLog();
}

// --- Opening and closing ------------------------------------------------------

bool COM::IsOpen() { return device_.IsOpen(); }

bool COM::OpenByName() {
  // The copy keeps the argument of Open from referring to the very member that Open assigns.
  const std::string name = device_name_;
  return Open(name);
}

void COM::SetPortIndex(int index) {
  // Index 6 gives port 7 and the name "\\.\COM7". This only prepares the next OpenByName; a device
  // already open is not touched.
  port_number_ = index + 1;
  device_name_ = kDevicePrefix + std::string("COM") + std::to_string(port_number_);
}

bool COM::Open(const std::string& device_name) {
  device_name_ = device_name;
  last_error_ = 0;
  // An open device is kept as it stands: line fields changed since then take effect only after a
  // Close and a new Open.
  if (device_.IsOpen()) return true;

  line_errors = 0;
  port_status = COMSTAT{};
  std::string path;
  uint32_t error = sys::ResolveSerialDeviceName(device_name_, &path);
  if (error == 0) error = device_.Open(path);
  if (error != 0) {
    last_error_ = error;
    return false;
  }

  // The kernel sizes its own tty queues; the sizes are kept for callers.
  if (input_queue_size == 0) input_queue_size = kDefaultQueueSize;
  if (output_queue_size == 0) output_queue_size = kDefaultQueueSize;
  // Drops whatever the queues held before this opening, so that the first exchange does not begin
  // with old bytes.
  device_.Purge(kAllPurgeFlags);

  // A baud index without a rate must not open the line at a made-up speed.
  const int32_t rate = BaudIndexToRate(baud_index);
  if (rate < 0) {
    error = win::ERROR_INVALID_PARAMETER;
  } else {
    sys::SerialLineSettings settings;
    settings.baud = rate;
    settings.parity = parity;
    settings.stop_bits = stop_bits;
    settings.hardware_flow = hardware_flow != 0;
    error = device_.Configure(settings);
  }
  if (error != 0) {
    // Close may put an error of its own into last_error_, so the error that stopped the opening is
    // stored after it.
    COM::Close();
    last_error_ = error;
    return false;
  }

  const bool ok = ApplyTimeouts();
  // Reached only with a configured device: an opening that failed above has already returned and
  // writes no "opened" or "Error" line.
  if (ComLogEnabled) {
    OpenLog();
    LogOpen(ok);
  }
  return ok;
}

bool COM::Close() {
  // Closing a closed port succeeds and leaves the log and last_error_ as they are.
  if (!device_.IsOpen()) return true;
  device_.Purge(kAllPurgeFlags);
  // Both lines are lowered before the device closes, because SetDTR and SetRTS do nothing on a
  // closed port.
  SetDTR(false);
  SetRTS(false);
  const uint32_t error = device_.Close();
  if (error != 0) last_error_ = error;
  if (ComLogEnabled) {
    LogClose();
    CloseLog();
  }
  return error == 0;
}

bool COM::ApplyTimeouts() {
  if (!device_.IsOpen()) return false;
  // With baud index 7 and a time-out of 100 the device gets 100 ms as interval and constants and 2
  // ms per byte. The factor is read from baud_index at each call.
  const uint32_t per_byte = foundation::BaudIndexByteFactor(baud_index);
  sys::SerialTimeouts t;
  t.read_interval = timeout;
  t.read_multiplier = per_byte;
  t.read_constant = timeout;
  t.write_multiplier = per_byte;
  t.write_constant = timeout;
  device_.SetTimeouts(t);
  return true;
}

bool COM::SetTimeout(uint32_t timeout_ms) {
  // Kept even when the port is closed: the call then answers false, and the next Open applies the
  // value.
  timeout = timeout_ms;
  return ApplyTimeouts();
}

// --- Exchanges ------------------------------------------------------------------

bool COM::Write(const uint8_t* data, uint32_t count) {
  bytes_written = 0;
  // Set before anything is tried, so that a call on a closed port leaves a failure with no bytes,
  // not the outcome of the call before.
  failed = 1;
  if (!device_.IsOpen()) return false;
  uint32_t written = 0;
  const uint32_t error = device_.Write(data, count, &written);
  bytes_written = written;
  failed = error != 0;
  if (error != 0) last_error_ = error;
  LogWrite(count, data, written);
  TakeLineErrors();
  // A write that the driver cut short still counts as done; bytes_written
  // tells how much went out.
  return error == 0;
}

bool COM::WriteByte(uint8_t byte) { return Write(&byte, 1); }

bool COM::PutByte(uint8_t byte) { return WriteByte(byte); }

bool COM::Read(uint8_t* buffer, uint32_t count) {
  bytes_read = 0;
  failed = 1;
  if (!device_.IsOpen()) return false;
  uint32_t got = 0;
  const uint32_t error = device_.Read(buffer, count, &got);
  // Separates a device that failed from a line that stayed silent; Transaction gives up early only
  // on the first.
  device_failed_ = error != 0;
  bytes_read = got;
  failed = error != 0;
  if (error != 0) last_error_ = error;
  LogRead(count, buffer, got);
  TakeLineErrors();
  if (error != 0) return false;
  // Fewer bytes than asked is a failure without a device error: with 5 of 8 received the call
  // answers false, bytes_read is 5 and `failed` is 1, while device_failed_ stays false.
  if (got == count) return true;
  failed = 1;
  return false;
}

bool COM::ReadByte(uint8_t* byte) {
  bytes_read = 0;
  failed = 1;
  if (!device_.IsOpen()) return false;
  uint32_t got = 0;
  // Works like Read with a count of 1 but leaves device_failed_ alone, which matters only to
  // Transaction, and that goes through Read.
  const uint32_t error = device_.Read(byte, 1, &got);
  bytes_read = got;
  failed = error != 0;
  if (error != 0) last_error_ = error;
  LogReadByte(byte, got == 1);
  TakeLineErrors();
  if (error != 0) return false;
  if (got == 1) return true;
  failed = 1;
  return false;
}

bool COM::ReadByteRef(uint8_t* byte) { return ReadByte(byte); }

uint8_t COM::GetByte() {
  uint8_t byte = 0;
  // A failed read gives 0, the same as a received zero byte; `failed` tells the two apart.
  return ReadByte(&byte) ? byte : 0;
}

bool COM::Transaction(const uint8_t* request, uint32_t request_length, uint8_t* answer,
                      uint32_t expected_length, uint32_t time_limit_ms, bool purge_first) {
  bytes_written = 0;
  bytes_read = 0;
  failed = 1;
  // The flag is private to COM, so a derived port with its own Read cannot set it; cleared here,
  // it leaves such an exchange to end by count or time.
  device_failed_ = false;
  if (request == nullptr || request_length == 0 || answer == nullptr || expected_length == 0 || !IsOpen())
    return false;
  if (purge_first) PurgeAll();
  if (!Write(request, request_length)) return false;
  bytes_written = request_length;

  // The bytes are read singly, so each one that arrives is kept and the limit is checked between
  // them. At least one read is made even with a limit of 0, and the last one may run past the
  // limit by its own time-out. The unsigned difference survives the wrap of the tick counter: from
  // 0xFFFFFFF0 to 0x10 it is 32.
  const uint32_t start = sys::GetTickCount();
  uint32_t position = 0;
  do {
    if (Read(answer + position, 1)) {
      ++position;
    } else if (device_failed_) {
      // The local device itself failed (an unplugged adapter answers every
      // read at once with an error): spinning out the time limit could not
      // bring an answer.
      break;
    }
  } while (position < expected_length && sys::GetTickCount() - start < time_limit_ms);
  // Each Read above left only its own 0 or 1 here, so the total is put back. After 5 of 8 expected
  // bytes the call answers false, with those 5 in `answer`.
  bytes_read = position;
  return position >= expected_length;
}

// --- Line control and status ------------------------------------------------------

uint32_t COM::GetInQueue() {
  if (!IsOpen()) return 0;
  // Also replaces line_errors. If the query fails the counts are zeroed, so the answer is 0 and
  // not an old count.
  ClearErrors();
  return port_status.cbInQue;
}

bool COM::WaitInput(uint32_t ms) {
  // Asks the device and not the virtual IsOpen: a remote port may be open while device_ is not,
  // and must take the branch below.
  if (device_.IsOpen()) {
    if (device_.WaitInput(ms)) return true;
    if (device_.Lost()) last_error_ = win::ERROR_IO_DEVICE;
    return false;
  }
  // Sleeps 1 ms at most, and with `ms` of 0 not at all.
  sys::Sleep(ms < 1 ? ms : 1);
  return IsOpen() && GetInQueue() > 0;
}

uint32_t COM::GetOutQueue() {
  if (!IsOpen()) return 0;
  ClearErrors();
  return port_status.cbOutQue;
}

bool COM::EscapeFunction(uint32_t function) {
  if (!device_.IsOpen()) return false;
  const uint32_t error = device_.Escape(function);
  // A device without modem lines (a pseudo-terminal) fails quietly.
  if (error != 0 && error != win::ERROR_NOT_SUPPORTED) last_error_ = error;
  return error == 0;
}

void COM::SetDTR(bool on) {
  if (!IsOpen()) return;
  // Records what was asked for, even if the device then refuses the change or has no such line.
  dtr_state = on ? 1 : 0;
  EscapeFunction(on ? SETDTR : CLRDTR);
}

void COM::SetRTS(bool on) {
  if (!IsOpen()) return;
  rts_state = on ? 1 : 0;
  EscapeFunction(on ? SETRTS : CLRRTS);
}

bool COM::Purge(uint32_t flags) {
  if (!device_.IsOpen()) return false;
  const uint32_t error = device_.Purge(flags);
  if (error != 0) last_error_ = error;
  return error == 0;
}

void COM::PurgeAll() {
  if (IsOpen()) Purge(kAllPurgeFlags);
}

uint32_t COM::GetModemStatus() {
  if (!device_.IsOpen()) return 0;
  uint32_t bits = 0;
  const uint32_t error = device_.ModemStatus(&bits);
  // An answer of 0 can mean that no line is raised or that the query failed; a device without
  // modem lines leaves last_error_ unchanged.
  if (error == 0) return bits;
  if (error != win::ERROR_NOT_SUPPORTED) last_error_ = error;
  return 0;
}

bool COM::ClearErrors() {
  if (!device_.IsOpen()) return false;
  uint32_t errors = 0, in_queue = 0, out_queue = 0;
  const uint32_t error = device_.ClearErrors(&errors, &in_queue, &out_queue);
  if (error != 0) {
    last_error_ = error;
    // All ones stand for "unknown", and the zeroed counts keep callers from waiting for bytes of
    // an earlier query.
    line_errors = 0xFFFFFFFFu;
    port_status = COMSTAT{};
    return false;
  }
  line_errors = errors;
  port_status.cbInQue = in_queue;
  port_status.cbOutQue = out_queue;
  return true;
}

void COM::TakeLineErrors() {
  // A device that has just hung up keeps the error that told it.
  if (!device_.IsOpen()) return;
  uint32_t errors = 0;
  const uint32_t error = device_.TakeLineErrors(&errors);
  if (error != 0) {
    last_error_ = error;
    line_errors = 0xFFFFFFFFu;
    return;
  }
  line_errors = errors;
}

// The all ones left by a failed query meet the mask too, so such a query counts as a line error.
bool COM::HasLineErrors() const { return (line_errors & kLineErrorMask) != 0; }

// --- Names and errors ---------------------------------------------------------------

std::string COM::GetPortName() {
  // Cuts the four characters of the prefix: "\\.\COM7" gives "COM7", while a device path is
  // returned whole.
  if (device_name_.rfind(kDevicePrefix, 0) == 0) return device_name_.substr(4);
  return device_name_;
}

int32_t COM::GetPortNumber() { return port_number_; }

uint32_t COM::GetLastError() { return last_error_; }

std::string COM::GetErrorText() {
  switch (last_error_) {
    case win::ERROR_ACCESS_DENIED: return "Указанный порт занят другим приложением";
    case win::ERROR_FILE_NOT_FOUND: return "Указанный порт отствует в системе";
    case win::ERROR_INVALID_NAME: return "Неверное имя COM порта";
    case win::ERROR_IO_DEVICE:
      // The same code covers other input and output errors, so only a device known to have hung up
      // gets the text about a disconnected port.
      if (device_.Lost()) return "Порт " + GetPortName() + " отключен от компьютера";
      return win::SystemMessageText(GetLastError());
    default: return win::SystemMessageText(GetLastError());
  }
}

int COM::ReadWordPair(uint16_t*, uint16_t*) { return 0; }
int COM::ExchangeWordPair(uint16_t*, uint16_t*) { return 0; }
int COM::SendCode(uint8_t) { return 0; }

// --- Exchange log ---------------------------------------------------------------------

void COM::OpenLog() {
  // Named by the port number, not by the device: number 7 writes to "RS7.TXT" in DataFolder. If
  // the file does not open, the log writers below find it closed and return.
  exchange_log_.SetPath(DataFolder + "RS" + std::to_string(port_number_) + ".TXT");
  [[maybe_unused]] const bool opened = exchange_log_.Open();
}

void COM::CloseLog() { exchange_log_.Close(); }

void COM::LogLine(const std::string& text) {
  // A line that cannot be written is lost; the exchange goes on.
  [[maybe_unused]] const bool written = exchange_log_.Append(text + "\r\n");
}

void COM::LogBytes(const std::string& head, const uint8_t* data, uint32_t count) {
  if (count > 0 && data != nullptr) {
    const std::string line = TFile::HexLineText(head.c_str(), data, count);
    if (line.empty()) return;  // past the longest line the log takes
    [[maybe_unused]] const bool written = exchange_log_.Append(line);
  } else {
    // A read that timed out still leaves a line, so that silence on the wire shows in the log.
    LogLine(head + "  nothing");
  }
}

void COM::LogOpen(bool ok) {
  if (!ComLogEnabled || !exchange_log_.IsOpen()) return;
  char line[96];
  std::snprintf(line, sizeof line, "%s COM%d %s", LogTime().c_str(), static_cast<int>(port_number_),
                ok ? "opened successfully" : "Error opening port !");
  LogLine(line);
}

void COM::LogClose() {
  if (!ComLogEnabled || !exchange_log_.IsOpen()) return;
  LogLine(LogTime() + " COM port closed");
}

void COM::LogWrite(uint32_t asked, const uint8_t* data, uint32_t written) {
  if (!ComLogEnabled || !exchange_log_.IsOpen()) return;
  char line[64];
  // The head gives the count asked for and the bytes after it are those that went out, so a short
  // write shows. A count of 8 gives "OUT   8".
  std::snprintf(line, sizeof line, "%s OUT %3d", LogTime().c_str(), static_cast<int>(asked));
  LogBytes(line, data, written);
}

void COM::LogRead(uint32_t asked, const uint8_t* data, uint32_t got) {
  if (!ComLogEnabled || !exchange_log_.IsOpen()) return;
  char line[64];
  std::snprintf(line, sizeof line, "%s IN  %3d", LogTime().c_str(), static_cast<int>(asked));
  LogBytes(line, data, got);
}

void COM::LogReadByte(const uint8_t* byte, bool got) {
  if (!ComLogEnabled || !exchange_log_.IsOpen()) return;
  // The spaces match the head that LogRead makes for a count of 1, which keeps the columns in
  // line.
  LogBytes(LogTime() + " IN    1", byte, got ? 1 : 0);
}

// --- Port list ------------------------------------------------------------------------

bool GetComPortList(TStringList& list) {
  std::vector<std::pair<int, std::string>> ports;
  if (!sys::ListComPorts(&ports)) return false;
  TStringList result;
  for (const auto& [number, path] : ports) result.Add(path, number);
  // Sorted by the number because device paths need not follow the order of the COM numbers. The
  // result is built aside and moved into `list` at the end.
  result.SortByObject();
  list = std::move(result);
  return true;
}
