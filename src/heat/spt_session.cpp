/*
 * Runs the dialogue with a meter over one serial channel, from opening the port to decoding
 * failures into messages. A poll prepares the channel, starts a session by raising DTR, sending
 * 0xFF bytes and checking the identification, moves both sides to the wanted speed, and then reads
 * RAM or FLASH with retries. Every request goes through Exchange, which checks length but not
 * content. SpeedCode must match the speed the port is open at, because the fall-back to 2400
 * depends on it. The report counter and the quiet flag let callers tell silence from a failure the
 * user has already seen.
 */
#include "heat/spt_session.h"

#include <algorithm>
#include <cstdio>

#include "devkit/byte_exchange.h"
#include "devkit/port_texts.h"
#include "foundation/typed_number.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace heat {

// The true selects the lenient exchange: leading 0xFF bytes are skipped, extra bytes tolerated,
// start bytes sent singly, and the meter's error answers shown in a message box. The two model
// bytes must match the identification answer.
const SptModel kSpt941Model{"Теплосчетчик Логика-СПТ941", 0x92, 0x29, true, "Сообщение от СПТ941"};
const SptModel kSpt943Model{"Теплосчетчик Логика-СПТ943", 0x54, 0x2B, false, "Сообщение от СПТ943"};

// Code 0 and any code outside 1..3 give 2400, the speed at which a session can start from nothing.
int SptSpeedIndex(int speed_code) {
  switch (speed_code) {
    case 1:
      return kSpeed4800;
    case 2:
      return kSpeed9600;
    case 3:
      return kSpeed19200;
    default:
      return kSpeed2400;
  }
}

// Address text that is not a valid number gives network number 0. The port is not opened here but
// by PrepareChannel.
SptSession::SptSession(TZVDConnection* connection, SERIAL_LOG* log, SptView* view, uint8_t port,
                       const std::string& address_text, const SptModel& model)
    : Number(SptNumberFromText(address_text).value_or(0)), Model(model), log_(log), view_(view) {
  Channel.connection = connection;
  Channel.port = port;
}

// The log may be null, and then nothing is written; the view has no such check and must exist.
void SptSession::Journal(const std::string& text) const {
  if (log_) log_->write_line(text.c_str());
}

// The count is what StartSession compares to learn whether a failure has already been shown.
void SptSession::Report(const std::string& text) {
  ++reports_;
  Journal(text);
  view_->ReportError(text);
}

// The result is false in every case, so a caller can report and fail in one return. Faults other
// than the two named are worded as a failed send.
bool SptSession::ReportFault(int fault) {
  switch (static_cast<devkit::ExchangeFault>(fault)) {
    case devkit::ExchangeFault::InQueue:
      Report(devkit::NamingPort("Не удается определить количество принятых байт...", Channel.connection));
      break;
    case devkit::ExchangeFault::Read:
      Report("Не удается выбрать байты из буфера...");
      break;
    default:
      Report(devkit::NamingPort("Не удалось послать запрос...", Channel.connection));
      break;
  }
  return false;
}

