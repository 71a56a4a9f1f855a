/*
 * Reads and sets two kinds of pulse-counting meter over a serial port: one with eight inputs, and
 * one with sixteen that are split between two neighbouring addresses. WehrleRequest builds a
 * frame; WehrleLink sends it, waits for an answer of known length and compares it with the request
 * before a session picks values out by fixed offsets. OpenPort has to succeed before a session's
 * other exchanges. The eight-input session keeps the operator's edits behind flags until a write,
 * and both sessions read the meter again first to fill in what was not edited. The search walks a
 * range of addresses on its own thread, and the device classes at the end serve the instrument
 * registry.
 */
#include "heat/wehrle_meter.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <cstdio>

#include "devkit/byte_exchange.h"
#include "foundation/byte_reader.h"
#include "foundation/typed_number.h"
#include "heat/meter_view.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "platform/ticks.h"

namespace heat {

namespace {

const number_address_rule kWehrleRule{"^[[:digit:]]+$", 10, 1, 16777216,
                                      "Адрес должен быть десятичным числом от 1 до 16777216\r\n", "1", "16777216"};
// The addresses are even because the second half of the inputs answers at the address plus one.
// The pattern lets odd numbers through; device_WEHRLE2::set_addr refuses those.
const number_address_rule kWehrle2Rule{"^[[:digit:]]+$", 10, 2, 16777216,
                                       "Адрес должен быть десятичным четным числом от 2 до 16777216\r\n", "2",
                                       "16777216"};

// Entry n names row n + 1, and the order must agree with the row numbers used by ShowClock (1, 2),
// ShowCounters (3 to 27) and ShowClass (28).
const char* const kWehrleRowNames[kWehrleRows - 1] = {
    "Текущее время", "Текущая дата",  "Счетчик 1",    "Счетчик 2",    "Счетчик 3",    "Счетчик 4",
    "Счетчик 5",     "Счетчик 6",     "Счетчик 7",    "Счетчик 8",    "Коррекция 1",  "Коррекция 2",
    "Коррекция 3",   "Коррекция 4",   "Коррекция 5",  "Коррекция 6",  "Коррекция 7",  "Коррекция 8",
    "Код ошибки 1",  "Код ошибки 2",  "Код ошибки 3", "Код ошибки 4", "Код ошибки 5", "Код ошибки 6",
    "Код ошибки 7",  "Код ошибки 8",  "Байт типа импульсов", "Класс прибора"};

// Low byte first: 0x01020304 goes out as 04 03 02 01.
void WehrlePutU32(std::vector<uint8_t>& into, uint32_t value) {
  for (int i = 0; i < 4; ++i) into.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An answer to `request`: 0xAA, the command and the three address bytes as
// asked, the checksum (1 + the byte sum from 0xAA through the last data
// byte) and 0xE5.
bool WehrleAnswerMatches(std::span<const uint8_t> answer, std::span<const uint8_t> request) {
  // Steps over the lead bytes in front of the start byte. If there is none, `at` equals the
  // request's size and the length check below fails.
  const size_t at = static_cast<size_t>(std::find(request.begin(), request.end(), uint8_t{0xAA}) - request.begin());
  if (answer.size() < 8 || request.size() < at + 5) return false;
  wire::ByteReader head(answer.first(5));
  std::array<uint8_t, 5> start{};
  if (!head.Read(start) || !std::equal(start.begin(), start.end(), request.begin() + static_cast<std::ptrdiff_t>(at)))
    return false;
  uint8_t sum = 1;
  // The last two bytes, checksum and end, stay out of the sum, which wraps at 256.
  for (size_t i = 0; i + 2 < answer.size(); ++i) sum = static_cast<uint8_t>(sum + answer[i]);
  wire::ByteReader tail(answer.last(2));
  const uint8_t sent = tail.U8();
  const uint8_t end = tail.U8();
  return tail.ok() && sent == sum && end == 0xE5;
}

}  // namespace

// The product is taken in 64 bits, as a large counter times 100 does not fit in 32. A counter of
// 12345 with factor 10 gives 123450, printed as "123.4 м3 (12345 имп)".
std::string WehrleCounterText(uint32_t counter, int factor) {
  return WehrleVolumeText(static_cast<int64_t>(counter) * factor) + " м3 (" + std::to_string(counter) + " имп)";
}

// The frame is the lead zeros, start, command, three address bytes with the low one first, data
// length, data, checksum and end. Command 2 for address 300 without data gives AA 02 2C 01 00 00,
// and the checksum is 1 + 170 + 2 + 44 + 1 = 218.
std::vector<uint8_t> WehrleRequest(uint8_t command, uint32_t address, std::span<const uint8_t> data) {
  std::vector<uint8_t> frame(kWehrleLead, 0);
  frame.push_back(kWehrleStart);
  frame.push_back(command);
  for (int i = 0; i < 3; ++i) frame.push_back(static_cast<uint8_t>(address >> (8 * i)));
  // The length has one byte, so data must stay within 255 bytes; the longest sent here is 33, in
  // WriteCorrections.
  frame.push_back(static_cast<uint8_t>(data.size()));
  frame.insert(frame.end(), data.begin(), data.end());
  uint8_t sum = 1;
  // Starts behind the lead, as the answer check does with its own sum from the start byte.
  for (size_t i = kWehrleLead; i < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  frame.push_back(sum);
  frame.push_back(kWehrleEnd);
  return frame;
}

// The factor is thousandths of a cubic metre per pulse, the unit WehrleVolumeText takes. An
// unlisted type counts as 1.
int WehrlePulseFactor(uint8_t pulse_type) {
  if (pulse_type == 1) return 100;
  if (pulse_type == 2) return 10;
  return 1;
}

std::string WehrleVolumeText(int64_t n) {
  // Tenths of a cubic metre, cut toward zero, printed without a float.
  const int64_t tenths = n / 100;
  const int64_t whole = tenths / 10;
  const int64_t part = tenths % 10;
  // to_string drops the sign when the whole part is 0: for n = -150 the tenths are -1 and the
  // whole is 0, and this gives "-0.1".
  std::string text = (tenths < 0 && whole == 0) ? "-0" : std::to_string(whole);
  return text + "." + std::to_string(part < 0 ? -part : part);
}

// The meter's year counts from 2000. Since 2000 + 48 is 2048, a multiple of 256, the low byte is
// the year less 2000: 2024 gives 24. ShowClock adds the 2000 back.
uint8_t WehrleYearByte(int year) { return static_cast<uint8_t>((year + 48) & 0xFF); }

std::array<uint8_t, 5> WehrleClockData(int year, int month, int day, int hour, int minute) {
  return {WehrleYearByte(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
          static_cast<uint8_t>(minute)};
}

bool WehrleNumber(const std::string& text, int64_t* value) {
  // A '+' may stand in front of the digits.
  std::string typed = text;
  // The plus is removed only directly before a digit, so "+5" becomes "5" while "+-5" goes to the
  // number reader as typed.
  const size_t first = typed.find_first_not_of(' ');
  if (first != std::string::npos && typed[first] == '+' && first + 1 < typed.size() &&
      typed[first + 1] >= '0' && typed[first + 1] <= '9')
    typed.erase(first, 1);
  const std::optional<int64_t> number = foundation::ReadFieldInteger(typed, INT64_MIN, INT64_MAX);
  if (!number) return false;
  *value = *number;
  return true;
}

std::optional<uint32_t> WehrleAddressFromText(const std::string& text) {
  int64_t number = 0;
  // The range is checked in 64 bits before the cast; otherwise 4294967297 would wrap to address 1.
  if (!WehrleNumber(text, &number) || number < 0 || number > 0xFFFFFFFFll) return std::nullopt;
  return static_cast<uint32_t>(number);
}

std::string WehrleAddressRefusal(const std::string& text) {
  return "Серийный номер: " + foundation::FieldRangeMessage(text, 0, 4294967295.0);
}

// Byte 6 is the pulse type, and input i takes nine bytes from 7 + 9i: counter, correction and
// error code. That needs 79 bytes; a shorter answer leaves the outputs as they were.
void WehrleReadCounters(std::span<const uint8_t> answer, uint8_t* pulse_type, std::span<WehrleInput, 8> inputs) {
  if (answer.size() < 7 + 8 * 9) return;
  *pulse_type = answer[6];
  wire::ByteReader reader(answer.subspan(7, 8 * 9));
  for (WehrleInput& input : inputs) {
    input.counter = reader.U32Le();
    input.correction = reader.U32Le();
    input.error = reader.U8();
  }
}

void WehrleLink::Write(const std::string& line) const {
  if (log_) log_->write_text(line);
}

// The flag tells ExchangeRetried that the operator has already seen an error.
void WehrleLink::Report(const std::string& text) {
  reported_ = true;
  Write(text);
  if (view_) view_->ReportError(text);
}

// Repeats only the failures that Exchange keeps quiet about: no answer, too few bytes or a wrong
// answer. A reported failure ends the loop at once.
bool WehrleLink::ExchangeRetried(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected,
                                 int timeout_ms, int attempts) {
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (Exchange(request, answer, expected, timeout_ms, attempt)) return true;
    if (reported_) return false;
  }
  return false;
}

// `answer` must hold at least `expected` bytes. On true they are there and match the request; with
// `expected` 0 true says just that the request went out.
bool WehrleLink::Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected,
                          int timeout_ms, int attempt) {
  reported_ = false;
  std::string line = " Посылаем байт: " + std::to_string(request.size()) + ", ждем ответа длиной " +
                     std::to_string(expected) + " байт";
  // Attempt 0 marks a single exchange, which is logged without a number.
  if (attempt > 0) line += " (Попытка №" + std::to_string(attempt) + ")";
  Write(line);
  if (log_) log_->write_out_bytes(request.data(), request.size());
  devkit::ByteExchange exchange(channel_->connection);
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  options.settle_ms = 0;
  options.timeout_ms = timeout_ms;
  if (!exchange.Send(request, options)) {
    Report(exchange.NamingPort("Не удалось послать запрос..."));
    return false;
  }
  if (expected == 0) return true;
  const int32_t count = exchange.WaitFor(expected, options);
  if (count < 0) {
    // Silence is left to the caller, which may try again or report it in its own words.
    if (exchange.fault() == devkit::ExchangeFault::NoAnswer) return false;
    Report(exchange.NamingPort("Не удается определить количество принятых байт..."));
    return false;
  }
  const size_t got = static_cast<size_t>(count);
  if (got == expected && got <= answer.size()) {
    if (!exchange.Take(answer.first(got))) {
      Report("Не удается выбрать байты из буфера...");
      return false;
    }
    if (log_) log_->write_in_bytes(answer.data(), got);
    // A spoilt answer, or another meter's, is no answer: nothing of it is taken.
    if (!WehrleAnswerMatches(answer.first(got), request)) {
      // The whole buffer is wiped, so a caller that reuses it does not find the bytes of an
      // earlier answer either.
      std::fill(answer.begin(), answer.end(), uint8_t{0});
      return false;
    }
    return true;
  }
  if (got > expected) {
    // The surplus may not fit into the caller's buffer, so it is taken into one of its own for the
    // log. The report also stops further attempts.
    std::vector<uint8_t> scratch(got);
    if (!exchange.Take(scratch)) {
      Report("Не удается выбрать байты из буфера...");
      return false;
    }
    if (log_) log_->write_in_bytes(scratch.data(), got);
    Report("Получено байт: " + std::to_string(got) + " вместо " + std::to_string(expected));
    return false;
  }
  Write("Получено данных меньше, чем ожидали...");
  // The part that came is taken off the line for the log. Nothing is reported here, so a retry can
  // follow.
  const size_t take = std::min(got, answer.size());
  if (!exchange.Take(answer.first(take))) {
    Report("Не удается выбрать байты из буфера...");
    return false;
  }
  if (log_) log_->write_in_bytes(answer.data(), take);
  return false;
}

WehrleSession::WehrleSession(TZVDConnection* connection, MeterView* view, SERIAL_LOG* log, uint8_t port,
                             const std::string& address_text)
    : Link(&Channel, view, log), Texts(kWehrleRows), view_(view) {
  // A text that is no address gives 0. Link was handed a pointer to Channel and reads its
  // connection at each exchange, so filling Channel in here is early enough.
  Address = WehrleAddressFromText(address_text).value_or(0);
  Channel.connection = connection;
  Channel.port = port;
  Texts[0] = "Значение";
}

// The port is opened and the caption set only when the channel is not held yet; the purge runs on
// each call.
bool WehrleSession::OpenPort(int speed_index) {
  if (!Channel.Held()) {
    const std::string error = Channel.Open(speed_index, 0, kParityNone);
    if (!error.empty()) {
      Link.Report(error);
      return false;
    }
    view_->SetCaption(Channel.Caption("Прибор Wehrle", std::to_string(Address)));
  }
  Channel.Purge();
  return true;
}

// Bytes 6 to 10 are year, month, day, hour and minute, so the answer needs at least 11 bytes. The
// answers to reading and to setting the clock share this layout.
void WehrleSession::ShowClock(std::span<const uint8_t> answer) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d", answer[9], answer[10]);
  Texts[1] = text;
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", answer[8], answer[7], answer[6] + 2000);
  Texts[2] = text;
}

void WehrleSession::ShowCounters() {
  const int factor = WehrlePulseFactor(PulseType);
  Texts[27] = std::to_string(PulseType);
  for (size_t i = 0; i < 8; ++i) {
    Texts[3 + i] = WehrleCounterText(Inputs[i].counter, factor);
    Texts[11 + i] = std::to_string(Inputs[i].correction);
    Texts[19 + i] = std::to_string(Inputs[i].error);
  }
}

// A class byte other than 0 or 1 leaves the row's text as it was.
void WehrleSession::ShowClass(bool changed) {
  if (ClassByte == 1) Texts[28] = changed ? "А (Изменено)" : "А";
  if (ClassByte == 0) Texts[28] = changed ? "B (Изменено)" : "B";
}

// Asks for clock, counters and class in turn, one attempt each. The first failure ends the poll
// with DataFresh false, while rows already renewed keep their new text.
bool WehrleSession::Poll() {
  std::array<uint8_t, 81> answer{};
  const auto fail = [this] {
    Link.Report("Нет ответа от прибора...");
    return false;
  };
  DataFresh = false;
  Link.Write("Чтение времени...");
  if (!Link.Exchange(WehrleRequest(2, Address), answer, 13, ExchangeTimeOut)) return fail();
  ShowClock(answer);
  Link.Write("Чтение счетчиков...");
  if (!Link.Exchange(WehrleRequest(3, Address), answer, 81, ExchangeTimeOut)) return fail();
  WehrleReadCounters(answer, &PulseType, Inputs);
  ShowCounters();
  Link.Write("Чтение класса...");
  if (!Link.Exchange(WehrleRequest(5, Address), std::span<uint8_t>(answer).first(41), 41, ExchangeTimeOut))
    return fail();
  ClassByte = answer[6];
  ShowClass(false);
  // The rows show the meter again: the edits shown before are gone.
  counter_edited_.fill(false);
  correction_edited_.fill(false);
  class_edited_ = false;
  DataFresh = true;
  Link.Write("Данные получены...");
  return true;
}

bool WehrleSession::SetClock(int year, int month, int day, int hour, int minute) {
  const std::array<uint8_t, 5> data = WehrleClockData(year, month, day, hour, minute);
  std::array<uint8_t, 13> answer{};
  Link.Write("Установка времени...");
  if (!Link.Exchange(WehrleRequest(0x81, Address, data), answer, 13, ExchangeTimeOut)) {
    Link.Report("Нет ответа от прибора...");
    return false;
  }
  ShowClock(answer);
  return true;
}

// Changes only the value kept here and its row; the meter gets it with WriteCounters, and a
// successful Poll drops it. An index outside 0 to 7 is ignored.
void WehrleSession::EditCounter(int index, uint32_t value) {
  if (index < 0 || index > 7) return;
  Inputs[static_cast<size_t>(index)].counter = value;
  counter_edited_[static_cast<size_t>(index)] = true;
  Texts[static_cast<size_t>(3 + index)] = std::to_string(value) + " имп ( изменено )";
}

// A counter already at zero gets no edit mark, so the write sends for it what the meter holds at
// that moment.
void WehrleSession::ClearCounters() {
  for (int i = 0; i < 8; ++i)
    if (Inputs[static_cast<size_t>(i)].counter != 0) EditCounter(i, 0);
}

void WehrleSession::EditCorrection(int index, uint32_t value) {
  if (index < 0 || index > 7) return;
  Inputs[static_cast<size_t>(index)].correction = value;
  correction_edited_[static_cast<size_t>(index)] = true;
  Texts[static_cast<size_t>(11 + index)] = std::to_string(value) + " ( изменено )";
}

void WehrleSession::ToggleClass() {
  // Any class other than 0 turns into 0.
  ClassByte = ClassByte == 0 ? 1 : 0;
  class_edited_ = true;
  ShowClass(true);
}

// The results go to the caller's arrays and not to Inputs, so pending edits survive the reading. A
// null class_byte skips the second exchange, as a counter write carries no class.
bool WehrleSession::ReadPresent(std::array<WehrleInput, 8>* present, uint8_t* class_byte) {
  // A write carries the meter's present values where the operator changed
  // nothing: the rows may be old (another reader, the meter's own count)
  // or never read in this visit.
  std::array<uint8_t, 81> answer{};
  Link.Write("Чтение счетчиков...");
  if (!Link.Exchange(WehrleRequest(3, Address), answer, 81, ExchangeTimeOut)) {
    Link.Report("Нет ответа от прибора...");
    return false;
  }
  uint8_t pulse_type = 0;
  WehrleReadCounters(answer, &pulse_type, *present);
  if (!class_byte) return true;
  Link.Write("Чтение класса...");
  if (!Link.Exchange(WehrleRequest(5, Address), std::span<uint8_t>(answer).first(41), 41, ExchangeTimeOut)) {
    Link.Report("Нет ответа от прибора...");
    return false;
  }
  *class_byte = answer[6];
  return true;
}

// The command carries eight counters at once, 32 bytes, so unedited ones must be sent too. The
// edit marks fall after a valid answer, so a failed write can be repeated with the same edits.
bool WehrleSession::WriteCounters() {
  std::array<WehrleInput, 8> present{};
  if (!ReadPresent(&present, nullptr)) return false;
  std::vector<uint8_t> data;
  for (size_t i = 0; i < 8; ++i) WehrlePutU32(data, counter_edited_[i] ? Inputs[i].counter : present[i].counter);
  std::array<uint8_t, 81> answer{};
  Link.Write("Установка показаний счетчиков...");
  if (!Link.Exchange(WehrleRequest(0x82, Address, data), answer, 81, ExchangeTimeOut)) {
    Link.Report("Нет ответа от прибора...");
    return false;
  }
  // The answer's corrections are the meter's; the operator's pending ones
  // stay for their own write.
  std::array<WehrleInput, 8> written{};
  WehrleReadCounters(answer, &PulseType, written);
  for (size_t i = 0; i < 8; ++i) {
    if (correction_edited_[i]) written[i].correction = Inputs[i].correction;
    Inputs[i] = written[i];
  }
  counter_edited_.fill(false);
  ShowCounters();
  return true;
}

// The data are the class byte and eight corrections, 33 bytes in all, so a changed class travels
// with this write as well.
bool WehrleSession::WriteCorrections() {
  std::array<WehrleInput, 8> present{};
  uint8_t present_class = 0;
  if (!ReadPresent(&present, &present_class)) return false;
  std::vector<uint8_t> data{class_edited_ ? ClassByte : present_class};
  for (size_t i = 0; i < 8; ++i)
    WehrlePutU32(data, correction_edited_[i] ? Inputs[i].correction : present[i].correction);
  Link.Write("Установка коррекции счетчиков...");
  // No answer is awaited, so true means that the request was sent. The rows keep their edited
  // texts until the next Poll.
  if (!Link.Exchange(WehrleRequest(0x83, Address, data), {}, 0, ExchangeTimeOut)) return false;
  correction_edited_.fill(false);
  class_edited_ = false;
  return true;
}

// Records of four bytes start at byte 6: a 16-bit address with the low byte first, the number of
// responses and the quality. Address 0 ends the list. In an 82-byte answer a nineteenth record
// would take in the checksum and end byte, hence the limit of 18.
std::vector<WehrleScanRecord> WehrleScanList(std::span<const uint8_t> answer) {
  std::vector<WehrleScanRecord> list;
  for (size_t i = 0; i < 18 && 6 + 4 * (i + 1) <= answer.size(); ++i) {
    const size_t at = 6 + 4 * i;
    WehrleScanRecord record;
    record.address = static_cast<uint16_t>(answer[at] | answer[at + 1] << 8);
    if (record.address == 0) break;
    record.responses = answer[at + 2];
    record.quality = answer[at + 3];
    list.push_back(record);
  }
  return list;
}

Wehrle2Session::Wehrle2Session(TZVDConnection* connection, MeterView* view, SERIAL_LOG* log, uint8_t port,
                               const std::string& address_text)
    : Link(&Channel, view, log), view_(view) {
  Address = WehrleAddressFromText(address_text).value_or(0);
  Channel.connection = connection;
  Channel.port = port;
}

bool Wehrle2Session::OpenPort(int speed_index) {
  if (!Channel.Held()) {
    const std::string error = Channel.Open(speed_index, 0, kParityNone);
    if (!error.empty()) {
      Link.Report(error);
      return false;
    }
    view_->SetCaption(Channel.Caption("Прибор Wehrle (Энергоучет-2)", std::to_string(Address)));
  }
  Channel.Purge();
  return true;
}

// Makes up to three attempts and reports a failure itself, so callers just return.
bool Wehrle2Session::Ask(uint8_t command, uint32_t address, std::span<const uint8_t> data, std::span<uint8_t> answer,
                         size_t expected) {
  if (Link.ExchangeRetried(WehrleRequest(command, address, data), answer, expected, ExchangeTimeOut, 3)) return true;
  Link.Report("Нет ответа от прибора...");
  return false;
}

bool Wehrle2Session::Poll() {
  std::array<uint8_t, 82> answer{};
  Link.Write("Чтение времени...");
  // The clock and counter answers are one byte longer than those of the eight-input meter, 14 and
  // 82 against 13 and 81, but the fields sit at the same offsets.
  if (!Ask(2, Address, {}, answer, 14)) return false;
  char text[48];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", answer[8], answer[7], answer[6] + 2000, answer[9],
                answer[10]);
  ClockText = text;
  Link.Write("Чтение статуса...");
  if (!Ask(1, Address, {}, answer, 10)) return false;
  BatteryLow = (answer[6] & 0x20) != 0;
  for (uint32_t half = 0; half < 2; ++half) {
    Link.Write("Чтение ID передатчиков...");
    if (!Ask(12, Address + half, {}, answer, 23)) return false;
    // Four records of three bytes fill bytes 6 to 17: address, low byte first, then quality. The
    // synchronisation flags of the four follow in byte 18. The second address supplies
    // transmitters 4 to 7.
    for (size_t i = 0; i < 4; ++i) {
      WehrleTransmitter& t = Transmitters[4 * half + i];
      t.address = static_cast<uint16_t>(answer[6 + 3 * i] | answer[7 + 3 * i] << 8);
      t.quality = answer[8 + 3 * i];
    }
    SyncFlags[half] = answer[18];
  }
  for (uint32_t half = 0; half < 2; ++half) {
    Link.Write("Чтение счетчиков...");
    if (!Ask(3, Address + half, {}, answer, 82)) return false;
    uint8_t type = 0;
    // The view covers eight of the sixteen inputs, from 0 for the first address and from 8 for the
    // second. The pulse factor is kept per half, as the two may differ.
    WehrleReadCounters(answer, &type, std::span<WehrleInput, 8>(Inputs.data() + 8 * half, 8));
    PulseFactors[half] = WehrlePulseFactor(type);
  }
  Link.Write("Чтение режима сканирования...");
  if (!Ask(14, Address, {}, answer, 10)) return false;
  ScanOn = answer[6] != 0;
  ScanKnown = true;
  DataFresh = true;
  Link.Write("Данные получены...");
  return true;
}

