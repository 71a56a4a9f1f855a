// The viewer's decoding of packets: titles, rows, values and colours of the
// gas meter packets, the dispatch of every other type to its title and tab,
// the byte list and header texts, the packet line's copies and the typed
// packet parser.

#include "radio/viewer/packet_view.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "foundation/number_text.h"

namespace {

using radio_view::kRowGreen;
using radio_view::kRowRed;
using radio_view::kRowWhite;
using radio_view::kRowYellow;
using radio_view::PacketView;
using radio_view::ViewTab;

// A 128-byte area with the length, type, identifier 21-300 and version,
// then the given bytes at their offsets.
std::vector<uint8_t> ViewArea(uint8_t length, uint8_t type, uint8_t version,
                              std::initializer_list<std::pair<int, uint8_t>> bytes = {}) {
  std::vector<uint8_t> a(128, 0);
  a[0] = length;
  a[1] = type;
  a[2] = 300 & 0xFF;
  a[3] = 300 >> 8;
  a[4] = 21;
  a[5] = version;
  for (const auto& [at, value] : bytes) a[at] = value;
  return a;
}

// A decimal text with the system's separator, as the rows show it.
std::string Dec(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

std::vector<std::string> RowNames(const PacketView& v) {
  std::vector<std::string> names;
  for (const auto& r : v.rows) names.push_back(r.name);
  return names;
}

const radio_view::ParamRow* FindRow(const PacketView& v, const std::string& name) {
  for (const auto& r : v.rows)
    if (r.name == name) return &r;
  return nullptr;
}

// 12 345 litres + 6 tenths, -1 degree and a half, model 4.
std::vector<uint8_t> GasMessage(uint8_t length, uint8_t battery, uint8_t model = 4, uint8_t flags = 0x10) {
  return ViewArea(length, 'G', 7,
                  {{10, 0x39}, {11, 0x30}, {14, 6}, {15, 0xFF}, {16, battery}, {17, model}, {18, flags},
                   {19, 100}, {22, 5}, {25, 0xE8}, {26, 0x03}});
}

}  // namespace

TEST(RadioViewDecoding, GasMeterMessageRowsFollowLength) {
  struct Case {
    uint8_t length;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {25,
       {"Счётчик газа", "Температура", "Напряжение батареи", "Батарея", "Версия ПО", "Контроль клапана",
        "Канал управления", "Состояние заслонки клапана", "Количество полюсов"}},
      {26,
       {"Счётчик газа", "Температура", "Напряжение батареи", "Время работы", "Время саботажа", "Саботаж", "Батарея",
        "Версия ПО", "Контроль клапана", "Канал управления", "Состояние заслонки клапана", "Количество полюсов"}},
      {30,
       {"Счётчик газа", "Нескорр. объём", "Объём коррекции", "Температура", "Напряжение батареи", "Время работы",
        "Время саботажа", "Саботаж", "Батарея", "Версия ПО", "Контроль клапана", "Канал управления",
        "Состояние заслонки клапана", "Количество полюсов"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const PacketView v = radio_view::DecodePacketView(GasMessage(c.length, 35));
    EXPECT_EQ(*v.title, "Сообщение от счетчика газа \"<Ирбас-УВ>\"");
    EXPECT_EQ(v.tab, ViewTab::kIrbas);
    EXPECT_EQ(v.gas_meter_model, 4);
    EXPECT_EQ(RowNames(v), c.names);
  }
  const PacketView v = radio_view::DecodePacketView(GasMessage(30, 35));
  EXPECT_EQ(FindRow(v, "Счётчик газа")->value, Dec("12.346 м3"));
  EXPECT_EQ(FindRow(v, "Счётчик газа")->color, kRowGreen);
  EXPECT_EQ(FindRow(v, "Объём коррекции")->value, Dec("1.000 м3"));
  EXPECT_EQ(FindRow(v, "Нескорр. объём")->value, Dec("11.346 м3"));
  EXPECT_EQ(FindRow(v, "Температура")->value, "-1.5°C");
  EXPECT_EQ(FindRow(v, "Время работы")->value, "100 час");
  EXPECT_EQ(FindRow(v, "Время саботажа")->value, "5 час");
  EXPECT_EQ(FindRow(v, "Версия ПО")->value, "7");
  EXPECT_EQ(FindRow(v, "Количество полюсов")->value, "2");
}

TEST(RadioViewDecoding, GasMeterBatteryColours) {
  struct Case {
    uint8_t battery;
    std::string value;
    uint32_t color;
  };
  for (const Case& c : std::vector<Case>{{35, Dec("3.5 B"), kRowGreen},
                                         {34, Dec("3.4 B"), kRowYellow},
                                         {30, Dec("3.0 B"), kRowYellow},
                                         {29, Dec("2.9 B"), kRowRed},
                                         {0, "Ошибка измерения", kRowRed}}) {
    SCOPED_TRACE(c.battery);
    const PacketView v = radio_view::DecodePacketView(GasMessage(25, c.battery));
    const auto* row = FindRow(v, "Напряжение батареи");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->value, c.value);
    EXPECT_EQ(row->color, c.color);
  }
}

TEST(RadioViewDecoding, GasMeterFlagsAndModels) {
  // Sabotage, low battery, broken valve circuit, supply allowed, gas flows.
  const PacketView alarms = radio_view::DecodePacketView(GasMessage(26, 35, 7, 0xE3));
  EXPECT_EQ(*alarms.title, "Сообщение от счетчика газа \"<ЛОБУС G4>\"");
  EXPECT_EQ(alarms.rows.front().name, "Серийный номер");
  EXPECT_EQ(alarms.rows.front().value, "01376556");  // 21 x 65536 + 300
  EXPECT_EQ(FindRow(alarms, "Саботаж")->value, "САБОТАЖ");
  EXPECT_EQ(FindRow(alarms, "Саботаж")->color, kRowRed);
  EXPECT_EQ(FindRow(alarms, "Батарея")->value, "Низкое напряжение");
  EXPECT_EQ(FindRow(alarms, "Контроль клапана")->value, "Цепь управления нарушена");
  EXPECT_EQ(FindRow(alarms, "Контроль клапана")->color, kRowRed);
  EXPECT_EQ(FindRow(alarms, "Канал управления")->value, "Подача разрешена");
  EXPECT_EQ(FindRow(alarms, "Состояние заслонки клапана")->value, "Газ подается");
  EXPECT_EQ(FindRow(alarms, "Количество полюсов"), nullptr);
  EXPECT_EQ(FindRow(alarms, "Температура")->value, "-1.0°C");

  const PacketView calm = radio_view::DecodePacketView(GasMessage(26, 35, 4, 0x00));
  EXPECT_EQ(FindRow(calm, "Саботаж")->value, "Норма");
  EXPECT_EQ(FindRow(calm, "Саботаж")->color, kRowWhite);
  EXPECT_EQ(FindRow(calm, "Канал управления")->value, "Запрет подачи");
  EXPECT_EQ(FindRow(calm, "Состояние заслонки клапана")->value, "Газ НЕ подается");
  EXPECT_EQ(FindRow(calm, "Серийный номер"), nullptr);
}

TEST(RadioViewDecoding, GasCalibrationMessage) {
  // 2 litres + 5 tenths + 1280/2560, impulse at 96/64 s, 7 impulses, 4 poles.
  auto p = ViewArea(26, 'g', 3, {{10, 2}, {14, 128}, {15, 5}, {16, 96}, {18, 7}, {20, 21}, {21, 0xF6}, {24, 0x08}});
  PacketView v = radio_view::DecodePacketView(p);
  EXPECT_EQ(*v.title, "Калибровка счетчика газа \"Ирбас-УВ\"");
  EXPECT_EQ(v.tab, ViewTab::kIrbas);
  EXPECT_EQ(v.gas_meter_model, -1);
  EXPECT_EQ(FindRow(v, "Счётчик газа")->value, Dec("0.00255 м3"));
  EXPECT_EQ(FindRow(v, "Температура")->value, "21.0°C");
  EXPECT_EQ(FindRow(v, "Время в момент импульса")->value, Dec("1.50 сек (96)"));
  EXPECT_EQ(FindRow(v, "Счетчик импульсов")->value, "7");
  EXPECT_EQ(FindRow(v, "Количество полюсов")->value, "4");
  // -10 x 100 / (1.2 / 4 x 2560)
  EXPECT_EQ(FindRow(v, "Коррекция Qmin")->value, Dec("-1.30"));
  EXPECT_EQ(FindRow(v, "Коррекция Qmax")->value, Dec("0.00"));
  EXPECT_NE(FindRow(v, "Саботаж"), nullptr);
  p[5] = 2;
  EXPECT_EQ(FindRow(radio_view::DecodePacketView(p), "Саботаж"), nullptr);
}

TEST(RadioViewDecoding, GasArchiveSlice) {
  auto p = ViewArea(33, 'H', 1,
                    {{6, 3}, {10, 7}, {11, 24}, {12, 5}, {13, 9}, {14, 13}, {15, 0xA0}, {16, 0x86}, {17, 0x01},
                     {18, 0xF6}, {19, 0xFF}, {20, 0x0C}, {21, 0xFE}, {22, 0x88}, {23, 0x13}, {24, 12},
                     {28, 0x10}, {29, 0x27}, {30, 3}});
  PacketView v = radio_view::DecodePacketView(p);
  EXPECT_EQ(*v.title, "Суточный срез счетчика газа \"<ЛОБУС G4>\"");
  EXPECT_EQ(v.gas_meter_model, 7);
  EXPECT_EQ(RowNames(v), (std::vector<std::string>{"Серийный номер", "Тип", "Номер записи", "Дата", "Объём",
                                                   "Неприведённый объём", "Температура среднесуточная",
                                                   "Давление среднесуточное", "Коррекция среднесуточная"}));
  EXPECT_EQ(FindRow(v, "Дата")->value, "09/05/2024 13:00");
  EXPECT_EQ(FindRow(v, "Объём")->value, Dec("12.5000 м3"));
  EXPECT_EQ(FindRow(v, "Неприведённый объём")->value, Dec("4.0000 м3"));
  EXPECT_EQ(FindRow(v, "Температура среднесуточная")->value, Dec("-1.0 °C"));
  EXPECT_EQ(FindRow(v, "Давление среднесуточное")->value, Dec("100.000 кПа"));
  EXPECT_EQ(FindRow(v, "Коррекция среднесуточная")->value, Dec("-0.500"));

  p[12] = 0;
  p[10] = 4;
  v = radio_view::DecodePacketView(p);
  EXPECT_EQ(RowNames(v), (std::vector<std::string>{"Тип", "Номер записи", "Ошибка"}));
  EXPECT_EQ(v.rows.back().value, "Архивная запись не найдена");
  EXPECT_EQ(v.rows.back().color, kRowRed);
}

TEST(RadioViewDecoding, GasMeterRequests) {
  PacketView write = radio_view::DecodePacketView(ViewArea(19, 'C', 0, {{10, 0x40}, {11, 0xE2}, {12, 0x01}, {16, 2}}));
  EXPECT_EQ(*write.title, "Запись данных в счетчик газа \"Ирбас-УВ\"");
  ASSERT_EQ(write.rows.size(), 3u);
  EXPECT_EQ(write.rows[0].value, "21-300");
  EXPECT_EQ(write.rows[1].value, Dec("123.456 м3"));
  EXPECT_EQ(write.rows[2].value, "2");
  EXPECT_EQ(write.rows[2].color, kRowGreen);
  PacketView extend = radio_view::DecodePacketView(ViewArea(11, 'k', 0));
  EXPECT_EQ(*extend.title, "Продление режима калибровки \"Ирбас-УВ\"");
  EXPECT_EQ(extend.rows.size(), 1u);
  PacketView archive = radio_view::DecodePacketView(ViewArea(12, 'h', 0, {{10, 3}}));
  EXPECT_EQ(archive.rows.at(0).value, "3 дней назад");
}

TEST(RadioViewDecoding, DispatchTitlesTabsAndHeaderChanges) {
  struct Case {
    std::vector<uint8_t> packet;
    const char* title;  // null: the title line is kept
    ViewTab tab;
  };
  const std::vector<Case> cases = {
      {ViewArea(12, '5', 0, {{10, 221}}), "Сообщение от электросчётчика Меркурий-203 (206)", ViewTab::kNone},
      {ViewArea(12, '5', 0, {{10, 230}}), "Сообщение от электросчётчика Меркурий-230", ViewTab::kNone},
      {ViewArea(12, '5', 0, {{10, 11}}), "Сообщение от cчётчика ОТЛД с клапаном", ViewTab::kNone},
      {ViewArea(12, '8', 0), nullptr, ViewTab::kBrelok},
      {ViewArea(24, 'Q', 0), "Таблица ретрансляторов", ViewTab::kRtrTable},
      {ViewArea(24, 'R', 0), "Пакет от ретранслятора к мастеру", ViewTab::kRetr},
      {ViewArea(20, 'P', 0, {{10, 253}, {11, 16}, {14, 2}}), "Запись параметра в радиоблок (MODBUS команда)",
       ViewTab::kNone},
      {ViewArea(20, 'P', 0, {{10, 253}, {11, 5}, {14, 2}}), "Запись параметра в радиоблок", ViewTab::kNone},
      {ViewArea(20, 'p', 0, {{10, 253}}), "Параметр от радиоблока (MODBUS регистры)", ViewTab::kNone},
      {ViewArea(13, 254, 0, {{11, 1}}), "Подтверждение ретрансляции", ViewTab::kNone},
      {ViewArea(13, 254, 0), "Отказ ретрансляции", ViewTab::kNone},
      {ViewArea(14, 198, 0), "Пакет от блока КИО", ViewTab::kKio},
      {ViewArea(14, 199, 0), "Пакет от устройства управления", ViewTab::kCtrl},
      {ViewArea(14, 0x77, 0), "Неизвестный радиопакет", ViewTab::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet[1]);
    const PacketView v = radio_view::DecodePacketView(c.packet);
    if (c.title)
      EXPECT_EQ(v.title.value_or("(kept)"), c.title);
    else
      EXPECT_FALSE(v.title.has_value());
    EXPECT_EQ(v.tab, c.tab);
  }
  EXPECT_FALSE(radio_view::IsViewedPacketType(0x77));
  EXPECT_TRUE(radio_view::DecodePacketView(ViewArea(14, 0x77, 0)).rows.empty());

  const PacketView fob = radio_view::DecodePacketView(ViewArea(12, ';', 0));
  EXPECT_TRUE(fob.hide_version);
  EXPECT_TRUE(fob.clear_signature);
  EXPECT_TRUE(radio_view::DecodePacketView(ViewArea(40, 'O', 0)).clear_signature);
  EXPECT_TRUE(radio_view::DecodePacketView(ViewArea(12, 'r', 0)).hide_version);
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(45, 'F', 0)).version_caption.value_or(""), "Номер блока:");
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(12, '+', 0, {{10, 'F'}})).version_caption.value_or(""),
            "Номер блока:");
  EXPECT_FALSE(radio_view::DecodePacketView(ViewArea(12, '+', 0, {{10, 'E'}})).version_caption.has_value());
}

