/*
 * Exchanges requests with ТЭРМ-02 heat meters of two protocol generations and turns the answers
 * into grid texts and archive values. Both device classes send through the transceiver and read
 * answers through a bounded reader; current values land in the shared data array, which the row
 * tables index by offset. In versions 01/02 begin_exchange names the meter, the later read
 * requests carry no address, and a full set of current values takes two successful read_current
 * calls. In versions 03/04/05 begin_exchange itself fetches and checks the whole block. Archive
 * reads of versions 01/02 share the cached archive_pointer.
 */
#include "heat/term02_meter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "foundation/regex_layer.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"

namespace {

using heat::Term02Kind;

// Offsets point into the 76-byte block that begin_exchange of versions 03/04/05 copies to data. A
// kShort takes 3 bytes and a kLong 4, so 38 is followed by 41 and 65 by 69; the last counter ends
// at 74, just before the sum byte. Some offsets appear twice to show one value in two units: a raw
// 0.5 at 14 gives 500 with factor 1000 and 430.2 with 860.4.
const heat::TERM02_ROW kTerm02New[] = {
    {"мгновенная масса т/час, подача", 2, 2, Term02Kind::kShort, 3600},
    {"мгновенная масса т/час, обратка", 2, 5, Term02Kind::kShort, 3600},
    {"мгновенный объем 3/час, подача", 2, 8, Term02Kind::kShort, 3600},
    {"мгновенный объем м3/час, обратка", 2, 11, Term02Kind::kShort, 3600},
    {"тепловая мощность МВт, подача", 2, 14, Term02Kind::kShort, 1000},
    {"тепловая мощность МВт, обратка", 2, 17, Term02Kind::kShort, 1000},
    {"ГКал/ч, подача", 2, 14, Term02Kind::kShort, 860.4},
    {"ГКал/ч, обратка", 2, 17, Term02Kind::kShort, 860.4},
    {"Температура подача 1, °C", 1, 20, Term02Kind::kShort, 1},
    {"Температура обратка 1, °C", 1, 23, Term02Kind::kShort, 1},
    {"Температура подача 2, °C (град. С,холодной воды)", 1, 26, Term02Kind::kShort, 1},
    {"Температура обратка 2, °C (град. С,дополн.термометр) / МПа,дополн.манометр)", 1, 29, Term02Kind::kShort, 1},
    {"Давление МПа, подача", 2, 32, Term02Kind::kShort, 1},
    {"Давление МПа, обратка", 2, 35, Term02Kind::kShort, 1},
    {"Объемный расход доп. м3/час", 2, 38, Term02Kind::kShort, 3600},
    {"Объемный расход м3, подача", 2, 41, Term02Kind::kLong, 1},
    {"Объемный расход м3, обратка", 2, 45, Term02Kind::kLong, 1},
    {"Массовый расход т, подача", 2, 49, Term02Kind::kLong, 1},
    {"Массовый расход т, обратка", 2, 53, Term02Kind::kLong, 1},
    {"Энергия ГДж, подача", 2, 57, Term02Kind::kLong, 1},
    {"Энергия ГДж, обратка", 2, 61, Term02Kind::kLong, 1},
    {"ГКал, подача", 2, 57, Term02Kind::kLong, 0.238846},
    {"ГКал, обратка", 2, 61, Term02Kind::kLong, 0.238846},
    {"Объемный расход допю. м3", 2, 65, Term02Kind::kLong, 1},
    {"время работы час:мин", 0, 69, Term02Kind::kMinutes, 1},
    {"время ошибки час:мин", 0, 72, Term02Kind::kMinutes, 1},
    {"число ошибок", 0, 0, Term02Kind::kCount16, 1},
};

// Offsets below 64 are filled by the first step of device_TERM02_0102::read_current, 64 and 65 by
// its second step. Until the second step has run, those two rows show the "not received yet" text,
// because data starts as zeros.
const heat::TERM02_ROW kTerm02Old[] = {
    {"Исполнение прибора", 0, 64, Term02Kind::kModel, 1},
    {"Номер прибора", 0, 65, Term02Kind::kNumber, 1},
    {"Массовый расход т/час по 1-му каналу", 2, 0, Term02Kind::kShort, 1},
    {"Массовый расход т/час по 2-му каналу", 2, 3, Term02Kind::kShort, 1},
    {"Объемный расход м3/час по 1-му каналу", 2, 6, Term02Kind::kShort, 1},
    {"Объемный расход м3/час по 2-му каналу", 2, 9, Term02Kind::kShort, 1},
    {"Тепловая мощность ГДж/сек", 2, 12, Term02Kind::kShort, 1},
    {"Температура в подающем трубопроводе", 2, 15, Term02Kind::kShort, 1},
    {"Температура в обратном трубопроводе", 2, 18, Term02Kind::kShort, 1},
    {"Давление в подающем трубопроводе", 2, 21, Term02Kind::kShort, 1},
    {"Давление в обратном трубопроводе", 2, 24, Term02Kind::kShort, 1},
    {"Расход м3/сек в дополнительном трубопроводе", 2, 27, Term02Kind::kShort, 1},
    {"Суммарный расход (м3)в подающем трубопроводе", 2, 30, Term02Kind::kShort, 1},
    {"Суммарный расход (м3)в обратном трубопроводе", 2, 33, Term02Kind::kShort, 1},
    {"Суммарный расход (т) в подающем трубопроводе", 2, 36, Term02Kind::kShort, 1},
    {"Суммарный расход (т) в обратном трубопроводе", 2, 39, Term02Kind::kShort, 1},
    {"Суммарная энергия ГДж", 2, 42, Term02Kind::kShort, 1},
    {"Суммарный расход м3 в дополнительном трубопроводе", 2, 45, Term02Kind::kShort, 1},
};

bool Term02AddressOk(const std::string& text, int32_t* value) {
  int parsed = 0;
  // The length limit comes before the parse so that the number fits an int: nine digits reach at
  // most 999999999. The pattern refuses an empty text, signs and blanks but lets leading zeros
  // through, so "0012" gives 12.
  if (text.size() > 9 || !RegexScan(text.c_str(), "^[[:digit:]]+$", "d", &parsed)) return false;
  *value = parsed;
  // The value is already stored by now: for "10000" it holds 10000 although the result is false,
  // so callers must test the result first.
  return parsed >= 0 && parsed <= 9999;
}

// The head byte holds the sign in bit 7 and a power of two, biased by 64, in the low seven bits;
// the mantissa is a big-endian fraction below 1. Example with two mantissa bytes: 41 80 00 has
// exponent 65 - 64 = 1 and mantissa 32768 / 65536 = 0.5, giving 1.0; C1 80 00 gives -1.0.
double Term02Float(std::span<const uint8_t> bytes, size_t mantissa_bytes) {
  wire::ByteReader reader(bytes);
  const uint8_t head = reader.U8();
  double mantissa = 0;
  for (size_t i = 1; i <= mantissa_bytes; ++i) mantissa = mantissa * 256 + reader.U8();
  // The reads above are checked together here. The 0 returned for a short span can't be told from
  // a measured zero.
  if (!reader.ok()) return 0;
  const int exponent = (head & 0x7F) - 64;
  const double value = mantissa / std::pow(256.0, static_cast<double>(mantissa_bytes)) * std::ldexp(1.0, exponent);
  return (head & 0x80) ? -value : value;
}

// The bytes an exchange received: the first `got` of its answer buffer
// (the transceiver gives 0 on a failure, else the count awaited). Every
// answer is read through a reader over them.
wire::ByteReader Term02Received(std::span<const uint8_t> answer, int32_t got) {
  // The count is clamped both ways: a negative one gives an empty reader, and one above the buffer
  // size can't carry the reader past its end.
  return wire::ByteReader(answer.first(std::min(answer.size(), static_cast<size_t>(std::max(got, 0)))));
}

// One character pair of an answer as the byte it carries.
uint8_t Term02Pair(wire::ByteReader& reader) {
  // The high character is read in its own statement because C++ doesn't fix the evaluation order
  // of the operands of |; two reads in one expression could swap the nibbles. Example: 0x3A, 0x35
  // gives 0xA5.
  const uint8_t high = reader.U8();
  return static_cast<uint8_t>((high & 0xF) << 4 | (reader.U8() & 0xF));
}

// One request and its answer through the transceiver: `expected` bytes
// (0: none awaited); the number received, 0 on failure.
int32_t Term02Transact(device_transceiver* t, std::span<const uint8_t> request, uint8_t* answer, int32_t expected,
                       int32_t ms) {
  return t->transact(request.data(), static_cast<int32_t>(request.size()), answer, expected, nullptr, ms);
}

}  // namespace

