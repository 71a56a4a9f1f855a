/*
 * Sends one request at a time to the concentrator and collects a checked answer. SendBytes builds
 * the frame in Request, Exchange transmits it and fills Reply, and ReadAnswerBytes serves Exchange
 * for the echo, the header and the data alike. Its three-way result steers the loop: a failure
 * ends the exchange, a short part starts another attempt. Request, Reply and AnswerLength are
 * shared, so an answer has to be used before the next request overwrites it.
 */
#include "electricity/merc225_session.h"

#include <vector>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace electricity {

// A null log turns journalling off and a null connection makes SetupPort fail with a report. The
// report function is called untested, so it must not be empty.
Merc225Session::Merc225Session(TZVDConnection* connection, uint8_t port, SERIAL_LOG* log,
                               std::function<void(const std::string&)> report)
    : Port(port), connection_(connection), log_(log), report_(std::move(report)) {}

void Merc225Session::Journal(const std::string& text) {
  if (log_) log_->write_text(text);
}

int Merc225Session::BaudOf(int speed_index) {
  switch (speed_index) {
    case 0: return 9600;
    case 1: return 19200;
    default: return 38400;
  }
}

bool Merc225Session::SetupPort() {
  // An index outside 0..2 is replaced in the field itself, so later readers see 2 as well. Codes
  // 6, 7 and 8 then select 9600, 19200 and 38400 baud.
  if (SpeedIndex < 0 || SpeedIndex > 2) SpeedIndex = 2;
  const int code = SpeedIndex == 0 ? 6 : SpeedIndex == 1 ? 7 : 8;
  Journal("Установка посл.интерфейса: скорость=" + std::to_string(BaudOf(SpeedIndex)) + " Четность: NO");
  if (!connection_ || !connection_->AdapterOpen(Port, code, 0, 0, 0)) {
    report_(devkit::NamingPort("Ошибка подключения: " +
                                   (connection_ ? connection_->GetLastErrorText() : std::string()) + " [" +
                                   std::to_string(connection_ ? connection_->GetLastError() : 0) + "]",
                               connection_));
    return false;
  }
  PortReady = true;
  return true;
}

Merc225Session::PartResult Merc225Session::ReadAnswerBytes(uint8_t* into, size_t count) {
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.timeout_ms = static_cast<int>(TimeOut);
  const int32_t got = exchange.WaitFor(count, options);
  if (got < 0) {
    report_(exchange.fault() == devkit::ExchangeFault::NoAnswer ? "Меркурий-225 не отвечает..."
                                                                 : exchange.NamingPort("Не удается определить количество принятых байт..."));
    return PartResult::kFailed;
  }
  // Capping at count keeps surplus received bytes from running past the end of the caller's
  // buffer.
  const size_t take = std::min(static_cast<size_t>(got), count);
  if (!exchange.Take({into, take})) {
    report_("Не удается выбрать байты из буфера...");
    return PartResult::kFailed;
  }
  if (log_) log_->write_in_bytes(into, take);
  if (take < count) {
    // Bytes that arrive during this pause fall to the purge that begins the next attempt.
    sys::Sleep(50);
    return PartResult::kShort;
  }
  return PartResult::kComplete;
}

bool Merc225Session::Exchange() {
  // Byte 7 holds N. Eight header bytes, N data bytes and the sum make 9 + N, so N = 4 sends 13
  // bytes.
  const size_t length = 9 + static_cast<size_t>(Request.bytes[7]);
  devkit::ExchangeOptions options;
  for (int k = 0; k <= 10; ++k) {
    Attempts = k + 1;
    if (connection_) connection_->AdapterPurge();
    // Clearing the length first keeps Answer() from showing bytes of an earlier attempt or
    // exchange.
    AnswerLength = 0;
    if (log_ && log_->on()) {
      if (k > 0) Journal(" Повторная попытка номер: " + std::to_string(k));
      Journal(" Посылаем байт: " + std::to_string(length));
      log_->write_out_bytes(Request.bytes, length);
    }
    devkit::ByteExchange exchange(connection_);
    if (!exchange.Send({Request.bytes, length}, options)) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::OutQueue:
          report_(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
          break;
        case devkit::ExchangeFault::Drain:
          report_(exchange.NamingPort("Передатчику не удается послать байты ..."));
          break;
        default:
          report_(exchange.NamingPort("Не удалось послать запрос..."));
          break;
      }
      return false;
    }
    sys::Sleep(5);
    PartResult part = PartResult::kComplete;
    // An echo left unread would be taken for the header of the answer.
    if (Echo) {
      // Only the count of the echo is looked at, not its bytes.
      std::vector<uint8_t> echo(length);
      part = ReadAnswerBytes(echo.data(), length);
      if (part == PartResult::kFailed) return false;
      if (part == PartResult::kShort) continue;
    }
    part = ReadAnswerBytes(Reply.bytes, 8);
    if (part == PartResult::kFailed) return false;
    if (part == PartResult::kShort) continue;
    // Byte 7 sizes the next read, so the header must pass its check before that byte is used.
    if (!Merc225CheckHeaderCrc(Reply)) {
      Journal("Ошибка в контрольной сумме CRC24 ответа...");
      if (k == 10) report_("Ошибка в контрольной сумме CRC24 ответа...");
      continue;
    }
    AnswerLength = 8;
    // With N = 5 this reads 6 bytes to offset 8, and the whole answer is 14 bytes long.
    const size_t rest = static_cast<size_t>(Reply.bytes[7]) + 1;
    part = ReadAnswerBytes(Reply.bytes + 8, rest);
    if (part == PartResult::kFailed) return false;
    if (part == PartResult::kShort) continue;
    AnswerLength = 8 + rest;
    if (Merc225CheckDataSum(Reply)) return true;
    Journal("Ошибка в контрольной сумме CS ответа...");
    if (k == 10) report_("Ошибка в контрольной сумме CS ответа...");
  }
  return false;
}

bool Merc225Session::Send(std::initializer_list<uint8_t> data) {
  return SendBytes(std::span<const uint8_t>(data.begin(), data.size()));
}

bool Merc225Session::SendBytes(std::span<const uint8_t> data) {
  Merc225BuildRequest(Request, Address, data);
  return Exchange();
}

// The length counts the whole frame, so an answer with N data bytes needs 9 + N here.
bool Merc225Session::CheckLength(size_t length) {
  if (AnswerLength == length) return true;
  report_("Ошибка в длине ответа...");
  return false;
}

}  // namespace electricity
