/*
 * Builds SKU-02 requests, checks the answer frames and turns them into grid texts. Sku02Send
 * writes a request, and a later Sku02Take collects whatever has arrived, the line's echo included.
 * The frame functions count their offsets from the first 0x68 of the answer, so the echo has to be
 * cut off before them. Sku02FrameValid is a separate step: the text functions check the length or
 * the date, not the check bytes.
 */
#include "heat/sku02_meter.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devkit/byte_exchange.h"
#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "foundation/float_pattern.h"

namespace heat {

namespace {

const char* const kSku02RowNames[27] = {
    "Суммарная энергия E1 (МВт*ч)",
    "Суммарная энергия Е2 (МВт*ч)",
    "Количество воды V1 (М3)",
    "Количество воды V2 (М3)",
    "Время работы прибора (ч)",
    "Суммарная энергия Е (МВт*ч)",
    "Количество воды V (М3)",
    "Мощность Р (кВт)",
    "Мощность P1 (кВт)",
    "Мощность Р2 (кВт)",
    "Расход F1 (M3/ч)",
    "Расход F2 (M3/ч)",
    "Разность температур dT1 (°С)",
    "Разность температур dT2 (°С)",
    "Температура Tl (°С)",
    "Температура Т2 (°С)",
    "Температура ТЗ (°С)",
    "Давление p1",
    "Давление р2",
    "Статус прибора",
    "Текущее время",
    "Версия прибора",
    "Модификация прибора",
    "Настройка: Энергия",
    "Настройка: Мощность",
    "Настройка: Количество воды",
    "Настройка: Номер прибора",
};

// The fields of an answer frame are read through a reader over the frame:
// one the frame does not reach reads as 0.
wire::ByteReader Sku02ReaderAt(std::span<const uint8_t> f, size_t at) {
  wire::ByteReader reader(f);
  reader.Skip(at);
  return reader;
}

uint8_t Sku02U8(std::span<const uint8_t> f, size_t at) { return Sku02ReaderAt(f, at).U8(); }

uint32_t Sku02U32(std::span<const uint8_t> f, size_t at) { return Sku02ReaderAt(f, at).U32Be(); }

// The four bytes are an IEEE single sent high byte first, so U32Be gives its bit pattern and
// memcpy reinterprets it without a numeric conversion: 3F 80 00 00 is 1.0.
double Sku02Float(std::span<const uint8_t> f, size_t at) {
  const uint32_t bits = Sku02U32(f, at);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string Sku02Fixed(double value) {
  // Only a NaN differs from itself; it gets its own text instead of going through the number
  // pattern.
  if (value != value) return "NAN";
  return foundation::FormatFloatPattern("0.00", value);
}

}  // namespace

uint8_t XorSum8(std::span<const uint8_t> bytes) {
  uint8_t x = 0;
  for (const uint8_t b : bytes) x ^= b;
  return x;
}

std::array<uint8_t, 3> Sku02Check(std::span<const uint8_t> bytes) {
  const uint8_t x = XorSum8(bytes);
  const uint8_t s = Sum8(bytes);
  // Cut to 8 bits. For bytes 80 01 the XOR and the sum are both 81, S + 2X is 183 in hex and
  // leaves 83, so the check bytes are 81 7C 83.
  const uint8_t mixed = static_cast<uint8_t>(s + 2 * x);
  return {x, static_cast<uint8_t>(mixed ^ 0xFF), mixed};
}

std::array<uint8_t, kSku02RequestSize> Sku02Request(uint8_t command, uint32_t number) {
  std::array<uint8_t, kSku02RequestSize> r{};
  r[0] = 0x68;
  r[2] = 34;
  r[3] = 0x68;
  r[5] = 2;
  r[21] = static_cast<uint8_t>(number >> 24);
  r[22] = static_cast<uint8_t>(number >> 16);
  r[23] = static_cast<uint8_t>(number >> 8);
  r[24] = static_cast<uint8_t>(number);
  r[29] = command;
  // The check covers bytes 0..29, so the number and the command must be in place before it is
  // computed. Bytes not set here stay 0 from the initializer and count as well.
  const std::array<uint8_t, 3> check = Sku02Check(std::span<const uint8_t>(r).first(30));
  r[30] = check[0];
  r[31] = check[1];
  r[32] = check[2];
  r[33] = 0x16;
  return r;
}

bool Sku02FrameValid(std::span<const uint8_t> frame, size_t length, uint32_t kind) {
  // With at least 21 bytes the data kind at 13..16 lies wholly before the check bytes, which start
  // at length - 4. A longer frame is accepted, and only its first `length` bytes are judged.
  if (frame.size() < length || length < 21) return false;
  if (Sku02U8(frame, 0) != 0x68 || Sku02U8(frame, 3) != 0x68 || Sku02U32(frame, 13) != kind ||
      Sku02U8(frame, length - 1) != 0x16)
    return false;
  // Leaves out the three check bytes and the closing 0x16: for 114 bytes the check runs over
  // 0..109 and is compared with 110..112.
  const std::array<uint8_t, 3> check = Sku02Check(frame.first(length - 4));
  wire::ByteReader tail = Sku02ReaderAt(frame, length - 4);
  std::array<uint8_t, 3> sent{};
  return tail.Read(sent) && sent == check;
}

const char* Sku02RowName(int row) { return row >= 1 && row <= 27 ? kSku02RowNames[row - 1] : ""; }

std::vector<std::string> Sku02ParamTexts(std::span<const uint8_t> f) {
  // Indexed by grid row, so entry 0, row 21 (the time, which comes in the clock answer) and the
  // rows after 27 stay empty.
  std::vector<std::string> texts(kSku02Rows);
  if (f.size() < kSku02ParamAnswer) return texts;
  // Counters arrive as whole numbers of hundredths or tenths: 12345 here gives 123.45.
  texts[1] = Sku02Fixed(Sku02U32(f, 30) * 0.01);
  texts[2] = Sku02Fixed(Sku02U32(f, 34) * 0.01);
  texts[3] = Sku02Fixed(Sku02U32(f, 38) * 0.1);
  texts[4] = Sku02Fixed(Sku02U32(f, 42) * 0.1);
  // The working time is counted in seconds and shown in hours: 5400 gives 1.5.
  texts[5] = Sku02Fixed(Sku02U32(f, 46) / 3600.0);
  texts[6] = Sku02Fixed(Sku02U32(f, 50) * 0.01);
  texts[7] = Sku02Fixed(Sku02U32(f, 54) * 0.01);
  // Twelve consecutive floats at 58..105 fill rows 8..19; the status byte follows at 106.
  for (size_t k = 0; k < 12; ++k) texts[8 + k] = Sku02Fixed(Sku02Float(f, 58 + 4 * k));
  texts[20] = Sku02Fixed(Sku02U8(f, 106));
  texts[22] = Sku02Fixed(Sku02Float(f, 6));
  for (size_t k = 0; k < 4; ++k) texts[23 + k] = std::to_string(Sku02U8(f, 17 + k));
  texts[27] = std::to_string(Sku02U32(f, 21));
  return texts;
}

std::string Sku02ClockText(std::span<const uint8_t> f) {
  wire::ByteReader reader = Sku02ReaderAt(f, 30);
  // The year takes two bytes, high first, and the rest one plain binary byte each: 07 E8 is 2024.
  // A date such as 30 February fails isValid and gives an empty text.
  const int year = reader.U16Be();
  const int month = reader.U8(), day = reader.U8();
  const int hour = reader.U8(), minute = reader.U8(), second = reader.U8();
  if (!reader.ok()) return std::string();
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return std::string();
  const QLocale locale = QLocale::system();
  return (locale.toString(date, QLocale::ShortFormat) + " " + locale.toString(time, QLocale::LongFormat))
      .toStdString();
}

std::string Sku02CheckTable(std::span<const uint8_t> frame) {
  std::string table;
  char line[96];
  for (size_t i = 0; i < kSku02ClockAnswer; ++i) {
    // Byte i itself is left out, so in a whole clock frame row 38 shows the sums its check bytes
    // were made from: XorSum should equal byte 38 and SKU byte 40. The clamp keeps a short frame
    // in bounds, and its absent bytes print as 00.
    const std::span<const uint8_t> before = frame.first(std::min(i, frame.size()));
    const uint8_t x = XorSum8(before);
    const uint8_t s = Sum8(before);
    std::snprintf(line, sizeof line, "%02X  i=%02X> XorSum=%02X Sum= %02X  ~Sum=%02X SKU=%02X\n",
                  Sku02U8(frame, i), static_cast<unsigned>(i), x, s, static_cast<uint8_t>(~s),
                  static_cast<uint8_t>(s + 2 * x));
    table += line;
  }
  table += "\n";
  return table;
}

bool Sku02Send(TZVDConnection* connection, uint8_t command, uint32_t number) {
  const std::array<uint8_t, kSku02RequestSize> request = Sku02Request(command, number);
  devkit::ExchangeOptions options;
  // Bytes left from an earlier exchange would otherwise be counted by Sku02Take as part of this
  // answer.
  options.purge = true;
  options.drain_asks = 0;
  devkit::ByteExchange exchange(connection);
  return exchange.Send(request, options);
}

std::string Sku02Take(TZVDConnection* connection, std::vector<uint8_t>* bytes) {
  // No wait: what the tick let arrive is the answer.
  devkit::ExchangeOptions options;
  options.timeout_ms = 0;
  devkit::ByteExchange exchange(connection);
  const int32_t count = exchange.WaitFor(1, options);
  if (count < 0)
    return exchange.fault() == devkit::ExchangeFault::NoAnswer ? "SKU-02 не найден..."
                                                               : exchange.NamingPort("Не удается определить количество принятых байт...");
  // Tested before the buffer is sized. An echo of 34 bytes with the 114-byte answer makes 148,
  // well under the limit.
  if (static_cast<size_t>(count) > kSku02TakeLimit) return "Слишком много данных...";
  // From here on the vector has its new size even if reading fails, so the caller must go by the
  // returned text and not by the vector.
  bytes->resize(static_cast<size_t>(count));
  if (!exchange.Take(*bytes)) return "Не удается выбрать байты из буфера...";
  return std::string();
}

}  // namespace heat
