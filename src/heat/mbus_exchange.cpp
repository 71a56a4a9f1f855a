/*
 * Exchanges M-BUS frames with a device, either as a full exchange or as the lighter one used for
 * searching. Both encode the request, send it and share one receiver, which collects bytes until
 * the frame checker reaches a verdict and leaves the result in the link's public fields. On a line
 * that echoes, the sent bytes come back ahead of the answer, so the receiver skips as many as were
 * sent. The full exchange finds out about the echo once by a probe; the search relies on what is
 * already known.
 */
#include "heat/mbus_exchange.h"

#include <algorithm>
#include <vector>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace heat {

namespace {

// A line that keeps talking still ends the wait this long after the
// time-out (a whole long frame at 300 baud takes about 9.6 s).
constexpr int kMbusTalkingCapMs = 10000;

std::string MbusSendFaultText(const devkit::ByteExchange& exchange) {
  switch (exchange.fault()) {
    case devkit::ExchangeFault::OutQueue:
      return exchange.NamingPort("Не удается определить количество байт в передатчике...");
    case devkit::ExchangeFault::Drain:
      return exchange.NamingPort("Передатчику не удается послать байты ...");
    default:
      return exchange.NamingPort("Не удалось послать запрос...");
  }
}

}  // namespace

MbusLink::MbusLink(TZVDConnection* connection, SERIAL_LOG* log, std::function<void(const std::string&)> report)
    : connection_(connection), log_(log), report_(std::move(report)) {
  MbusFrameClear(Request);
  MbusFrameClear(Answer);
}

// Returns false so that callers can report and leave in one statement. The text goes to the report
// callback when there is one, otherwise to the log, not to both.
bool MbusLink::Fail(const std::string& text) {
  if (report_) {
    report_(text);
  } else {
    Write(text);
  }
  return false;
}

void MbusLink::Write(const std::string& line) {
  if (log_) log_->write_text(line);
}

void MbusLink::DrainInput() {
  if (!connection_) return;
  int32_t waiting = 0;
  if (!connection_->AdapterGetInQueue(&waiting)) {
    Fail(devkit::NamingPort("Не удается определить количество принятых байт...", connection_));
    return;
  }
  uint8_t scratch = 0;
  // Takes just the bytes counted above; those arriving meanwhile stay queued. A failure is
  // reported but does not stop the caller, as nothing is returned.
  for (int32_t i = 0; i < waiting; ++i) {
    if (!connection_->AdapterRead(&scratch, 1)) {
      Fail("Не удается выбрать байты из буфера...");
      return;
    }
  }
}

bool MbusLink::SendOnly(std::span<const uint8_t> bytes, int drain_asks) {
  Write(" Посылаем байт: " + std::to_string(bytes.size()) + ", ждем стандартный пакет M-BUS");
  if (log_) log_->write_out_bytes(bytes.data(), bytes.size());
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.drain_asks = drain_asks;
  options.settle_ms = 0;
  if (!exchange.Send(bytes, options)) return Fail(MbusSendFaultText(exchange));
  return true;
}

// Sends five zero bytes and watches whether they come back. The wait ends when five are waiting or
// TimeOut has passed. The bytes are counted, not read, so the caller must drain them afterwards.
bool MbusLink::DetectEcho() {
  Write("Посылаются проверочные данные для определения режима эхо");
  const uint8_t probe[5] = {0, 0, 0, 0, 0};
  if (!SendOnly(probe)) return false;
  const uint64_t start = sys::GetTickCount64();
  int32_t waiting = 0;
  for (;;) {
    // Leaving here keeps EchoDetermined false, so the next Exchange probes again.
    if (!connection_->AdapterGetInQueue(&waiting)) return Fail(devkit::NamingPort("Не удается определить количество принятых байт...", connection_));
    if (waiting >= 5 || sys::GetTickCount64() - start >= static_cast<uint64_t>(TimeOut)) break;
    sys::Sleep(1);
  }
  EchoDetermined = true;
  // A partial return counts as well: three of the five bytes mean an echo.
  EchoPresent = waiting > 0;
  if (EchoPresent) {
    Write("Определено наличие эхо");
    // Exchange drains the input right after this, so echo bytes that arrive during the pause are
    // dropped too.
    sys::Sleep(1000);
  } else {
    Write("Определено отсутствие эхо");
  }
  return true;
}

