/*
 * Reads and writes single registers of a heating regulator over Modbus, in RTU or TCP framing, and
 * builds the reading and setting of its clock on top. ReadRegister and WriteValue build a frame,
 * pass it to Exchange, which insists on an exact answer length, and then have the content checked
 * by EclReadAnswerValue or EclWriteAnswerOk. WriteRegister and ReadClock open and purge the port
 * before that; ReadRegister and WriteValue rely on it being open. The tcp flag selects frame,
 * expected length and check together, so it must not change during an exchange.
 */
#include "engineering/ecl_session.h"

#include <algorithm>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "modbus/modbus_tcp_frames.h"
#include "services/current_connection.h"

namespace engineering {

namespace {

// Lengths for a single register. An RTU read answer is slave, function, byte count, two value
// bytes and two CRC bytes, 7 in all; over TCP a 7-byte header, function, byte count and value make
// 11. Write answers repeat the request, hence 8 and 12.
constexpr size_t kEclRtuReadAnswer = 7;
constexpr size_t kEclTcpReadAnswer = 11;
constexpr size_t kEclRtuWriteAnswer = 8;
constexpr size_t kEclTcpWriteAnswer = 12;
constexpr size_t kEclErrorAnswerLength = 5;

// The CRC goes low byte first, as Modbus RTU requires: 0x1234 is stored as 34 12. The frame needs
// two bytes of room beyond count.
void EclPutCrc(uint8_t* frame, size_t count) {
  const uint16_t crc = ModbusCrc16(frame, count);
  frame[count] = static_cast<uint8_t>(crc & 0xFF);
  frame[count + 1] = static_cast<uint8_t>(crc >> 8);
}

// The framing is told by the request's size alone, 8 bytes for RTU and 12 for TCP, which works
// because every request built here has one of these two lengths. The result is 0 for any other
// size or function.
size_t EclAnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader r(request);
  if (request.size() == 8) {
    r.Skip(1);
    const uint8_t function = r.U8();
    if (!r.ok()) return 0;
    return function == 4 ? kEclRtuReadAnswer : function == 6 ? kEclRtuWriteAnswer : 0;
  }
  if (request.size() == 12) {
    // The function code follows the 7-byte TCP header.
    r.Skip(7);
    const uint8_t function = r.U8();
    if (!r.ok()) return 0;
    return function == 4 ? kEclTcpReadAnswer : function == 6 ? kEclTcpWriteAnswer : 0;
  }
  return 0;
}

}  // namespace

bool EclRtuCrcOk(std::span<const uint8_t> answer) {
  // Fewer than three bytes would leave nothing for the CRC to cover.
  if (answer.size() < 3) return false;
  const size_t n = answer.size() - 2;
  wire::ByteReader r(answer.subspan(n));
  return ModbusCrc16(answer.data(), n) == r.U16Le();
}

// Gives the byte exchange the answer length, the length of the error answer and the CRC check for
// this regulator.
const devkit::ProtocolRecord kEclProtocol = {"ECL Comfort 210", EclAnswerLength, kEclErrorAnswerLength, EclRtuCrcOk};

// Register 64045 travels as address 64044, 0xFA2C, so for slave 1 the frame starts 01 04 FA 2C 00
// 01. Register 0 would wrap to address 65535.
std::array<uint8_t, 8> EclRtuReadRequest(uint8_t slave, uint16_t reg) {
  const uint16_t address = static_cast<uint16_t>(reg - 1);
  std::array<uint8_t, 8> f = {slave, 0x04, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF),
                              0x00, 0x01, 0, 0};
  EclPutCrc(f.data(), 6);
  return f;
}

std::array<uint8_t, 8> EclRtuWriteRequest(uint8_t slave, uint16_t reg, uint16_t value) {
  const uint16_t address = static_cast<uint16_t>(reg - 1);
  std::array<uint8_t, 8> f = {slave,
                              0x06,
                              static_cast<uint8_t>(address >> 8),
                              static_cast<uint8_t>(address & 0xFF),
                              static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value & 0xFF),
                              0,
                              0};
  // The CRC covers the six bytes before it, so it must be computed after they are final.
  EclPutCrc(f.data(), 6);
  return f;
}

