/*
 * Sends a request frame over a borrowed connection and collects an answer of known length, sending
 * again when the answer is absent, short or too long. Exchange clears the answer, the error, the
 * try count and the cancelled mark at its start, so the accessors describe the latest call only.
 * It judges an answer by its length; the content is checked afterwards, as WriteEpromByte does
 * with CheckGazAnswer. Except for cancellation, a failed exchange goes through Fail, which leaves
 * its text for the caller and in the journal.
 */
#include "gasverify/wired_gas_meter_link.h"

#include <algorithm>
#include <cstdio>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "gasverify/wired_gas_meter.h"

namespace gasverify {

// Returns false so that a failing branch can store its text, journal it and leave in one
// statement.
bool GazLink::Fail(std::string text) {
  error_ = std::move(text);
  Log(error_);
  return false;
}

void GazLink::LogBytes(std::span<const uint8_t> bytes) const {
  if (!journal_) return;
  for (uint8_t b : bytes) {
    char line[16];
    std::snprintf(line, sizeof line, "%02X", b);
    journal_(line);
  }
}

bool GazLink::Exchange(std::span<const uint8_t> request, size_t answer_length, int tries) {
  answer_.clear();
  error_.clear();
  tries_sent_ = 0;
  // A flag raised beforehand stops the call before anything is sent: no try is counted and no
  // error text is set, so the caller must ask cancelled() to tell this from a failure.
  cancelled_ = cancel_ && cancel_->load();
  if (cancelled_) return false;
  // The empty frame that BuildGazRequest returns for an over-long request is refused here.
  if (answer_length == 0 || answer_length > kGazAnswerBuffer || request.empty()) return Fail(devkit::NamingPort("Не удалось послать запрос...", connection_));
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.timeout_ms = timeout_ms_;
  options.record_error_ends_wait = false;
  options.pump = pump_;
  options.cancel = cancel_;
  // Keeps the kind of the latest failed try only: a silent try followed by a short one ends with
  // the text for too few bytes.
  enum class Miss { None, Silent, TooMany, TooFew } miss = Miss::None;
  // A count of 0 or less still gives one try.
  for (int k = 0; k < std::max(tries, 1); ++k) {
    if (k > 0) Log(" Повторная попытка номер: " + std::to_string(k));
    Log(" Посылаем байт: " + std::to_string(request.size()) + ", ждем ответа длиной " + std::to_string(answer_length) +
        " байт");
    LogBytes(request);
    // The port is purged after a failed try, before the next request.
    options.purge = k > 0;
    ++tries_sent_;
    const int32_t d = exchange.SendAndWait(request, answer_length, options);
    if (d < 0) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::NoAnswer:
          miss = Miss::Silent;
          continue;
        case devkit::ExchangeFault::Cancelled:
          cancelled_ = true;
          return false;
        case devkit::ExchangeFault::OutQueue: return Fail(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
        case devkit::ExchangeFault::Drain: return Fail(exchange.NamingPort("Передатчику не удается послать байты ..."));
        case devkit::ExchangeFault::InQueue: return Fail(exchange.NamingPort("Не удается определить количество принятых байт..."));
        default: return Fail(exchange.NamingPort("Не удалось послать запрос..."));
      }
    }
    const auto count = static_cast<size_t>(d);
    std::vector<uint8_t> got(count);
    if (!exchange.Take(got)) return Fail("Не удается выбрать байты из буфера...");
    LogBytes(got);
    if (count == answer_length) {
      answer_ = std::move(got);
      return true;
    }
    if (count > answer_length) {
      // An interface that echoes the request hands request and answer together.
      if (count == request.size() + answer_length && std::equal(request.begin(), request.end(), got.begin())) {
        // For an EPROM write the request has 9 bytes and the answer 10, so 19 bytes that begin
        // with the request are accepted and the last 10 kept.
        answer_.assign(got.begin() + static_cast<std::ptrdiff_t>(request.size()), got.end());
        return true;
      }
      miss = Miss::TooMany;
      continue;
    }
    miss = Miss::TooFew;
  }
  switch (miss) {
    case Miss::TooMany: return Fail("Получено слишком много байтов...");
    case Miss::TooFew: return Fail("Получено байтов меньше чем ожидалось...");
    default: return Fail("Счетчик газа не отвечает...");
  }
}

bool GazLink::WriteEpromByte(uint32_t meter, uint8_t address, uint8_t value) {
  // This time-out stays in force for later exchanges on the link until set_timeout_ms changes it.
  timeout_ms_ = kGazAnswerTimeoutMs;
  Log("Запись данных в EPROM...");
  const uint8_t params[] = {address, value};
  const auto request = BuildGazRequest(GazCommand::EpromWrite, meter, params);
  if (!Exchange(request, GazAnswerLength(GazCommand::EpromWrite), GazTries(GazCommand::EpromWrite))) return false;
  // A refused answer is not asked for again, since the tries in Exchange cover only missing bytes
  // and wrong lengths.
  return CheckGazAnswer(answer_, GazCommand::EpromWrite, meter, GazAnswerLength(GazCommand::EpromWrite));
}

}  // namespace gasverify