// The answer is checked but not shown; ClockText changes at the next Poll.
bool Wehrle2Session::SetClock(int year, int month, int day, int hour, int minute) {
  const std::array<uint8_t, 5> data = WehrleClockData(year, month, day, hour, minute);
  std::array<uint8_t, 14> answer{};
  Link.Write("Установка времени...");
  return Ask(0x81, Address, data, answer, 14);
}

void Wehrle2Session::WriteCounters(const std::array<uint32_t, 16>& counters) {
  std::array<uint8_t, 82> answer{};
  for (uint32_t half = 0; half < 2; ++half) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 8; ++i) WehrlePutU32(data, counters[8 * half + i]);
    Link.Write("Установка показаний счетчиков...");
    // An answer is awaited for the first half only. For the second, expected is 0, so one
    // successful sending ends the exchange.
    Link.ExchangeRetried(WehrleRequest(0x82, Address + half, data), answer, half == 0 ? 82 : 0, ExchangeTimeOut, 3);
    sys::Sleep(static_cast<uint32_t>(WritePauseMs));
  }
}

void Wehrle2Session::WriteTransmitters(const std::array<uint16_t, 8>& addresses) {
  std::array<uint8_t, 23> answer{};
  for (uint32_t half = 0; half < 2; ++half) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < 4; ++i) {
      data.push_back(static_cast<uint8_t>(addresses[4 * half + i]));
      data.push_back(static_cast<uint8_t>(addresses[4 * half + i] >> 8));
    }
    // A zero byte closes the four addresses, making nine data bytes.
    data.push_back(0);
    Link.Write("Установка IDs передатчиков...");
    Link.ExchangeRetried(WehrleRequest(0x86, Address + half, data), answer, half == 0 ? 23 : 0, ExchangeTimeOut, 3);
    sys::Sleep(static_cast<uint32_t>(WritePauseMs));
  }
}

