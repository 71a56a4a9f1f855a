/*
 * Turns the raw numbers of controllers, line devices and the journal into text for people, and
 * reads a typed serial number back into its four bytes. A stored controller version carries a
 * class and a number in one 16-bit value; the uint16_t functions split it, and the SFnvVersion
 * overloads and text functions build on them. Device names are chosen from the record's id,
 * version and variants, and journal texts from the record's type, which decides how flags and
 * value are read. No state is kept between calls, and unknown codes get a fallback text or their
 * bare numbers.
 */
#include "site/controller_identity.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/checksums.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"

namespace {

// At most size - 1 characters of a UTF-8 text, never cutting a character.
std::string CutCharacters(const std::string& text, size_t size) {
  // One place of size is kept, as for a C string's terminator: size 5 gives at most 4 characters,
  // and 0 or 1 gives none.
  if (size == 0) return std::string();
  size_t characters = 0;
  size_t i = 0;
  while (i < text.size() && characters + 1 < size) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the UTF-8 sequence: 110xxxxx two, 1110xxxx three, 11110xxx
    // four. Any other byte counts as one character, so the loop always moves on.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + length > text.size()) break;
    i += length;
    ++characters;
  }
  return text.substr(0, i);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The index is SRufDevice::kind, so entries keep their places, and new ones need the bound in
// GetDeviceKindName raised too. Entry 0 doubles as the answer for kinds outside the table.
const char* const kKindNames[50] = {
    "Неизвестное устройство", "ЕГЗ1", "ЕГЗ2", "ЛБН", "ТУО", "ТУО-Н", "Пульт (МЗР)", "НЗТ1", "ФНВ", "ОМВР",
    "ГПН", "Пульт ЗМИ", "ЗДТ", "ЕГЗ3", "НЗТ2", "РЗЛ", "УО1", "КЗА", "ГЕВ", "РВК",
    "Железный ящик", "Программатор", "Radido", "ЭРУ3", "ЗФР", "МЗР", "ФНВ-Т", "Блок управления питанием",
    "ДРБФ", "АОЗ-Р", "ОКВ", "UPS", "ЕГЗ5", "ФНВ-М", "ЛБН8", "Контроллер", "ЛБН-64", "РЗЛ-Л", "ЗОД", "ТУО-Р",
    "ЛБН-C", "ТДВ-Э", "ЗСФ", "ТУ Димел", "ИАЗ-ДН (ЛЗИ)", "ТУ Филоре", "ТУ Турон", "ТУ Турон-E", "ФНВ-МE",
    "Стенд ЭБ",
};

const char* const kOmvrStates[10] = {
    "ожидание (ничего не делает)",
    "дистанционное управление (принимает команды)",
    "отключение от линии",
    "набор номера диспетчерской №1",
    "передача данных в диспетчерскую №1",
    "набор номера диспетчерской №2",
    "передача данных в диспетчерскую №2",
    "ожидание после сеанса связи",
    "передача блока P9 в диспетчерскую №1",
    "передача блока P9 в диспетчерскую №2",
};

// The codes lie under the range that Concentration shows as a reading, which ends at -100; -117 to
// -101 have no text of their own and get the default.
const char* GasErrorText(int code) {
  switch (code) {
    case -128: return "Концентрация больше 12 %НКПР";
    case -127: return "Нет питания ЧЭ";
    case -126: return "Еще не прогрелся ЧЭ";
    case -125: return "Замыкание ЧЭ";
    case -124: return "Обрыв ЧЭ";
    case -123: return "Нет готовности 2.2В";
    case -122: return "Неисправность: у ЧЭ < 2.1В";
    case -121: return "Неисправность: у ЧЭ > 2.3В";
    case -120: return "Идет проверка: калибровка в норме";
    case -119: return "идет проверка: калибровка НЕ в норме";
    case -118: return "Нет калибровочных данных";
    default: return "Неизвестная ошибка !";
  }
}

std::string Concentration(int value) {
  // Readings are in tenths: 50 is shown as 5.0, and -100, the lowest reading, as -10.0. Lower
  // values are error codes.
  if (value >= -100) return "Концентрация в %НКПР=" + foundation::FormatFixedPoint(value * 0.1, 1);
  return GasErrorText(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Controller version

int GetControllerClass(uint16_t v) {
  // The ranges are tested from the top down, so each test relies on the ones above it: 65000 and
  // up is class 2, 10000 to 64999 class 3, 2000 to 9999 class 7, 1000 to 1999 class 6, 101 to 999
  // class 1, and the rest class 4.
  if (v > 64999) return 2;
  if (v > 9999) return 3;
  if (v >= 2000) return 7;
  if (v >= 1000) return 6;
  if (v >= 101) return 1;
  return 4;
}

int GetControllerVersionNumber(uint16_t v) {
  // Class 2 has two series with separate offsets, so 65030 and 65130 both give 30. Values below
  // 1000 carry no offset: 250 stays 250. The limits must match those of GetControllerClass, or a
  // number would lose the wrong offset.
  if (v > 65099) return v - 65100;
  if (v > 64999) return v - 65000;
  if (v > 9999) return v - 10000;
  if (v >= 2000) return v - 2000;
  if (v >= 1000) return v - 1000;
  return v;
}

bool IsLineBusController(uint16_t v) {
  int c = GetControllerClass(v);
  return c == 1 || c == 6 || c == 7;
}

int GetControllerClass(const SFnvVersion& version) { return GetControllerClass(version.version_number); }
int GetControllerVersionNumber(const SFnvVersion& version) {
  return GetControllerVersionNumber(version.version_number);
}
bool IsLineBusController(const SFnvVersion& version) { return IsLineBusController(version.version_number); }

std::string GetControllerModelName(const SFnvVersion& version) {
  const uint16_t v = version.version_number;
  switch (GetControllerClass(v)) {
    case 1: return "ФНВ-RS/ТП";
    case 2: return v >= 65100 ? "ФНВ-РЦ" : "ФНВ-Р";
    case 3: return "ФГТ";
    case 4: return "НРДК";
    case 6: return "ФНВ-Е";
    case 7: return "ФНВ-ПК";
    default: return "неизвестный контроллер";
  }
}

std::string FormatControllerVersion(const SFnvVersion& version) {
  const int number = GetControllerVersionNumber(version);
  const uint16_t memory = version.memory_size;
  if (memory == 0 || !IsLineBusController(version)) return Format("%d", number);
  // A size below 1024 is taken as kilobytes, a larger one as bytes. 32 becomes 32768 and gets "б",
  // 31 becomes 31744 and gets "м"; so stored version 2250 with memory 64 reads "250 б".
  const long bytes = memory < 1024 ? static_cast<long>(memory) * 1024 : static_cast<long>(memory);
  return Format("%d %s", number, bytes > 32767 ? "б" : "м");
}

// ---------------------------------------------------------------------------
// Line devices

std::string GetDeviceKindName(const SRufDevice& device) {
  return kKindNames[device.kind < 50 ? device.kind : 0];
}

// The id picks the name; version, address and variants only refine some ids. The tests run in
// order and the first match returns, so special cases must stand before the ranges that contain
// them. The small tables are indexed by the id less the first id of their range, so a range and
// its table must change together.
std::string GetDeviceModelName(const SRufDevice& d) {
  const unsigned c = d.id;
  const unsigned v = d.version;
  const unsigned a = d.address;
  const unsigned s10 = d.sub_variant1;
  const unsigned s11 = d.sub_variant2;
  switch (c) {
    case 0:
      if (v >= 3) return "ФНВ-Т c автоопределением CRC/classic";
      if (v == 1 || v == 2) return "ФНВ-Т c поддержкой CRC протокола без автоопределения";
      // Only version 0 gets here, the one case in which the address matters.
      return a == 0 ? "ФНВ-Т без поддержки CRC протокола" : "ФНВ-Т (неизвестная модель)";
    case 1: return "ФНВ-Т (только CRC протокол) PIC18F252";
    case 2: return "ФНВ-Р с функцией ruf47 slave";
    case 3: return "ФНВ-TМ (c памятью 64К) PIC18F2620";
    case 4: return "ФНВ-T2 (два интерфейса РУФ-47)";
    case 5: return "ФНВ (неизвестная модель)";
    case 6: return "ФНВ-ME (STM32H753)";
    case 7: return "ФНВ-ПК (с поддержкой цифрового звука PIC18F2620 и шлейфами ОС)";
    case 8:
      if (v < 1024) return "ФНВ-М (транслирующий ФНВ с поддержкой цифрового звука PIC18F2620)";
      if (s11 == 10) return "ФНВ-МE-ВИДЕО (ФНВ-М ETHERNET + ФВО)";
      if (s11 == 30) return "ФНВ-МE-2 (2013 г)";
      // The high byte 6 means versions 1536 to 1791. The two variants tested above win over it,
      // and versions below 1024 have already returned.
      if ((v >> 8) == 6 && s11 == 0) return "ЗОД-ВИДЕО-ETHERNET (MCF52233)";
      return "ФНВ-МE (ФНВ-М ETHERNET PIC18F4620)";
    case 9:
      switch (s11) {
        case 12: return "ФНВ + контроль тока DA";
        case 13: return "ФНВ + контроль тока VT";
        case 14: return "ФНВ + терминатором и контролем температуры";
        case 15: return "ФНВ-DIN";
        case 16: return "ФНВ-UPS";
        default: break;
      }
      if (s11 == 5 && s10 == 0) return "ФНВ-М через USB";
      return "ФНВ-М (транслирующий ФНВ с поддержкой цифрового звука)";
    default:
      break;
  }
  if (c >= 10 && c <= 19) {
    static const char* const k[10] = {"ЕГЗ2 без id",        "ЕГЗ2 (плата №707)",
                                      "ЕГЗ2 (плата №68)",   "ЕГЗ2 (плата №702)",
                                      "ЕГЗ2 анти-капля",    "ЕГЗ2 анти-капля + фильтр 50Гц",
                                      "ЕГЗ2 Трелик",        "ЕГЗ2 взрывозащищенный",
                                      "ЕГЗ5 ЛЧМ",           "ЕГЗ (неизвестная модель)"};
    return k[c - 10];
  }
  if (c >= 21 && c <= 24) {
    static const char* const k[4] = {"НЗТ1 сигнализатор метана", "НЗТ1.5 сигнализатор метана",
                                     "НЗТ2 сигнализатор метана", "РВК анализатор метана"};
    return k[c - 21];
  }
  if (c == 20 || (c >= 25 && c <= 29)) return "НЗТ (неизвестная модель)";
  if (c == 30) return "ЛБН без id ";
  if (c == 31 || c == 32) return "ЛБН (старый)";
  if (c == 33 || c == 34) return "ЛБН концентратор";
  if (c >= 35 && c <= 39) {
    static const char* const k[5] = {"ЛБН <Окно-5>", "ЛБН <Обычный>", "ЛБН <АОЗ>", "ЛБН <Кнопка>", "ЛБН-4 <ib>"};
    return k[c - 35];
  }
  if (c >= 40 && c <= 43) {
    static const char* const k[4] = {"ТУО <Фидер>", "ТУО <Вент>", "ТУО <Насос>", "ТУО <Лифтовой>"};
    return k[c - 40];
  }
  if (c >= 44 && c <= 48) return "ТУО блок инф. управляющий";
  if (c == 49) return "ТУО-Р (4 реле, 4 сухих контакта)";
  if (c == 50) {
    switch (s11) {
      case 10: return "ДРБФ-503 RS-232/485 + откл DC/DC";
      case 11: return "ДРБФ-CAN";
      case 12: return "ДРБФ+ Блок DADEV";
      case 13: return "DIN-ДРБФ-RS485";
      case 14: return "DIN-ДРБФ-RS232";
      default: return "ДРБФ (RS232/485 PIC18F2520)";
    }
  }
  if (c >= 51 && c <= 58) {
    static const char* const k[8] = {"МЗР RS-232 (плата №762 PIC16F84)",
                                     "МЗР ТП (плата №762 PIC16F84)",
                                     "МЗР ТП (ДКР MZRLIFT2 PIC16F84 Лифтовой RUF-99)",
                                     "ДРБФ RS-232 (AT894051)",
                                     "МЗР RS-232 (B761RSP1 PIC16F84 Помехо-усточивый)",
                                     "МЗР ТП (B761TPP1 PIC16F84 Помехо-усточивый)",
                                     "ДРБФ RS-232 (дуплексный ДРБФ PIC18F252)",
                                     "ДРБФ RS-232 ТЭМ (для теплосчетика ТЭМ05)"};
    return k[c - 51];
  }
  if (c == 59) {
    // Version 114 has to be tested before the range 100 to 199 that includes it.
    if (v == 114) return "ДРБФ RS-232/485";
    if (v >= 100 && v <= 199) return "ДРБФ RS-485 К";
    if (v >= 200 && v <= 299) return "ДРБФ RS-485 П (для т/с КМ-5)";
    if (v >= 300 && v <= 399) return "ДРБФ RS-485 П без блокировки (для т/с КМ-5)";
    return "ДРБФ RS-485 (smd)";
  }
  if (c >= 60 && c <= 69) return "?";
  if (c >= 70 && c <= 79) return "ЗДТ блок считывания кодов";
  if (c == 82) return "ГЕВ блок аналоговых датчиков 01..05";
  if (c == 83) return "ГЕВ блок аналоговых датчиков 06";
  if (c == 80 || c == 81 || (c >= 84 && c <= 89)) return "ГЕВ блок аналоговых датчиков";
  if (c == 90) return "ГПН";
  if (c == 91) return "ГПН на 5 каналов";
  if (c == 92 || c == 95) return "ГПН2 на 8 каналов";
  if (c == 93) return "ЛБН 8 контактов";
  if (c == 94) {
    switch (s11) {
      case 0: case 1: return "ТДВ-Этажный";
      case 2: return "ТДВ-Э через USB2.6";
      case 3: return "ТДВ-Э через USB2.9";
      case 10: return "ТДВ-Э ФНВ-ПК-RF";
      case 20: return "ТДВ-Э через USB (LoRa)";
      default: return "ТДВ-Этажный через USB";
    }
  }
  if (c >= 96 && c <= 99) return "ГПН блок тарифицированных счетчиков";
  if (c >= 100 && c <= 109) return "ЗМИ блок пульта управления";
  if (c >= 110 && c <= 112) return "РЗЛ лифтовой из Лобни";
  if (c >= 113 && c <= 116) {
    static const char* const k[4] = {"АОЗ-Р аналоговый", "АОЗ-РЦ (аналоговый усилитель)",
                                     "АОЗ-РЦ (цифровой усилитель)", "РЗЛ лифтовой на базе АОЗ-РЦ"};
    return k[c - 113];
  }
  if (c == 117) {
    if (s11 == 10) return "ЗОД блок экстренной связи +VIDEO +ГР";
    if (s11 == 11) return "ЗОД блок экстренной связи + управление питанием ВИДЕО";
    return "ЗОД блок экстренной связи + ГР";
  }
  if (c == 118) return "ЗОД блок экстренной связи + (BИДЕО, 4охр, РЕЛЕ)";
  if (c == 119) return "Переговорное устройство ИАЗ-ДН (ЛЗИ)";
  if (c >= 120 && c <= 129) return "Программатор";
  if (c >= 140 && c <= 149) return "ЗЕБ блок управления питанием";
  if (c >= 150 && c <= 159) return "УО1 измеритель уровня";
  if (c == 160)
    return v > 99 ? "ЗФР-М Блок диспетчерского контроля (цифровой)" : "ЗФР Блок диспетчерского контроля (аналоговый)";
  if (c == 161) return "ЗФР-М Блок диспетчерского контроля (цифровой)";
  if (c == 162) return "ЗФР-2-М Блок диспетчерского контроля (цифровой)";
  if (c >= 163 && c <= 169) return "ЗФР (неизвестная модель)";
  if (c >= 170 && c <= 179) return "ЗСФ концентратор температурных датчиков";
  if (c >= 184 && c <= 188) {
    static const char* const k[5] = {"ОКВ с регулировкой порогов", "ОКВ-AC c симметричным входом v.0",
                                     "ОКВ-AC c симметричным входом v.1", "ОКВ-AC c симметричным входом v.2",
                                     "ОКВ терминатор, сигнал 5/20в"};
    return k[c - 184];
  }
  if ((c >= 180 && c <= 183) || c == 189) return "ОКВ";
  if (c == 190) return "Концентратор ЛБН-64";
  if (c == 191 || c == 192) return "Концентратор ЛБН-C";
  if (c >= 200 && c <= 209) return "Тестирующее устройство";
  if (c == 210) return "Датчик СО";
  if (c == 211) return "ЗОТ Блок управления насосом";
  if (c == 254) return "ЕГЗ1 (охрано пожарный датчик)";
  // Ids 130 to 139, 193 to 199 and 212 to 253 end here.
  return "?";
}

int GetSerialNumberAddress(const SRufDevice& device) {
  if (device.id <= 7) return 0;
  if (device.id == 8 || device.id == 9) return 248;
  return 32;
}

// serial must have room for four bytes. They are cleared before the text is looked at, so after a
// failed parse they are zeros, which FormatSerialNumber shows as "- --"; with a null serial
// nothing is written.
bool ParseSerialNumber(uint8_t* serial, const char* text) {
  if (!serial) return false;
  std::memset(serial, 0, 4);
  if (!text) return false;
  const std::string_view whole(text);
  const size_t dash = whole.find('-');
  if (dash == std::string_view::npos) return false;
  // Both parts whole: "7x-5" is no prefix 7, "300-5" no prefix 44.
  const std::optional<int64_t> prefix = foundation::ReadFieldInteger(whole.substr(0, dash), 0, 255);
  const std::optional<int64_t> number = foundation::ReadFieldInteger(whole.substr(dash + 1), 0, 0xFFFF);
  if (!prefix || !number) return false;
  // Prefix, 16-bit number low byte first, and the byte that makes the sum
  // of the four 0.
  wire::ByteWriter w(serial, 4);
  w.PutU8(static_cast<uint8_t>(*prefix));
  w.PutU16Le(static_cast<uint16_t>(*number));
  // Worked through for "7-1234": 1234 is 0x04D2, the bytes are 07 D2 04, their sum is 0xDD, and
  // the fourth byte becomes 0x23, since 0xDD + 0x23 = 0x100. A sum of 0 gives 0x100, which the
  // cast turns into 0.
  w.PutU8(static_cast<uint8_t>(0x100 - Sum8(serial, 3)));
  return true;
}

std::string FormatSerialNumber(const uint8_t* serial) {
  if (!serial) return "- --";
  wire::ByteReader r(serial, 4);
  const unsigned prefix = r.U8();
  const unsigned number = r.U16Le();
  const bool check_ok = Sum8(serial, 4) == 0;
  // Four zero bytes pass the sum test, so an unset number has to be caught by itself. This also
  // means that "0-0", which ParseSerialNumber takes, is shown as "- --".
  if ((prefix == 0 && number == 0) || !check_ok) return "- --";
  return Format("%02u-%04u", prefix, number);
}

// ---------------------------------------------------------------------------
// Journal records

std::string GetJournalTypeName(unsigned code) {
  static const char* const kDevices[21] = {
      "Устройство", "Темп. датчик", "Охранный датчик", "Контактный датчик", "Пожарный датчик",
      "Дымовой датчик", "Канал управления", "Канал контроля", "Насос", "Охранный контур",
      "Сигнализатор метана", "Кнопка ЗМИ", "Анализатор метана", "Измеритель уровня", "Пульт УВЛ/КЗА",
      "Считыватель ключа", "РВК анализатор метана", "Событие от КЗВ", "Состояние АОЗ-Р",
      "занятие РУФ-линии ФНВ-slave", "Охранная зона ЕГЗ5"};
  if (code <= 20) return kDevices[code];
  switch (code) {
    case 255: return "Сброс тревоги оператором ";
    case 254: return "Выключена блокировка газа";
    case 253: return "Блокировка газа включена";
    case 252: return "Включено питание ФНВ";
    case 251: return "Выключено питание ФНВ";
    case 250: return "Изменение конфигурации";
    case 249: return "Инф. о связях";
    case 248: return "Состояние зоны";
    case 247: return "Ошибка аппаратуры ФНВ";
    case 200: return "Повтор обмена";
    case 201: return "Левый канал ЕГЗ";
    case 202: return "Правый канал ЕГЗ";
    case 203: return "Амплитуда ЕГЗ3";
    case 204: return "Доп. инф. РВК";
    case 205: return "Перезагрузка устройства";
    default: return Format("%u", code);
  }
}

// Reads flags and value according to the type. Below 200 the flag bits 0x20 and 0x40 can settle
// the text before the value is looked at; from 200 on the flags may carry data (types 201, 202 and
// 204), so those bits are not tested there. Every path ends in CutCharacters, so the result has at
// most size - 1 characters.
std::string GetDeviceStateText(const SJurRecord& record, size_t size) {
  const unsigned t = record.type;
  const unsigned f = record.flags;
  const unsigned x = record.value;
  const unsigned address = record.address;
  std::string text;
  if (t < 200 && (f & 0x20)) {
    text = "ОПРОС ВЫКЛЮЧЕН";
  } else if (t < 200 && (f & 0x40) && t != 3 && t != 4) {
    // Types 3 and 4 are kept out because their case names the faulty loop itself. Polling switched
    // off wins over a fault when both bits are set.
    text = "НЕИСПРАВЕН";
  } else {
    switch (t) {
      case 0: text = "ОК"; break;
      // The byte is a signed temperature: 0xFB gives -5.
      case 1: text = Format("%d °C", static_cast<int>(static_cast<int8_t>(x))); break;
      case 2:
        // One byte packs three things: bit 0 is the side, bits 1 to 3 are the top three bits of А,
        // whose low five bits are filled with ones, and bits 4 to 7 are half of Ч. 0x35 gives
        // "Справа", А=95 and Ч=6.
        text = Format("%s А=%3u Ч=%3u", (x & 1) ? "Справа" : "Слева ", ((x & 0x0E) << 4) | 0x1F, (x & 0xF0) >> 3);
        break;
      case 3:
      case 4:
        // Flag 0x80 wins over 0x40. The low six bits of the value are the loop number, the top two
        // tell break and short circuit, and with neither the loop simply tripped: flags 0x80 with
        // value 0x85 read "обрыв шлейфа №5 [inf=133]".
        if (f & 0x80)
          text = Format("%s%s%sшлейфа №%u [inf=%u]", (x & 0x80) ? "обрыв " : "", (x & 0x40) ? "замыкание " : "",
                        (x & 0xC0) ? "" : "срабатывание ", x & 0x3F, x);
        else if (f & 0x40)
          text = Format("неисправность шлейфа №%u [inf=%u]", x & 0x3F, x);
        else
          text = Format("норма шлейфа №%u [inf=%u]", x & 0x3F, x);
        break;
      case 5: {
        // Bits 2 to 5 are the loop number, and 0 leaves the number out of the text; bits 0 and 1
        // are the state, both set meaning a short circuit. Value 14 gives loop 3 and state 2:
        // "Обрыв шлейфа ДД №3 ! [inf=14]".
        const int n = static_cast<int>((x >> 2) & 0x0F);
        const char* what = (x & 2) && (x & 1) ? "Замыкание" : (x & 2) ? "Обрыв" : (x & 1) ? "Срабатывание" : "Норма";
        const bool alarm = (x & 3) != 0;
        if (n != 0)
          text = Format(alarm ? "%s шлейфа ДД №%d ! [inf=%u]" : "%s шлейфа ДД №%d [inf=%u]", what, n, x);
        else
          text = Format(alarm ? "%s шлейфа ДД ! [inf=%u]" : "%s шлейфа ДД [inf=%u]", what, x);
        break;
      }
      case 6:
      case 7: text = Format("канал №%u", x); break;
      case 9: text = Format("%u", x); break;
      case 10:
        if (x & 0x20) {
          text = "Нет питания";
        } else if (x & 0x08) {
          text = "Питание ниже нормы";
        } else {
          switch (x & 0x0E) {
            case 2: text = "<75mA обрыв Ч.Э."; break;
            case 4: text = ">150mA замыкание Ч.Э."; break;
            case 0:
              text = std::string((x & 0x10) ? "Кнопка \"ТЕСТ\" нажата: " : "") + ((x & 1) ? "ГАЗ !" : "норма");
              break;
            default: text = "???"; break;
          }
        }
        break;
      case 11: text = Format("Кнопка №%u", x); break;
      case 14: text = Format("статус=%u", x); break;
      case 15: text = Format("Номер ключа %u", x); break;
      // The sign extension matters: 0x80 becomes -128, an error code, instead of a reading of
      // 12.8.
      case 16: text = Concentration(static_cast<int8_t>(x)); break;
      case 17:
        text = Format("%s%s%s%s", (x & 1) ? "Питание от батарей; " : "", (x & 2) ? "Батарея разряжена; " : "",
                      (x & 4) ? "Требуется замена батарей; " : "", (x & 8) ? "Перегрузка; " : "");
        break;
      case 18:
        // Bits 6 and 7 do not count here: 0xC0 is still "норма", though the brackets show the
        // whole value, 192.
        if (x & 0x3F)
          text = Format("%s%s%s%s%s%s [%u]", (x & 2) ? "<=Лево " : "", (x & 1) ? "Право=> " : "",
                        (x & 4) ? "Разговор " : "", (x & 8) ? "Вызов " : "", (x & 0x10) ? "неиспр. вызова " : "",
                        (x & 0x20) ? "РЫЧАГ " : "", x);
        else
          text = Format("норма [%u]", x);
        break;
      case 20: text = Format("Зона №%u", x); break;
      case 200: text = Format("кол-во повторов %d", static_cast<int>(x) + 1); break;
      case 201: text = Format("Слева  А=%3u Ч=%3u", f, x); break;
      case 202: text = Format("Справа А=%3u Ч=%3u", f, x); break;
      case 203: text = Format("Амплитуда А=%3u", x); break;
      // Two bytes make a signed 16-bit reading, flags high: flags 1 and value 44 give 300, shown
      // as 30.0; flags 0xFF and value 0x80 give -128, an error code.
      case 204: text = Concentration(static_cast<int16_t>(static_cast<uint16_t>((f << 8) | x))); break;
      case 205:
        text = (x & 1) ? "Перезагрузка по WDT" : (x & 2) ? "Перезагрузка по RST" : Format("%u", x);
        break;
      case 247: text = x == 0 ? "Ошибка записи в EEPROM" : Format("%u", x); break;
      case 248:
        text = Format("зона №%u: ", address);
        // Each letter keeps its place, with a blank for a clear bit, so the texts line up: value 5
        // gives "О Т ".
        text += (x & 1) ? "О" : " ";
        text += (x & 2) ? "С" : " ";
        text += (x & 4) ? "Т" : " ";
        text += (x & 8) ? "Н" : " ";
        break;
      case 249:
        // Address and value form the link's number counted from 0, and 1 is added: address 1 and
        // value 2 give 259. The pair 0xFF, 0xFF is kept for "no link", so it must be tested before
        // the sum is shown.
        if (address == 0xFF && x == 0xFF)
          text = "связь не найдена";
        else
          text = Format((f & 0x80) ? "тревога, связь №%5u" : "связь №%5u", ((address << 8) | x) + 1);
        break;
      case 250: text.clear(); break;
      default: text = Format("id=%u ev=%u inf=%u", t, f, x); break;
    }
  }
  return CutCharacters(text, size);
}

// A state out of range reads as state 0, so the text cannot tell the two apart.
std::string GetOmvrStateName(int state) { return kOmvrStates[state >= 0 && state <= 9 ? state : 0]; }

const char* GetOmvrExchangeStatusName(uint8_t status) {
  static const char* const kTexts[16] = {"Устройство готово и свободно",
                                         "Блок данных передан",
                                         "Блок данных принят",
                                         "Блок данных не передан",
                                         "Блок данных не принят",
                                         "Номер набран, можно передать блок данных",
                                         "Операция прервана с клавиатуры",
                                         "Зарезервировано",
                                         "Набор номера...",
                                         "Блок данных передается...",
                                         "Выполняется прием блока данных из линии",
                                         "Выполняется дозвон, передача и прием блока",
                                         "Выполняется повтор набора номера",
                                         "Выполняется анализ линии",
                                         "Зарезервировано",
                                         "Зарезервировано"};
  // Only the low four bits choose, which keeps the index inside the 16 entries: 0x81 gives entry
  // 1. The strings are static; the caller must not free them.
  return kTexts[status & 0x0F];
}
