/*
 * Runs one request and its answer for a meter window over the current connection. SendAndWait
 * sends the frame and waits for the answer bytes; Take then removes them, so the two are called in
 * that order, with a buffer sized by the returned count. Failures reach the window as text through
 * report_, while the log, which may be null, gets the bytes of both directions.
 */
#include "electricity/meter_link.h"

#include "devkit/byte_exchange.h"
#include "link/serial_log.h"

namespace electricity {

PollTimer TimerAfterPass(bool auto_update) { return {auto_update, auto_update ? 10000 : 1000}; }

MeterLink::MeterLink(TZVDConnection* connection, SERIAL_LOG* log, std::function<void(const std::string&)> report,
                     std::string no_answer, const devkit::ProtocolRecord* protocol)
    : connection_(connection),
      log_(log),
      report_(std::move(report)),
      no_answer_(std::move(no_answer)),
      protocol_(protocol) {}

void MeterLink::Journal(const std::string& text) {
  if (log_) log_->write_text(text);
}

int32_t MeterLink::SendAndWait(std::span<const uint8_t> frame, size_t expected) {
  expected = devkit::ExpectedLength(protocol_, frame, expected);
  if (log_) {
    Journal(" Посылаем байт: " + std::to_string(frame.size()) + ", ждем ответа длиной " + std::to_string(expected) +
            " байт");
    log_->write_out_bytes(frame.data(), frame.size());
  }
  devkit::ByteExchange exchange(connection_, protocol_);
  devkit::ExchangeOptions options;
  options.timeout_ms = TimeOut;
  options.record_error_ends_wait = false;
  if (Echo) {
    options.set_dtr = true;
    options.drain_asks = 0;
    options.settle_ms = 0;
  }
  const int32_t count = exchange.SendAndWait(frame, expected, options);
  // Zero or more goes straight to the caller; below it the fault picks the text, and a silent
  // meter gets its own, without the port's name.
  if (count >= 0) return count;
  switch (exchange.fault()) {
    case devkit::ExchangeFault::OutQueue:
      report_(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
      break;
    case devkit::ExchangeFault::Drain:
      report_(exchange.NamingPort("Передатчику не удается послать байты ..."));
      break;
    case devkit::ExchangeFault::InQueue:
      report_(exchange.NamingPort("Не удается определить количество принятых байт..."));
      break;
    case devkit::ExchangeFault::NoAnswer:
      report_(no_answer_);
      break;
    default:
      report_(exchange.NamingPort("Не удалось послать запрос..."));
      break;
  }
  return -1;
}

bool MeterLink::Take(std::span<uint8_t> into) {
  // A new ByteExchange can do this, because the received bytes wait in the connection and not in
  // the object that sent the request.
  if (!devkit::ByteExchange(connection_, protocol_).Take(into)) {
    report_("Не удается выбрать байты из буфера...");
    return false;
  }
  if (log_) log_->write_in_bytes(into.data(), into.size());
  return true;
}

}  // namespace electricity