// Nibbles above 9 become 0x3A..0x3F, not the letters A..F. Address 1234 is 0x04D2 and travels as
// 30 34 3D 32. RAM addresses of the archive are encoded the same way.
std::array<uint8_t, 4> heat::Term02AddressChars(uint16_t address) {
  return {static_cast<uint8_t>(0x30 + (address >> 12 & 0xF)), static_cast<uint8_t>(0x30 + (address >> 8 & 0xF)),
          static_cast<uint8_t>(0x30 + (address >> 4 & 0xF)), static_cast<uint8_t>(0x30 + (address & 0xF))};
}

// An odd last character has no partner and is dropped, so the result has chars.size() / 2 bytes.
std::vector<uint8_t> heat::Term02Decode(std::span<const uint8_t> chars) {
  std::vector<uint8_t> bytes;
  bytes.reserve(chars.size() / 2);
  wire::ByteReader reader(chars);
  while (reader.remaining() >= 2) bytes.push_back(Term02Pair(reader));
  return bytes;
}

double heat::Term02ShortFloat(std::span<const uint8_t> bytes) { return Term02Float(bytes, 2); }
double heat::Term02LongFloat(std::span<const uint8_t> bytes) { return Term02Float(bytes, 3); }

uint32_t heat::Term02Counter24(std::span<const uint8_t> bytes) {
  wire::ByteReader reader(bytes);
  // Separate statements keep the high byte read before the low two. Bytes 01 02 03 give 0x010203 =
  // 66051; a span under three bytes gives 0.
  const uint32_t high = reader.U8();
  const uint32_t low = reader.U16Be();
  return reader.ok() ? high << 16 | low : 0;
}