// The other counters and transmitters of a write are read again just
// before it: the grid may be old or never read in this visit.
bool Wehrle2Session::WriteCounter(int index, uint32_t value) {
  if (index < 0 || index > 15) return false;
  // WriteCounters sends both halves, so all sixteen values must be in place; if either reading
  // fails, nothing is written.
  std::array<uint32_t, 16> staging{};
  std::array<uint8_t, 82> answer{};
  for (uint32_t half = 0; half < 2; ++half) {
    Link.Write("Чтение счетчиков...");
    if (!Ask(3, Address + half, {}, answer, 82)) return false;
    std::array<WehrleInput, 8> present{};
    uint8_t type = 0;
    WehrleReadCounters(answer, &type, present);
    for (size_t i = 0; i < 8; ++i) staging[8 * half + i] = present[i].counter;
  }
  // Put in after both readings, which would otherwise overwrite it. Index 9 is the second input of
  // the half at Address + 1.
  staging[static_cast<size_t>(index)] = value;
  WriteCounters(staging);
  return true;
}

bool Wehrle2Session::WriteTransmitter(int index, uint16_t address) {
  // There are eight transmitters for sixteen inputs, so the index ends at 7 here and not at 15.
  if (index < 0 || index > 7) return false;
  std::array<uint16_t, 8> staging{};
  std::array<uint8_t, 23> answer{};
  for (uint32_t half = 0; half < 2; ++half) {
    Link.Write("Чтение ID передатчиков...");
    if (!Ask(12, Address + half, {}, answer, 23)) return false;
    for (size_t i = 0; i < 4; ++i)
      staging[4 * half + i] = static_cast<uint16_t>(answer[6 + 3 * i] | answer[7 + 3 * i] << 8);
  }
  staging[static_cast<size_t>(index)] = address;
  WriteTransmitters(staging);
  return true;
}

