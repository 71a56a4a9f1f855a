// Counter block, serial meter and master packets in the viewer: the TDV-K
// counters, temperatures and service message, the meters a TDV-K passes on
// (Mercury electricity meters, the ОТЛД gas counter with valve), and the
// packets exchanged with masters.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "foundation/number_text.h"
#include "radio/counter_params.h"
#include "radio/meter_packets.h"
#include "radio/packet_bytes.h"
#include "radio/packet_catalogue.h"
#include "radio/value_texts.h"
#include "radio/viewer/view_rows.h"

namespace radio_view {

using radio::ByteAt;

namespace {

std::string CounterNumber(unsigned value) { return foundation::CFormat("%u", value); }

std::string CounterNormaAlarm(uint8_t value) { return value <= 128 ? "Норма" : "Авария"; }

// The break byte of a TDV-K type and whether the length carries it.
bool CounterBreakByte(std::span<const uint8_t> p, uint8_t& flags) {
  const uint8_t type = ByteAt(p, 1);
  const uint8_t length = ByteAt(p, 0);
  if (type == '1' || type == '2' || type == 'S' || type == 'T') {
    flags = ByteAt(p, 19);
    return length > 20;
  }
  if (type == '3' || type == '4') {
    flags = ByteAt(p, 23);
    return length > 24;
  }
  return false;
}

bool CounterHasSabotageRows(uint8_t type) {
  return type == '1' || type == '2' || type == 'S' || type == 'T' || type == '3' || type == '4';
}

void CounterSabotageRow(PacketView& v, std::span<const uint8_t> p, const std::string& name, uint8_t mask) {
  if (!CounterHasSabotageRows(ByteAt(p, 1))) return;
  const bool sabotage = ByteAt(p, 18) & mask;
  uint8_t breaks = 0;
  if (CounterBreakByte(p, breaks)) {
    if (sabotage)
      v.Add(name, (breaks & mask) ? "Саботаж (размыкание)" : "Саботаж (замыкание)", kRowRed);
    else
      v.Add(name, "Норма");
    return;
  }
  v.Add(name, sabotage ? "Саботаж" : "Норма");
}

// The line rows of a TDV-K packet.
void CounterStateRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t flags = ByteAt(p, 18);
  const uint8_t masks[] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i) CounterSabotageRow(v, p, foundation::CFormat("Саботаж сч %d", i + 1), masks[i]);
  v.Add("Крышка корпуса", OnOffText(flags & 0x80, "Открыт", "Закрыт"));
  v.Add("Заслонка клапана", OnOffText(flags & 0x20, "Клапан открыт", "Клапан закрыт"));
  if (ByteAt(p, 5) < 3) {
    v.Add("Охрана", OnOffText(flags & 0x10, "Разомкнут", "Замкнут"));
    v.Add("Вн. тампер", OnOffText(flags & 0x40, "Разомкнут", "Замкнут"));
  } else {
    v.Add("Обрыв клапана", OnOffText(flags & 0x10, "Цепь нарушена", "Цепь в норме"));
    v.Add("Управление клапаном", OnOffText(flags & 0x40, "Подача разрешена", "Запрет подачи"));
  }
}

void CounterImpulseRows(PacketView& v, std::span<const uint8_t> p, bool first_pair) {
  const int first = first_pair ? 1 : 3;
  v.Add(foundation::CFormat("Счётчик %d", first),
        foundation::CFormat("%d имп", static_cast<int32_t>(radio::U32At(p, 10))), kRowGreen);
  v.Add(foundation::CFormat("Счётчик %d", first + 1),
        foundation::CFormat("%d имп", static_cast<int32_t>(radio::U32At(p, 14))), kRowGreen);
}

void CounterTemperatureRows(PacketView& v, std::span<const uint8_t> p, size_t at) {
  v.Add("Температура 1", radio::TemperatureCodeText(ByteAt(p, at)));
  v.Add("Температура 2", radio::TemperatureCodeText(ByteAt(p, at + 1)));
  v.Add("Давление 1", CounterNormaAlarm(ByteAt(p, at + 2)));
  v.Add("Давление 2", CounterNormaAlarm(ByteAt(p, at + 3)));
}

std::string CounterPeriodText(unsigned seconds) {
  std::string text = CounterNumber(seconds) + " ( ";
  if (seconds / 3600 != 0) text += CounterNumber(seconds / 3600) + " ч ";
  return text + CounterNumber(seconds / 60 % 60) + " мин " + CounterNumber(seconds % 60) + " с )";
}

std::string CounterIpText(std::span<const uint8_t> p, size_t at) {
  return foundation::CFormat("%u.%u.%u.%u", ByteAt(p, at), ByteAt(p, at + 1), ByteAt(p, at + 2), ByteAt(p, at + 3));
}