std::string heat::Term02ModelText(uint8_t code) {
  switch (code) {
    case 0x80: return "ТЭРМ-02-1-1";
    case 0x40: return "ТЭРМ-02-1-2";
    case 0x20: return "ТЭРМ-02-2-0";
    // Zero is what the data area holds before the model byte has been read, so it is reported as
    // missing data and not as an unknown model.
    case 0: return "Данные ещё не получены";
    default: return foundation::CFormat("Неизвестно: %02x", static_cast<unsigned>(code));
  }
}

int heat::Term02RecordAddress(int pointer, int index) {
  // Callers must test for -1 before using the result as an address; a negative index is refused in
  // the same way as a pointer outside the ring.
  if (pointer < kTerm02RingStart || pointer >= kTerm02RingEnd || index < 0) return -1;
  // The ring is 29640 - 28080 = 1560 bytes, exactly 60 records. From pointer 29614, index 1 gives
  // 29640, which wraps to 28080. The wrap repeats, so an index of 60 or more comes round to the
  // same records again.
  int at = pointer + kTerm02RecordSize * index;
  while (at >= kTerm02RingEnd) at -= kTerm02RingEnd - kTerm02RingStart;
  return at;
}

bool heat::Term02BlockSumOk(std::span<const uint8_t> block) {
  wire::ByteReader reader(block);
  // The sum is kept in one byte and so wraps modulo 256. A block shorter than 76 bytes fails
  // through reader.ok(), even if the partial sum happens to match.
  uint8_t sum = 0;
  for (size_t i = 0; i < 75; ++i) sum = static_cast<uint8_t>(sum + reader.U8());
  const uint8_t sent = reader.U8();
  return reader.ok() && sum == sent;
}

