/*
 * Carries one request to the meter and judges the answer. The bytes are placed behind the address,
 * the frame is completed, the link sends it and counts what came back, and that count against the
 * expected one separates a full answer, an error answer and a fault. Request holds both the frame
 * and the answer, so a caller must read the answer before its next request. Faults go to the
 * journal and, unless held back, on to the window.
 */
#include "electricity/merc_exchange.h"

#include <vector>

#include "link/controller_connection.h"
#include "link/serial_log.h"

namespace electricity {

// Failures the link reports itself come back through ShowError, so Searching and QuietErrors keep
// them from the window too.
MercExchange::MercExchange(TZVDConnection* connection, SERIAL_LOG* log, std::string no_answer)
    : connection_(connection),
      log_(log),
      link_(connection, log, [this](const std::string& text) { ShowError(text); }, std::move(no_answer),
            &kMerc230Protocol) {}

void MercExchange::Journal(const std::string& text) { link_.Journal(text); }

void MercExchange::ShowError(const std::string& text) {
  Journal(text);
  if (Searching || QuietErrors) return;
  ReportError(text);
}

bool MercExchange::Exchange(uint8_t n, uint8_t expected, bool quiet) {
  // Cleared before sending, so that after a failure Answer() does not show the previous reply.
  Request.AnswerLength = 0;
  Request.AnswerError = 0;
  link_.TimeOut = ExchangeTimeOut;
  const std::span<const uint8_t> frame(Request.Frame, std::min<size_t>(n, sizeof Request.Frame));
  const int32_t count = link_.SendAndWait(frame, expected);
  if (count < 0) return false;
  const size_t received = static_cast<size_t>(count);
  auto read_into_answer = [&]() {
    if (!link_.Take(std::span<uint8_t>(Request.Answer, received))) return false;
    Request.AnswerLength = static_cast<uint8_t>(received);
    return true;
  };
  const devkit::AnswerShape shape = devkit::ShapeOf(kMerc230Protocol, received, expected);
  const bool fits = received <= sizeof Request.Answer;
  // A write expects 4 bytes, so a refused write is Complete as well: the result is true and the
  // code is read with AnswerCode(), not from AnswerError.
  if (shape == devkit::AnswerShape::Complete && fits) return read_into_answer() && AnswerIntact(quiet);
  if (shape == devkit::AnswerShape::ErrorAnswer) {
    if (!read_into_answer() || !AnswerIntact(quiet)) return false;
    Request.AnswerError = AnswerCode();
    return false;
  }
  if (!quiet) ShowError("Получено байт: " + std::to_string(count) + " вместо " + std::to_string(expected));
  if (shape == devkit::AnswerShape::Short && fits) {
    read_into_answer();
    return false;
  }
  // More than expected: taken out of the channel but kept out of the
  // answer, which stays as it was.
  std::vector<uint8_t> extra(received);
  if (connection_->AdapterRead(extra.data(), count) && log_) log_->write_in_bytes(extra.data(), received);
  ShowError("Получено слишком много байтов...");
  return false;
}

// For the frame 01 03 05 07 an answer from 07 is accepted as well as one from 01.
bool MercExchange::AnsweredUnderNewAddress(uint8_t from) const {
  // The address write (03 05 new) may be answered under the new address.
  return Request.Frame[1] == 0x03 && Request.Frame[2] == 0x05 && from == Request.Frame[3];
}

bool MercExchange::AnswerIntact(bool quiet) {
  const std::span<const uint8_t> answer = Answer();
  std::string fault;
  if (!kMerc230Protocol.integrity_ok(answer))
    fault = "Ошибка в контрольной сумме ответа...";
  else if (Request.Frame[0] != 0 && answer[0] != Request.Frame[0] && !AnsweredUnderNewAddress(answer[0]))
    fault = "Ответ не соответствует запросу...";
  if (fault.empty()) return true;
  // Nothing of a garbled answer is read: not its fields, not its error code.
  Request.AnswerLength = 0;
  // ShowError journals the text itself, so either branch leaves one entry.
  if (quiet)
    Journal(fault);
  else
    ShowError(fault);
  return false;
}

bool MercExchange::Send(std::initializer_list<uint8_t> bytes, uint8_t expected, bool quiet) {
  return SendBytes(std::span<const uint8_t>(bytes.begin(), bytes.size()), expected, quiet);
}

bool MercExchange::SendBytes(std::span<const uint8_t> bytes, uint8_t expected, bool quiet) {
  // Frame[0] is left for the address and the last two places for the CRC: the bytes 08 02 make n 3
  // and a frame of 5 bytes.
  uint8_t n = 1;
  for (const uint8_t b : bytes) {
    if (n >= sizeof(Request.Frame) - 2) break;
    Request.Frame[n++] = b;
  }
  Merc230FinishRequest(Request, n);
  return Exchange(static_cast<uint8_t>(n + 2), expected, quiet);
}

}  // namespace electricity
