/*
 * Guesses channel and map symbol kinds from names, converts between seconds since 2000 and a date
 * record, and reads list files and typed numbers. Names are compared as upper-case bytes of the
 * Windows Cyrillic code page; the words looked for are UTF-8 and are converted at each test. Each
 * guess returns at the first word that fits, so the order of the tests is part of the result. An
 * older channel record has its fields copied first, and its kind is then guessed from them.
 */
#include "channels/channel_utils.h"

#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

#include "foundation/typed_number.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

namespace {

// Upper case of the Windows Cyrillic code page (Latin, Cyrillic, Ё).
std::string UpperCp1251(std::string bytes) {
  // One byte is one character here, so plain arithmetic works. Small а..я are 0xE0..0xFF and lie
  // 32 above their capitals, as in Latin; ё (0xB8) lies outside that run and needs its own case.
  for (char& c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 'a' && b <= 'z')
      c = static_cast<char>(b - 32);
    else if (b >= 0xE0)
      c = static_cast<char>(b - 32);
    else if (b == 0xB8)
      c = static_cast<char>(0xA8);
  }
  return bytes;
}

// The name's bytes in the code page the words are compared in.
struct NameText {
  std::string as_written;
  std::string upper;
  bool Has(const char* utf8_word) const { return upper.find(cp::Utf8ToCp1251(utf8_word)) != std::string::npos; }
  bool HasAny(std::initializer_list<const char*> words) const {
    for (const char* w : words)
      if (Has(w)) return true;
    return false;
  }
  bool EndsWith(const char* utf8_word) const {
    const std::string w = cp::Utf8ToCp1251(utf8_word);
    return !upper.empty() && upper.size() >= w.size() && upper.compare(upper.size() - w.size(), w.size(), w) == 0;
  }
};

NameText MakeNameText(const std::string& cp1251) { return NameText{cp1251, UpperCp1251(cp1251)}; }

// paramType of the first unit word found; 0 when none.
int UnitParamType(const NameText& n) {
  // A longer unit comes before the one it contains: "ГКАЛ/Ч" also holds "ГКАЛ", so the reverse
  // order would give 5 instead of 12. Likewise "М3/ЧАС" stops at 6 and does not reach the test for
  // "ЧАС".
  if (n.Has("ГКАЛ/Ч")) return 12;
  if (n.Has("ГКАЛ")) return 5;
  if (n.Has("МВТ*Ч")) return 18;
  if (n.Has("МВТ")) return 14;
  if (n.Has("ГДЖ/Ч")) return 17;
  if (n.Has("ГДЖ")) return 15;
  if (n.HasAny({"ТЕМПЕРАТУРА", "ТЕМП.", "°С", "°C", "ГРАД"})) return 2;
  if (n.Has("М3/Ч")) return 6;
  if (n.HasAny({"М3", "M3"})) return 9;
  if (n.Has("Т/Ч")) return 11;
  if (n.HasAny({"ДАВЛЕНИЕ", "ДАВЛ.", "КГС/СМ2"})) return 4;
  if (n.Has("МПА")) return 16;
  if (n.Has("ЧАС")) return 10;
  if (n.HasAny({"ТОНН", "Т,", ",Т"})) return 3;
  return 0;
}

int SensorSubsystem(const NameText& n) {
  const std::string heat = cp::Utf8ToCp1251("ТЕПЛОВОЙ");
  const std::string td = cp::Utf8ToCp1251(" ТД");
  // Tested before the word list and with the case as written, so "ВХОД ТД" gives 7 although it
  // holds "ВХОД".
  if (n.as_written.find(heat) != std::string::npos || n.as_written.find(td) != std::string::npos) return 7;
  if (n.HasAny({"ДВ", "РЕШ", "ОТС", "ВХОД", "ВЫХОД", "ОКНО", "ОБЪЁМНИК", "СТЕКЛО", "ВОРОТА", "ОХРАН", "ЛФГ",
                "Л.Ф.Г.", "АВ", "А/В", "ВШ", "ЛЮК", "Л ", "ШКАФ"}))
    return 6;
  // The list has "Л " for a Л before a space; this catches one at the very end of the name.
  return n.EndsWith("Л") ? 6 : 7;
}

constexpr uint16_t kCommonMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

uint32_t MonthStart(int month_index, bool leap) {
  // The leap day moves the months from March on: index 2 starts at day 59, or at 60 in a leap
  // year.
  return kCommonMonthStart[month_index] + ((leap && month_index >= 2) ? 1 : 0);
}

}  // namespace

void GuessChannelKind(SConfigA4& channel) {
  // strnlen stops at the end of the array, so a name that fills it without a closing 0 is not read
  // past.
  const NameText n = MakeNameText(std::string(channel.name, strnlen(channel.name, sizeof channel.name)));
  auto set = [&](int subsystem, int param) {
    channel.subsystem = subsystem;
    channel.paramType = param;
  };
  switch (channel.DTYPE) {
    case 6:
    case 9: {
      const int unit = UnitParamType(n);
      // Without a known unit the channel keeps the subsystem and paramType it came with.
      if (unit != 0) set(1, unit);
      break;
    }
    case 10: set(7, 2); break;
    case 12:
    case 21: set(6, 1); break;
    case 13: set(7, 1); break;
    case 14:
    case 16:
    case 17:
    case 18: set(9, 1); break;
    case 15: set(8, 1); break;
    case 20: set(11, 1); break;
    case 22: set(10, 8); break;
    case 23: set(1, 1); break;
    case 24: set(5, 1); break;
    case 25:
    case 26: set(12, 1); break;
    case 254:
    case 255: set(10, 1); break;
    default: set(SensorSubsystem(n), 1); break;
  }
}

