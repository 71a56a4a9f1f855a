/*
 * Turns the MIPEX element's fixed-place text record into numbers and display strings, and builds
 * the commands sent to it. ReadMipexRecord admits a reply by its length and XOR byte, then hands
 * it to ReadMipexFields, which can also be called directly on an unchecked reply. Nothing here
 * keeps state or touches a port. Refusal is told by an empty optional; ReadMipexSpan adds the text
 * for the field and the message.
 */
#include "gas/mipex.h"

#include <cmath>

#include "foundation/number_text.h"
#include "foundation/typed_number.h"

namespace gas {

namespace {

// The run of decimal digits at `at` (0 when there is none). Longer runs
// than a 64-bit number holds stop adding digits rather than wrap.
int64_t DigitsAt(std::span<const uint8_t> reply, size_t at) {
  int64_t value = 0;
  for (size_t k = at; k < reply.size() && reply[k] >= '0' && reply[k] <= '9'; ++k) {
    // The limit leaves room for one more digit of up to 9, so the multiplication below cannot
    // overflow; the value read so far stands.
    if (value > (INT64_MAX - 9) / 10) break;
    value = value * 10 + (reply[k] - '0');
  }
  return value;
}

}  // namespace

// Byte 0 stays out of the sum, as do byte 70, which carries it, and byte 71. A reply shorter than
// 70 bytes is summed to its end.
uint8_t MipexRecordXor(std::span<const uint8_t> reply) {
  uint8_t x = 0;
  for (size_t k = 1; k < 70 && k < reply.size(); ++k) x ^= reply[k];
  return x;
}

std::optional<MipexRecord> ReadMipexRecord(std::span<const uint8_t> reply) {
  // The length is tested first, since byte 70 may be read only once the reply is known to reach
  // it.
  if (reply.size() != kMipexRecordSize || reply[70] != MipexRecordXor(reply)) return std::nullopt;
  return ReadMipexFields(reply);
}

MipexRecord ReadMipexFields(std::span<const uint8_t> reply) {
  MipexRecord r;
  // A field ends at the first byte that is no digit, not at the next field's place, so a separator
  // must stand between neighbours.
  r.temperature_code = DigitsAt(reply, 1);
  r.ratio = DigitsAt(reply, 7);
  r.work_signal = DigitsAt(reply, 13);
  r.reference_signal = DigitsAt(reply, 19);
  r.st = DigitsAt(reply, 25);
  r.stz0 = DigitsAt(reply, 31);
  r.stz = DigitsAt(reply, 38);
  r.factory_concentration = DigitsAt(reply, 43);
  r.user_concentration = DigitsAt(reply, 49);
  r.status = DigitsAt(reply, 56);
  r.serial = DigitsAt(reply, 61);
  return r;
}

std::string MipexStatusText(int64_t code) {
  switch (code) {
    case 0: return "Нормальный режим, температура не меняется";
    case 10: return "Прогрев. Не производить калибровку!";
    case 11:
      return "Опрос датчика с частотой более 1 Гц\nНе производить калибровку и обнуление=nУменьшить частоту опроса!";
    case 21:
      return "Динамический температурный режим (изменение температуры\nсвыше 0,6 °C/мин)\n"
             "Не производить калибровку и обнуление!";
    case 22:
      return "Динамический температурный режим (изменение температуры\nсвыше 2 °C/мин)\n"
             "Не производить калибровку и обнуление!";
    case 24:
      return "Динамический температурный режим\nсмещение нуля в отрицательные значения\n"
             "Не производить калибровку и обнуление!";
    case 30:
      return "Значение сигналов Us или Uref ниже допустимого\nВозможно попадание влаги в датчик. Обеспечить "
             "просушку.\nЕсли после просушки статус держится более 20 мин при\nстабильных условиях - заменить датчик!";
    case 31:
      return "Отношение Stz0 превысило допустимый предел\nВозможно попадание влаги в датчик. Обеспечить "
             "просушку.\nЕсли после просушки статус держится более 20 мин при\nстабильных условиях - произвести "
             "процедуру обнуления!";
    case 40: return "Превышение границ температурного диапазона\nПроверить температуру окружающей среды!";
    case 50:
      return "Резкое изменение сигнала (вследствие подачи газовой смеси)\nлибо повышенные шумы оптоэлементов "
             "датчика\nНе производить калибровку и обнуление!\nЕсли статус держится более 20 мин. при "
             "стабильных\nусловиях – заменить датчик!";
    case 51: return "Комплексный статус\nОбратитесь в поддержку!";
    case 90: return "Сбой ПО\nОбратитесь в поддержку!";
    // An unknown code still shows its number in MipexStatusLine: 17 gives "17: ".
    default: return "";
  }
}

std::string MipexStatusLine(int64_t code) { return std::to_string(code) + ": " + MipexStatusText(code); }

std::string MipexCaption(int64_t serial) { return "Датчик MIPEX №" + std::to_string(serial); }

std::string MipexPercentText(int64_t hundredths) {
  return FormatFloat2(static_cast<float>(static_cast<double>(hundredths) / 100.0)) + " %";
}

std::string MipexTemperatureText(int64_t code) {
  // Code 2000 gives 134.4 − 117.1 = 17.3 °C.
  return FormatFloat1(static_cast<float>(static_cast<double>(code) * 0.0672 - 117.1)) + " °C";
}

MipexSpanEntry ReadMipexSpan(std::string_view text) {
  MipexSpanEntry e;
  const auto value = foundation::ReadFieldDecimal(text, kMipexSpanMin, kMipexSpanMax);
  // Whole hundredths as typed (0.29 × 100 falls a hair short of 29 in binary).
  const int hundredths = value ? static_cast<int>(std::floor(*value * 100 + 1e-6)) : 0;
  // A value outside the range, or finer than the command's hundredths
  // (2.105 would calibrate to 2.10), is refused with the range and stays in
  // the field as typed: never replaced by the default or cut.
  if (!value || *value * 100 - hundredths > 1e-6) {
    e.field = std::string(text);
    e.message = foundation::FieldRangeMessage(text, kMipexSpanMin, kMipexSpanMax, 1);
    return e;
  }
  // Typed "1.5" gives 150 hundredths, the field text 1.50 and the command CALB 0150. Its CR is
  // already in place, whereas MipexCommandBytes adds one to a plain command.
  e.field = FormatFloat2(static_cast<float>(hundredths / 100.0));
  e.command = foundation::CFormat("CALB %04d\r", hundredths);
  return e;
}

std::optional<std::string> MipexCommandBytes(std::string_view command) {
  // The limit counts the command without its CR: 29 characters still pass and make 30 bytes.
  if (command.size() >= kMipexMaxCommand) return std::nullopt;
  return std::string(command) + "\r";
}

}  // namespace gas