void CounterMercury203Rows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Серийный номер", radio::MercAddressToText(radio::AreaFrom(p, 11)));
  const uint8_t control = ByteAt(p, 15);
  if (ByteAt(p, 16) == 255) {
    v.Add("Обмен", "Нет ответа через RS-485");
  } else {
    v.Add("Тарифов", CounterNumber(ByteAt(p, 16)));
    for (int i = 1; i <= 4; ++i)
      v.Add(foundation::CFormat("Тарифный счётчик %d", i),
            radio::MercuryEnergyText(radio::AreaFrom(p, 17 + 4 * static_cast<size_t>(i - 1))), kRowGreen);
    const char* load = "Включено";
    if ((control & 0x0F) == 10) load = "Отключено";
    if ((control & 0x0F) == 5) load = "По лимитам";
    v.Add("Управление нагрузкой ЭС", load);
  }
  v.Add("Реле ТДВ-Э 03", OnOffText(control & 0x80, "Включено (замкнуто)", "Отключено (разомкнуто)"));
}

void CounterMercury230Rows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Серийный номер", radio::PacketMercurySerialText(p));
  radio::MercuryElement element;
  for (int j = 0; j < 6 && radio::GetMercuryElement(p, j, element); ++j)
    v.Add(foundation::CFormat("Параметр %02Xh", element.Code),
          radio::MercuryValueText(element) + " " + radio::MercuryParamUnit(element.Code) + " (" +
              radio::MercuryParamName(element.Code) + ")",
          kRowGreen);
}

void CounterOtldRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t kind = ByteAt(p, 10);
  const uint8_t flags = ByteAt(p, 18);
  v.tab = ViewTab::kTdvk;
  if (kind == 11) {
    std::string digits;
    for (size_t at : {17, 16, 15, 14, 13, 12}) {
      const uint8_t b = ByteAt(p, at);
      digits += foundation::CFormat("%X", b >> 4);
      if (at == 14) digits += ".";
      digits += foundation::CFormat("%X", b & 0x0F);
    }
    v.Add("Счётчик", digits + " м3", kRowGreen);
  } else if (kind & 0x80) {
    // The error flag is looked at first: 0x80 is an error with no data,
    // not a missing answer.
    v.Add("Счётчик", "Ошибка в данных от ОТЛД...", kRowRed);
  } else if (kind == 0) {
    v.Add("Счётчик", "Нет ответа от ОТЛД...", kRowRed);
  } else {
    v.Add("Счётчик", foundation::CFormat("Ошибочная длина данных от ОТЛД...%u вместо 11", kind), kRowRed);
  }
  v.Add("Батарея", OnOffText(flags & 0x01, "Разряжена", "Норма"), (flags & 0x01) ? kRowRed : kRowWhite);
  v.Add("Напряжение батареи", ViewFixed(ByteAt(p, 11) * 0.1, 1) + " B");
  v.Add("Замыкание шлейфа", OnOffText(flags & 0x02, "Замыкание шлейфа ОТЛД", "Нет замыкания шлейфа ОТЛД"));
  v.Add("Управление подачей газа", OnOffText(flags & 0x80, "Подача разрешена", "Запрет подачи"));
  v.Add("Подача газа", OnOffText(flags & 0x40, "Газ подается", "Газ НЕ подается"));
  v.Add("Контроль клапана", OnOffText(flags & 0x20, "Цепь управл. нарушена", "Цепь управления в норме"));
  v.Add("Внешний тампер", OnOffText(flags & 0x04, "Разомкнут", "Замкнут"));
  v.Add("Корпус", OnOffText(flags & 0x08, "Открыт", "Закрыт"));
  v.Add("Перемычка Конфигурация", OnOffText(flags & 0x10, "Одета", "Снята"));
}

}  // namespace

void TdvkCounterRows(PacketView& v, std::span<const uint8_t> p) {
  CounterImpulseRows(v, p, ByteAt(p, 1) == '1');
  CounterStateRows(v, p);
}

void TdvkCounterTemperatureRows(PacketView& v, std::span<const uint8_t> p) {
  CounterImpulseRows(v, p, ByteAt(p, 1) == '3');
  CounterTemperatureRows(v, p, 19);
  CounterStateRows(v, p);
}

void TdvkTemperatureRows(PacketView& v, std::span<const uint8_t> p) {
  CounterTemperatureRows(v, p, 10);
  CounterStateRows(v, p);
}