std::span<const heat::TERM02_ROW> heat::Term02NewRows() { return kTerm02New; }
std::span<const heat::TERM02_ROW> heat::Term02OldRows() { return kTerm02Old; }

std::string heat::Term02RowText(const TERM02_ROW& row, std::span<const uint8_t> data) {
  wire::ByteReader reader(data);
  // A negative offset is raised to 0 first, since the cast to size_t would turn it into a huge
  // skip.
  reader.Skip(static_cast<size_t>(std::max(row.offset, 0)));
  const std::span<const uint8_t> at = reader.rest();
  switch (row.kind) {
    // For data that ends too early the float helpers return 0, so float rows show a zero, while
    // kCount16 below gives an empty text.
    case Term02Kind::kShort: return foundation::FormatFixedPoint(Term02ShortFloat(at) * row.factor, row.decimals);
    case Term02Kind::kLong: return foundation::FormatFixedPoint(Term02LongFloat(at) * row.factor, row.decimals);
    case Term02Kind::kMinutes: return std::to_string(Term02Counter24(at));
    case Term02Kind::kCount16: {
      // This count is little-endian, unlike the 24-bit counters, which are big-endian.
      const uint16_t count = reader.U16Le();
      return reader.ok() ? std::to_string(count) : std::string();
    }
    case Term02Kind::kNumber: {
      const int number = reader.U16Le();
      return number == 0 ? std::string("Данные ещё не получены") : std::to_string(number);
    }
    case Term02Kind::kModel: return Term02ModelText(reader.U8());
  }
  return {};
}

// ---- the instruments ----

void device_TERM02::set_addr(const std::string& text) {
  // The base class takes the text first; the number check then adds its own verdict to addr_. An
  // empty text ends with the base class's result alone.
  device::set_addr(text);
  if (text.empty()) return;
  int32_t value = 0;
  if (Term02AddressOk(text, &value)) {
    address = value;
  } else {
    // On a refused text the previous number stays in address, so addr_.valid has to be looked at
    // before the number is used. The message is appended to keep what the base class reported.
    addr_.valid = false;
    addr_.error += "Адрес должен быть числом от 0 до 9999\r\n";
  }
}

void device_TERM02::addr_range(std::string* first, std::string* last) const {
  // Either pointer may be null when the caller wants only one end of the range.
  if (first) *first = "0";
  if (last) *last = "9999";
}

// Going through set_addr applies the range check: from 9999 the text "10000" is refused, and
// address stays 9999 with addr_ marked invalid.
void device_TERM02::step_addr(int) { set_addr(std::to_string(address.load() + 1)); }

void device_TERM02::show_window() { show_registered_window(false); }

void device_TERM02::Pause(int ms) const {
  // The multiplication comes before the integer division so that small percentages aren't lost:
  // 200 ms at 50 gives 100 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms * pause_scale_percent / 100));
}

std::array<uint8_t, 5> device_TERM02::AddressRequest(uint8_t first) const {
  const std::array<uint8_t, 4> chars = heat::Term02AddressChars(static_cast<uint16_t>(address.load()));
  return {first, chars[0], chars[1], chars[2], chars[3]};
}

// Versions 01/02.

