// Gas meters and their radio adapters in the viewer: the meter message 'G',
// the calibration message 'g', the daily archive slice 'H' and the
// requests 'C', 'k' and 'h' the workbench sends to a meter.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/number_text.h"
#include "radio/block_id.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"
#include "radio/viewer/view_rows.h"

namespace radio_view {

using radio::ByteAt;

std::string ViewFixed(double value, int decimals) { return radio::FixedText(value, decimals); }
std::string OnOffText(bool set, const char* when_set, const char* when_clear) {
  return set ? when_set : when_clear;
}

namespace {

std::string GasHalfDegreeText(int8_t whole, bool half) {
  return foundation::CFormat("%d", whole) + (half ? ".5°C" : ".0°C");
}

uint32_t GasSerialOf(std::span<const uint8_t> p) {
  return static_cast<uint32_t>(ByteAt(p, 4)) * 65536u + radio::U16At(p, 2);
}

// The valve, supply, shutter rows of a state flags byte.
void GasValveRows(PacketView& v, uint8_t flags) {
  v.Add("Контроль клапана", OnOffText(flags & 0x20, "Цепь управления нарушена", "Цепь управления в норме"),
        (flags & 0x20) ? kRowRed : kRowWhite);
  v.Add("Канал управления", OnOffText(flags & 0x80, "Подача разрешена", "Запрет подачи"));
  v.Add("Состояние заслонки клапана", OnOffText(flags & 0x40, "Газ подается", "Газ НЕ подается"));
}
void GasSabotageRow(PacketView& v, uint8_t flags) {
  v.Add("Саботаж", OnOffText(flags & 0x02, "САБОТАЖ", "Норма"), (flags & 0x02) ? kRowRed : kRowWhite);
}
void GasBatteryRow(PacketView& v, uint8_t flags) {
  v.Add("Батарея", OnOffText(flags & 0x01, "Низкое напряжение", "Норма"), (flags & 0x01) ? kRowRed : kRowWhite);
}

// The voltage compares in single precision, as the meter's own thresholds.
uint32_t GasBatteryColor(uint8_t tenths) {
  const float volts = static_cast<float>(tenths * 0.1);
  if (volts >= 3.5f) return kRowGreen;
  if (volts >= 3.0f) return kRowYellow;
  return kRowRed;
}

std::string GasM3Text(double value, int decimals) { return ViewFixed(value, decimals) + " м3"; }

}  // namespace

void GasMeterMessageRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t length = ByteAt(p, 0);
  const uint8_t model = ByteAt(p, 17);
  const uint8_t flags = ByteAt(p, 18);
  v.gas_meter_model = model;
  if (model >= 5 && model <= 13) v.Add("Серийный номер", radio::SerialNumber24Text(GasSerialOf(p)), kRowGreen);
  const double volume = radio::CounterVolume(p);
  v.Add("Счётчик газа", GasM3Text(volume, 3), kRowGreen);
  if (length == 30) {
    const double correction = static_cast<int32_t>(radio::U32At(p, 25)) * 0.001;
    v.Add("Нескорр. объём", GasM3Text(volume - correction, 3), kRowGreen);
    v.Add("Объём коррекции", GasM3Text(correction, 3), kRowGreen);
  }
  v.Add("Температура", GasHalfDegreeText(radio::SignedByteAt(p, 15), flags & 0x10), kRowGreen);
  const uint8_t battery = ByteAt(p, 16);
  if (battery != 0)
    v.Add("Напряжение батареи", ViewFixed(battery * 0.1, 1) + " B", GasBatteryColor(battery));
  else
    v.Add("Напряжение батареи", "Ошибка измерения", kRowRed);
  if (length >= 26) {
    v.Add("Время работы", foundation::CFormat("%u час", radio::U24At(p, 19)));
    v.Add("Время саботажа", foundation::CFormat("%u час", radio::U24At(p, 22)));
    GasSabotageRow(v, flags);
  }
  GasBatteryRow(v, flags);
  v.Add("Версия ПО", foundation::CFormat("%u", ByteAt(p, 5)));
  GasValveRows(v, flags);
  if (model == 4) v.Add("Количество полюсов", foundation::CFormat("%d", radio::GasMessageScale(p)));
}

void GasCalibrationRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t flags = ByteAt(p, 24);
  v.Add("Счётчик газа", GasM3Text(radio::GasVolumeM3(p), 5), kRowGreen);
  v.Add("Температура", GasHalfDegreeText(radio::SignedByteAt(p, 20), flags & 0x10), kRowGreen);
  GasValveRows(v, flags);
  if (ByteAt(p, 5) >= 3) GasSabotageRow(v, flags);
  GasBatteryRow(v, flags);
  v.Add("Время в момент импульса",
        ViewFixed(radio::GasImpulseTime(p), 2) + foundation::CFormat(" сек (%u)", radio::U16At(p, 16)));
  v.Add("Счетчик импульсов", foundation::CFormat("%u", radio::U16At(p, 18)));
  v.Add("Количество полюсов", foundation::CFormat("%d", radio::GasCalibrationScale(p)));
  v.Add("Коррекция Qmin", ViewFixed(radio::GasCalibrationPercent(p, 0), 2));
  v.Add("Коррекция 0.2Qmax", ViewFixed(radio::GasCalibrationPercent(p, 1), 2));
  v.Add("Коррекция Qmax", ViewFixed(radio::GasCalibrationPercent(p, 2), 2));
}

void GasArchiveSliceRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t model = ByteAt(p, 10);
  v.gas_meter_model = model;
  if (model >= 5 && model <= 9) v.Add("Серийный номер", radio::SerialNumber24Text(GasSerialOf(p)), kRowGreen);
  v.Add("Тип", radio::PacketModelText(p));
  v.Add("Номер записи", foundation::CFormat("%u", ByteAt(p, 6)));
  if (ByteAt(p, 12) == 0) {
    v.Add("Ошибка", "Архивная запись не найдена", kRowRed);
    return;
  }
  v.Add("Дата", radio::PacketHourText(p), kRowGreen);
  const double volume = radio::U32At(p, 24) + radio::U16At(p, 22) / 10000.0;
  v.Add("Объём", ViewFixed(volume, 4) + " м3", kRowGreen);
  const double raw_volume = radio::U16At(p, 30) + radio::U16At(p, 28) / 10000.0;
  v.Add("Неприведённый объём", ViewFixed(raw_volume, 4) + " м3", kRowGreen);
  v.Add("Температура среднесуточная", radio::PacketTemperatureText(p));
  v.Add("Давление среднесуточное", ViewFixed(radio::U24At(p, 15) * 0.001, 3) + " кПа");
  v.Add("Коррекция среднесуточная", ViewFixed(static_cast<int16_t>(radio::U16At(p, 20)) * 0.001, 3));
}

void GasMeterWriteRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", radio::BlockIdToText(radio::BlockIdAt(p, 2)));
  v.Add("Счётчик газа", GasM3Text(radio::U32At(p, 10) * 0.001, 3), kRowGreen);
  v.Add("Режим работы", foundation::CFormat("%u", ByteAt(p, 16)), kRowGreen);
}

void GasCalibrationExtendRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", radio::BlockIdToText(radio::BlockIdAt(p, 2)));
}

void GasArchiveRequestRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Дата", foundation::CFormat("%u дней назад", ByteAt(p, 10)));
}

}  // namespace radio_view