// The size of the answer span is the expected length. True means that many bytes came; checksum,
// number and command are for the caller to check. After a false return the span may hold part of
// an answer.
bool SptSession::Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer) {
  // ChangeSpeed reads a zero first byte as silence, so bytes of an earlier attempt must not
  // remain.
  std::fill(answer.begin(), answer.end(), uint8_t{0});
  const size_t expected = answer.size();
  if (!Model.lenient_exchange) {
    char line[96];
    std::snprintf(line, sizeof line, " Посылаем байт: %zu, ждем ответа длиной %zu байт", request.size(), expected);
    Journal(line);
  }
  if (log_) log_->write_out_bytes(request.data(), request.size());
  devkit::ByteExchange exchange(Channel.connection, &kSpt94xProtocol);
  devkit::ExchangeOptions options;
  options.timeout_ms = ExchangeTimeOut;
  options.settle_ms = 0;
  if (!exchange.Send(request, options)) return ReportFault(static_cast<int>(exchange.fault()));

  // Room for extra bytes and, on the SPT941, for the 0xFF bytes before the
  // answer (an echo of the start bytes).
  std::vector<uint8_t> got(expected + 64);
  // Counts the 0xFF bytes before the answer: FF FF 10 gives 2. For the strict model the count is 0
  // and such bytes belong to the answer.
  const bool lenient = Model.lenient_exchange;
  auto start_of = [lenient](std::span<const uint8_t> bytes) {
    size_t skip = 0;
    if (lenient)
      while (skip < bytes.size() && bytes[skip] == 0xFF) ++skip;
    return skip;
  };
  // Collecting is done when enough bytes follow the skipped ones: an 8-byte answer behind two 0xFF
  // bytes needs 10. Without the skip in this test the answer's tail would be cut off.
  const devkit::ByteExchange::Collected collected =
      exchange.Collect(got, options, [&](std::span<const uint8_t> so_far, size_t) {
        return so_far.size() - start_of(so_far) >= expected;
      });
  // A negative count is a channel fault; zero is plain silence and is handled further down.
  if (collected.count < 0) return ReportFault(static_cast<int>(exchange.fault()));
  const std::span<const uint8_t> all(got.data(), static_cast<size_t>(collected.count));
  const size_t skip = start_of(all);
  const std::span<const uint8_t> body = all.subspan(skip);
  // Logs no further than the expected end, because surplus bytes get their own journal entry
  // below.
  if (log_ && !all.empty()) log_->write_in_bytes(all.data(), std::min(all.size(), skip + expected));

  if (body.size() >= expected) {
    std::copy_n(body.begin(), expected, answer.begin());
    if (body.size() == expected) return true;
    if (lenient) {
      Journal("Получены лишние данные...");
      if (log_) log_->write_in_bytes(body.data() + expected, body.size() - expected);
      return true;
    }
    // The strict model rejects an answer with surplus bytes, although its expected part has
    // already been copied out.
    if (log_) log_->write_in_bytes(body.data() + expected, body.size() - expected);
    Report("Получено байт: " + std::to_string(body.size()) + " вместо " + std::to_string(expected));
    return false;
  }
  if (body.empty()) {
    // Nothing (or only 0xFF bytes) came.
    if (lenient && !quiet_no_answer_) Report("Нет ответа от теплосчетчика ...");
    return false;
  }
  // Returns before the copy, so the answer stays all zero and looks like silence to the caller.
  if (lenient && body.size() == 1) return false;  // the first byte alone
  std::copy(body.begin(), body.end(), answer.begin());
  if (!lenient) Journal("Получено данных меньше, чем ожидали...");
  // The meter's error answer has 6 bytes, fewer than a read expects, so it turns up here as a
  // short one: a clock read waits for 11. The number is compared with the one in the request sent.
  if (IsSptErrorAnswer(body, request.size() > 1 ? request[1] : Number)) {
    if (lenient) {
      // The meter's own error answer is an answer: shown in its box, and
      // no fall-back to 2400 follows it.
      ++reports_;
      // Code 3 gets the "no record" text only during an archive read; the status line shows the
      // code's general text in both cases.
      const bool no_record = ArchiveMode && body[3] == 3;
      view_->MeterMessage(Model.message_caption,
                          no_record ? "В архиве не найдены запрошенные Вами данные..." : SptErrorText(body));
      view_->SetStatus(1, SptErrorText(body));
    } else {
      Report(SptErrorText(body));
    }
    return false;
  }
  if (lenient) Journal("Получено данных меньше, чем ожидали...");
  return false;
}

// Sends sixteen 0xFF bytes ahead of the identification request. A failed write is reported here,
// so callers just return.
bool SptSession::SendStart() {
  const std::array<uint8_t, 16> start = [] {
    std::array<uint8_t, 16> bytes{};
    bytes.fill(0xFF);
    return bytes;
  }();
  if (Model.lenient_exchange) {
    // One at a time, each in the journal, with a pause when asked.
    for (const uint8_t byte : start) {
      if (!Channel.connection->AdapterWrite(&byte, 1)) {
        Report("Не удалось послать стартовую последовательность...");
        return false;
      }
      if (log_) log_->write_out_byte(byte);
      // The pause follows each single byte, so with UsePause the sequence takes at least 80 ms
      // longer.
      if (UsePause) sys::Sleep(5);
    }
    return true;
  }
  if (!Channel.connection->AdapterWrite(start.data(), static_cast<int32_t>(start.size()))) {
    Report("Не удалось послать стартовую последовательность...");
    return false;
  }
  Journal("Подсоединение...");
  if (log_) log_->write_out_bytes(start.data(), start.size());
  return true;
}