bool Wehrle2Session::SetScan(bool on) {
  const uint8_t data[1] = {static_cast<uint8_t>(on ? 1 : 0)};
  std::array<uint8_t, 10> answer{};
  Link.Write("Установка режима сканирования...");
  if (!Ask(0x87, Address, data, answer, 10)) return false;
  // The state is taken from the meter's answer and not from what was asked.
  ScanOn = answer[6] != 0;
  ScanKnown = true;
  return true;
}

// Keeps the answer as raw bytes in the layout that WehrleScanList decodes.
bool Wehrle2Session::QueryScanResult() {
  Link.Write("Чтение результата сканирования...");
  return Ask(13, Address, {}, ScanAnswer, 82);
}

bool Wehrle2Session::ReadMonthly() {
  std::array<uint8_t, 58> answer{};
  for (uint32_t c = 1; c <= 16; ++c) {
    // The sixteen channels are two runs of eight: c = 11 is channel 2 at Address + 1, and the log
    // calls it number 3.
    const uint8_t channel = static_cast<uint8_t>((c - 1) % 8);
    Link.Write("Чтение месячных значений канала №" + std::to_string(channel + 1) + "...");
    const uint8_t data[1] = {channel};
    if (!Ask(15, Address + (c > 8 ? 1 : 0), data, answer, 58)) return false;
    // The 48 bytes from offset 7 hold twelve 32-bit values, low byte first. A failure at a later
    // channel leaves those already read in Monthly.
    wire::ByteReader reader(std::span<const uint8_t>(answer).subspan(7, 48));
    for (uint32_t& value : Monthly[c - 1]) value = reader.U32Le();
  }
  return true;
}

