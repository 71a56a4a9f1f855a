/*
 * Runs request and reply exchanges with the MIPEX element over the connection's serial port.
 * Exchange serves binary requests with a known reply length and repeats short replies; Poll builds
 * on it and checks the record. SendCommand goes out once and collects text of unknown length. Both
 * paths first reset the reply, error and attempt count, so the accessors describe the latest call.
 */
#include "gas/mipex_link.h"

#include <chrono>
#include <thread>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"

namespace gas {

// Keeps the text for error(), writes it to the journal and returns false, so a failing path can
// end in one statement.
bool MipexLink::Fail(std::string text) {
  error_ = std::move(text);
  Log(error_);
  return false;
}

bool MipexLink::Exchange(std::span<const uint8_t> request, size_t expected, int repeats) {
  reply_.clear();
  error_.clear();
  attempts_ = 0;
  if (request.empty() || expected == 0 || expected > kMipexReceiveBuffer) return Fail(devkit::NamingPort("Не удалось послать запрос...", connection_));
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.purge = true;
  options.timeout_ms = timeout_ms_;
  options.record_error_ends_wait = false;
  // The first try is not counted as a repeat: repeats = 1 allows two sends.
  for (int k = 0; k <= repeats; ++k) {
    if (k > 0) Log(" Повторная попытка номер: " + std::to_string(k));
    Log(" Посылаем байт: " + std::to_string(request.size()));
    LogBytes(true, request);
    ++attempts_;
    const int32_t d = exchange.SendAndWait(request, expected, options);
    // A negative result ends the exchange at once; only a short reply leads to another try.
    if (d < 0) {
      switch (exchange.fault()) {
        case devkit::ExchangeFault::NoAnswer: return Fail("Датчик MIPEX не отвечает...");
        case devkit::ExchangeFault::OutQueue: return Fail(exchange.NamingPort("Не удается определить количество байт в передатчике..."));
        case devkit::ExchangeFault::Drain: return Fail(exchange.NamingPort("Передатчику не удается послать байты ..."));
        case devkit::ExchangeFault::InQueue: return Fail(exchange.NamingPort("Не удается определить количество принятых байт..."));
        default: return Fail(exchange.NamingPort("Не удалось послать запрос..."));
      }
    }
    // More than asked for: exactly the expected count is taken.
    const size_t count = static_cast<size_t>(d) < expected ? static_cast<size_t>(d) : expected;
    std::vector<uint8_t> got(count);
    if (!exchange.Take(got)) return Fail("Не удается выбрать байты из буфера...");
    LogBytes(false, got);
    if (count == expected) {
      reply_ = std::move(got);
      return true;
    }
    // A short reply: let the rest of it pass before the next try.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The last short reply stays readable when the tries run out; the result is then false with
    // error() empty.
    reply_ = std::move(got);
  }
  return false;
}

std::optional<MipexRecord> MipexLink::Poll() {
  static constexpr uint8_t kRequest[] = {'F', '\r'};
  // Only the length is repeated for: 72 bytes with a wrong XOR byte give no record and are not
  // requested again.
  if (!Exchange(kRequest, kMipexRecordSize, 1)) return std::nullopt;
  return ReadMipexRecord(reply_);
}

bool MipexLink::SendCommand(std::string_view command) {
  reply_.clear();
  error_.clear();
  attempts_ = 0;
  const auto bytes = MipexCommandBytes(command);
  if (!bytes) return false;
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.purge = true;
  options.timeout_ms = timeout_ms_;
  // A reply of text ends with a CR; the time-out caps the wait.
  std::vector<uint8_t> answer(kMipexReceiveBuffer);
  ++attempts_;
  Log(" Посылаем байт: " + std::to_string(bytes->size()));
  LogBytes(true, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
  if (!exchange.Send(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                     options))
    return Fail(exchange.NamingPort("Не удалось послать запрос..."));
  // Collecting stops once the last byte so far is a CR.
  const auto got = exchange.Collect(answer, options, [](std::span<const uint8_t> so_far, size_t) {
    return !so_far.empty() && so_far.back() == '\r';
  });
  if (got.count < 0) return Fail("Не удается выбрать байты из буфера...");
  reply_.assign(answer.begin(), answer.begin() + got.count);
  LogBytes(false, reply_);
  // Silence sets and logs the error, but the result stays true because the command was sent.
  if (reply_.empty()) Fail("Датчик MIPEX не отвечает...");
  return true;
}

}  // namespace gas