// Needs an open channel. The loop runs at most twice: a second round follows only a fall-back to
// 2400, which sets SpeedCode to 0, and with 0 a missing answer ends the attempt.
bool SptSession::StartSession(int wanted_code) {
  for (;;) {
    if (!Channel.connection->AdapterSetDTR(true)) {
      Report("Не удалось установить активный DTR...");
      return false;
    }
    if (!Model.lenient_exchange) Journal("Установлен активный DTR...");
    if (!SendStart()) return false;
    std::array<uint8_t, kSptIdentLength> ident{};
    const SptRequest request = SptIdentRequest(Number);
    // Silence at a higher speed is not yet an error, since a retry at 2400 follows; at 2400 it is
    // final and may be reported.
    quiet_no_answer_ = SpeedCode != 0;
    const int reports_before = reports_;
    const bool answered = Exchange(request, ident);
    quiet_no_answer_ = false;
    if (!answered) {
      // A reported failure (the meter's error answer, a channel fault) is
      // an answer: no fall-back.
      if (reports_ != reports_before) return false;
      if (SpeedCode == 0) {
        // The lenient model has already reported silence inside Exchange, so a second message is
        // avoided.
        if (!Model.lenient_exchange) Report("Нет ответа от теплосчетчика ...");
        return false;
      }
      // The meter went back to 2400: reopen there and start again.
      const std::string error = Channel.Open(kSpeed2400, 0, kParityNone);
      if (!error.empty()) {
        Report(error);
        return false;
      }
      // Set only after the port has reopened, so that it keeps matching the port; it also ends the
      // loop on the next silence.
      SpeedCode = 0;
      continue;
    }
    // Rejects another calculator on the bus as well as a meter of the other model.
    if (!SptIdentOk(ident, Number, Model.model_high, Model.model_low)) {
      Report("Ошибочные данные в ответе теплосчетчика ...");
      return false;
    }
    Version = ident[5];
    return ChangeSpeed(wanted_code);
  }
}

// The meter confirms at the old speed, and only then is the port reopened at the new one;
// reopening earlier would lose the confirmation. With equal codes nothing is sent.
bool SptSession::ChangeSpeed(int wanted_code) {
  if (wanted_code == SpeedCode) return true;
  if (Model.lenient_exchange) {
    static const char* const kSpeedLines[4] = {"Установка скорости обмена 2400...", "Установка скорости обмена 4800...",
                                               "Установка скорости обмена 9600...",
                                               "Установка скорости обмена 19200..."};
    // The clamp only protects the table lookup; the request below carries the code as given.
    Journal(kSpeedLines[std::clamp(wanted_code, 0, 3)]);
  }
  std::array<uint8_t, kSptSpeedLength> answer{};
  const SptRequest request = SptSpeedRequest(Number, static_cast<uint8_t>(wanted_code));
  quiet_no_answer_ = true;
  const bool answered = Exchange(request, answer);
  quiet_no_answer_ = false;
  // Exchange clears the answer first, so a zero first byte means nothing usable came. Anything
  // else falls to the next test as a wrong answer.
  if (!answered && answer[0] == 0) {
    Report("Не удалось установить скорость RS-232 в теплосчетчике ...");
    return false;
  }
  if (!answered || !SptAnswerOk(answer, Number, kSptSetSpeed)) {
    Report("Ошибочные данные при установке скорости RS-232 ...");
    return false;
  }
  const std::string error = Channel.Open(SptSpeedIndex(wanted_code), 0, kParityNone);
  if (!error.empty()) {
    Report(error);
    return false;
  }
  // Changed only once the port is open at the new speed; after a failure above it still holds the
  // old code.
  SpeedCode = wanted_code;
  if (!Channel.connection->AdapterSetDTR(true)) {
    Report("Не удалось установить активный DTR...");
    return false;
  }
  return true;
}

// Retries counts all attempts, the first included. Failed attempts before the last write this
// method's text to the journal only, and the last one reports it to the user.
bool SptSession::ReadRam(uint16_t address, uint8_t count, std::vector<uint8_t>& answer, const char* start_line,
                         const char* repeat_line) {
  Journal(start_line);
  // Five bytes surround the data: start, number, command, checksum and end. A read of 48 bytes
  // thus expects 53.
  answer.assign(5u + count, 0);
  const SptRequest request = SptRamRequest(Number, address, count);
  for (int attempt = 1; attempt <= Retries; ++attempt) {
    if (attempt > 1) {
      char line[64];
      std::snprintf(line, sizeof line, "Попытка номер: %d (из %d)", attempt, Retries);
      Journal(line);
      // Adds up over all reads of a poll, which shows the sum in its final status line.
      ++Repeats;
    }
    quiet_no_answer_ = true;  // the read reports its own text
    const bool answered = Exchange(request, answer);
    quiet_no_answer_ = false;
    if (answered && SptAnswerOk(answer, Number, kSptReadRam)) return true;
    const char* text = answered ? "Ошибочные данные при чтении ОЗУ теплосчетчика ..."
                                : "Не удалось прочитать ОЗУ теплосчетчика ...";
    if (attempt == Retries) {
      Report(text);
      return false;
    }
    Journal(text);
    Journal(repeat_line);
  }
  // Reached only when Retries is below 1; nothing has been sent or reported then.
  return false;
}