// Each transmitter takes two rows, one per input, with its address and quality in the odd row and
// its state in the even one. Row 12 is transmitter 5, whose flag is bit 1 of SyncFlags[1]; a set
// bit means not synchronised. Rows outside 1 to 16 and other columns give an empty text.
std::string Wehrle2Session::Cell(int row, int column) const {
  if (row < 1 || row > 16) return std::string();
  const size_t j = static_cast<size_t>((row - 1) / 2);  // transmitter index
  const WehrleTransmitter& t = Transmitters[j];
  const bool first = row % 2 == 1;
  switch (column) {
    case 1: return first ? std::to_string(t.address) : std::string();
    case 2:
      if (first) return std::to_string(t.quality) + " %";
      if (t.address == 0) return "Не подключен";
      return (SyncFlags[j / 4] >> (j % 4) & 1) ? "Не синхронизован" : "Синхронизован";
    case 3: {
      const WehrleInput& input = Inputs[static_cast<size_t>(row - 1)];
      return WehrleCounterText(input.counter, PulseFactors[row > 8 ? 1 : 0]) + (row % 2 == 1 ? " - ХВ" : " - ГВ");
    }
    case 4: return std::to_string(Inputs[static_cast<size_t>(row - 1)].error);
    default: return std::string();
  }
}

