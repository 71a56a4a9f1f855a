/*
 * Turns the bytes of a radio packet into the Russian text shown for it. RadioPacketToText marks a
 * bad CRC, adds the title and asks the decoder table for the values, which come from the function
 * registered for the packet's type. These functions read fields at fixed offsets and join them
 * into one string; an envelope leads back into RadioPacketToText for the packet inside it. The
 * functions keep no state between calls. What they share is the program's table, which
 * RadioPacketDecoders fills once before handing it out.
 */
#include "radio/packet_text.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "radio/counter_params.h"
#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"

namespace radio {

namespace {

using Bytes = std::span<const uint8_t>;
// The wide parameter keeps unsigned 32-bit values positive: a card number above 2147483647 does
// not turn negative.
std::string Dec(long long v) { return std::to_string(v); }
// Masks to 16 bits, so the result has exactly four digits: 0x41 gives 0041.
std::string Hex4(unsigned v) { return foundation::CFormat("%04X", v & 0xFFFF); }
std::string Id(Bytes p, size_t at) { return BlockIdToText(BlockIdAt(p, at)); }
std::string Ip(Bytes p, size_t at) {
  return foundation::CFormat("%u.%u.%u.%u", ByteAt(p, at), ByteAt(p, at + 1), ByteAt(p, at + 2), ByteAt(p, at + 3));
}
std::string DbRounded(uint8_t level) { return RssiToText(level, false); }

// The sender's address is at byte 16 and the receiver's at byte 12. Byte 10 selects the operation
// and byte 11 is its argument; an unknown operation leaves just the two addresses.
std::string MasterText(Bytes p) {
  std::string t = " от " + Ip(p, 16) + " к " + Ip(p, 12);
  const uint8_t arg = ByteAt(p, 11);
  switch (ByteAt(p, 10)) {
    case 0: return t + " Поиск мастер-устройств";
    case 1: return t + " Ответ на команду поиска: " + MasterActivityText(arg);
    case 2:
      t += " Управление режимом активности";
      switch (arg) {
        case 0: return t + " Включение активности";
        case 1: return t + " Включение активности с перестроением зон";
        case 2: return t + " Перестроение зон";
        case 255: return t + " Выключение активности";
        // The remaining values, 3 to 254, are a duration: 30 reads as inactive for 30 minutes.
        default: return t + " Выключение активности на " + Dec(arg) + " мин";
      }
    case 3: return t + " Cмена активности: " + MasterActivityText(arg);
    default: return t;
  }
}

// The letter in byte 6 selects what was confirmed. An unknown letter adds nothing, so the line
// still shows its title.
std::string ConfirmText(Bytes p) {
  switch (ByteAt(p, 6)) {
    case 'E': return "  на запись в EPROM";
    case 'F': return "  на обновление ПО (" + Dec(ByteAt(p, 5)) + ")";
    case 'U': return "  на запуск перепрошивки";
    default: return "";
  }
}

std::string FlashWriteText(Bytes p) {
  const int address = U16At(p, 10);
  // Block numbers count 32-byte steps from address 16640 (0x4100): 16672 gives block 1. The
  // address is held in a signed int, so one below 16640 gives a negative difference instead of a
  // huge unsigned number.
  return " Adr=" + Dec(address) + " (0x" + Hex4(address) + ") Blk=" + Dec((address - 16640) / 32);
}

// The carried packet starts at byte 11 and is decoded as a packet of its own, with its own CRC
// mark and title. An envelope inside an envelope is therefore unfolded too.
std::string EnvelopeText(Bytes p) {
  const Bytes inner = AreaFrom(p, 11);
  return "Id=" + Id(inner, 2) + " >" + RadioPacketToText(inner);
}

// The signal level appears twice, converted to dB and as the raw byte in brackets.
std::string ZoneText(Bytes p) {
  const uint8_t level = ByteAt(p, 12);
  return " Зона=" + Dec(ByteAt(p, 11)) + " Ур=" + DbRounded(level) + " дБ(" + Dec(level) + ") Мастер=" +
         Dec(ByteAt(p, 10));
}

std::string LinkCheckText(Bytes p) {
  return ByteAt(p, 5) != 0 ? "     A=" + Dec(ByteAt(p, 6)) : "     От ТДВ-Э Адрес=" + Dec(ByteAt(p, 6));
}

std::string RetransExchangeText(Bytes p) {
  return " От ретр:" + Id(p, 6) + " Зона " + Dec(ByteAt(p, 9)) + (ByteAt(p, 11) ? " Подтв." : " ОТКАЗ") +
         " Ур=" + DbRounded(ByteAt(p, 10)) + " дБ";
}

// Meter packets.
std::string CountersText(Bytes p, const char* a, const char* b) {
  // Both counters are read as signed 32-bit numbers, so 0xFFFFFFFF prints as -1.
  return std::string("      ") + a + Dec(static_cast<int32_t>(U32At(p, 10))) + b +
         Dec(static_cast<int32_t>(U32At(p, 14)));
}
std::string Temps(Bytes p, size_t at) {
  return TemperatureFieldText("T1", ByteAt(p, at)) + TemperatureFieldText("T2", ByteAt(p, at + 1));
}

std::string ServiceText(Bytes p) {
  std::string t = " " + CounterModelText(p);
  // Battery voltage is shown just for hardware version 1 with a packet version above 3. The low
  // six bits of byte 16 are tenths of a volt, so 36 gives 3.6; the two upper bits are masked off.
  if (ByteAt(p, 17) == 1 && ByteAt(p, 5) > 3) t += "  Uбат=" + FixedText((ByteAt(p, 16) & 0x3F) * 0.1, 1) + " B";
  // The period is carried in units of two seconds: 30 in bytes 12 and 13 prints as 60.
  return t + "  Попыт=" + Dec(ByteAt(p, 11)) + " Период=" + Dec(U16At(p, 12) * 2) + " c  Ожид=" + Dec(ByteAt(p, 10)) +
         " c Период сервиса=" + Dec(ByteAt(p, 15)) + " Вер.оборуд.=" + Dec(ByteAt(p, 17));
}

std::string GasCounterText(Bytes p) {
  const uint8_t model = ByteAt(p, 17);
  std::string t = GasMeterModelName(model);
  // Models 5 to 13 show a serial number, which is taken from the block identifier in bytes 2..4
  // and not from a separate field.
  if (model >= 5 && model <= 13) t += " S/N:" + SerialNumber24Text(BlockIdAt(p, 2).Value());
  t += " Сч=" + FixedText(CounterVolume(p), 3) + " м3";
  t += " T=" + CounterTemperatureText(p) + " °C";
  if (ByteAt(p, 16) != 0) t += " Uбат=" + FixedText(ByteAt(p, 16) * 0.1, 1) + " B";
  // Bytes 18..24 hold data only in packets longer than 25 bytes. At length 26 the CRC is byte 25,
  // directly behind the three-byte number at 22. Without this test a shorter packet would show its
  // CRC or leftover bytes as hours.
  if (ByteAt(p, 0) > 25) {
    if (ByteAt(p, 18) & 0x02) t += " САБОТАЖ!";
    t += " H=" + Dec(U24At(p, 19)) + " ч" + " C=" + Dec(U24At(p, 22)) + " ч";
  }
  if (model == 4) t += " П=" + Dec(GasMessageScale(p));
  return t;
}

std::string CalibrationText(Bytes p) {
  return " Сч=" + FixedText(GasVolumeM3(p), 5) + " T=" + GasTemperatureText(p) + " °C" + " Вр=" +
         FixedText(GasImpulseTime(p), 2) + " сек" + " Имп=" + Dec(U16At(p, 18)) + " П=" + Dec(GasCalibrationScale(p));
}

std::string FlowText(Bytes p) {
  // "0.0##": one decimal always, up to two more when not zero.
  std::string rate = foundation::FormatFloatPattern("0.0##", FlowCubicMetresPerHour(p));
  // The pattern's result carries a point; it is replaced so that the rate follows the system's
  // decimal separator.
  for (char& c : rate)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  // Whole degrees are the signed byte 18, and bit 4 of byte 22 adds half a degree: 21 with the bit
  // set reads 21,5.
  return " R=" + rate + " м3/ч" + " Период:" + FixedText(FlowPeriodSeconds(p), 3) + " c" + " T=" +
         std::to_string(SignedByteAt(p, 18)) + ((ByteAt(p, 22) & 0x10) ? ",5" : ",0") + " °C";
}

// Byte 10 is the meter model and byte 6 the record number. Both are shown even when the record is
// absent, so the reader can tell which request found nothing.
std::string ArchiveText(Bytes p) {
  const uint8_t model = ByteAt(p, 10);
  std::string t = " " + GasMeterModelName(model);
  if (model >= 5 && model <= 9) t += " S/N:" + SerialNumber24Text(BlockIdAt(p, 2).Value());
  t += " Зап=" + Dec(ByteAt(p, 6));
  // A zero in byte 13 marks an absent record; the hour, count and temperature fields are then not
  // read.
  if (ByteAt(p, 13) == 0) return t + " НЕТ ЗАПИСИ";
  // The whole part is at byte 24 and the fraction at byte 22, in ten-thousandths: 123 and 4567
  // give 123.4567. The %.15g format drops trailing zeros and has enough digits for a full 32-bit
  // whole part with four decimals.
  std::string count = foundation::CFormat("%.15g", U32At(p, 24) + U16At(p, 22) * 0.0001);
  for (char& c : count)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return t + "  " + PacketHourText(p) + " Сч=" + count + " T=" + PacketTemperatureText(p);
}

std::string ArchiveRequestText(Bytes p) {
  return " S/N:" + SerialNumber24Text(BlockIdAt(p, 2).Value()) + " " + Dec(ByteAt(p, 10)) + " дней назад";
}

// Byte 10 is a meter kind (220, 221) or a result code. The order of the tests matters: 0x80 has
// the error bit but no length, and counts as no answer, while 0x8B is a data error. A plain 9 is
// reported as length 9 instead of 11.
std::string ExternalCounterText(Bytes p) {
  const uint8_t kind = ByteAt(p, 10);
  if (kind == 220 || kind == 221) return ExternalMeterText(p);
  std::string t = " ОТЛД";
  if (kind == 11) t += "      Сч=" + BcdCounterDigits(p) + " м3";
  else if ((kind & 0x7F) == 0) t += "     Нет ответа от ОТЛД...";
  else if (kind & 0x80) t += "     Ошибка в данных от ОТЛД...";
  else t += "     Ошибочная длина данных от ОТЛД..." + Dec(kind) + " вместо 11";
  return t + " Uбат=" + FixedText(ByteAt(p, 11) * 0.1, 1) + " B";
}

// Sensors and the rest.
std::string FobText(Bytes p) {
  static const char* const kButtons[] = {"", " Кн_1", " Кн_2", " Кн_1 Кн_2"};
  // The types '8' to ';' number the button combinations 0 to 3, so '9' is button 1 and ';' both.
  // The mask keeps the index inside the four texts for any other type.
  std::string t = kButtons[(ByteAt(p, 1) - '8') & 3];
  // Only the 10-byte form carries the three signed values in bytes 6..8; its CRC is byte 9.
  if (ByteAt(p, 0) == 10)
    t += " X=" + Dec(SignedByteAt(p, 6)) + " Y=" + Dec(SignedByteAt(p, 7)) + " Z=" + Dec(SignedByteAt(p, 8));
  return t;
}

std::string GasSensorText(Bytes p) {
  const uint16_t status = U16At(p, 12);
  if (status == 0xFFFF) return "Не найден датчик";
  const uint32_t bits = U32At(p, 14);
  float concentration;
  // The four bytes are the bit pattern of a float, so they are copied and not converted:
  // 0x3F800000 means 1.00 %, not 1065353216.
  std::memcpy(&concentration, &bits, sizeof concentration);
  return "V=" + FixedText(concentration, 2) + " %" + " St=0x" + Hex4(status) + " Порог=" + ConcentrationText(p);
}

// Byte 10 is the parameter code and bytes 11..14 its signed value. For codes 0 to 2 the value acts
// as a yes or no; the codes from 201 on that have a text of their own ignore it.
std::string EventText(Bytes p) {
  const uint8_t code = ByteAt(p, 10);
  const int32_t value = static_cast<int32_t>(U32At(p, 11));
  switch (code) {
    case 0: return value ? " Питание подано" : " Питание отключено";
    case 1: return value ? " Блок открыт" : " Блок закрыт";
    case 2: return value ? " Разомкнут внешний тампер" : " Замкнут внешний тампер";
    // The period is counted in 1/4096 of a second: 8192 gives 2.000.
    case 111: return " Период: " + FixedText(value / 4096.0, 3) + " c";
    case 201: return " Данные графика тока канала 1 ГФА";
    case 202: return " Данные графика тока канала 2 ГФА";
    case 203: case 204: case 205: case 206: case 207: return " Текущее состояние ГФА";
    case 250: return " Текущее состояние ДГБ";
    default:
      // An unknown code shows its value both signed and as raw bits: -1 (0xFFFFFFFF).
      return " Параметр:" + Dec(code) + "=" + Dec(value) + " (0x" +
             foundation::CFormat("%08X", static_cast<uint32_t>(value)) + ")";
  }
}

// Pairs the type's text function with CounterPacketParam, which serves as value decoder for every
// type registered here. The plain function pointer accepts lambdas only while they capture
// nothing.
void Add(PacketDecoderTable& table, uint8_t type, std::string (*text)(Bytes)) {
  table.Register(type, PacketDecoder{[text](Bytes p) { return text(p); },
                                     [](Bytes p, int32_t kind) { return CounterPacketParam(p, kind); }});
}

}  // namespace

std::string MasterActivityText(uint8_t value) {
  if (value == 0) return "Активен";
  if (value == 255) return "Неактивен";
  return " Неактивен " + Dec(value) + " мин";
}

std::string ModbusOperationText(std::span<const uint8_t> p) {
  const uint8_t function = ByteAt(p, 10);
  std::string t = " Fu=" + Dec(function & 0x7F) + " A=" + Dec(U16At(p, 11)) + " Cnt=" + Dec(ByteAt(p, 13));
  // As in Modbus itself, the high bit of the function code marks an exception reply: 0x83 is
  // function 3 with an error.
  if (function & 0x80) t += " Exeption";
  return t;
}

std::string TemperatureFieldText(const char* name, uint8_t byte) {
  const int8_t v = static_cast<int8_t>(byte);
  // Signed values below -100, the bytes 0x80 to 0x9B, stand for an absent sensor and not for a
  // temperature.
  return std::string(" ") + name + " = " + (v < -100 ? std::string("НЕТ") : Dec(v) + " °C ");
}

std::string ExternalMeterText(std::span<const uint8_t> p) {
  const uint8_t kind = ByteAt(p, 10);
  if (kind == 220) {
    std::string t = "Меркурий-206(3) №" + MercAddressToText(AreaFrom(p, 11)) + " > ";
    const uint8_t tariffs = ByteAt(p, 16), relay = ByteAt(p, 15);
    // 255 tariffs means that the meter did not answer over RS-485, so neither its relay nibble nor
    // its counters are shown.
    if (tariffs == 255) {
      t += "Нет ответа по RS-485...";
    } else {
      const uint8_t nibble = relay & 0xF;
      t += nibble == 5 ? "Реле ЭС упр. по лимитам," : nibble == 0xA ? "Реле ЭС ВЫКЛЮЧЕНО," : "Реле ЭС включено,";
      t += " Тарифов=" + Dec(tariffs);
      // Each tariff takes four bytes, starting at 17, 21, 25 and 29. The limit of four holds even
      // if the tariff byte claims more.
      for (int i = 1; i <= std::min<int>(tariffs, 4); ++i)
        t += ",Сч" + Dec(i) + "=" + MercuryEnergyText(AreaFrom(p, 17 + 4 * (i - 1)));
    }
    // The radio block's own relay is known whether the meter answered or not.
    return t + ((relay & 0x80) ? ",Реле ТДВ-Э 03 включено," : ",Реле ТДВ-Э 03 ВЫКЛЮЧЕНО,");
  }
  if (kind == 221) {
    std::string t = "Меркурий-230 №" + PacketMercurySerialText(p);
    MercuryElement e;
    // Stops at the first element that GetMercuryElement refuses, and after six at the latest.
    for (int i = 0; i < 6 && GetMercuryElement(p, i, e); ++i) t += MercuryValueText(e) + " ";
    return t;
  }
  return std::string();
}

// The voltage is inversely proportional to byte 7: a value of 85 gives 1.024 * 255 / 85 = 3.07 V,
// or 3.72 V when bit 7 of byte 10 selects 1.24. Zero would divide by zero and returns 0.
double CardSupplyVoltage(std::span<const uint8_t> p) {
  const uint8_t b7 = ByteAt(p, 7);
  if (b7 == 0) return 0.0;
  return ((ByteAt(p, 10) & 0x80) ? 1.24 : 1.024) * 255.0 / b7;
}
// Byte 6 is a fraction of the supply voltage, scaled up by 67.5/47.5. With a supply of 3.07 V, a
// full 255 gives about 4.37 V. A zero byte 7 leaves no supply to scale by and returns 0.
double CardChargerVoltage(std::span<const uint8_t> p) {
  if (ByteAt(p, 7) == 0) return 0.0;
  return ByteAt(p, 6) * CardSupplyVoltage(p) / 255.0 * 67.5 / 47.5;
}
// The card number takes four bytes, 2..5, one more than a block identifier. Both voltages are left
// out when byte 7 is zero, since neither can be computed.
std::string RadioCardText(std::span<const uint8_t> p) {
  const uint32_t number = U32At(p, 2);
  std::string t = Dec(number) + " (" + foundation::CFormat("%08X", number) + ")";
  if (ByteAt(p, 7) != 0)
    t += " Uак=" + FixedText(CardSupplyVoltage(p), 2) + " В" + " Uch=" + FixedText(CardChargerVoltage(p), 2);
  return t + " Время=" + Dec(ByteAt(p, 8)) + " c " + ((ByteAt(p, 10) & 1) ? "Заряд завершен" : "Заряжается");
}
std::string ConcentrationText(std::span<const uint8_t> p) { return FixedText(ByteAt(p, 18) * 0.01, 2) + " %"; }

// The two special codes are tested first, whatever the version. Version 0 packets then get the
// bare number with its hex form; later ones get a description, or the number alone if the code is
// unknown.
std::string GasSensorStateText(std::span<const uint8_t> p) {
  const uint16_t status = U16At(p, 12);
  if (status == 0xFFFF) return "Нет датчика";
  if (status == 0xFFFE) return "Имитация аварии";
  if (ByteAt(p, 5) == 0) return Dec(status) + " (0x" + Hex4(status) + ")";
  const char* text = "";
  switch (status) {
    case 0: text = ": Норма"; break;
    case 10: text = ": Прогрев"; break;
    case 11: text = ": Частота опроса > 1 Гц"; break;
    case 21: text = ": Изм. темп > 0,6 °C/мин"; break;
    case 22: text = ": Изм. темп > 2,0 °C/мин"; break;
    case 24: text = ": смещение нуля в отрицат."; break;
    case 30: text = ": Us или Uref ниже допустимого"; break;
    case 31: text = ": Отношение Stz0 > предела"; break;
    case 40: text = ": Превышение границ темп."; break;
    case 50: text = ": Резкое изменение сигнала"; break;
    case 51: text = ": Комплексный статус"; break;
    case 90: text = ": Сбой ПО."; break;
    default: break;
  }
  return Dec(status) + text;
}

std::string KioLedStatesText(std::span<const uint8_t> p) {
  static const char kLetters[] = ".gry.GRY";
  std::string t;
  // The low three bits select one of the eight letters, so the index stays in range: 2 gives r, 5
  // gives G, and both 0 and 4 give a dot.
  for (size_t i = 0; i < 12; ++i) t += kLetters[ByteAt(p, 10 + i) & 7];
  return t;
}

// Reads the same twelve state bytes as KioLedStatesText, in words. A channel outside 0..11 gives
// an empty text; states 0 and 4 fall to the default, switched off.
std::string ControlChannelStateText(std::span<const uint8_t> p, int channel) {
  if (channel < 0 || channel > 11) return std::string();
  switch (ByteAt(p, 10 + static_cast<size_t>(channel)) & 7) {
    case 1: return "Норма";
    case 2: return "Срабатывание (не сброшено)";
    case 3: return "Неисправен ЧЭ";
    case 5: return "Прогрев ЧЭ";
    case 6: return "Срабатывание";
    case 7: return "Обрыв или замыкание линии";
    default: return "Отключён";
  }
}

// Bit 7 must be set for the flags to count; without it the other bits are not interpreted. 0xC3
// reads STATE and CTRL on, LOCAL and ENLOCAL off, with the alarm.
std::string ControlFlagsText(uint8_t f) {
  if (!(f & 0x80)) return "ERROR";
  auto on = [f](int bit) { return (f >> bit) & 1 ? "ON" : "OFF"; };
  std::string t = std::string("STATE: ") + on(0) + "  CTRL: " + on(1) + "  LOCAL: " + on(3) + "  ENLOCAL: " + on(4);
  if (f & 0x40) t += "  ALARM!";
  return t;
}
std::string ControlDeviceText(std::span<const uint8_t> p) { return ControlFlagsText(ByteAt(p, 11)); }

void RegisterRadioPacketDecoders(PacketDecoderTable& table) {
  Add(table, 1, MasterText);
  Add(table, 2, [](Bytes p) { return " Блок:" + Id(p, 12) + " №" + Dec(U16At(p, 10)); });
  Add(table, '+', ConfirmText);
  // In this group the lower-case types carry the address at byte 10 and the upper-case ones at
  // byte 6. For 'e' and 'O' it is a single byte.
  Add(table, 'a', [](Bytes p) { return "Adr=" + Hex4(U16At(p, 10)); });
  Add(table, 'A', [](Bytes p) { return "Adr=" + Hex4(U16At(p, 6)); });
  Add(table, 'e', [](Bytes p) { return "Adr=" + Hex4(ByteAt(p, 10)); });
  Add(table, 'O', [](Bytes p) { return "Adr=" + Hex4(ByteAt(p, 6)); });
  Add(table, 'm', [](Bytes p) { return "Adr=" + Hex4(U16At(p, 10)); });
  Add(table, 'M', [](Bytes p) { return "Adr=" + Hex4(U16At(p, 6)); });
  Add(table, 'F', FlashWriteText);
  Add(table, 'b', ModbusOperationText);
  Add(table, 'B', [](Bytes p) {
    std::string t = ModbusOperationText(p);
    // Byte 14 is added only for an exception reply, when the function's high bit is set.
    if (ByteAt(p, 10) & 0x80) t += "=" + Dec(ByteAt(p, 14));
    return t;
  });
  Add(table, 'R', EnvelopeText);
  Add(table, 'r', EnvelopeText);
  Add(table, 'Z', ZoneText);
  Add(table, 207, LinkCheckText);
  Add(table, 254, RetransExchangeText);
  Add(table, '1', [](Bytes p) { return CountersText(p, "Сч1=", " Сч2="); });
  Add(table, '2', [](Bytes p) { return CountersText(p, "Сч3=", " Сч4="); });
  Add(table, '3', [](Bytes p) { return CountersText(p, "Сч1=", " Сч2=") + Temps(p, 19); });
  Add(table, '4', [](Bytes p) { return CountersText(p, "Сч3=", " Сч4=") + Temps(p, 19); });
  Add(table, 'T', [](Bytes p) { return Temps(p, 10); });
  Add(table, 'S', ServiceText);
  Add(table, 'G', GasCounterText);
  Add(table, 'g', CalibrationText);
  Add(table, 'w', FlowText);
  Add(table, 'H', ArchiveText);
  Add(table, 'h', ArchiveRequestText);
  Add(table, '5', ExternalCounterText);
  for (uint8_t t = '8'; t <= ';'; ++t) Add(table, t, FobText);
  Add(table, 'V', RadioCardText);
  // The length shown is the payload: bytes 0..6 and the CRC make 8, so a 20-byte packet has 12.
  // For 'x' the data starts after byte 10, hence 12 is subtracted.
  Add(table, 'X', [](Bytes p) { return " Msg=" + Dec(ByteAt(p, 6) & 0x7F) + " Len=" + Dec(ByteAt(p, 0) - 8); });
  Add(table, 'x', [](Bytes p) { return " Cmd=" + Dec(ByteAt(p, 10)) + " Len=" + Dec(ByteAt(p, 0) - 12); });
  Add(table, 'Y', GasSensorText);
  Add(table, 'y', [](Bytes p) {
    // A zero identifier addresses all the sensors at once.
    return (U24At(p, 2) == 0) ? std::string(" (все датчики)") : Id(p, 2);
  });
  Add(table, 198, [](Bytes p) { return "   " + KioLedStatesText(p); });
  Add(table, 199, [](Bytes p) { return "   " + ControlDeviceText(p); });
  Add(table, 'p', EventText);
}

// Callers on other threads wait until the table is full. Registration must not itself decode a
// packet: RadioPacketToText would enter the same call_once again.
const PacketDecoderTable& RadioPacketDecoders() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterRadioPacketDecoders(PacketDecoders()); });
  return PacketDecoders();
}

// A wrong CRC only puts a mark in front; the title and the values are still decoded, so they may
// come from damaged bytes.
std::string RadioPacketToText(std::span<const uint8_t> packet) {
  std::string line = CheckPacketCrc(packet) ? "" : "ERR CRC: ";
  line += PacketShortTitle(packet);
  line += "   ";
  line += RadioPacketDecoders().Text(packet);
  return line;
}

}  // namespace radio