bool MbusLink::Receive(size_t echo, bool window) {
  Received = 0;
  Surplus = 0;
  Acknowledged = false;
  std::vector<uint8_t> buffer(echo + kMbusBufferSize + 64);
  MBUS_FRAME parsed;
  MbusAnswerStep step;
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.settle_ms = 0;
  // The quiet limit is at least 1 ms even for a zero or negative TimeOut. With TimeOut 2000 the
  // quiet limit is 2000 ms and the whole wait 12000 ms.
  options.quiet_ms = std::max(1, TimeOut);
  options.timeout_ms = options.quiet_ms + kMbusTalkingCapMs;
  options.cancel = Cancel;
  const devkit::ByteExchange::Collected got =
      exchange.Collect(buffer, options, [&](std::span<const uint8_t> so_far, size_t) {
        // Nothing is checked until a byte beyond the echo is there: after a 5-byte request the
        // sixth byte is the first of the answer. The checker then sees the whole answer so far on
        // each call, and step and parsed keep its latest result.
        if (so_far.size() <= echo) return false;
        step = MbusCheckAnswer(so_far.subspan(echo), &parsed);
        return step.state != MbusAnswerState::kMore;
      });
  // Cancelling is the user's choice and not a fault, so nothing is reported.
  if (exchange.fault() == devkit::ExchangeFault::Cancelled) return false;
  if (got.count < 0) {
    return Fail(exchange.fault() == devkit::ExchangeFault::Read ? "Не удается выбрать байты из буфера..."
                                                                : exchange.NamingPort("Не удается определить количество принятых байт..."));
  }
  const size_t count = static_cast<size_t>(got.count);
  const std::span<const uint8_t> answer =
      count > echo ? std::span<const uint8_t>(buffer).subspan(echo, count - echo) : std::span<const uint8_t>();
  // An unfinished answer is taken whole. Otherwise the expected length counts, limited to what
  // arrived: 11 bytes with 9 expected give 9 taken and 2 surplus. The minimum of 1 keeps a
  // rejected first byte in the log and the count.
  const size_t taken = step.state == MbusAnswerState::kMore ? answer.size()
                                                            : std::min(answer.size(), std::max<size_t>(step.expected, 1));
  Received = taken;
  Surplus = answer.size() - taken;
  std::copy_n(answer.begin(), std::min(taken, AnswerBytes.size()), AnswerBytes.begin());
  if (log_ && taken > 0) log_->write_in_bytes(answer.data(), taken);
  switch (step.state) {
    case MbusAnswerState::kAck:
      Acknowledged = true;
      return true;
    case MbusAnswerState::kLong:
      Answer = parsed;
      return true;
    case MbusAnswerState::kMore:
      break;
    case MbusAnswerState::kBadFrame:
      // The rejected frame is kept as far as it was parsed, although the result is false.
      Answer = parsed;
      return Fail(MbusAnswerFaultText(step.state, answer));
    default:
      return Fail(MbusAnswerFaultText(step.state, answer));
  }
  // Reached when the answer stayed unfinished: too much data, silence and a short answer are told
  // apart here. The window flag changes the wording alone.
  if (exchange.fault() == devkit::ExchangeFault::TooLong) return Fail("Ошибка в ответном LONG пакете...");
  if (taken == 0) return Fail("Прибор MBUS не отвечает...");
  if (!window) return Fail("Принято мало байтов...Таймаут?...");
  return Fail("Принято мало байтов: " + std::to_string(taken) + " (из " + std::to_string(step.expected) +
              ") ...Таймаут?...");
}

bool MbusLink::Exchange(MBUS_FRAME& request) {
  Request = request;
  const size_t n = MbusFrameToBytes(Request, RequestBytes);
  // Hands the frame back to the caller as it stands after encoding.
  request = Request;
  if (!connection_) return Fail("Не удалось послать запрос...");
  connection_->AdapterSetDTR(true);
  connection_->AdapterSetRTS(true);
  // Old bytes must go before the probe, or they would be counted as an echo; the second drain
  // removes the probe's own echo, which would otherwise stand before the answer.
  DrainInput();
  if (!EchoDetermined && !DetectEcho()) return false;
  DrainInput();
  Received = 0;
  if (!SendOnly(std::span<const uint8_t>(RequestBytes.data(), n))) return false;
  return Receive(EchoPresent ? n : 0, true);
}

// With a null request nothing is sent and the line is just listened to, with no echo to skip.
// Unlike Exchange, this neither drains the input nor probes for an echo, and the caller's frame
// stays unchanged.
bool MbusLink::SearchExchange(MBUS_FRAME* request) {
  size_t n = 0;
  if (request) {
    Request = *request;
    n = MbusFrameToBytes(Request, RequestBytes);
    if (!connection_) return Fail("Не удалось послать запрос...");
    Write(" Посылаем байт: " + std::to_string(n) + ", ждем стандартный пакет M-BUS");
    if (log_) log_->write_out_bytes(RequestBytes.data(), n);
    devkit::ByteExchange exchange(connection_);
    devkit::ExchangeOptions options;
    options.drain_asks = 100;
    options.settle_ms = 5;
    options.cancel = Cancel;
    if (!exchange.Send(std::span<const uint8_t>(RequestBytes.data(), n), options)) {
      return Fail(MbusSendFaultText(exchange));
    }
    sys::Sleep(5);
  }
  // Checked again before the wait, so a search cancelled during the send ends without listening.
  if (Cancel && Cancel->load()) return false;
  return Receive(EchoPresent ? n : 0, false);
}

// Sends without waiting for the answer; the encoded request stays in Request and RequestBytes.
bool MbusLink::SendReqUd2(uint8_t address, bool fcb) {
  Request = MbusReqUd2(address, fcb);
  const size_t n = MbusFrameToBytes(Request, RequestBytes);
  if (!connection_) return Fail("Не удалось послать запрос...");
  return SendOnly(std::span<const uint8_t>(RequestBytes.data(), n));
}

}  // namespace heat
