/*
 * Decodes what a controller sends into texts and numbers, and codes an operator's typed value back
 * into register bytes. A channel record stays as its raw 32 bytes and its accessors pick fields
 * out on demand; the type codes found there select the names, the register count and, in
 * PlanZibWrite, the range check and the coding. Date-time values pass through seconds counted from
 * local clock fields, so the controller's clock and the computer's can be subtracted.
 */
#include "engineering/zib_records.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "platform/codepage.h"

namespace engineering {

namespace {

// Low byte first: bytes 0x10, 0x40 give 0x4010. The caller keeps at + 1 below 32, since nothing is
// checked here.
uint16_t ZibRecordU16(const std::array<uint8_t, ZIB_GK_Record::kSize>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The one whole number of a typed value (blanks around it allowed); false
// for a text that holds none or anything more ("21x" is refused rather than
// written as 21), or a number beyond every range checked.
bool ZibLeadingInteger(const std::string& text, int64_t* value) {
  const std::optional<int64_t> typed = foundation::ReadFieldInteger(text, INT64_MIN / 2, INT64_MAX / 2);
  if (!typed) return false;
  *value = *typed;
  return true;
}

// Writes from out[0] on, with n at most 8 so that the shift stays below 64 bits. A negative number
// cast to uint64_t keeps its two's complement: -2 in two bytes becomes FE FF.
void ZibPutLe(std::array<uint8_t, 80>& out, uint64_t value, size_t n) {
  for (size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(value >> (8 * k));
}

std::string ZibNumberQuestion(long long value) { return "Записать значение " + std::to_string(value) + " ?"; }

}  // namespace

ZIB_GK_Record::ZIB_GK_Record(std::span<const uint8_t> data) {
  // A longer input is cut at 32 bytes; a shorter one leaves the zeros that the member's
  // initializer put there.
  std::memcpy(bytes.data(), data.data(), std::min(data.size(), kSize));
}

uint16_t ZIB_GK_Record::addressRead() const { return ZibRecordU16(bytes, 0); }
uint16_t ZIB_GK_Record::addressWrite() const { return ZibRecordU16(bytes, 2); }
uint16_t ZIB_GK_Record::mask() const { return ZibRecordU16(bytes, 29); }

std::string ZIB_GK_Record::name() const { return ZibText(std::span<const uint8_t>(bytes).subspan(4, 23), 22); }

// The map runs backwards through bytes 19 down to 4: bit 0 is byte 19, bit 15 is byte 4. These
// bytes overlap the ones name() decodes, so the parameter type decides which reading makes sense.
int8_t ZIB_GK_Record::BitMap(int n) const {
  if (n < 0 || n > 15) return 0;
  return static_cast<int8_t>(bytes[static_cast<size_t>(19 - n)]);
}

// The pointer leads into the vector's storage; Add, Delete or Clear can leave it dangling.
const ZIB_GK_Record* ZIB_GK_Record_LIST::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &items_[static_cast<size_t>(index)];
}

// Records behind the deleted one move down by one, so an index kept elsewhere then means another
// record.
void ZIB_GK_Record_LIST::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
}

std::string ZIB_GK_Record_ParamTypeName(uint8_t type) {
  switch (type) {
    case 1: return "Дискретный вход";
    case 2: return "Дискретный выход";
    case 3: return "Аналоговый вход";
    case 4: return "Аналоговый выход";
    case 5: return "Переменная";
    case 6: return "Редко читаемая переменная";
    case 7: return "Дискретный вход";
    case 8: return "Coil";
    case 9: return "Счётчик секунд";
    default: return "?";
  }
}

// The type code is the index, so the order of the names is fixed; a code of 14 or more falls back
// to "?".
std::string ZIB_GK_Record_DataTypeName(uint8_t type) {
  static const char* const kNames[] = {"?",      "Бит",   "Байт",   "Знаковый байт", "Слово",
                                       "Знаковое слово", "Двойное слово", "Двойное знаковое слово",
                                       "float",  "Строка", "TWByte", "TWSByte", "Время", "double"};
  return type < std::size(kNames) ? kNames[type] : "?";
}

// A register holds 16 bits, so 32-bit values take two and 64-bit values four. The result 0 tells
// ShowChannelTable to send no read.
uint16_t ZIB_GK_Record_RegisterCount(const ZIB_GK_Record& record) {
  switch (record.dataType()) {
    case 1: case 2: case 3: case 4: case 5: case 10: case 11: return 1;
    case 6: case 7: case 8: return 2;
    case 9: return record.mask();
    case 12: case 13: return 4;
    default: return 0;
  }
}

std::string ZIB_GK_Record_AccessText(uint8_t access) {
  const bool r = (access & 1) != 0, w = (access & 2) != 0;
  if (r && w) return "RW ";
  if (r) return "R  ";
  if (w) return " W ";
  return "   ";
}

std::string ZIB_GK_Record_TypeText(const ZIB_GK_Record& record) {
  return ZIB_GK_Record_AccessText(record.access()) + " " + ZIB_GK_Record_ParamTypeName(record.paramType()) + ", " +
         ZIB_GK_Record_DataTypeName(record.dataType());
}

// Stops at the first zero, the limit or the end of the span, whichever comes first, so the bytes
// need no terminator.
std::string ZibText(std::span<const uint8_t> bytes, size_t limit) {
  size_t n = 0;
  while (n < bytes.size() && n < limit && bytes[n] != 0) ++n;
  return cp::Cp1251ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
}

std::string FormatDescription(const std::string& text) {
  if (text.size() < 2) return text;
  // A ';' in the last place does not count as a separator: in "A;B;" the second one is at index 3,
  // equal to last, and the result is "A, [B;]".
  const size_t last = text.size() - 1;
  const size_t first = text.find(';');
  if (first == std::string::npos || first >= last) return text;
  size_t second = text.find(';', first + 1);
  if (second != std::string::npos && second >= last) second = std::string::npos;
  if (second == std::string::npos) return text.substr(0, first) + ", [" + text.substr(first + 1) + "]";
  if (second == first + 1) return text.substr(0, first) + " " + text.substr(first + 1);
  return text.substr(0, first) + ", [" + text.substr(first + 1, second - first - 1) + "]" + text.substr(second);
}

// A month counts as 30 days, 2592000 s. 90061 s gives 1 day, 1 hour, 1 minute and 1 second;
// 2682061 s gives 1 month, 1 day and 1 hour, since minutes and seconds are dropped once months
// appear.
std::string RunTimeText(uint32_t s) {
  const uint32_t m = s / 2592000, d = s / 86400 % 30, h = s / 3600 % 24, i = s / 60 % 60, c = s % 60;
  const auto n = [](uint32_t v) { return std::to_string(v); };
  if (m > 0) return n(m) + " мес. " + n(d) + " дн. " + n(h) + " ч";
  if (d > 0) return n(d) + " дн. " + n(h) + " ч " + n(i) + " м " + n(c) + " c";
  if (h > 0) return n(h) + " ч " + n(i) + " м " + n(c) + " c";
  if (i > 0) return n(i) + " м " + n(c) + " c";
  return n(c) + " c";
}

ZibDateTime DecodeDateTime(std::span<const uint8_t> bytes, int64_t now_seconds) {
  ZibDateTime out;
  wire::ByteReader in(bytes.data(), bytes.size());
  const unsigned day = in.U8(), month = in.U8(), year = in.U16Le();
  const unsigned sec = in.U8(), min = in.U8(), hour = in.U8();
  char text[64];
  // The text is formed before the check, so an invalid date is still shown as received. Bytes 15,
  // 3, E8, 07, 30, 45, 12 (the year's two in hex) read as "15/03/2024  12:45:30".
  std::snprintf(text, sizeof text, "%02u/%02u/%04u  %02u:%02u:%02u", day, month, year, hour, min, sec);
  out.value = text;
  out.valid = in.ok() && day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 2000 && year <= 2100 &&
              sec < 60 && min < 60 && hour < 24;
  if (!out.valid) {
    out.discrepancy = "Ошибка в данных !!!";
    return out;
  }
  std::tm t{};
  t.tm_mday = static_cast<int>(day);
  t.tm_mon = static_cast<int>(month) - 1;
  t.tm_year = static_cast<int>(year) - 1900;
  t.tm_hour = static_cast<int>(hour);
  t.tm_min = static_cast<int>(min);
  t.tm_sec = static_cast<int>(sec);
  // A day past the month's end (31 April) counts on into the next month.
  const int64_t controller = static_cast<int64_t>(timegm(&t));
  // Positive when the controller's clock is ahead. Both sides are local clock fields run through
  // timegm, so the time zone offset cancels out.
  out.discrepancy = "Расхождение: " + std::to_string(controller - now_seconds) + " сек";
  return out;
}

// Treats the local clock fields as if they were UTC: in a zone three hours ahead the result is
// 10800 above time(). Compare it with values made the same way and not with real epoch seconds.
int64_t LocalNowSeconds() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<int64_t>(timegm(&local));
}