// Asks for the clock, which changes nothing in the meter, and judges by the answer's length of 13
// bytes. A miss is ordinary in a search, so nothing is reported. `stop` is handed to the exchange
// as its cancel flag.
bool WehrleProbe::Probe(uint32_t address, int timeout_ms, const std::atomic<bool>& stop) {
  const std::vector<uint8_t> request = WehrleRequest(2, address);
  devkit::ByteExchange exchange(connection_);
  devkit::ExchangeOptions options;
  options.drain_asks = 0;
  options.settle_ms = 0;
  options.timeout_ms = timeout_ms;
  options.cancel = &stop;
  if (!exchange.Send(request, options)) return false;
  const int32_t count = exchange.WaitFor(13, options);
  if (count <= 0) return false;
  std::vector<uint8_t> answer(static_cast<size_t>(count));
  return exchange.Take(answer) && count == 13;
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first.
WehrleSearch::~WehrleSearch() { TerminateAndWait(); }

void WehrleSearch::Resume() {
  // A worker that has finished but was not joined still counts as joinable, so a second call does
  // nothing until TerminateAndWait.
  if (worker_.joinable()) return;
  Done = false;
  worker_ = std::thread([this] { Execute(); });
}

// Raises the flags and returns without waiting. Probe is given stop_ and not Break, so both are
// set.
void WehrleSearch::SetBreak() {
  Break = true;
  stop_ = true;
}

// Must not be called from Found, which runs on the worker: a thread cannot join itself.
void WehrleSearch::TerminateAndWait() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

void WehrleSearch::Execute() {
  Done = false;
  // One below the start, because the loop adds one before each probe. End is included: with 5 and
  // 7 the addresses 5, 6 and 7 are tried, and the loop leaves at 8.
  Current = Start.load() - 1;
  while (!stop_.load() && !Break.load()) {
    const uint32_t address = Current.load() + 1;
    Current = address;
    if (address > End.load()) break;
    if (probe_.Probe(address, TimeOut.load(), stop_)) {
      // Runs on the worker thread, so the handler must not assume the thread that called Resume.
      if (Found) Found(address);
    } else {
      sys::Sleep(1);
    }
  }
  // Set last, after the final call of Found, whether the range ran out or the search was stopped.
  Done = true;
}

const number_address_rule& WehrleAddressRule() { return kWehrleRule; }
const number_address_rule& Wehrle2AddressRule() { return kWehrle2Rule; }

void RegisterWehrleMeters() {
  instruments::RegisterDeviceClass(kWehrleInstrumentType, []() -> rs_device* { return new device_WEHRLE(); });
  instruments::RegisterDeviceClass(kWehrle2InstrumentType, []() -> rs_device* { return new device_WEHRLE2(); });
}

// Row 0, the heading, and rows past the table give an empty string.
const char* WehrleRowName(int row) { return row >= 1 && row < kWehrleRows ? kWehrleRowNames[row - 1] : ""; }

}  // namespace heat