int32_t device_TERM02_0102::test_link(device_transceiver* t, std::string* text) {
  // The wake pair is sent without awaiting an answer; the open request 09 08 plus four address
  // characters must then be answered with 6. If either step fails, the text gets the reason.
  const uint8_t wake[2] = {0x1B, 0x00};
  std::array<uint8_t, 6> open{};
  open[0] = 0x09;
  open[1] = 0x08;
  const std::array<uint8_t, 4> chars = heat::Term02AddressChars(static_cast<uint16_t>(address.load()));
  std::copy(chars.begin(), chars.end(), open.begin() + 2);
  uint8_t answer[4] = {};
  std::string error;
  if (Term02Transact(t, wake, nullptr, 0, 1000) == 0) {
    error = t->error_text;
  } else {
    Pause(200);
    const int32_t got = Term02Transact(t, open, answer, 1, 1000);
    const uint8_t reply = Term02Received(answer, got).U8();
    if (got == 0) {
      error = t->error_text;
    } else if (reply == 6) {
      Pause(400);
      return kStatusAnswered;
    } else {
      error = "Неверный ответ от ТЭРМ-02: ожидали 6, получили " + std::to_string(reply) +
              " (они снова поменяли протокол?)";
    }
  }
  if (text) *text = error;
  // Each failure path passes through this pause before returning, so a failed test takes at least
  // two seconds at full scale.
  Pause(2000);
  return kStatusNoAnswer;
}

// Must succeed before read_current, read_ram or read_archive: it is the step that sends the meter
// address, which their requests don't repeat.
bool device_TERM02_0102::begin_exchange(device_transceiver* t) {
  const uint8_t wake[2] = {0x1B, 0x00};
  if (Term02Transact(t, wake, nullptr, 0, 1000) == 0) return false;
  Pause(200);
  std::array<uint8_t, 6> open{0x09, 0x08};
  const std::array<uint8_t, 4> chars = heat::Term02AddressChars(static_cast<uint16_t>(address.load()));
  std::copy(chars.begin(), chars.end(), open.begin() + 2);
  uint8_t answer[4] = {};
  return Term02Transact(t, open, answer, 1, 3000) != 0;
}

bool device_TERM02_0102::end_exchange(device_transceiver* t) {
  const uint8_t wake[2] = {0x1B, 0x00};
  return Term02Transact(t, wake, nullptr, 0, 1000) != 0;
}

// One call does one step, chosen by phase: first the 64-byte block, then five single RAM pieces.
// Both return true, so a caller that needs the complete set has to call twice. A failed step
// leaves phase as it is, and the next call repeats that step.
bool device_TERM02_0102::read_current(device_transceiver* t) {
  if (phase == 0) {
    const uint8_t request[2] = {0x1B, 0x0B};
    uint8_t answer[130] = {};
    wire::ByteReader reader = Term02Received(answer, Term02Transact(t, request, answer, 130, 4000));
    // Of the 130 characters the first two are skipped; the other 128 decode to 64 bytes for
    // data[0..63].
    reader.Skip(2);
    const std::span<const uint8_t> chars = reader.Take(128);
    if (!reader.ok()) return false;
    const std::vector<uint8_t> bytes = heat::Term02Decode(chars);
    std::copy(bytes.begin(), bytes.end(), data.begin());
    const uint8_t done[1] = {0x08};
    Term02Transact(t, done, nullptr, 0, 1000);
    phase = 1;
    return true;
  }
  struct Piece {
    int first, count, to;
  };
  // Each piece is first RAM address, count and target in data. The targets 64, 65..66, 67..69,
  // 70..72 and 73 follow the block of the first step without a gap.
  for (const Piece& p : {Piece{0, 1, 64}, Piece{2, 2, 65}, Piece{8, 3, 67}, Piece{101, 3, 70}, Piece{123, 1, 73}})
    if (read_ram(t, 3, data.data() + p.to, p.first, p.count) != p.count) return false;
  phase = 0;
  return true;
}

int device_TERM02_0102::read_ram(device_transceiver* t, uint8_t command, uint8_t* destination, int first, int count) {
  int failures = 0, done = 0;
  // The limit of 12 failures covers the whole call, not each byte. A failed byte is asked for
  // again because done hasn't moved; the bytes stored so far stay valid, and a return below count
  // tells the caller about the shortfall.
  while (done < count && failures < 12) {
    const uint8_t request[2] = {0x1B, command};
    uint8_t answer[4] = {};
    const int at = first + done;
    // Only two characters carry the address, so this command reaches RAM 0..255. Address 208 is
    // 0xD0 and travels as 3D 30.
    const uint8_t where[2] = {static_cast<uint8_t>(0x30 + (at >> 4 & 0xF)), static_cast<uint8_t>(0x30 + (at & 0xF))};
    if (Term02Transact(t, request, answer, 1, 2000) == 0) {
      ++failures;
      continue;
    }
    wire::ByteReader reader = Term02Received(answer, Term02Transact(t, where, answer, 3, 2000));
    const uint8_t byte = Term02Pair(reader);
    // A failed transfer gives an empty reader, so this one check covers both no answer and a short
    // one.
    if (!reader.ok()) {
      ++failures;
      continue;
    }
    destination[done++] = byte;
  }
  return done;
}

