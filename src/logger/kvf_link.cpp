/*
 * Runs the logger's commands over the current connection and writes them to the journal. Exchange
 * serves commands whose answer length is known beforehand and repeats a short answer; ExchangeVar
 * first reads a head that announces the length. The command methods below build a request with the
 * kvf_frames functions, pass it to one of the two, check the letter or index that comes back and
 * decode the data. One recursive mutex covers the line, the journal and the repetition counter for
 * the length of an exchange.
 */
#include "logger/kvf_link.h"


#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/byte_reader.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace logger {

namespace {

// Only the write, queue and drain faults use `link`, to name the port; callers reporting Read or
// Cancelled pass nullptr.
std::string KvfFaultText(devkit::ExchangeFault fault, TZVDConnection* link) {
  switch (fault) {
    case devkit::ExchangeFault::Write:
      return devkit::NamingPort("Не удалось послать запрос...", link);
    case devkit::ExchangeFault::OutQueue:
      return devkit::NamingPort("Не удается определить количество байт в передатчике...", link);
    case devkit::ExchangeFault::Drain:
      return devkit::NamingPort("Передатчику не удается послать байты ...", link);
    case devkit::ExchangeFault::InQueue:
      return devkit::NamingPort("Не удается определить количество принятых байт...", link);
    case devkit::ExchangeFault::Read:
      return "Не удается выбрать байты из буфера...";
    case devkit::ExchangeFault::Cancelled:
      return "Операция прервана...";
    default:
      return "Устройство ЕЗМ-GSM не отвечает...";
  }
}

std::string KvfSumText(uint8_t letter) {
  return std::string("Ошибка контрольной суммы (команда ") + static_cast<char>(letter) + ")...";
}

// The cancel flag is handed on by pointer, so it must outlive the exchange that uses these
// options.
devkit::ExchangeOptions KvfOptions(int wait, const std::atomic<bool>* cancel) {
  devkit::ExchangeOptions options;
  options.timeout_ms = wait;
  options.settle_ms = 0;
  options.record_error_ends_wait = false;
  options.cancel = cancel;
  return options;
}

}  // namespace

// Masks a copy, so the bytes sent or returned stay intact. The direction matters because a C
// request is a bare letter while its answer carries the block, and W is the reverse. In the login
// request the password starts at byte 44, after the letter, the length, 42, 2 and forty login
// bytes.
std::vector<uint8_t> KvfJournalCopy(std::span<const uint8_t> frame, uint8_t letter, bool answer) {
  std::vector<uint8_t> copy(frame.begin(), frame.end());
  const auto hide = [&copy](size_t from, size_t count) {
    // Also bounded by the frame's end, so a frame that came short is masked as far as it reaches.
    for (size_t i = from; i < from + count && i < copy.size(); ++i) copy[i] = '*';
  };
  // Main block: the server password at 136 (20 bytes); interface block:
  // the device password at 16 (32 bytes); both behind the letter.
  if ((letter == 'C' && answer) || (letter == 'W' && !answer)) hide(1 + 136, 20);
  if ((letter == 'E' && answer) || (letter == 'X' && !answer)) hide(1 + 16, 32);
  // The login request: letter, length, then 42, 2, login (40), password (20).
  if (letter == 'Y' && !answer && copy.size() > 2 && copy[2] == 42) hide(2 + 42, 20);
  return copy;
}

void KvfLink::LogAnswer(std::span<const uint8_t> answer, uint8_t letter) {
  // Checked first so that no copy is made while the journal is off.
  if (!log_ || !log_->on()) return;
  const std::vector<uint8_t> shown = KvfJournalCopy(answer, letter, true);
  log_->write_in_bytes(shown.data(), shown.size());
}

// Holds the lock through the pause, so another thread cannot start an exchange whose answer this
// purge would throw away. The pause comes first because a purge done at once would miss bytes
// still on their way.
void KvfLink::DiscardLateAnswer(int quiet_ms) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sys::Sleep(static_cast<uint32_t>(quiet_ms));
  if (connection_) connection_->AdapterPurge();
}

// Takes the lock itself; the mutex being recursive, a thread already inside an exchange may call
// it too.
void KvfLink::Log(const std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (log_) log_->write_text(text);
}

// Called with the lock held, by both kinds of exchange.
void KvfLink::LogRequest(std::span<const uint8_t> request, const std::string& head) {
  if (!log_ || !log_->on()) return;
  if (Repeats != 0) log_->write_text(" Повторная попытка номер: " + std::to_string(Repeats.load()));
  log_->write_text(head);
  // Letter 0 stands in for an empty request and matches none of the masking rules.
  const std::vector<uint8_t> shown = KvfJournalCopy(request, request.empty() ? 0 : request[0], false);
  log_->write_out_bytes(shown.data(), shown.size());
}