device_WEHRLE::device_WEHRLE() : number_address_device(heat::WehrleAddressRule()) { type = heat::kWehrleInstrumentType; }

// Asks for the clock and expects exactly clock_answer_ bytes; the 16-byte buffer has room for the
// 14 of the sixteen-input meter. A wrong length passes on the transceiver's error text, while the
// right length with wrong content gets the text set here.
int32_t device_WEHRLE::test_link(device_transceiver* transceiver, std::string* text) {
  const std::vector<uint8_t> request = heat::WehrleRequest(2, static_cast<uint32_t>(number));
  std::array<uint8_t, 16> answer{};
  const int32_t got = transceiver->transact(request.data(), static_cast<int32_t>(request.size()), answer.data(),
                                            static_cast<int32_t>(clock_answer_), nullptr, 1000);
  if (got == static_cast<int32_t>(clock_answer_)) {
    // Only the meter's own whole clock answer: one under a wrong checksum
    // or of another meter on the line is none.
    if (heat::WehrleAnswerMatches(std::span<const uint8_t>(answer).first(clock_answer_), request))
      return kStatusAnswered;
    if (text) *text = "Нет ответа от прибора...";
    return kStatusNoAnswer;
  }
  if (text) *text = transceiver->error_text;
  return kStatusNoAnswer;
}

// Needs no exchange: the address the meter answers to is its serial number.
bool device_WEHRLE::read_serial(device_transceiver*, std::string* text) {
  serial = std::to_string(number);
  if (text) text->clear();
  return true;
}

device_WEHRLE2::device_WEHRLE2() : device_WEHRLE(heat::Wehrle2AddressRule()) {
  type = heat::kWehrle2InstrumentType;
  // Has to agree with the clock answer length in Wehrle2Session::Poll, or test_link would refuse a
  // good answer.
  clock_answer_ = 14;
}

void device_WEHRLE2::set_addr(const std::string& text) {
  const int64_t before = number;
  device_WEHRLE::set_addr(text);
  // The base class takes odd numbers, so they are undone here: "15" typed over 14 leaves number at
  // 14, marks the address invalid and adds the rule's message.
  if (!text.empty() && addr_.valid && number % 2 != 0) {
    number = before;
    addr_.valid = false;
    addr_.error += heat::Wehrle2AddressRule().message;
  }
}

// Steps by two to stay on even addresses: from 10, n = 3 gives 16 and n = -1 gives 8. The range is
// left to set_addr.
void device_WEHRLE2::step_addr(int n) { set_addr(std::to_string(number + 2 * static_cast<int64_t>(n))); }