std::array<uint8_t, 8> CurrentTimeRecord() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const unsigned year = static_cast<unsigned>(local.tm_year + 1900);
  // The layout DecodeDateTime reads, year low byte first: 2024 is 0x07E8 and goes out as E8, 07.
  return {static_cast<uint8_t>(local.tm_mday), static_cast<uint8_t>(local.tm_mon + 1), static_cast<uint8_t>(year),
          static_cast<uint8_t>(year >> 8),     static_cast<uint8_t>(local.tm_sec),     static_cast<uint8_t>(local.tm_min),
          static_cast<uint8_t>(local.tm_hour), 0};
}

// The positions must agree with the header's scheme tests: 1 to 6 and 10 heating, 7 and 8 hot
// water, 9 ventilation. A code above 10 gives an empty text.
std::string SchemeName(uint16_t code) {
  static const char* const kSchemes[] = {"Схема не выбрана",
                                         "Незав. отопление 1 (2 н. подпитка: 1 н.)",
                                         "Незав. отопление 2 (1 н. подпитка: 1 н.)",
                                         "Незав. отопление 3 (2 насоса)",
                                         "Незав. отопление 4 (1 насос)",
                                         "Завис. отопление 1 (2 насоса)",
                                         "Завис. отопление 2 (1 насос)",
                                         "ГВС 1 (2 насоса)",
                                         "ГВС 2 (1 насос)",
                                         "Вентиляция",
                                         "Незав. отопление 5 (2 н. подпитка: 1 н.)"};
  return code < std::size(kSchemes) ? kSchemes[code] : std::string();
}