// The lock is kept over all repetitions and pauses. With the default waits, eleven short answers
// can hold it for about 12 seconds (11 x 1050 ms and 10 x 50 ms), and other threads using the link
// wait that long.
bool KvfLink::Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, std::string& error,
                       const std::atomic<bool>* cancel) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ExchangeLocked(request, answer, error, cancel);
}

// The size of `answer` is the length expected. Only a short answer goes round the loop again; each
// other outcome returns. After a false result `answer` may hold part of a frame or one with a
// wrong sum, so its contents must not be used.
bool KvfLink::ExchangeLocked(std::span<const uint8_t> request, std::span<uint8_t> answer, std::string& error,
                             const std::atomic<bool>* cancel) {
  Repeats = 0;
  if (request.empty() || answer.empty()) return false;
  const size_t expected = answer.size();
  for (;;) {
    LogRequest(request, " Посылаем байт: " + std::to_string(request.size()) + ", ждем ответа длиной " +
                            std::to_string(expected) + " байт");
    devkit::ByteExchange exchange(connection_);
    const int32_t count = exchange.SendAndWait(request, expected, KvfOptions(AnswerWait, cancel));
    // A negative count is a fault and ends the exchange without repetition; zero or more is
    // compared with the expected length.
    if (count < 0) {
      error = KvfFaultText(exchange.fault(), exchange.connection());
      return false;
    }
    const size_t got = static_cast<size_t>(count);
    if (got == expected) {
      if (!exchange.Take(answer)) {
        error = KvfFaultText(devkit::ExchangeFault::Read, nullptr);
        return false;
      }
      // Logged before the sum is checked, so a damaged frame can still be seen in the journal.
      LogAnswer(answer, request[0]);
      if (KvfChecksumValid(answer)) return true;
      error = KvfSumText(request.empty() ? '?' : request[0]);
      return false;
    }
    const std::string count_text = "Получено байт: " + std::to_string(got) + " вместо " + std::to_string(expected);
    // Repeats is 10 during the eleventh and last attempt, so its count goes to the caller; the
    // counts of earlier attempts go only to the journal.
    if (Repeats == 10)
      error = count_text;
    else if (log_)
      log_->write_text(count_text);
    if (got > expected) {
      // The surplus is drained and logged; a long answer is never asked
      // for again.
      std::vector<uint8_t> scratch(got);
      // `answer` is too small for the surplus, hence the separate buffer of the size received.
      if (!exchange.Take(scratch)) {
        error = KvfFaultText(devkit::ExchangeFault::Read, nullptr);
        return false;
      }
      LogAnswer(scratch, request[0]);
      return false;
    }
    if (!exchange.Take(answer.first(got))) {
      error = KvfFaultText(devkit::ExchangeFault::Read, nullptr);
      return false;
    }
    LogAnswer(answer.first(got), request[0]);
    Repeats = Repeats + 1;
    // The tenth short answer sets Repeats to 10 and is still followed by another request; the
    // eleventh makes it 11 and ends the exchange.
    if (Repeats > 10) return false;
    // The pause is slept in 5 ms slices, ten for the default 50 ms, so that a cancel is noticed
    // within a slice and not after the whole pause.
    for (int slept = 0; slept < RepeatPause; slept += 5) {
      if (cancel && cancel->load()) {
        error = KvfFaultText(devkit::ExchangeFault::Cancelled, nullptr);
        return false;
      }
      sys::Sleep(5);
    }
  }
}

// Waits for exactly into.size() bytes that an earlier Send has asked for; it sends nothing itself.
// The caller holds the lock. A short count fails before anything is copied into `into`.
bool KvfLink::ReceiveBytes(std::span<uint8_t> into, std::string& error, const std::atomic<bool>* cancel) {
  devkit::ByteExchange exchange(connection_);
  const int32_t count = exchange.WaitFor(into.size(), KvfOptions(AnswerWait, cancel));
  if (count < 0) {
    error = KvfFaultText(exchange.fault(), exchange.connection());
    return false;
  }
  if (static_cast<size_t>(count) < into.size()) {
    error = "Недостаточно байтов в ответе " + std::to_string(count) + "(" + std::to_string(into.size()) + ")";
    return false;
  }
  if (!exchange.Take(into)) {
    error = KvfFaultText(devkit::ExchangeFault::Read, nullptr);
    return false;
  }
  return true;
}