std::array<uint8_t, 12> EclTcpReadRequest(uint8_t slave, uint16_t reg) {
  const uint16_t address = static_cast<uint16_t>(reg - 1);
  std::array<uint8_t, 12> f{};
  BuildModbusTcpRequest(f.data(), 4, address, 1);
  // The slave goes into the unit byte, the last of the 7-byte header, and the address follows the
  // function code, high byte first.
  f[6] = slave;
  f[8] = static_cast<uint8_t>(address >> 8);
  f[9] = static_cast<uint8_t>(address & 0xFF);
  return f;
}

std::array<uint8_t, 12> EclTcpWriteRequest(uint8_t slave, uint16_t reg, uint16_t value) {
  std::array<uint8_t, 12> f{};
  BuildModbusTcpWriteRegister(f.data(), static_cast<uint16_t>(reg - 1), value);
  // Set after the builder has filled the frame, so that the slave number is the one that stays.
  f[6] = slave;
  return f;
}

std::optional<uint16_t> EclReadAnswerValue(std::span<const uint8_t> answer, uint8_t slave, bool tcp) {
  if (tcp) {
    if (answer.size() < kEclTcpReadAnswer || !CheckModbusTcpAnswer(answer.data(), 4)) return std::nullopt;
    // The value follows the 7-byte header, the function and the byte count: 00 0E at bytes 9 and
    // 10 gives 14.
    wire::ByteReader r(answer.subspan(9, 2));
    return r.U16Be();
  }
  if (answer.size() < kEclRtuReadAnswer) return std::nullopt;
  wire::ByteReader r(answer.first(kEclRtuReadAnswer));
  const uint8_t address = r.U8();
  const uint8_t function = r.U8();
  // The byte count is passed over; the answer 01 04 02 00 0E with its CRC gives 14. Only the first
  // 7 bytes are read and checked.
  r.Skip(1);
  const uint16_t value = r.U16Be();
  if (!r.ok() || address != slave || function != 0x04 || !EclRtuCrcOk(answer.first(kEclRtuReadAnswer)))
    return std::nullopt;
  return value;
}

bool EclWriteAnswerOk(std::span<const uint8_t> answer, std::span<const uint8_t> request, bool tcp) {
  if (tcp) {
    // Both sizes are tested first, because the comparison covers 12 bytes of each.
    return answer.size() >= kEclTcpWriteAnswer && request.size() >= kEclTcpWriteAnswer &&
           CheckModbusTcpEchoAnswer(answer.data(), request.data(), kEclTcpWriteAnswer);
  }
  // Slave, function, register and value as sent, under an intact CRC.
  if (answer.size() < kEclRtuWriteAnswer || request.size() < kEclRtuWriteAnswer) return false;
  return std::equal(answer.begin(), answer.begin() + 6, request.begin()) &&
         EclRtuCrcOk(answer.first(kEclRtuWriteAnswer));
}

// 0x84 is the read function 0x04 with the Modbus error bit 0x80 set.
bool EclIsErrorAnswer(std::span<const uint8_t> answer, uint8_t slave) {
  // Under an intact CRC only: a spoilt frame is no answer of the regulator.
  return answer.size() == kEclErrorAnswerLength && answer[0] == slave && answer[1] == 0x84 && EclRtuCrcOk(answer);
}

TZVDConnection* EclSession::link() const { return connection ? connection : CurrentConnection; }

void EclSession::Log(const std::string& text) {
  if (journal && journal->on()) journal->write_text(text);
}

void EclSession::Error(const std::string& text) {
  if (on_error) on_error(text);
}

void EclSession::Status(int panel, const std::string& text) {
  if (on_status) on_status(panel, text);
}