int device_TERM02_0102::read_archive(device_transceiver* t, uint8_t* destination, int index, int count,
                                     std::string* error) {
  // The value -1 means the pointer isn't known yet. It is read once, high byte first, and kept for
  // later calls, so their record indexes count from the same record 0.
  if (archive_pointer == -1) {
    uint8_t pointer[2] = {};
    if (read_ram(t, 1, pointer, 208, 2) != 2) {
      if (error) *error = "Не удалось прочитать RAM прибора: " + t->error_text;
      return 0;
    }
    archive_pointer = pointer[0] << 8 | pointer[1];
  }
  const int start = heat::Term02RecordAddress(archive_pointer, index);
  if (start < 0) {
    // A pointer outside the ring would read RAM that holds no record.
    if (error) *error = "Неверный указатель архива ТЭРМ-02: " + std::to_string(archive_pointer);
    // Forgetting the bad pointer makes the next call read it from the meter again.
    archive_pointer = -1;
    return 0;
  }
  for (int k = 0; k < count; ++k) {
    int at = start + k;
    // A read may cross the end of the ring, so each byte address is wrapped. One subtraction is
    // enough while count doesn't exceed the ring's 1560 bytes.
    if (at >= heat::kTerm02RingEnd) at -= heat::kTerm02RingEnd - heat::kTerm02RingStart;
    const uint8_t request[2] = {0x1B, 0x06};
    uint8_t answer[4] = {};
    const int32_t ready = Term02Transact(t, request, answer, 1, 1000);
    if (ready == 0) {
      if (error) *error = t->error_text;
      // Unlike read_ram there is no retry: the first failure ends the read, and k is the number of
      // bytes already stored in destination.
      return k;
    }
    if (Term02Received(answer, ready).U8() != 6) {
      if (error) *error = "Неверный ответ от ТЭРМ-02";
      return k;
    }
    const std::array<uint8_t, 4> where = heat::Term02AddressChars(static_cast<uint16_t>(at));
    const int32_t got = Term02Transact(t, where, answer, 3, 1000);
    if (got == 0) {
      if (error) *error = t->error_text;
      return k;
    }
    wire::ByteReader reader = Term02Received(answer, got);
    const uint8_t byte = Term02Pair(reader);
    // The answer is two characters of data followed by 6; the byte is stored only after that
    // closing 6 has been seen.
    if (reader.U8() != 6 || !reader.ok()) {
      if (error) *error = "Неверный ответ от ТЭРМ-02";
      return k;
    }
    destination[k] = byte;
  }
  return count;
}