// `answer` is left empty by each failure. On success it holds the whole frame, at least 4 bytes
// with a valid sum, so callers may read answer[0] without checking the size.
bool KvfLink::ExchangeVar(std::span<const uint8_t> request, std::vector<uint8_t>& answer, std::string& error,
                          const std::atomic<bool>* cancel) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  answer.clear();
  if (request.empty()) return false;
  LogRequest(request, " Посылаем байт: " + std::to_string(request.size()));
  devkit::ByteExchange exchange(connection_);
  // Sends without waiting for a count, since the answer's length is unknown until its head is in.
  if (!exchange.Send(request, KvfOptions(AnswerWait, cancel))) {
    error = KvfFaultText(exchange.fault(), exchange.connection());
    return false;
  }
  answer.resize(3);
  if (!ReceiveBytes(answer, error, cancel)) {
    answer.clear();
    return false;
  }
  const size_t total = KvfVarLength(answer);
  // A length below 4 leaves no room for the letter, the length and the
  // checksum: the answer is as broken as one beyond the longest.
  if (total > kKvfMaxVarLength || total < 4) {
    if (log_) log_->write_in_bytes(answer.data(), answer.size());
    answer.clear();
    error = "Ошибка длины...";
    return false;
  }
  // The head is kept and the rest is read behind it: a head of 'R', 0x0A, 0x00 announces 10 bytes,
  // so 7 more are awaited, 6 of data and the checksum.
  answer.resize(total);
  if (!ReceiveBytes(std::span<uint8_t>(answer).subspan(3), error, cancel)) {
    // Only the head is logged, as the bytes after it may be just the zeros put there by resize.
    if (log_) log_->write_in_bytes(answer.data(), 3);
    answer.clear();
    return false;
  }
  if (log_) log_->write_in_bytes(answer.data(), answer.size());
  if (!KvfChecksumValid(answer)) {
    error = KvfSumText(request.empty() ? '?' : request[0]);
    answer.clear();
    return false;
  }
  return true;
}

// The answer is the letter, the index, four value bytes with the low one first, and the checksum:
// 10 27 00 00 gives 10000. `value` is written only on success.
bool KvfLink::ReadValue(uint8_t index, uint32_t& value, std::string& error, const std::atomic<bool>* cancel) {
  const std::vector<uint8_t> request = KvfValueRequest(index);
  uint8_t answer[kKvfValueAnswerLength] = {};
  if (!Exchange(request, answer, error, cancel)) return false;
  // The index must come back unchanged, or the value would belong to another request.
  if (answer[1] != index) return false;
  value = static_cast<uint32_t>(answer[2]) | static_cast<uint32_t>(answer[3]) << 8 |
          static_cast<uint32_t>(answer[4]) << 16 | static_cast<uint32_t>(answer[5]) << 24;
  return true;
}

// An acknowledgement is the command's letter and its checksum, 'Z' then 0xA6 for a set request.
// Reading request[0] is valid here because Exchange has already refused an empty request.
bool KvfLink::AckExchange(const std::vector<uint8_t>& request, std::string& error, const std::atomic<bool>* cancel) {
  uint8_t answer[kKvfAckLength] = {};
  if (!Exchange(request, answer, error, cancel)) return false;
  return answer[0] == request[0];
}

bool KvfLink::SetValue(uint8_t index, uint32_t argument, std::string& error, const std::atomic<bool>* cancel) {
  return AckExchange(KvfSetRequest(index, argument), error, cancel);
}

bool KvfLink::SetModemPower(bool on, std::string& error, const std::atomic<bool>* cancel) {
  return SetValue(kKvfModemValue, on ? 1 : 0, error, cancel);
}

// Reads the same index that SetModemPower writes, but as status bits: 5 (powered and ready) sets
// `ready`, 1 (powered only) clears it. A failed read leaves `ready` as it was.
bool KvfLink::ReadModemStatus(bool& ready, std::string& error) {
  uint32_t value = 0;
  if (!ReadValue(kKvfModemValue, value, error)) return false;
  ready = (value & kKvfModemReady) != 0;
  return true;
}

bool KvfLink::SendModemCommand(const std::string& text, std::string& error, const std::atomic<bool>* cancel) {
  // The text goes out as it stands, without a terminating zero or line end added; one over the
  // limit is refused before anything is logged or sent.
  const auto request = KvfFieldRequest(
      'N', std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!request) return false;
  Log("Команда модему...");
  return AckExchange(*request, error, cancel);
}