bool EclSession::InitPort() {
  TZVDConnection* c = link();
  // The flag alone does not decide; the present connection is considered with it, since link() may
  // return another one than at the last opening.
  if (link_layer::AdapterPortHeld(port_ready, c)) return true;
  if (!c || !c->AdapterOpen(port, speed_index, 0, parity, 0)) {
    Error(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (c ? c->GetLastErrorText() : std::string()), c));
    return false;
  }
  port_ready = true;
  port_text = c->AdapterDescribe(100);
  return true;
}

void EclSession::Purge() {
  if (TZVDConnection* c = link()) c->AdapterPurge();
}

bool EclSession::Exchange(std::span<const uint8_t> request, size_t expected, std::vector<uint8_t>* answer) {
  answer->clear();
  // The raised value is stored back into the setting, not just used for this request.
  if (timeout < 5) timeout = 5;
  if (journal && journal->on()) {
    Log(" Посылаем байт: " + std::to_string(request.size()) + ", ждем ответа длиной " + std::to_string(expected) +
        " байт");
    journal->write_out_bytes(request.data(), request.size());
  }
  devkit::ByteExchange exchange(link(), &kEclProtocol);
  devkit::ExchangeOptions options;
  options.timeout_ms = timeout;
  options.settle_ms = 0;
  // The 5-byte error answer only comes in place of a read's answer.
  const size_t error_length = !tcp && expected == kEclRtuReadAnswer ? kEclErrorAnswerLength : 0;
  options.record_error_ends_wait = error_length != 0;
  // A negative count is a fault. Fewer bytes than expected can still come back as a count and are
  // sorted out further down.
  const int32_t count = exchange.SendAndWait(request, expected, options, error_length);
  if (count < 0) {
    switch (exchange.fault()) {
      // Silence is not reported here, because ReadRegister and WriteValue report it themselves.
      case devkit::ExchangeFault::NoAnswer: return false;  // the caller says so
      case devkit::ExchangeFault::InQueue: Error(exchange.NamingPort("Не удается определить количество принятых байт...")); return false;
      default: Error(exchange.NamingPort("Не удалось послать запрос...")); return false;
    }
  }
  std::vector<uint8_t> got(static_cast<size_t>(count));
  if (!exchange.Take(got)) {
    Error("Не удается выбрать байты из буфера...");
    return false;
  }
  if (journal && journal->on()) {
    if (got.size() < expected) Log("Получено данных меньше, чем ожидали...");
    journal->write_in_bytes(got.data(), got.size());
  }
  // The answer is handed over only at the exact length; a longer or shorter one leaves it empty.
  if (got.size() > expected) {
    Error("Получено байт: " + std::to_string(got.size()) + " вместо " + std::to_string(expected));
    return false;
  }
  if (got.size() < expected) {
    // The error answer is reported and still fails. ReadRegister then adds its own no-answer
    // report, so 5 bytes with 0x84 in place of 7 give two messages.
    if (EclIsErrorAnswer(got, slave)) Error(kEclErrorAnswer);
    return false;
  }
  *answer = std::move(got);
  return true;
}

EclSession::Result EclSession::ReadRegister(uint16_t reg, uint16_t* value) {
  std::vector<uint8_t> answer;
  bool sent;
  if (tcp) {
    const auto request = EclTcpReadRequest(slave, reg);
    sent = Exchange(request, kEclTcpReadAnswer, &answer);
  } else {
    const auto request = EclRtuReadRequest(slave, reg);
    sent = Exchange(request, kEclRtuReadAnswer, &answer);
  }
  // Every failure of Exchange counts as no answer, a wrong length included; a bad answer is one of
  // the right length with wrong content. The value is written only on success.
  if (!sent) {
    Error(kEclNoAnswer);
    return Result::kNoAnswer;
  }
  const std::optional<uint16_t> v = EclReadAnswerValue(answer, slave, tcp);
  if (!v) {
    Error(tcp ? kEclBadTcpAnswer : kEclBadRtuAnswer);
    return Result::kBadAnswer;
  }
  *value = *v;
  return Result::kOk;
}