void ConvertOldChannel(const SConfigA4Old& old, SConfigA4& channel) {
  // A fresh record gives the fields that the older one lacks their defaults, whatever the caller's
  // record held before.
  channel = SConfigA4();
  channel.A1 = old.A1;
  channel.A2 = old.A2;
  channel.A3 = old.A3;
  channel.A4 = old.A4;
  channel.DTYPE = old.DTYPE;
  char name[50];
  std::memcpy(name, old.name, sizeof name);
  name[49] = 0;  // the older record's last byte is forced to 0
  std::memcpy(channel.name, name, std::strlen(name));
  GuessChannelKind(channel);
}

int GuessMapSubKind(const std::string& utf8_name) {
  if (utf8_name.empty()) return 0;
  const NameText n = MakeNameText(cp::Utf8ToCp1251(utf8_name));
  if (n.Has("ОКНО")) return 9;
  if (n.HasAny({"БРАВО", "БР.", "ОБЪЁМНИК", "ОБЪЕМНИК"})) return 6;
  if (n.HasAny({"ВОРОТА", "ДВ", "ВХ.", "РЕШ", "ОТС", "ВХОД", "ВЫХОД"})) return 8;
  if (n.HasAny({"АВ", "А/В", "ВШ", "В/Ш"})) return 2;
  if (n.HasAny({"4СЛ", "9СЛ", "СТЕКЛО"})) return 5;
  if (n.HasAny({"ЛЮК", "Л "})) return 10;
  return n.EndsWith("Л") ? 10 : 0;
}

void SecondsToDateRecord(uint32_t s, SDateRecord& date) {
  date.hour = static_cast<uint8_t>((s % 86400) / 3600);
  date.minute = static_cast<uint8_t>((s % 3600) / 60);
  date.second = static_cast<uint8_t>(s % 60);
  const uint32_t days = s / 86400;
  uint32_t year = 4 * (days / 1461);
  // Four years starting with a leap year make 1461 days; d is the day within them, 0..1460.
  uint32_t d = days % 1461;
  bool leap = true;
  if (d >= 366) {
    // Taking off the leap year's extra day leaves equal years of 365: d = 366 gives year + 1 and
    // day 0, the first of January; d = 1460 gives year + 3 and day 364, the last of December.
    year += (d - 1) / 365;
    d = (d - 1) % 365;
    leap = false;
  }
  int month = 0;
  for (int m = 11; m >= 0; --m) {
    if (MonthStart(m, leap) <= d) {
      month = m;
      break;
    }
  }
  date.month = static_cast<uint8_t>(month + 1);
  date.day = static_cast<uint8_t>(d - MonthStart(month, leap) + 1);
  date.year = static_cast<uint8_t>(year);
}

uint32_t DateRecordToSeconds(const SDateRecord& date) {
  const uint32_t year = date.year;
  uint32_t days_before_year = 0;
  // Each group of four years that has begun adds one leap day: year 1 gives 365 + 1 = 366, year 4
  // gives 1460 + 1 = 1461, year 5 gives 1825 + 2 = 1827.
  if (year != 0) days_before_year = 365 * year + year / 4 + ((year % 4) != 0 ? 1 : 0);
  const int month_index = (date.month >= 1 && date.month <= 12) ? date.month - 1 : 0;
  const uint32_t days_before_month = MonthStart(month_index, year % 4 == 0);
  // A day of 0 counts as 1, so the subtraction below cannot go under zero.
  const uint32_t day = date.day >= 1 ? date.day : 1;
  return (days_before_year + days_before_month + day - 1) * 86400u + date.hour * 3600u + date.minute * 60u +
         date.second;
}

uint32_t NowSecondsSince2000() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  SDateRecord date;
  date.second = static_cast<uint8_t>(local.tm_sec);
  date.minute = static_cast<uint8_t>(local.tm_min);
  date.hour = static_cast<uint8_t>(local.tm_hour);
  date.day = static_cast<uint8_t>(local.tm_mday);
  date.month = static_cast<uint8_t>(local.tm_mon + 1);
  date.year = static_cast<uint8_t>(local.tm_year + 1900 - 2000);
  return DateRecordToSeconds(date);
}

bool ReadChannelListFile(const std::string& path, std::vector<std::string>* lines) {
  std::string bytes;
  if (!sys::ReadWholeFile(path, sys::kSettingsFileLimit, bytes)) return false;
  const std::string text = cp::IsValidUtf8(bytes) ? bytes : cp::Cp1251ToUtf8(bytes);
  lines->clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end is kept. A line end that closes the file adds no empty line,
    // while empty lines in between stay.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

std::optional<int64_t> ReadChannelField(std::string_view text, int64_t min, int64_t max, bool empty_is_zero,
                                        std::string* refusal) {
  // Blank text returns before the range is looked at, so 0 can come back even when min is above
  // it.
  if (empty_is_zero && text.find_first_not_of(" \t") == std::string_view::npos) return 0;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, min, max);
  if (!value && refusal)
    *refusal = foundation::FieldRangeMessage(text, static_cast<double>(min), static_cast<double>(max));
  return value;
}