bool KvfLink::ReadModemAnswer(std::string& text, std::string& error, const std::atomic<bool>* cancel) {
  std::vector<uint8_t> answer;
  if (!ExchangeVar(KvfBareRequest('R'), answer, error, cancel)) return false;
  if (answer[0] != 'R') return false;
  text = KvfModemText(answer);
  return true;
}

// Bytes that begin with 42 are journaled as a login request, with bytes 42 to 61 of the data
// masked; the logger still gets them unmasked.
bool KvfLink::SendTcpData(std::span<const uint8_t> bytes, std::string& error, const std::atomic<bool>* cancel) {
  Log("TCP данные...");
  const auto request = KvfFieldRequest('Y', bytes);
  if (!request) return false;
  return AckExchange(*request, error, cancel);
}

bool KvfLink::ReadTcpData(std::vector<uint8_t>& data, std::string& error, const std::atomic<bool>* cancel) {
  std::vector<uint8_t> answer;
  if (!ExchangeVar(KvfBareRequest('T'), answer, error, cancel)) return false;
  if (answer[0] != 'T') return false;
  const std::span<const uint8_t> bytes = KvfVarData(answer);
  // Replaces what `data` held. An answer without data is a success and leaves it empty.
  data.assign(bytes.begin(), bytes.end());
  return true;
}

namespace {

// Does the work of AckExchange for the RS commands, but puts a text in `error` for an oversized
// field and for a wrong letter too. It passes no cancel flag, so the exchange runs to its own end.
bool KvfFieldAck(KvfLink& link, char letter, std::span<const uint8_t> bytes, std::string& error) {
  const auto request = KvfFieldRequest(letter, bytes);
  if (!request) {
    error = "Слишком много байтов: " + std::to_string(bytes.size());
    return false;
  }
  uint8_t answer[kKvfAckLength] = {};
  if (!link.Exchange(*request, answer, error)) return false;
  if (answer[0] != static_cast<uint8_t>(letter)) {
    error = std::string("Ошибка в ответе: нет символа команды ") + letter;
    return false;
  }
  return true;
}

}  // namespace

bool KvfLink::SendRsData(std::span<const uint8_t> bytes, std::string& error) {
  Log("Команда RS-232...");
  return KvfFieldAck(*this, 'P', bytes, error);
}

bool KvfLink::SendRsDataLoop(std::span<const uint8_t> bytes, std::string& error) {
  Log("Команда RS-232 (LoopMode)...");
  return KvfFieldAck(*this, 'L', bytes, error);
}

bool KvfLink::ReadRsAnswer(std::vector<uint8_t>& data, size_t maximum, std::string& error) {
  Log("Чтение ответа RS-232...");
  std::vector<uint8_t> answer;
  if (!ExchangeVar(KvfBareRequest('Q'), answer, error)) return false;
  if (answer.empty() || answer[0] != 'Q') {
    error = "Ошибка в ответе: нет символа команды Q: " + std::to_string(answer.empty() ? 0 : answer[0]);
    return false;
  }
  const std::span<const uint8_t> bytes = KvfVarData(answer);
  // Checked once the whole answer is in, so a refused answer has already been taken off the line;
  // `data` keeps its old contents.
  if (bytes.size() > maximum) {
    error = "Принято слишком много байтов: " + std::to_string(bytes.size()) + " вместо " + std::to_string(maximum);
    return false;
  }
  data.assign(bytes.begin(), bytes.end());
  return true;
}

// The ten bytes are the letter, two 16-bit codes, two bytes passed over, the 16-bit supply voltage
// and the checksum. The outputs are written only after the exchange has succeeded.
bool KvfLink::ReadAdc(int32_t& code1, int32_t& code2, int32_t& supply_mv, std::string& error) {
  uint8_t answer[kKvfAdcAnswerLength] = {};
  if (!Exchange(KvfBareRequest('D'), answer, error)) return false;
  wire::ByteReader r(std::span<const uint8_t>(answer, sizeof answer));
  r.Skip(1);
  code1 = r.U16Le();
  code2 = r.U16Le();
  r.Skip(2);
  supply_mv = r.U16Le();
  return r.ok();
}

bool KvfLink::ReadUbat(int32_t& battery_mv, std::string& error) {
  uint8_t answer[kKvfUbatAnswerLength] = {};
  if (!Exchange(KvfBareRequest('J'), answer, error)) return false;
  wire::ByteReader r(std::span<const uint8_t>(answer, sizeof answer));
  r.Skip(1);
  // Bytes 1 and 2, low byte first: 10 0E is 0x0E10, or 3600 mV. The two bytes between them and the
  // checksum are not read.
  battery_mv = r.U16Le();
  return r.ok();
}

}  // namespace logger
