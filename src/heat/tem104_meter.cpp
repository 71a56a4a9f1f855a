/*
 * Builds and checks the request and answer frames of the ТЭМ-104 heat meter, reads its memories
 * over a transceiver and turns raw big-endian bytes into value texts. A read starts in read_mem2k,
 * read_flash or read_ram, which lay out the address bytes, passes through read_block, which
 * enforces the byte count, and ends in exchange, which sends the frame and unpacks the answer. The
 * link test and the serial number read call the transceiver directly with small fixed buffers. The
 * two parameter tables tell where a value lies and which type letter Tem104FormatValue needs for
 * it.
 */
#include "heat/tem104_meter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/message_log.h"
#include "foundation/number_text.h"
#include "instruments/device_transceiver.h"

namespace {

// LEN is a single byte, so a whole answer takes at most 255 + 7 = 262 bytes and fits.
constexpr int kTem104AnswerCapacity = 320;
// Just enough for one 64-byte archive record per request; read_block refuses more.
constexpr int kTem104MaxRead = 64;

// Rows below 0x10000 are cells of the 2K memory, the last six lie in RAM: 0x100B8 is RAM address
// 0xB8. The type letter fixes both the size and the decoding of a value.
const heat::TEM104_PARAM kTem104Current[] = {
    {0, '8', "Заводской номер прибора", "", 0},
    {10, 'C', "Диаметр условного прохода", "", 0},
    {34, 'C', "Значение расхода программируемое?", "", 0},
    {35, 'C', "Программируемое значение расхода", "% от Gmax", 0},
    {36, 'C', "Уставка Gmin", "% от Gmax", 0.05},
    {37, 'C', "Уставка Gmax", "% от Gmax", 0},
    {49, 'C', "Значение температуры T1 программируемое?", "", 0},
    {50, 'C', "Программируемое значение температуры Т1", " град.", 0},
    {51, 'C', "Канал температуры для T1", "", 0},
    {52, 'C', "Значение температуры T2 программируемое?", "", 0},
    {53, 'C', "Программируемое значение температуры Т2", " град.", 0},
    {54, 'C', "Канал температуры для T2", "", 0},
    {55, 'C', "Значение давления P1 программируемое?", "", 0},
    {56, 'C', "Программируемое значение давления P1", " МПа", 0.1},
    {57, 'C', "Канал давления для P1", "", 0},
    {58, 'C', "Значение давления P2 программируемое?", "", 0},
    {59, 'C', "Программируемое значение давления P2", " МПа", 0.1},
    {60, 'C', "Канал давления для P2", "", 0},
    {61, 'C', "Минимальная разность температур\tград.", "", 0},
    {65, 'C', "Тип теплосистемы", "", 0},
    {324, 'x', "Интегратор объема", " м3", 0},
    {332, 'x', "Интегратор массы", " т", 0},
    {340, 'x', "Интегратор энергии", " ГКал", 0},
    {348, 'L', "Общее время работы прибора", " cек", 0},
    {352, 'L', "Время наработки без ошибок", " cек", 0},
    {356, 'L', "Время нахождения в ошибках", " cек", 0},
    {360, 'L', "Время нахождения в ошибке dT<dTmin", " cек", 0},
    {364, 'L', "Время нахождения в ошибке G > Gmax", " cек", 0},
    {368, 'L', "Время нахождения в ошибке G < Gmin", " cек", 0},
    {372, 'C', "Текущие ошибки **", "", 0},
    {373, 'C', "Текущие ошибки **", "", 0},
    {374, 'S', "Температура T1", " град.", 0.1},
    {376, 'S', "Температура T2", " град.", 0.1},
    {378, 'C', "Давление P1", " МПа", 0.1},
    {379, 'C', "Давление P2", " МПа", 0.1},
    {440, 'L', "Адрес следующей часовой записи", "", 0},
    {444, 'L', "Адрес следующей суточной записи", "", 0},
    {448, 'L', "Адрес следующей записи на отчетную дату", "", 0},
    {0x100B8, 'f', "Текущее значение объемного расхода", " м3/ч", 0},
    {0x100BC, 'f', "Текущее значение массового расхода", " т/ч", 0},
    {0x100C0, 'f', "Текущие значения температуры по каналу 1", " C", 0},
    {0x100C4, 'f', "Текущие значения температуры по каналу 2", " C", 0},
    {0x100C8, 'f', "Текущие значения давления по каналу 1", " МПа", 0},
    {0x100CC, 'f', "Текущие значения давления по каналу 2", " МПа", 0},
};

// Addresses here are offsets from the start of one archive record. The last row ends at byte 60,
// inside the 64 bytes.
const heat::TEM104_PARAM kTem104Archive[] = {
    {0, 'b', "Время и дата записи", "", 0},
    {4, 'x', "Интегратор объема", " м3", 0},
    {12, 'x', "Интегратор массы", " Т", 0},
    {20, 'x', "Итегратор энергии", " МВт", 0},
    {28, 'L', "Время работы прибора при поданном питании", " сек", 0},
    {32, 'L', "Время работы системы без ошибок", " сек", 0},
    {36, 'L', "Время в ошибке «техническая неисправность»", " сек", 0},
    {40, 'L', "Время в ошибке «разность температур меньше минимальной»", " сек", 0},
    {44, 'L', "Время в ошибке «расход меньше минимального»", " сек", 0},
    {48, 'L', "Время в ошибке «расход больше максимального»", " сек", 0},
    {52, 'C', "Ошибки **", "", 0},
    {53, 'C', "Ошибки **", "", 0},
    {54, 'S', "Температура 1", " C", 0.01},
    {56, 'S', "Температура 2", " C", 0.01},
    {58, 'C', "Давление 1", " МПа", 0.01},
    {59, 'C', "Давление 2", " МПа", 0.01},
};

uint8_t Tem104Sum(std::span<const uint8_t> bytes) {
  uint8_t sum = 0;
  // The cast keeps the low 8 bits, so the sum wraps at 256 as the frame checksum needs.
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

// 0x23 gives 2 * 10 + 3 = 23. Nibbles above 9 are not rejected: 0x1F gives 25.
int Tem104Bcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

float Tem104Float(uint32_t bits) {
  float f = 0;
  // Copying the bits reinterprets them without breaking aliasing rules; 0x3F800000 becomes 1.0.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

const heat::decimal_address_rule kTem104Address = {0, 99, "Адрес должен быть десятичным числом от 0 до 254\r\n", "1",
                                                   "99"};

}  // namespace

std::vector<uint8_t> heat::Tem104Request(uint8_t address, uint16_t code, std::span<const uint8_t> data) {
  // LEN must fit its byte; callers have to treat an empty frame as a refusal.
  if (data.size() >= 255) return {};
  std::vector<uint8_t> frame = {0x55, address, static_cast<uint8_t>(~address), static_cast<uint8_t>(code >> 8),
                                static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(data.size())};
  frame.insert(frame.end(), data.begin(), data.end());
  // Brings the 8-bit sum of the whole frame to 0xFF. For address 1, code 0 and no data the bytes
  // 55 01 FE 00 00 00 sum to 0x54 modulo 256, so the checksum is 0xAB.
  frame.push_back(static_cast<uint8_t>(0xFF - Tem104Sum(frame)));
  return frame;
}

bool heat::Tem104AnswerComplete(std::span<const uint8_t> answer) {
  // The first test guards the access to byte 5. With LEN 0 the frame is complete at 7 bytes: six
  // of head and one checksum.
  return answer.size() >= 6 && answer.size() >= static_cast<size_t>(answer[5]) + 7;
}

heat::Tem104AnswerFault heat::Tem104CheckAnswer(std::span<const uint8_t> answer, uint8_t address, uint16_t code,
                                                std::span<const uint8_t>* data) {
  wire::ByteReader reader(answer);
  const std::span<const uint8_t> head = reader.Take(6);
  // The empty test stands first, so a short answer is rejected before its bytes are indexed.
  if (head.empty() || head[0] != 0xAA || head[1] != address || head[2] != static_cast<uint8_t>(~address) ||
      head[3] != (code >> 8) || head[4] != (code & 0xFF))
    return Tem104AnswerFault::kWrongAnswer;
  const size_t length = head[5];
  // A frame cut off after its head is reported as a checksum fault, not as a wrong answer.
  if (answer.size() < length + 7) return Tem104AnswerFault::kWrongChecksum;
  // Bytes after the checksum are ignored, since the sum stops at LEN + 7.
  if (Tem104Sum(answer.first(length + 7)) != 0xFF) return Tem104AnswerFault::kWrongChecksum;
  // This is a view into the caller's answer, valid only while that buffer lives. On a fault `data`
  // is left untouched.
  if (data) *data = answer.subspan(6, length);
  return Tem104AnswerFault::kNone;
}

int heat::Tem104TypeSize(char type) {
  // A digit stands for a text of that many characters, so '8' takes 8 bytes.
  if (type >= '1' && type <= '9') return type - '0';
  switch (type) {
    case 'C': return 1;
    case 'S': return 2;
    case 'L': return 4;
    case 'f': return 4;
    case 'x': return 8;
    // 'T' and 'b' also end up here with 0; Tem104FormatValue gives them their 4 bytes itself.
    default: return 0;
  }
}

std::string heat::Tem104FormatValue(std::span<const uint8_t> bytes, char type, double scale) {
  if (scale == 0) scale = 1;
  const size_t size = static_cast<size_t>(type == 'T' || type == 'b' ? 4 : Tem104TypeSize(type));
  // Text is copied byte for byte and the scale plays no part.
  if (type >= '1' && type <= '9') {
    if (bytes.size() < size) return {};
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  }
  // The reader sees no more than the value's own bytes; min keeps first() within a shorter span.
  wire::ByteReader reader(bytes.first(std::min(bytes.size(), size)));
  // Tested before the length, so an unknown type shows its marker even when there are no bytes.
  if (size == 0) return "<!!!>";
  if (bytes.size() < size) return {};
  switch (type) {
    case 'C': return foundation::FormatFixedPoint(reader.U8() * scale, 0);
    case 'S': return foundation::FormatFixedPoint(reader.U16Be() * scale, 0);
    case 'L':
    case 'T': return foundation::FormatFixedPoint(reader.U32Be() * scale, 0);
    case 'f': return foundation::FormatFixedPoint(static_cast<double>(Tem104Float(reader.U32Be())) * scale, 2);
    // An integrator is a 32-bit whole part followed by a float part: 0000007B 3F000000 is 123 +
    // 0.5, shown as 123.50. Two separate statements fix the order of the reads.
    case 'x': {
      const uint32_t whole = reader.U32Be();
      const float part = Tem104Float(reader.U32Be());
      return foundation::FormatFixedPoint((static_cast<double>(whole) + static_cast<double>(part)) * scale, 2);
    }
    // Four BCD bytes: hour, day, month, year. 14 05 03 24 gives "14:00 05/03/2024"; minutes are
    // printed as a constant 00.
    case 'b': {
      const std::span<const uint8_t> t = reader.Take(4);
      return foundation::CFormat("%02d:00 %02d/%02d/%04d", Tem104Bcd(t[0]), Tem104Bcd(t[1]), Tem104Bcd(t[2]),
                                 Tem104Bcd(t[3]) + 2000);
    }
    default: return "<!!!>";
  }
}

std::span<const heat::TEM104_PARAM> heat::Tem104CurrentParams() { return kTem104Current; }
std::span<const heat::TEM104_PARAM> heat::Tem104ArchiveParams() { return kTem104Archive; }

int heat::Tem104Block(const TEM104_PARAM& row) {
  return static_cast<int>((row.address + static_cast<uint32_t>(Tem104TypeSize(row.type))) / 64);
}

int heat::Tem104NextIndex(uint32_t flash_address) {
  // Counts in 64-byte records and is signed, so an address below the base goes negative instead of
  // wrapping. 0x18040 gives 1537 - 1536 = 1.
  const int64_t index = static_cast<int64_t>(flash_address / 64) - kTem104ArchiveBase / 64;
  // A pointer outside the ring names no record.
  if (index < 0 || index > kTem104ArchiveRecords) return -1;
  // 368, one past the last record, is let through as well: stepping back by 1 from it gives 367,
  // the last record.
  return static_cast<int>(index);
}

int heat::Tem104StepIndex(int index, int step) {
  const int n = kTem104ArchiveRecords;
  // In C++ the remainder of a negative number is negative, hence the second + n: index 0 with step
  // -1 gives -1, then 367.
  return ((index + step) % n + n) % n;
}

// ---- the instrument ----

device_TEM104::device_TEM104() : decimal_address_meter(kTem104Address) { type = heat::kTem104InstrumentType; }

// Sends code 0 without data and looks for the device name in the answer. Silence and a wrong name
// both return kStatusNoAnswer and differ only in the text, which is cleared on success.
int32_t device_TEM104::test_link(device_transceiver* t, std::string* text) {
  const std::vector<uint8_t> request = heat::Tem104Request(static_cast<uint8_t>(address.load()), 0, {});
  uint8_t answer[15] = {};
  const int32_t got = t->transact(request.data(), static_cast<int32_t>(request.size()), answer, 15, nullptr, 1000);
  std::string error;
  int32_t result = kStatusNoAnswer;
  if (got <= 0) {
    error = t->error_text;
  } else if (got >= 12 && std::memcmp(answer + 6, "TEM104", 6) == 0) {
    result = kStatusAnswered;
  } else {
    error = "Ошибка в полученном от ТЕМ блоке";
  }
  if (text) *text = error;
  return result;
}

bool device_TEM104::read_serial(device_transceiver* t, std::string* text) {
  // Address 0x0152 = 338, high byte first, then a count of 12; the full answer is 12 + 7 = 19
  // bytes, the size of the buffer.
  const uint8_t data[3] = {0x01, 0x52, 12};
  const std::vector<uint8_t> request =
      heat::Tem104Request(static_cast<uint8_t>(address.load()), heat::kTem104ReadMem2K, data);
  uint8_t answer[19] = {};
  const int32_t got = t->transact(request.data(), static_cast<int32_t>(request.size()), answer, 19, nullptr, 1000);
  // The number lies in bytes 6 to 9, so fewer than 10 bytes cannot hold it.
  if (got < 10) {
    if (text) *text = got <= 0 ? t->error_text : std::string("Ошибка в полученном от ТЕМ блоке");
    return false;
  }
  // Widening to uint32_t first keeps a top byte of 0x80 or more from being shifted into the sign
  // of an int.
  const uint32_t number = (uint32_t{answer[6]} << 24) | (uint32_t{answer[7]} << 16) | (uint32_t{answer[8]} << 8) |
                          answer[9];
  serial = std::to_string(number);
  return true;
}

int device_TEM104::exchange(device_transceiver* t, uint16_t code, std::span<const uint8_t> data, uint8_t* answer,
                            int* count) {
  // Tem104Request would return an empty frame for this size, so it is refused before anything is
  // sent.
  if (data.size() >= 255) {
    error_text = "Слишком много байтов для передачи - " + std::to_string(data.size());
    return 1;
  }
  // Loaded once, so the request and the check of its answer use the same address even if it
  // changes meanwhile.
  const uint8_t addr = static_cast<uint8_t>(address.load());
  const std::vector<uint8_t> request = heat::Tem104Request(addr, code, data);
  uint8_t buffer[kTem104AnswerCapacity] = {};
  const int32_t got = t->transact(request.data(), static_cast<int32_t>(request.size()), buffer,
                                  kTem104AnswerCapacity, &heat::Tem104AnswerComplete, answer_ms);
  if (got <= 0) {
    error_text = t->error_text;
    return 1;
  }
  // Points into the local buffer, so the bytes must be copied out before returning.
  std::span<const uint8_t> payload;
  switch (heat::Tem104CheckAnswer(std::span<const uint8_t>(buffer, static_cast<size_t>(got)), addr, code, &payload)) {
    case heat::Tem104AnswerFault::kWrongAnswer:
      error_text = "Неправильный ответ от прибора";
      return 1;
    case heat::Tem104AnswerFault::kWrongChecksum:
      error_text = "Неправильная контрольная сумма";
      return 1;
    case heat::Tem104AnswerFault::kNone: break;
  }
  // On entry *count is the room in `answer`. If it is 0, or a pointer is null, nothing is copied
  // and *count stays as it was.
  if (answer && count && *count > 0) {
    const int n = std::min(static_cast<int>(payload.size()), *count);
    std::copy_n(payload.begin(), n, answer);
    *count = n;
  }
  return 0;
}

int device_TEM104::read_block(device_transceiver* t, uint16_t code, std::span<const uint8_t> head, int count,
                              uint8_t* buffer) {
  // Refused before sending, so a count that the callers' cast to one byte has cut never reaches
  // the meter.
  if (count > kTem104MaxRead) {
    error_text = "Слишком много байтов запрошено - " + std::to_string(count);
    return 1;
  }
  int got = count;
  if (exchange(t, code, head, buffer, &got) != 0) return 1;
  // exchange caps the copy at count, so this catches answers that are too short. The bytes
  // received are already in the buffer by then.
  if (got != count) {
    error_text = "Получено неверное количество байт - " + std::to_string(got) + " вместо " + std::to_string(count);
    return 1;
  }
  return 0;
}

int device_TEM104::read_mem2k(device_transceiver* t, uint32_t at, int count, uint8_t* buffer) {
  // Cell 444 with 4 bytes gives 01 BC 04.
  const uint8_t head[3] = {static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), static_cast<uint8_t>(count)};
  return read_block(t, heat::kTem104ReadMem2K, head, count, buffer);
}

int device_TEM104::read_flash(device_transceiver* t, uint32_t at, int count, uint8_t* buffer) {
  // Flash takes a four-byte address whose top byte is fixed at 0: 0x18040 with 64 bytes gives 00
  // 01 80 40 40.
  const uint8_t head[5] = {0, static_cast<uint8_t>(at >> 16), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at),
                           static_cast<uint8_t>(count)};
  return read_block(t, heat::kTem104ReadFlash, head, count, buffer);
}

int device_TEM104::read_ram(device_transceiver* t, uint32_t at, int count, uint8_t* buffer) {
  // The casts drop the 0x10000 that marks RAM rows in the parameter table, so 0x100B8 and 0xB8
  // both send 00 B8.
  const uint8_t head[3] = {static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at), static_cast<uint8_t>(count)};
  return read_block(t, heat::kTem104ReadRam, head, count, buffer);
}

