/*
 * Scans a range of Modbus registers or slaves one read at a time and reports what answers; small
 * helpers check the window's fields and format the lines. The thread's body opens the port, then
 * picks one of four loops by mode and protocol. The serial loops leave framing and errors to the
 * master object, while the TCP loops build a frame, pass it to a shared exchange routine and test
 * the bytes themselves. That routine leaves its byte count in a member which the exception decoder
 * relies on, so the decoder must be called before the next exchange. Reports go out on the
 * scanning thread.
 */
#include "modbus/register_search.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "devkit/mbap_transact.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_log.h"
#include "link/serial_modbus.h"
#include "modbus/modbus_session.h"
#include "modbus/modbus_tcp_frames.h"
#include "platform/ticks.h"
#include "services/current_connection.h"

namespace modbus {

// Equal bounds are refused, so a register search covers at least two addresses: 10 to 10 fails, 10
// to 11 passes.
std::string CheckRegisterSearch(int32_t step, int32_t first, int32_t last) {
  if (step <= 0) return "Неправильно задано значение приращение адреса!";
  if (first < 0) return "Неправильно задано значение начального адреса!";
  if (last < 0) return "Неправильно задано значение конечного адреса!";
  if (first >= last) return "Неправильно заданы значения адресов!";
  return "";
}

// `refusal` must point to a string, since it is written on every refusal. For a field of 0 to 255
// without `within`, "300" comes back as 300, while "abc" is refused with a message that still
// names 0 and 255.
std::optional<int32_t> ReadSearchField(const std::string& text, int32_t min, int32_t max, bool within,
                                       std::string* refusal) {
  const std::optional<int64_t> value =
      within ? foundation::ReadFieldInteger(text, min, max) : foundation::ReadFieldInteger(text, INT32_MIN, INT32_MAX);
  if (!value) {
    *refusal = foundation::FieldRangeMessage(text, min, max);
    return std::nullopt;
  }
  return static_cast<int32_t>(*value);
}

// Unlike in the register search, equal bounds pass, so a single slave can be probed. Both limits
// keep the address within the one byte that the frames have for it.
std::string CheckSlaveSearch(int32_t first, int32_t last) {
  if (first < 0 || first > 253) return "Неправильно задано значение начального адреса Slave...";
  if (last < 0 || last > 255) return "Неправильно задано значение конечного адреса Slave...";
  if (first > last) return "Неправильно заданы значения Slave адресов...";
  return "";
}

// Code 0 is not a Modbus exception: ExceptionCode returns it when no exception frame came, so it
// also stands for a failed write or a missing connection.
std::string SearchExceptionText(uint8_t code) {
  switch (code) {
    case 0: return "No answer";
    case 1: return "Illegal Function";
    case 2: return "Illegal Data Address";
    case 3: return "Illegal Data Value";
    case 4: return "Server Failure";
    case 5: return "Acknowledge";
    case 6: return "Server  Busy";
    case 10: return "Gateway problem";
    case 11: return "Failed to respond";
    default: return "Error code: " + std::to_string(code);
  }
}

namespace {

// Address 26 gives "001A:" in hexadecimal and "26:" in decimal.
std::string SearchAddressPrefix(bool hex, int32_t address) {
  char text[32];
  if (hex) {
    std::snprintf(text, sizeof text, "%04X:", static_cast<unsigned>(address));
  } else {
    std::snprintf(text, sizeof text, "%d:", static_cast<int>(address));
  }
  return text;
}

}  // namespace

// The value is right-aligned in 8 columns: address 26, function 3 and value 255 give "001A:", six
// spaces and "FF" in hexadecimal. Functions 1 and 2 print 0 or 1 whatever the number base.
std::string RegisterResultLine(bool hex, int32_t address, uint8_t function, uint16_t value) {
  char text[32];
  if (function <= 2) {
    std::snprintf(text, sizeof text, "%8u", static_cast<unsigned>(value ? 1 : 0));
  } else {
    std::snprintf(text, sizeof text, hex ? "%8X" : "%8u", static_cast<unsigned>(value));
  }
  return SearchAddressPrefix(hex, address) + text;
}

// The settings are copied, but the journal and connection in them stay plain pointers, so both
// objects must outlive the scan.
TFindModbusRegThread::TFindModbusRegThread(const SearchSettings& settings, Sink sink)
    : settings_(settings), sink_(std::move(sink)) {}

// The stop flag must be set before the join, or destruction would last for the rest of the range.
// Without the join, destroying a running std::thread would end the program.
TFindModbusRegThread::~TFindModbusRegThread() {
  Terminate();
  Wait();
}

// A thread that has finished stays joinable until Wait, so a second Start before that does
// nothing. The found list and the stop flag are not reset here; a new scan takes a new object.
void TFindModbusRegThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

// The sink must not block on the thread that waits here, or the two would wait for each other.
void TFindModbusRegThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

void TFindModbusRegThread::Say(Report report, const std::string& text, int32_t value) {
  if (sink_) sink_(report, text, value);
}

TZVDConnection* TFindModbusRegThread::link() const {
  return settings_.connection ? settings_.connection : CurrentConnection;
}

bool TFindModbusRegThread::OpenPort() {
  TZVDConnection* c = link();
  if (!c) return false;
  // A raw serial connection whose port is open (for a TCP port: whose
  // socket still stands) is used as it is.
  if (auto* raw = dynamic_cast<TRawRS232Connection*>(c); raw && raw->IsOpen()) return true;
  // Values outside the accepted ranges become 0 instead of failing: stop bits 3 or parity 5 both
  // open the port with 0.
  const int32_t stop = settings_.stop_bits < 0 || settings_.stop_bits > 2 ? 0 : settings_.stop_bits;
  const int32_t parity = settings_.parity < 0 || settings_.parity > 4 ? 0 : settings_.parity;
  return c->AdapterOpen(settings_.port_address, SpeedIndex(settings_.baud), stop, parity, 0);
}

// `finished_` is set after the last report and the last change of the found list, so a caller that
// sees it true can read the list. A stopped register scan still reports the count found so far.
void TFindModbusRegThread::Execute() {
  finished_ = false;
  if (!OpenPort()) {
    Say(Report::kResultText, "Порт не открыт !");
    finished_ = true;
    return;
  }
  if (!settings_.slave_mode) {
    if (settings_.tcp) {
      ScanRegistersTcp();
    } else {
      ScanRegistersRtu();
    }
    Say(Report::kResultText, "Найдено регистров: " + std::to_string(found_.size()));
  } else if (settings_.tcp) {
    ScanSlavesTcp();
  } else {
    ScanSlavesRtu();
  }
  Say(Report::kCurrentText, "");
  finished_ = true;
}

void TFindModbusRegThread::ScanRegistersRtu() {
  COM_MODBUS master(settings_.slave, settings_.timeout, settings_.connection);
  const uint8_t f = settings_.function;
  // The counter is wider than the 16-bit address on purpose: with a last address of 65535 a
  // uint16_t would wrap to 0 and the loop would not end.
  for (int32_t a = settings_.first; a <= settings_.last && !terminated_; ++a) {
    const auto address = static_cast<uint16_t>(a);
    uint16_t value = 0;
    bool ok = false;
    if (f <= 2) {
      uint8_t bit = 0;
      ok = f == 1 ? master.read_coils(address, 1, &bit) : master.read_discrete_inputs(address, 1, &bit);
      value = bit;
    } else {
      ok = master.read_registers(f, address, 1, &value);
    }
    if (ok) {
      Say(Report::kMemoLine, RegisterResultLine(settings_.hex, a, f, value));
      found_.push_back(a);
    } else if (settings_.full) {
      Say(Report::kMemoLine, SearchAddressPrefix(settings_.hex, a) + master.get_error_text());
    }
    Say(Report::kProgress, "", a);
    Say(Report::kCurrentText, "Reg=" + std::to_string(a));
    sys::Sleep(1);
  }
}

void TFindModbusRegThread::ScanRegistersTcp() {
  const uint8_t f = settings_.function;
  // The 9 header bytes are followed by one data byte for a single bit, or two for a single
  // register.
  const int32_t expected = f <= 2 ? 10 : 11;
  uint8_t request[12];
  uint8_t answer[kMaxTcpAnswer];
  for (int32_t a = settings_.first; a <= settings_.last && !terminated_; ++a) {
    BuildModbusTcpRequest(request, f, static_cast<uint16_t>(a), 1);
    // The builder leaves the unit identifier 0, so the slave has to be written after each build.
    request[6] = settings_.slave;
    if (ExchangeTcp(request, 12, answer, expected)) {
      // For bits the byte count must be 1 as well; for registers it is not compared.
      if (CheckModbusTcpAnswer(answer, f) && (f > 2 || answer[8] == 1)) {
        // Registers arrive high byte first: bytes 1 and 44 give 1 * 256 + 44 = 300.
        const uint16_t value =
            f <= 2 ? (ModbusTcpAnswerBit(answer, 0) ? 1 : 0) : static_cast<uint16_t>((answer[9] << 8) | answer[10]);
        Say(Report::kMemoLine, RegisterResultLine(settings_.hex, a, f, value));
        found_.push_back(a);
      } else if (settings_.full) {
        Say(Report::kMemoLine, SearchAddressPrefix(settings_.hex, a) + "Ошибка в данных MODBUS ответа...");
      }
    } else if (settings_.full) {
      Say(Report::kMemoLine,
          SearchAddressPrefix(settings_.hex, a) + "Ошибка: " + SearchExceptionText(ExceptionCode(answer)));
    }
    Say(Report::kProgress, "", a);
    Say(Report::kCurrentText, "Reg=" + std::to_string(a));
    sys::Sleep(1);
  }
}

void TFindModbusRegThread::ScanSlavesRtu() {
  COM_MODBUS master(settings_.slave, settings_.timeout, settings_.connection);
  const uint8_t f = settings_.function;
  const auto address = static_cast<uint16_t>(settings_.register_address);
  for (int32_t s = settings_.first; s <= settings_.last && !terminated_; ++s) {
    // One master serves the whole scan; only its target address changes between reads. The value
    // read is dropped, because any answer proves the slave present.
    master.slave_address = static_cast<uint8_t>(s);
    bool ok = false;
    if (f <= 2) {
      uint8_t bit = 0;
      ok = f == 1 ? master.read_coils(address, 1, &bit) : master.read_discrete_inputs(address, 1, &bit);
    } else {
      uint16_t value = 0;
      ok = master.read_registers(f, address, 1, &value);
    }
    if (ok) {
      Say(Report::kSlaveLine, "Найден Slave " + std::to_string(s));
    } else if (master.error_code == modbuserr::kException) {
      // The slave is there and refused the read.
      Say(Report::kSlaveLine, "Найден Slave " + std::to_string(s) + ": " + master.exception_name());
    }
    Say(Report::kProgress, "", s);
    Say(Report::kCurrentText, "Slave=" + std::to_string(s));
    sys::Sleep(1);
  }
}

void TFindModbusRegThread::ScanSlavesTcp() {
  const uint8_t f = settings_.function;
  const int32_t expected = f <= 2 ? 10 : 11;
  uint8_t request[12];
  uint8_t answer[kMaxTcpAnswer];
  for (int32_t s = settings_.first; s <= settings_.last && !terminated_; ++s) {
    // The register stays the same in every pass; byte 6 alone selects the slave.
    BuildModbusTcpRequest(request, f, static_cast<uint16_t>(settings_.register_address), 1);
    request[6] = static_cast<uint8_t>(s);
    const bool exchanged = ExchangeTcp(request, 12, answer, expected);
    if (exchanged && CheckModbusTcpAnswer(answer, f)) {
      Say(Report::kSlaveLine, "Найден Slave " + std::to_string(s));
    } else {
      const uint8_t code = ExceptionCode(answer);
      // Code 11 is a gateway saying that the target did not respond, so it counts as silence, like
      // 0. Other codes mean that something answered for this address.
      if (code != 0 && code != 11) {
        Say(Report::kSlaveLine, "Найден Slave " + std::to_string(s) + ": " + SearchExceptionText(code));
      }
    }
    Say(Report::kProgress, "", s);
    Say(Report::kCurrentText, "Slave=" + std::to_string(s));
    sys::Sleep(1);
  }
}

// Sends one request and collects exactly `expected` bytes into `answer`, which must have room for
// them. False covers a missing connection, a port error, a time-out, too many bytes and an
// exception answer; ExceptionCode tells the last one from the others.
bool TFindModbusRegThread::ExchangeTcp(const uint8_t* request, int32_t length, uint8_t* answer, int32_t expected) {
  // Reset before any early return, so that ExceptionCode cannot judge this exchange by the count
  // of the previous one.
  received_ = 0;
  const uint32_t limit = static_cast<uint32_t>(settings_.timeout < 5 ? 5 : settings_.timeout);
  SERIAL_LOG* journal = settings_.journal;
  if (journal) {
    journal->write_text(" Посылаем байт: " + std::to_string(length) + ", ждем ответа длиной " +
                        std::to_string(expected) + " байт");
    journal->write_out_bytes(request, static_cast<size_t>(length));
  }
  TZVDConnection* c = link();
  if (!c) return false;
  // A late answer to the previous request still waiting in the port would be
  // taken for this register's answer (the header carries no request number):
  // it is read aside first.
  if (!devkit::DropWaitingAnswer(*c, journal) || !c->AdapterWrite(request, length)) return false;
  const uint32_t start = sys::GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  while (sys::GetTickCount() - start < limit) {
    int32_t waiting = 0;
    if (!c->AdapterGetInQueue(&waiting)) return false;
    if (waiting > 0) {
      // More bytes than are still expected cannot belong to this answer. They are read into a
      // separate buffer, which keeps `answer` from overflowing and empties the port for the next
      // request.
      if (waiting > expected - received_) {
        std::vector<uint8_t> aside(static_cast<size_t>(waiting));
        c->AdapterRead(aside.data(), waiting);
        if (journal) journal->write_in_bytes(aside.data(), aside.size());
        return false;
      }
      if (!c->AdapterRead(answer + received_, waiting)) return false;
      received_ += waiting;
      if (received_ == expected) {
        if (journal) journal->write_in_bytes(answer, static_cast<size_t>(received_));
        return true;
      }
      // An exception frame ends after 9 bytes, short of the 10 or 11 expected; without this test
      // each refusal would cost the full time-out. A normal answer that has paused at 9 bytes goes
      // on being collected.
      if (received_ == 9) {
        if (journal) journal->write_in_bytes(answer, 9);
        if (answer[7] & 0x80) return false;
      }
    }
    // Everything received so far has been taken: the port wakes the wait
    // when more comes.
    const uint32_t spent = sys::GetTickCount() - start;
    // Time may have run out since the loop test, and `limit - spent` would then wrap to a huge
    // wait.
    if (spent < limit) c->AdapterWaitInput(limit - spent);
  }
  return false;
}

// The count is tested first, so bytes that were never received are not read. With 9 bytes, byte 7
// = 0x83 and byte 8 = 2, the result is 2, "Illegal Data Address".
uint8_t TFindModbusRegThread::ExceptionCode(const uint8_t* answer) const {
  return received_ == 9 && (answer[7] & 0x80) ? answer[8] : 0;
}

}  // namespace modbus
