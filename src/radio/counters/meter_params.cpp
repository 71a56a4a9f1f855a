// The numbered meter parameters of a tile: titles, texts, alarm levels.

#include <QDateTime>
#include <QLocale>

#include <cmath>

#include "radio/counters/meter_tile.h"
#include "radio/levels.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/value_texts.h"

namespace radio_counters {

namespace {

// The position in this table is the parameter number used by ParamText, ParamAlarmLevel and the
// column masks, so inserting a title in the middle would shift the later ones away from their
// values. Entry 0 is empty and serves as the title of numbers out of range.
constexpr const char* kParamTitles[MeterTile::kParamCount] = {
    "",
    "Идентификатор",
    "Версия ПО",
    "Тип",
    "Ур.сигнала",
    "Пакетов дан.",
    "Пакетов серв.",
    "Время посл.",
    "Дата посл.",
    "Сер. номер",
    "Счетчик 1",
    "Счетчик 2",
    "Счетчик 3",
    "Счетчик 4",
    "Темпер. 1",
    "Темпер. 2",
    "Давление 1",
    "Давление 2",
    "Батарея",
    "Батарея (U)",
    "Саботаж Сч.1",
    "Саботаж Сч.2",
    "Саботаж Сч.3",
    "Саботаж Сч.4",
    "Обрыв клапана",
    "Заслонка клап.",
    "Управление клап.",
    "Внеш.тампер",
    "Корпус",
    "Доп. контакт",
    "Период",
    "Период сервиса",
    "Таймаут",
    "Посылок",
    "Счетчик 1 и 2",
    "Счетчик 3 и 4",
    "Подкл.темп. 1",
    "Подкл.темп. 2",
    "Подкл. ОТЛД",
    "Длинный пакет",
    "Считывание",
    "Сч.4 - 50 Гц",
    "Ст.номер версии ПО",
    "Наработка",
    "Время саботажа",
    "Полюсов IRBAS",
    "Корр.мин.",
    "Корр.ср.",
    "Корр.макс.",
    "Джампер ТДВ-К",
};

const char* ParamBit(uint8_t value, int bit, const char* set, const char* clear) {
  return ((value >> bit) & 1) ? set : clear;
}

// Converts a TDateTime, days since 30 December 1899 with the time of day as the fraction, to local
// time: 2.25 is 1 January 1900, 06:00. Whole days and milliseconds are added separately, and the
// fraction is rounded to the nearest millisecond.
QDateTime ParamLocalTime(double tdatetime) {
  const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
  const double days = std::floor(tdatetime);
  const qint64 ms = std::llround((tdatetime - days) * 86400000.0);
  return base.addDays(static_cast<qint64>(days)).addMSecs(ms);
}

// The battery byte is in tenths of a volt: below 2.6 V is an alarm (2), from 2.6 to 3.4 V a
// warning (1), from 3.5 V on normal (0).
int BatteryLevel(uint8_t battery) { return battery < 26 ? 2 : battery < 35 ? 1 : 0; }

}  // namespace

std::string CounterParamTitle(int i) {
  if (i < 0 || i >= MeterTile::kParamCount) return kParamTitles[0];
  return kParamTitles[i];
}

std::string WorkHoursText(int32_t h) {
  // A year is counted as 365 days, 8760 hours. 10000 hours give 1 year, 416 % 365 = 51 days and
  // 10000 % 24 = 16 hours. Days are shown whenever there are years, even when they are 0, and the
  // hours are always shown.
  const int32_t y = h / 8760, d = (h / 24) % 365;
  std::string t;
  if (y > 0) {
    t = std::to_string(y) + (y == 1 ? " год " : y <= 4 ? " года " : " лет ") + std::to_string(d) + " дн ";
  } else if (d > 0) {
    t = std::to_string(d) + " дн ";
  }
  return t + std::to_string(h % 24) + " ч";
}

std::string MeterTile::ValueText(int i) const {
  if (i < 0 || i > 3) return {};
  // This kind gets its text elsewhere and must branch off before the ValueValid check, which does
  // not apply to it.
  if (Kind == kKindMerc230) return Merc230ElementText(i);
  const size_t slot = static_cast<size_t>(i);
  if (!ValueValid[slot]) return {};
  const double v = Value[slot];
  switch (Kind) {
    case kKindMerc203: return radio::FixedText(v, 3) + " квтч";
    case kKindTdvk: return std::to_string(static_cast<long long>(v)) + " имп.";
    case kKindIrbas:
      // The fourth value of this kind has no unit and five decimals, unlike the volumes in the
      // first three.
      if (i == 0) return radio::FixedText(v, 4) + " м3";
      if (i == 3) return radio::FixedText(v, 5);
      return radio::FixedText(v, 3) + " м3";
    default: return {};
  }
}

std::string MeterTile::ParamText(int i) const {
  // Parameters 30 to 41 read settings from the last service packet, whose layout is known only for
  // type 'S'. The flag must be tested before s_byte is used; without such a packet these cells
  // stay empty or, for some kinds, come from other sources.
  const bool service = LastService.Type() == 'S';
  const auto s_byte = [this](size_t at) { return LastService.Packet[at]; };
  const bool kind23 = Kind == kKindOtld || Kind == kKindTdvk;
  switch (i) {
    case 1: return "№ " + IdText();
    case 2: return std::to_string(Version);
    case 3:
      // A reported model names the device more exactly than its kind, so it wins whenever it is
      // there.
      if (ModelValid) return radio::GasMeterModelName(Model);
      switch (Kind) {
        case kKindIrbas: return "Ирбас-УВ";
        case kKindOtld: return "ОТЛД";
        case kKindMerc230: return "Ретранслятор Меркурий-230";
        case kKindMerc203: return "Ретранслятор Меркурий-203(206)";
        case kKindLobus: return "Лобус";
        case kKindOvk: return "O-VK";
        default: return "ТДВ-К";
      }
    case 4: return radio::RssiToText(Level, false);
    case 5: return std::to_string(DataCount);
    case 6:
      if (Kind == kKindIrbas) {
        return std::to_string(ServiceCount + CalibCount) + " (из них " + std::to_string(CalibCount) +
               " калибровочных)";
      }
      return std::to_string(ServiceCount);
    case 7:
    case 8: {
      // 0 means that nothing has been heard yet, and the cell stays empty instead of showing the
      // base date.
      if (LastHeard == 0) return {};
      const QDateTime t = ParamLocalTime(LastHeard);
      const QString text = i == 7 ? QLocale::system().toString(t.time(), QLocale::ShortFormat)
                                  : QLocale::system().toString(t.date(), QLocale::ShortFormat);
      return text.toStdString();
    }
    case 9:
      if (Kind == kKindMerc203) return Merc203AddressText();
      if (Kind == kKindMerc230) return Merc230SerialText();
      return {};
    case 10:
    case 11:
    case 12:
    case 13: return ValueText(i - 10);
    case 14: return Temp1Valid ? radio::TemperatureCodeText(Temp1) : std::string();
    case 15: return Temp2Valid ? radio::TemperatureCodeText(Temp2) : std::string();
    case 16: return Pressure1Valid ? std::to_string(Pressure1) : std::string();
    case 17: return Pressure2Valid ? std::to_string(Pressure2) : std::string();
    case 18:
      // A reported battery flag goes before the measured voltage. The limit of 25 in the last case
      // matches BatteryLevel, so "Разряжена" from the voltage coincides with alarm level 2.
      if (GasStateValid) return ParamBit(GasState, 0, "Разряжена", "Норма");
      if (OtldStateValid) return ParamBit(OtldState, 0, "Разряжена", "Норма");
      if (BatteryValid) return Battery > 25 ? "Норма" : "Разряжена";
      return {};
    case 19: return BatteryValid ? radio::FixedText(Battery * 0.1, 1) + " B" : std::string();
    case 20:
      // The state bytes are asked in a fixed order, and the first valid one decides. Each has its
      // own bit layout, so a bit number from one branch cannot be used in another.
      if (TdvkStateValid) return ParamBit(TdvkState, 0, "Саботаж", "Норма");
      if (GasStateValid) return ParamBit(GasState, 1, "Саботаж", "Норма");
      if (OtldStateValid) {
        // A break is recognised from the data packet, not from the state byte, and goes before the
        // short-circuit bit.
        if (LastData.Type() == '5' && LastData.Packet[10] != 11) return "Обрыв";
        return ParamBit(OtldState, 1, "Закоротка", "Норма");
      }
      if (TdvkStateMidValid) return ParamBit(TdvkStateMid, 0, "Саботаж", "Норма");
      return {};
    case 21:
    case 22:
    case 23:
      // Parameters 21..23 map to bits 1..3, continuing bit 0 of parameter 20.
      if (TdvkStateValid) return ParamBit(TdvkState, i - 20, "Саботаж", "Норма");
      if (TdvkStateMidValid) return ParamBit(TdvkStateMid, i - 20, "Саботаж", "Норма");
      return {};
    case 24:
      // A valid TdvkState ends the search with an empty cell, even if one of the other states is
      // valid too; parameter 25 does the same.
      if (TdvkStateValid) return {};
      if (GasStateValid) return ParamBit(GasState, 5, "ДА", "Нет");
      if (OtldStateValid) return ParamBit(OtldState, 5, "ДА", "Нет");
      if (TdvkStateMidValid) return ParamBit(TdvkStateMid, 4, "ДА", "Нет");
      return {};
    case 25:
      if (TdvkStateValid) return {};
      if (GasStateValid || OtldStateValid) {
        const uint8_t st = GasStateValid ? GasState : OtldState;
        // Bit 5 is the valve break of parameter 24. With a break the position bit tells nothing,
        // so it is tested first: 0x60 gives "Неизвестно", 0x40 "Газ подан".
        if ((st >> 5) & 1) return "Неизвестно";
        return ParamBit(st, 6, "Газ подан", "Нет подачи");
      }
      if (TdvkStateMidValid) {
        // The same rule with both bits one place lower: 4 for the break, 5 for the position.
        if ((TdvkStateMid >> 4) & 1) return "Неизвестно";
        return ParamBit(TdvkStateMid, 5, "Газ подан", "Нет подачи");
      }
      return {};
    case 26:
      if (TdvkStateValid) return ParamBit(TdvkState, 5, "Клапан включен", "Клапан выключен");
      if (GasStateValid) return ParamBit(GasState, 7, "Газ подан", "Нет подачи");
      if (OtldStateValid) return ParamBit(OtldState, 7, "Газ подан", "Нет подачи");
      if (TdvkStateMidValid) return ParamBit(TdvkStateMid, 6, "Газ подан", "Нет подачи");
      return {};
    case 27: return ExtContactValid ? (ExtContact ? "Разомкнут" : "Замкнут") : std::string();
    case 28:
      if (TdvkStateValid) return ParamBit(TdvkState, 7, "Открыт", "Закрыт");
      // This state gives no text for the case, and returning here keeps the later states from
      // being used in its place.
      if (GasStateValid) return {};
      if (OtldStateValid) return ParamBit(OtldState, 3, "Открыт", "Закрыт");
      if (TdvkStateMidValid) return ParamBit(TdvkStateMid, 7, "Открыт", "Закрыт");
      return {};
    case 29: return AuxContactValid ? (AuxContact ? "Разомкнут" : "Замкнут") : std::string();
    case 30:
      if (Kind == kKindIrbas) {
        // Below version 8 the settings are fixed texts and the Eprom bytes are not looked at;
        // parameters 31 to 33 follow the same pattern.
        if (Version < 8) return "3600 сек";
        if (!PeriodValid) return {};
        // The period is kept in units of two seconds, high byte at 63 and low byte at 61: 7 and 8
        // make 1800, shown as 3600 seconds. Zero means no transmission.
        const int v = Eprom[63] * 256 + Eprom[61];
        return v == 0 ? "0 сек - нет передачи" : std::to_string(2 * v) + " сек";
      }
      if (kind23 && service) return std::to_string(2 * radio::U16At(LastService.Area(), 12)) + " сек";
      return {};
    case 31:
      if (Kind == kKindIrbas) {
        if (Version < 8) return "6";
        // A value of 25 or more is replaced by 6, the same number that older versions show.
        // Parameters 32 and 33 replace values above 20 and 50 by 1.
        if (ServicePeriodValid) return std::to_string(Eprom[66] < 25 ? Eprom[66] : 6);
        return {};
      }
      if (kind23 && service) return std::to_string(s_byte(15));
      return {};
    case 32:
      if (Kind == kKindIrbas) {
        if (Version < 8) return "2 сек";
        if (!TimeoutValid) return {};
        return std::to_string(Eprom[59] < 21 ? Eprom[59] : 1) + " сек";
      }
      if (kind23 && service) return std::to_string(s_byte(10)) + " сек";
      return {};
    case 33:
      if (Kind == kKindIrbas) {
        if (Version < 8) return "1";
        if (AttemptsValid) return std::to_string(Eprom[60] < 51 ? Eprom[60] : 1);
        return {};
      }
      if (kind23 && service) return std::to_string(s_byte(11));
      return {};
    case 34:
    case 35:
      if (Kind == kKindIrbas) return "Нет";
      // Byte 14 of the service packet is a set of flags shared by parameters 34 to 41, one bit
      // each: bit 4 for counters 1 and 2, bit 0 for counters 3 and 4.
      if (kind23 && service) return ParamBit(s_byte(14), i == 34 ? 4 : 0, "Подключены", "Не подключены");
      return {};
    case 36:
      if (Kind == kKindIrbas) return "Подключена";
      if (kind23 && service) return ParamBit(s_byte(14), 1, "Подключена", "Не подключена");
      return {};
    case 37:
      if (Kind == kKindIrbas) return "Не подключена";
      if (kind23 && service) return ParamBit(s_byte(14), 2, "Подключена", "Не подключена");
      return {};
    case 38:
      if (kind23 && service) return ParamBit(s_byte(14), 5, "Подключён", "Не подключён");
      return {};
    case 39:
      if (kind23 && service) return ParamBit(s_byte(14), 3, "Да", "Нет");
      return {};
    case 40:
      if ((kind23 || Kind == kKindIrbas) && service) return ParamBit(s_byte(14), 6, "Да", "Нет");
      return {};
    case 41:
      // Bit 7 is read only from version 63 on; for lower versions the cell stays empty.
      if (kind23 && service && Version >= 63) return ParamBit(s_byte(14), 7, "Да", "Нет");
      return {};
    case 42: return ModelValid ? std::to_string(Model) : std::string();
    case 43: return WorkHoursValid ? WorkHoursText(WorkHours) : std::string();
    case 44: return SabotageHoursValid ? std::to_string(SabotageHours) + " ч" : std::string();
    case 45:
      if (Kind != kKindIrbas) return {};
      // A received calibration packet is preferred; the scale in an ordinary 'G' message is the
      // fallback.
      if (LastCalib.Type() == 'g' && CalibCount > 0) return std::to_string(radio::GasCalibrationScale(LastCalib.Area()));
      if (LastData.Type() == 'G') return std::to_string(radio::GasMessageScale(LastData.Area()));
      return {};
    case 46:
    case 47:
    case 48:
      if (Kind == kKindIrbas && LastCalib.Type() == 'g' && CalibCount > 0) {
        // Parameters 46, 47 and 48 become index 0, 1 and 2: the minimum, middle and maximum
        // correction.
        return radio::FixedText(radio::GasCalibrationPercent(LastCalib.Area(), i - 46), 2) + " %";
      }
      return {};
    case 49:
      if (TdvkStateValid || GasStateValid) return {};
      if (OtldStateValid) return ParamBit(OtldState, 4, "Одет", "Снят");
      return {};
    default: return {};
  }
}

// Gives 0 for normal, 1 for a warning and 2 for an alarm. A value that was not received counts as
// normal, as does any parameter without limits of its own.
int MeterTile::ParamAlarmLevel(int i) const {
  switch (i) {
    case 14:
    case 15: {
      // The sensor's temperature as a signed byte: frost or heat alarm
      // from -10 and 50 degrees on, a warning from 0 down and from 20 up.
      if (!(i == 14 ? Temp1Valid : Temp2Valid)) return 0;
      // The cast makes the byte signed: 0xF6 is -10 and gives an alarm, where 246 would be read as
      // heat.
      const int t = static_cast<int8_t>(i == 14 ? Temp1 : Temp2);
      // The alarm range is tested first because it lies inside the warning range: 55 would
      // otherwise stop at level 1.
      if (t <= -10 || t >= 50) return 2;
      if (t <= 0 || t >= 20) return 1;
      return 0;
    }
    case 18:
      // The sources are asked in the same order as in ParamText, so colour and text agree. A flag
      // knows two states, so level 1 can come only from the voltage.
      if (GasStateValid) return (GasState & 1) ? 2 : 0;
      if (OtldStateValid) return (OtldState & 1) ? 2 : 0;
      return BatteryValid ? BatteryLevel(Battery) : 0;
    case 19: return BatteryValid ? BatteryLevel(Battery) : 0;
    case 43:
      if (!WorkHoursValid) return 0;
      // The limits are ten and five years of 365 days; exactly 87600 hours is still a warning.
      return WorkHours > 87600 ? 2 : WorkHours > 43800 ? 1 : 0;
    case 44:
      if (!SabotageHoursValid) return 0;
      // More than a day of sabotage is a warning and more than 365 days an alarm; exactly 24 hours
      // still counts as normal.
      return SabotageHours > 8760 ? 2 : SabotageHours > 24 ? 1 : 0;
    default: return 0;
  }
}

}  // namespace radio_counters