// Resets the plan, then checks the typed text against the record's data type. A refusal fills
// message and leaves confirm empty; on success the caller gets either a coil state or a register
// count with its bytes. Types 2, 3, 10, 11 and 12 end in the unsupported branch.
ZibWriteCheck PlanZibWrite(const ZIB_GK_Record& record, const std::string& typed, ZibWritePlan* plan) {
  *plan = ZibWritePlan();
  const auto bad = [plan] {
    plan->message = "Введено недопустимое значение...";
    return ZibWriteCheck::kBadValue;
  };
  const uint8_t type = record.dataType();
  int64_t v = 0;
  switch (type) {
    case 1:
      if (!ZibLeadingInteger(typed, &v) || (v != 0 && v != 1)) return bad();
      plan->coil = true;
      plan->on = v == 1;
      plan->confirm = ZibNumberQuestion(v);
      return ZibWriteCheck::kOk;
    case 4:
    case 5: {
      // The same two bytes serve both types and the range alone differs: 65535 passes for type 4
      // and is refused for type 5, where -1 is coded FF FF.
      const int64_t lo = type == 4 ? 0 : -32768, hi = type == 4 ? 65535 : 32767;
      if (!ZibLeadingInteger(typed, &v) || v < lo || v > hi) return bad();
      ZibPutLe(plan->bytes, static_cast<uint64_t>(v), 2);
      plan->registers = 1;
      plan->confirm = ZibNumberQuestion(v);
      return ZibWriteCheck::kOk;
    }
    case 6:
    case 7: {
      const int64_t lo = type == 6 ? 0 : std::numeric_limits<int32_t>::min();
      const int64_t hi = type == 6 ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
      if (!ZibLeadingInteger(typed, &v) || v < lo || v > hi) return bad();
      ZibPutLe(plan->bytes, static_cast<uint64_t>(v), 4);
      plan->registers = 2;
      plan->confirm = ZibNumberQuestion(v);
      return ZibWriteCheck::kOk;
    }
    case 8:
    case 13: {
      // One decimal number, ',' or '.' before its decimals.
      const std::optional<double> read = foundation::ReadFieldDecimal(typed, -DBL_MAX, DBL_MAX);
      if (!read) return bad();
      const long double value = *read;
      if (type == 8) {
        // Checked before the cast, because converting a double beyond float's range is undefined.
        // Written as a negated range so that a NaN, which fails both comparisons, would be refused
        // too.
        if (!(value >= -std::numeric_limits<float>::max() && value <= std::numeric_limits<float>::max())) return bad();
        const float f = static_cast<float>(value);
        uint32_t raw = 0;
        std::memcpy(&raw, &f, 4);
        // 1.5 is 0x3FC00000 and goes out as 00 00 C0 3F.
        ZibPutLe(plan->bytes, raw, 4);
        plan->registers = 2;
      } else {
        if (!(value >= -std::numeric_limits<double>::max() && value <= std::numeric_limits<double>::max())) return bad();
        const double d = static_cast<double>(value);
        uint64_t raw = 0;
        std::memcpy(&raw, &d, 8);
        ZibPutLe(plan->bytes, raw, 8);
        plan->registers = 4;
      }
      plan->confirm = "Записать значение " + foundation::FormatFloatPattern("0.0##", static_cast<double>(value)) + " ?";
      return ZibWriteCheck::kOk;
    }
    case 9: {
      // Lengths are counted after conversion, one byte a character; in UTF-8 a Cyrillic letter
      // would count as two.
      const std::string text = cp::Utf8ToCp1251(typed);
      // One place is kept back for the closing zero: a mask of 20 allows 19 characters.
      const long limit = static_cast<long>(record.mask()) - 1;
      if (static_cast<long>(text.size()) > limit) {
        plan->message = "Слишком длинная строка...\nДлина не более " + std::to_string(limit) + "...";
        return ZibWriteCheck::kTooLong;
      }
      // Keeps the copy below inside the 80-byte buffer whatever the mask says.
      if (text.size() > 79) {
        plan->message = "Слишком длинная строка...\nДлина не более 79...";
        return ZibWriteCheck::kTooLong;
      }
      std::memcpy(plan->bytes.data(), text.data(), text.size());
      // Rounded up to whole registers: five characters take three, and the sixth byte is a zero
      // left from the reset.
      plan->registers = static_cast<uint16_t>((text.size() + 1) / 2);
      return ZibWriteCheck::kOk;
    }
    default:
      plan->message = "Тип данных не поддерживается...";
      return ZibWriteCheck::kUnsupported;
  }
}

}  // namespace engineering