// Any address inside a page will do, as the answer is always the whole page. It retries like
// ReadRam, and each attempt overwrites the page, so its content counts only after true.
bool SptSession::ReadFlashPage(uint16_t address, std::array<uint8_t, kSptPageLength>& page) {
  // Rounds down to the page start for the journal lines, for example 0x424A to 0x4240; the request
  // is built from the address as given.
  const unsigned first = address & ~0x3Fu;
  char line[96];
  std::snprintf(line, sizeof line, "Чтение страницы FLASH с адреса %04X...", first);
  Journal(line);
  const SptRequest request = SptFlashRequest(Number, address);
  for (int attempt = 1; attempt <= Retries; ++attempt) {
    if (attempt > 1) {
      std::snprintf(line, sizeof line, "Попытка номер: %d (из %d)", attempt, Retries);
      Journal(line);
      ++Repeats;
    }
    quiet_no_answer_ = true;  // the read reports its own text
    const bool answered = Exchange(request, page);
    quiet_no_answer_ = false;
    if (answered && SptAnswerOk(page, Number, kSptReadFlash)) return true;
    const char* text = answered ? "Ошибочные данные при чтении FLASH теплосчетчика ..."
                                : "Не удалось прочитать FLASH теплосчетчика ...";
    if (attempt == Retries) {
      Report(text);
      return false;
    }
    Journal(text);
    std::snprintf(line, sizeof line, "Повторно читаем страницу FLASH с адреса %04X...", first);
    Journal(line);
  }
  return false;
}

// A channel still held keeps its speed and SpeedCode, and only old bytes are dropped. Otherwise
// the port opens at 2400 and SpeedCode returns to 0 with it.
bool SptSession::PrepareChannel() {
  if (Channel.Held()) {
    Channel.Purge();
    return true;
  }
  const std::string error = Channel.Open(kSpeed2400, 0, kParityNone);
  if (!error.empty()) {
    Report(error);
    return false;
  }
  SpeedCode = 0;
  view_->SetCaption(Channel.Caption(Model.meter_caption, std::to_string(Number)));
  Channel.Purge();
  return true;
}

// Ends a poll after success and failure alike. Arming the countdown starts the time after which
// CountdownTick stops relying on a raised speed.
void SptSession::EndPoll() {
  if (Channel.connection) Channel.connection->AdapterSetDTR(false);
  Countdown = kSptCountdown;
}

void SptSession::CountdownTick() {
  if (Countdown <= 0) return;
  // Acts once, on the step from 1 to 0. The port itself still runs at the higher speed, so it is
  // marked as not open together with the reset code; at 2400 there is nothing to undo.
  if (--Countdown == 0 && SpeedCode != 0) {
    SpeedCode = 0;
    Channel.port_open = false;
  }
}

// Text that is no integer in 0..kSptLastNumber gives no value, so the limit must fit a byte for
// the cast to keep the number.
std::optional<uint8_t> SptNumberFromText(const std::string& text) {
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, kSptLastNumber);
  if (!number) return std::nullopt;
  return static_cast<uint8_t>(*number);
}

// Uses the same limits as SptNumberFromText; the two must change together.
std::string SptNumberRefusal(const std::string& text) {
  return "Номер: " + foundation::FieldRangeMessage(text, 0, kSptLastNumber);
}

// Only a final "$" or "@" is replaced: with code 1, "$" becomes "(ГДж)" and "@" becomes "(МПа)". A
// code outside 0..2 removes the mark and adds no unit.
std::string SptUnitName(const std::string& name, int unit_code) {
  if (name.empty()) return name;
  const char last = name.back();
  if (last != '$' && last != '@') return name;
  static const char* const kEnergy[3] = {"(Гкал)", "(ГДж)", "(MWh)"};
  static const char* const kPressure[3] = {"(кгс/см2)", "(МПа)", "(бар)"};
  std::string out = name.substr(0, name.size() - 1);
  if (unit_code >= 0 && unit_code <= 2) out += last == '$' ? kEnergy[unit_code] : kPressure[unit_code];
  return out;
}

// Index 1 is daily and 2 monthly; any other index, a negative one included, falls back to hourly.
uint8_t SptArchiveLetter(int type_index) {
  return type_index == 1 ? kSptDaily : type_index == 2 ? kSptMonthly : kSptHourly;
}

// Index 0 is hour 1 and index 22 hour 23; index 23 and anything out of range give hour 0.
int SptArchiveHour(int hour_index) { return hour_index >= 0 && hour_index < 23 ? hour_index + 1 : 0; }

}  // namespace heat