EclSession::Result EclSession::WriteValue(uint16_t reg, uint16_t value) {
  std::vector<uint8_t> answer;
  // The frame is kept as a vector because the two framings differ in size and the request is
  // needed again to check the echo.
  std::vector<uint8_t> request;
  if (tcp) {
    const auto frame = EclTcpWriteRequest(slave, reg, value);
    request.assign(frame.begin(), frame.end());
  } else {
    const auto frame = EclRtuWriteRequest(slave, reg, value);
    request.assign(frame.begin(), frame.end());
  }
  if (!Exchange(request, tcp ? kEclTcpWriteAnswer : kEclRtuWriteAnswer, &answer)) {
    Error(kEclNoAnswer);
    return Result::kNoAnswer;
  }
  if (!EclWriteAnswerOk(answer, request, tcp)) {
    Error(tcp ? kEclBadTcpAnswer : kEclBadRtuAnswer);
    return Result::kBadAnswer;
  }
  return Result::kOk;
}

bool EclSession::WriteRegister(uint16_t reg, uint16_t value) {
  Status(0, "Запись");
  // Shows the address as sent, not the parameter number: 64044 for register 64045.
  Status(1, "Запись регистра " + std::to_string(static_cast<uint16_t>(reg - 1)));
  Status(2, "Slave: " + std::to_string(slave));
  if (!InitPort()) return false;
  // Drops leftovers of an earlier exchange, which would otherwise count towards the length of this
  // answer.
  Purge();
  message_box = true;
  return WriteValue(reg, value) == Result::kOk;
}

bool EclSession::ReadClock(EclClock* clock) {
  *clock = EclClock{};
  Status(0, "Чтение времени");
  Status(1, "Запрос времени...");
  Status(2, "Slave: " + std::to_string(slave));
  if (!InitPort()) return false;
  Purge();
  // The order must match kEclClockRegisters, since both are walked with the same index.
  uint16_t* words[6] = {&clock->hour, &clock->minute, &clock->day, &clock->month, &clock->year, &clock->summer};
  bool whole = true;
  for (size_t k = 0; k < kEclClockRegisters.size(); ++k) {
    // Only the first register may raise a box; otherwise a regulator falling silent midway could
    // raise one for each remaining register.
    message_box = k == 0;
    uint16_t value = 0;
    const Result result = ReadRegister(kEclClockRegisters[k], &value);
    if (result == Result::kBadAnswer) return false;
    // Silence on the first register ends the read, silence on a later one only skips it. If the
    // day does not answer, month, year and the summer flag are still read, the day stays 0 and the
    // result is false. A bad answer ends the read at once.
    if (result == Result::kNoAnswer) {
      if (k == 0) return false;
      whole = false;
      continue;
    }
    *words[k] = value;
  }
  if (!whole) return false;
  Log(kEclDataReceived);
  return true;
}

bool EclSession::WriteClock(const EclClock& clock) {
  struct Step {
    const char* journal_line;
    uint16_t value;
  };
  // The values stand in the order of kEclClockRegisters, which supplies the register for each
  // step.
  const Step steps[6] = {{"Запись Hour 64045", clock.hour},   {"Запись Min 64046", clock.minute},
                         {"Запись Date 64047", clock.day},    {"Запись Month 64048", clock.month},
                         {"Запись Year 64049", clock.year},   {"Запись автоперехода", clock.summer}};
  for (size_t k = 0; k < 6; ++k) {
    Log(steps[k].journal_line);
    // Stops at the first failure without undoing earlier steps: if the minute fails, the hour has
    // already been written. Each step purges the port again but opens it only when it is not held.
    if (!WriteRegister(kEclClockRegisters[k], steps[k].value)) return false;
  }
  Log("Время записано...");
  return true;
}

}  // namespace engineering