QDate device_TERM02_0102::decode_archive_record(std::span<const uint8_t> record, double values[10]) {
  for (int i = 0; i < 10; ++i) values[i] = 0;
  if (record.size() < static_cast<size_t>(heat::kTerm02RecordSize)) return {};
  wire::ByteReader reader(record);
  // Month, day and hour are packed into the first two bytes. Example: 31 4D gives month 0x31 >> 2
  // = 12, day (1 << 3) | 2 = 10 and hour 0x4D & 0x1F = 13.
  const uint8_t b0 = reader.U8(), b1 = reader.U8(), year = reader.U8();
  int month = b0 >> 2 & 0x0F;
  // A zero month or day is raised to 1, so a record of zeros yields 1 January 2000 and not an
  // invalid date.
  if (month == 0) month = 1;
  int day = (b0 & 0x03) << 3 | b1 >> 5;
  if (day == 0) day = 1;
  values[0] = b1 & 0x1F;
  // Seven 3-byte floats fill bytes 5..25, which is why a record under 26 bytes was refused above.
  // The last value, values[9], has no bytes in the record and stays 0.
  const double g1 = heat::Term02ShortFloat(record.subspan(5)), g2 = heat::Term02ShortFloat(record.subspan(8)),
               t1 = heat::Term02ShortFloat(record.subspan(11)), t2 = heat::Term02ShortFloat(record.subspan(14)),
               w1 = heat::Term02ShortFloat(record.subspan(17)), g3 = heat::Term02ShortFloat(record.subspan(20)),
               p1 = heat::Term02ShortFloat(record.subspan(23));
  values[1] = g1;
  values[2] = g2;
  values[3] = t1;
  values[4] = t2;
  values[5] = w1;
  values[6] = w1 * 0.23888012995079067;
  values[7] = g3;
  values[8] = p1;
  // QDate turns impossible combinations, such as month 13 or 31 February, into an invalid date;
  // the values are filled in all the same.
  return QDate(2000 + year, month, day);
}

// Versions 03/04/05.

int32_t device_TERM02_030405::test_link(device_transceiver* t, std::string* text) {
  // No wake pair is needed here: the single request carries the address and expects 7 in reply.
  const std::array<uint8_t, 5> request = AddressRequest(0x1B);
  uint8_t answer[4] = {};
  std::string error;
  const int32_t got = Term02Transact(t, request, answer, 1, 1000);
  const uint8_t reply = Term02Received(answer, got).U8();
  if (got == 0) {
    error = t->error_text;
  } else if (reply == 7) {
    return kStatusAnswered;
  } else {
    error = "Неверный ответ от ТЭРМ-02: ожидали 7, получили " + std::to_string(reply) +
            " (они снова поменяли протокол?)";
  }
  if (text) *text = error;
  return kStatusNoAnswer;
}

bool device_TERM02_030405::begin_exchange(device_transceiver* t) {
  const std::array<uint8_t, 5> request = AddressRequest(0x1B);
  uint8_t state[4] = {};
  const int32_t ready = Term02Transact(t, request, state, 1, 1000);
  if (ready == 0) return false;
  const uint8_t reply = Term02Received(state, ready).U8();
  if (reply != 7) {
    // Protocol errors are put into the transceiver's error_text, so the caller finds them in the
    // same place as link errors.
    t->error_text = "Неверный ответ от ТЭРМ-02: ожидали 7, получили " + std::to_string(reply);
    return false;
  }
  uint8_t answer[152] = {};
  // The same request is sent a second time, now for the block itself: 152 characters decode to 76
  // bytes, 75 of data and the sum.
  const int32_t got = Term02Transact(t, request, answer, 152, 1000);
  if (got == 0) return false;
  const std::vector<uint8_t> block = heat::Term02Decode(Term02Received(answer, got).rest());
  if (!heat::Term02BlockSumOk(block)) {
    t->error_text = "Неверная контрольная сумма";
    return false;
  }
  // The copy comes after the sum check, so a damaged answer leaves the previous values in data.
  // This is the whole current read; read_current has nothing left to do in this class.
  std::copy(block.begin(), block.end(), data.begin());
  return true;
}

QDate device_TERM02_030405::decode_archive_record(std::span<const uint8_t>, double values[10]) {
  // The values are cleared even though no record is decoded, so the caller never shows numbers
  // left from an earlier one.
  for (int i = 0; i < 10; ++i) values[i] = 0;
  return {};
}

// Each type number must match the one the class sets in its constructor, since is_old() tells the
// generations apart by type.
void heat::RegisterTerm02Meters() {
  instruments::RegisterDeviceClass(kTerm02OldInstrumentType, []() -> rs_device* { return new device_TERM02_0102(); });
  instruments::RegisterDeviceClass(kTerm02NewInstrumentType,
                                   []() -> rs_device* { return new device_TERM02_030405(); });
}
