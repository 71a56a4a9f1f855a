// Key fob, radio card, DYNAMENT sensor, KIO module and control-device
// packets in the viewer.

#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "foundation/number_text.h"
#include "radio/packet_bytes.h"
#include "radio/packet_format.h"
#include "radio/packet_text.h"
#include "radio/viewer/view_rows.h"

namespace radio_view {

using radio::ByteAt;

namespace {

std::string DeviceOnOff(bool on, const char* yes, const char* no) { return on ? yes : no; }

}  // namespace

void KeyFobRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t type = ByteAt(p, 1);
  v.hide_version = true;
  v.clear_signature = true;
  v.Add("Номер", radio::PacketIdHexText(p));
  if (type == '9' || type == ';') v.Add("Кнопка 1", "Нажата");
  if (type == ':' || type == ';') v.Add("Кнопка 2", "Нажата");
  if (ByteAt(p, 0) == 10) {
    v.Add("Акселерометр", "Есть");
    v.Add("Координата X", foundation::CFormat("%d", radio::SignedByteAt(p, 6)));
    v.Add("Координата Y", foundation::CFormat("%d", radio::SignedByteAt(p, 7)));
    v.Add("Координата Z", foundation::CFormat("%d", radio::SignedByteAt(p, 8)));
  } else {
    v.Add("Акселерометр", "Нет");
  }
}

void FobCalibrationRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RecipientText(p));
  v.clear_signature = true;
}

void CardVoltageRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Аккумулятор", ViewFixed(radio::CardSupplyVoltage(p), 1) + " В");
  v.Add("Зарядное устр.", ViewFixed(radio::CardChargerVoltage(p), 1) + " В");
  v.Add("Заряд", DeviceOnOff(ByteAt(p, 10) & 0x01, "Завершён", "Выполняется"));
  v.clear_signature = true;
}

void GasSensorRequestRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t command = ByteAt(p, 6);
  v.Add("Получатель", RecipientText(p));
  v.Add("Параметр", foundation::CFormat("%u", command));
  const char* action = "Запрос";
  if (command == 1) action = "Блокировка звука";
  if (command == 2) action = "Имитация газа";
  if (command == 3) action = "проверка звука";
  v.Add("Действие", action);
}

void GasSensorMessageRows(PacketView& v, std::span<const uint8_t> p) {
  const float reading = std::bit_cast<float>(radio::U32At(p, 14));
  v.Add("Показания", ViewFixed(reading, 2) + " %", kRowGreen);
  v.Add("Порог", radio::ConcentrationText(p));
  v.Add("Версия ПО датчика", foundation::CFormat("%u", radio::U16At(p, 10)));
  // The sensor's state field is not told apart in the message: the
  // concentration byte is shown, as under "Порог".
  v.Add("Состояние датчика", radio::ConcentrationText(p));
}

void KioModuleRows(PacketView& v, std::span<const uint8_t> p) {
  for (int n = 1; n <= 12; ++n)
    v.Add(foundation::CFormat("Канал %d", n), radio::ControlChannelStateText(p, n - 1));
  v.Add("Состояние светодиодов", radio::KioLedStatesText(p));
}

void ControlDeviceRows(PacketView& v, std::span<const uint8_t> p) {
  unsigned base = ByteAt(p, 10);
  const int count = static_cast<int>(ByteAt(p, 0)) - 12;
  // The state bytes end with the area whatever the length byte says.
  for (int j = 0; j < count && 11 + static_cast<size_t>(j) < p.size(); ++j) {
    const uint8_t b = ByteAt(p, 11 + static_cast<size_t>(j));
    if (!(b & 0x80)) {
      base = b;
      continue;
    }
    const std::string name = foundation::CFormat("Канал %u", base + static_cast<unsigned>(j));
    v.Add(name, std::string("Состояние: ") + DeviceOnOff(b & 0x01, "ВКЛ", "выкл"));
    v.Add(name, std::string("Управление: ") + DeviceOnOff(b & 0x02, "ВКЛ", "выкл"));
    v.Add(name, std::string("Местное управление : ") + DeviceOnOff(b & 0x08, "ВКЛ", "выкл"));
    v.Add(name, std::string("Местное управление имеется: ") + DeviceOnOff(b & 0x04, "ДА", "нет"));
    v.Add(name, std::string("Местное управление разрешено: ") + DeviceOnOff(b & 0x10, "ДА", "нет"));
    v.Add(name, std::string("Тип местного управления: ") + DeviceOnOff(b & 0x20, "По изменению", "По уровню"));
    v.Add(name, std::string("Канал: ") + DeviceOnOff(b & 0x40, "НЕИСПРАВЕН", "исправен"));
  }
}

}  // namespace radio_view