void TdvkServiceRows(PacketView& v, std::span<const uint8_t> p) {
  const uint8_t model = ByteAt(p, 17);
  const uint8_t options = ByteAt(p, 14);
  const uint8_t flags = ByteAt(p, 18);
  v.Add("Тип блока", radio::TdvkModelText(p));
  v.Add("Период посылок", CounterPeriodText(radio::U16At(p, 12) * 2u));
  v.Add("Количество посылок", CounterNumber(ByteAt(p, 11)));
  v.Add("Таймаут, с", CounterNumber(ByteAt(p, 10)));
  v.Add("Период сервиса", CounterNumber(ByteAt(p, 15)));
  if (model == 2) {
    v.Add("Батарея", OnOffText(flags & 0x01, "Разряжена!", "Норма"));
    v.Add("Саботаж ОТЛД", OnOffText(flags & 0x02, "Закорочен!", "Норма"));
    v.Add("Управление клапаном", OnOffText(flags & 0x80, "Подача разрешена", "Запрет подачи"));
    v.Add("Внешний тампер", OnOffText(flags & 0x04, "Разомкнут", "Замкнут"));
    v.Add("Крышка", OnOffText(flags & 0x08, "Открыт", "Закрыт"));
    v.Add("Заслонка", OnOffText(flags & 0x40, "Газ подается", "Газ НЕ подается"));
    v.Add("Саботаж клапана", OnOffText(flags & 0x20, "Цепь управления нарушена", "Норма"));
  }
  if (model == 1) {
    v.Add("Счетчики 1 и 2", OnOffText(options & 0x10, "Подключены", "Не подключены"));
    v.Add("Счетчики 3 и 4", OnOffText(options & 0x01, "Подключены", "Не подключены"));
    v.Add("Температура 1", OnOffText(options & 0x02, "Подключена", "Не подключена"));
    v.Add("Температура 2", OnOffText(options & 0x04, "Подключена", "Не подключена"));
    v.Add("Длинные пакеты", OnOffText(options & 0x08, "Да", "Нет"));
    v.Add("Счетчик газа ОТЛД", OnOffText(options & 0x20, "Подключён", "Не подключён"));
    v.Add("Счёт 50 Гц канал 4", OnOffText(options & 0x80, "Включено", "Отключено"));
    CounterStateRows(v, p);
  }
  v.Add("Просыпание", OnOffText(options & 0x40, "Включено", "Отключено"));
  v.tdvk_tab_caption = "Управление блоком: " + radio::TdvkModelText(p);
}

void TdvkMeterRows(PacketView& v, std::span<const uint8_t> p) {
  switch (ByteAt(p, 10)) {
    case 220: CounterMercury203Rows(v, p); break;
    case 221: CounterMercury230Rows(v, p); break;
    default: CounterOtldRows(v, p); break;
  }
}

void MasterMessageRows(PacketView& v, std::span<const uint8_t> p) {
  static const char* const kMasterMessages[] = {" (Поиск мастер-устройств)", " (Ответ на команду поиска)",
                                                " (Управление режимом активности)",
                                                " (Смена активности мастер-устройства)", " (Запрос данных счётчиков)"};
  const uint8_t message = ByteAt(p, 10);
  v.Add("Сообщение", CounterNumber(message) + (message <= 4 ? kMasterMessages[message] : ""));
  v.Add("Команда/Данные", CounterNumber(ByteAt(p, 11)));
  v.Add("IP адрес получателя", CounterIpText(p, 12));
  v.Add("IP адрес отправителя", CounterIpText(p, 16));
}

void MasterCounterStateRows(PacketView& v, std::span<const uint8_t> p) {
  radio::COUNTER_STATE record;
  const std::span<const uint8_t> head = p.first(std::min(p.size(), sizeof record.Bytes));
  std::memcpy(record.Bytes, head.data(), head.size());
  v.Add("Индекс счетчика", CounterNumber(radio::U16At(p, 10)));
  v.Add("Идентификатор счетчика", radio::CounterRecordIdText(record));
  v.Add("Версия ПО", CounterNumber(ByteAt(p, 15)));
  for (int n = 0; n < 4; ++n) {
    v.Add(foundation::CFormat("Счётчик %d", n + 1), radio::CounterChannelValueText(record, n));
    v.Add(foundation::CFormat("Саботаж %d", n + 1), radio::CounterLineStateText(record, n));
  }
  v.Add("Корпус", radio::InternalTamperText(record));
  v.Add("Тампер", radio::ExternalTamperText(record));
  v.Add("Клапан", radio::CaseOpenText(record));
  v.Add("Саботаж клапана", radio::SabotageText(record));
  v.Add("Время", radio::CounterRecordDateTimeText(record));
  v.Add("Батарея", radio::CounterBatteryText(record));
}

void StreamFromMasterRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Получатель", RecipientText(p));
  v.Add("Команда", CounterNumber(ByteAt(p, 10)), kRowGreen);
  v.Add("Длина данных", CounterNumber(static_cast<uint8_t>(ByteAt(p, 0) - 12)));
}

void StreamToMasterRows(PacketView& v, std::span<const uint8_t> p) {
  v.Add("Информация", CounterNumber(ByteAt(p, 6)));
  v.Add("Длина данных", CounterNumber(static_cast<uint8_t>(ByteAt(p, 0) - 8)));
  v.Add("Ещё данные", OnOffText(ByteAt(p, 6) & 0x80, "Есть", "Нет"));
}

}  // namespace radio_view