TEST(RadioViewTexts, ByteListHeaderAndCopies) {
  auto p = ViewArea(4, 'A', 0);
  p[3] = 0xC0;  // 'А' in code page 1251
  EXPECT_EQ(radio_view::PacketByteLines(p),
            (std::vector<std::string>{"[00]: 04 (004)", "[01]: 41 (065)  'A'", "[02]: 2C (044)  ','",
                                      "[03]: C0 (192)  'А'"}));
  p[0] = 0;
  EXPECT_TRUE(radio_view::PacketByteLines(p).empty());
  // A length beyond the area lists the area only.
  p[0] = 200;
  EXPECT_EQ(radio_view::PacketByteLines(p).size(), 128u);
  EXPECT_EQ(radio_view::PacketByteLines(std::span<const uint8_t>(p.data(), 5)).size(), 5u);

  EXPECT_EQ(radio_view::PacketIbText('G'), "G  (0x47)");
  EXPECT_EQ(radio_view::PacketIbText(199), "З  (0xC7)");
  EXPECT_EQ(radio_view::PacketIbText(2), "(0x02)");

  EXPECT_EQ(radio_view::PacketIdLabelText(ViewArea(12, 'G', 0)), "21-300");
  auto fob = ViewArea(12, '9', 0x01);
  EXPECT_EQ(radio_view::PacketIdLabelText(fob), "18153772");  // 0x01 15 01 2C

  EXPECT_EQ(radio_view::PacketCommaText("03 2B 5E "), "03,2B,5E ");
  EXPECT_EQ(radio_view::PacketCommaText("Длина 0"), "Длина,0");

  EXPECT_EQ(radio_view::GasMeterTabCaption(30).value_or(""), "Управление Интеллектуальным клапаном газа");
  EXPECT_EQ(radio_view::GasMeterTabCaption(7).value_or(""), "Управление радиоадаптером: <ЛОБУС G4>");
  EXPECT_EQ(radio_view::GasMeterTabCaption(32).value_or(""), "Управление счётчиком КЕРМО");
  EXPECT_FALSE(radio_view::GasMeterTabCaption(4).has_value());
  EXPECT_FALSE(radio_view::GasMeterTabCaption(27).has_value());
  EXPECT_FALSE(radio_view::GasMeterButtonsDisabled(4));
  EXPECT_TRUE(radio_view::GasMeterButtonsDisabled(30));
}

TEST(RadioViewTexts, TypedPacketParser) {
  const auto p = radio_view::ParsePacketHexText("0C 47, 0x2c 01 15");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->size(), 128u);
  EXPECT_EQ((*p)[0], 0x0C);
  EXPECT_EQ((*p)[2], 0x2C);
  EXPECT_EQ((*p)[4], 0x15);
  EXPECT_EQ((*p)[5], 0);
  for (const char* bad : {"", "   ", "0C 4", "0C 4G", "0C4 7", "ZZ"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(radio_view::ParsePacketHexText(bad).has_value());
  }
  EXPECT_TRUE(radio_view::ParsePacketHexText(std::string(256, 'A')).has_value());
  EXPECT_FALSE(radio_view::ParsePacketHexText(std::string(258, 'A')).has_value());
}
