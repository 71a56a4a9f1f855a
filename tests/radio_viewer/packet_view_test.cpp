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
#include "radio/meter_packets.h"
#include "radio/packet_catalogue.h"
#include "radio/packet_format.h"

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
  // The area keeps its 128 bytes whatever the length byte announces, so a case can announce 200 or
  // 255 bytes and show that decoding stops at the end of the real data.
  std::vector<uint8_t> a(128, 0);
  a[0] = length;
  a[1] = type;
  // The number goes low byte first: 300 is 0x012C, so byte 2 holds 0x2C and byte 3 holds 0x01.
  // With 21 in byte 4 this reads as "21-300", or as the single number 21 x 65536 + 300 = 1376556.
  // Several expected texts below rest on these three bytes.
  a[2] = 300 & 0xFF;
  a[3] = 300 >> 8;
  a[4] = 21;
  a[5] = version;
  // The pairs are written last, so one of them may replace a header byte. Offsets are not checked
  // and must stay below 128.
  for (const auto& [at, value] : bytes) a[at] = value;
  return a;
}

// A decimal text with the system's separator, as the rows show it.
std::string Dec(std::string text) {
  // Every dot is replaced, so pass only texts whose dots are all decimal points. Texts expected
  // without this call, such as "-1.5°C", must show a dot whatever separator the system has.
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

// Keeps order and duplicates, so comparing the result with a full list also catches an extra,
// missing or misplaced row.
std::vector<std::string> RowNames(const PacketView& v) {
  std::vector<std::string> names;
  for (const auto& r : v.rows) names.push_back(r.name);
  return names;
}

// Gives the first row of that name, or null when there is none. The pointer leads into the view's
// own rows: taken from a temporary view, it is good only until the end of the full expression,
// which is why such calls stand inside a single EXPECT.
const radio_view::ParamRow* FindRow(const PacketView& v, const std::string& name) {
  for (const auto& r : v.rows)
    if (r.name == name) return &r;
  return nullptr;
}

// 12 345 litres + 6 tenths, -1 degree and a half, model 4.
std::vector<uint8_t> GasMessage(uint8_t length, uint8_t battery, uint8_t model = 4, uint8_t flags = 0x10) {
  // Bytes 10 and 11 make 0x3039 = 12345, and bytes 25 and 26 make 0x03E8 = 1000, the correction
  // volume in litres. These bytes are there at any length, so a short message carries data that
  // its length does not cover and that must not turn into rows.
  return ViewArea(length, 'G', 7,
                  {{10, 0x39}, {11, 0x30}, {14, 6}, {15, 0xFF}, {16, battery}, {17, model}, {18, flags},
                   {19, 100}, {22, 5}, {25, 0xE8}, {26, 0x03}});
}

}  // namespace

// The three messages differ in the length byte alone, so the length decides which rows appear.
// Length 25 gives nine rows, 26 adds the two times and the sabotage row, and 30 adds the two extra
// volumes in second and third place.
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
  // The longest form has all the rows at once. Its volume is 12345.6 litres, which rounds to
  // 12.346 m3.
  const PacketView v = radio_view::DecodePacketView(GasMessage(30, 35));
  EXPECT_EQ(FindRow(v, "Счётчик газа")->value, Dec("12.346 м3"));
  EXPECT_EQ(FindRow(v, "Счётчик газа")->color, kRowGreen);
  EXPECT_EQ(FindRow(v, "Объём коррекции")->value, Dec("1.000 м3"));
  // The uncorrected volume is the counter less the correction: 12345.6 - 1000 = 11345.6 litres,
  // shown as 11.346 m3.
  EXPECT_EQ(FindRow(v, "Нескорр. объём")->value, Dec("11.346 м3"));
  // Byte 15 is signed, so 0xFF is -1. Bit 4 of the flags, set in the default 0x10, adds a half
  // degree away from zero and gives -1.5, not -0.5.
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
  // The battery byte counts tenths of a volt. The cases stand on both sides of each limit: green
  // from 35, yellow from 30 to 34, red below 30. Zero is no voltage at all but a failed
  // measurement, and gets a text of its own.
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
  // The flags 0xE3 are 1110 0011 in binary: five bits set for the five states checked here. Bit 4
  // is clear, so the same temperature byte as before now reads -1.0 without the half degree.
  EXPECT_EQ(*alarms.title, "Сообщение от счетчика газа \"<ЛОБУС G4>\"");
  // Model 7 puts the serial number in front of all other rows. It is the whole identifier as one
  // decimal number, filled with zeros to eight digits.
  EXPECT_EQ(alarms.rows.front().name, "Серийный номер");
  EXPECT_EQ(alarms.rows.front().value, "01376556");  // 21 x 65536 + 300
  EXPECT_EQ(FindRow(alarms, "Саботаж")->value, "САБОТАЖ");
  EXPECT_EQ(FindRow(alarms, "Саботаж")->color, kRowRed);
  EXPECT_EQ(FindRow(alarms, "Батарея")->value, "Низкое напряжение");
  EXPECT_EQ(FindRow(alarms, "Контроль клапана")->value, "Цепь управления нарушена");
  EXPECT_EQ(FindRow(alarms, "Контроль клапана")->color, kRowRed);
  EXPECT_EQ(FindRow(alarms, "Канал управления")->value, "Подача разрешена");
  EXPECT_EQ(FindRow(alarms, "Состояние заслонки клапана")->value, "Газ подается");
  // The pole count belongs to model 4 and is absent for model 7; the serial number is the other
  // way round, as the second message shows.
  EXPECT_EQ(FindRow(alarms, "Количество полюсов"), nullptr);
  EXPECT_EQ(FindRow(alarms, "Температура")->value, "-1.0°C");

  // With all flags clear each state must show its opposite text. This catches a state that is
  // stuck at one text, which the first message alone would let through.
  const PacketView calm = radio_view::DecodePacketView(GasMessage(26, 35, 4, 0x00));
  EXPECT_EQ(FindRow(calm, "Саботаж")->value, "Норма");
  // A state without alarm is white, not green.
  EXPECT_EQ(FindRow(calm, "Саботаж")->color, kRowWhite);
  EXPECT_EQ(FindRow(calm, "Канал управления")->value, "Запрет подачи");
  EXPECT_EQ(FindRow(calm, "Состояние заслонки клапана")->value, "Газ НЕ подается");
  EXPECT_EQ(FindRow(calm, "Серийный номер"), nullptr);
}

TEST(RadioViewDecoding, GasCalibrationMessage) {
  // 2 litres + 5 tenths + 1280/2560, impulse at 96/64 s, 7 impulses, 4 poles.
  auto p = ViewArea(26, 'g', 3, {{10, 2}, {14, 128}, {15, 5}, {16, 96}, {18, 7}, {20, 21}, {21, 0xF6}, {24, 0x08}});
  // Bytes 14 and 15 add 0.55 litre to the 2 whole litres: 5 tenths from byte 15 and 128/2560 =
  // 0.05 from byte 14. The sum of 2.55 litres is 0.00255 m3, hence the five decimals where the
  // ordinary message has three.
  PacketView v = radio_view::DecodePacketView(p);
  EXPECT_EQ(*v.title, "Калибровка счетчика газа \"Ирбас-УВ\"");
  EXPECT_EQ(v.tab, ViewTab::kIrbas);
  // -1 says that the packet names no model, which keeps it apart from a real model number.
  EXPECT_EQ(v.gas_meter_model, -1);
  EXPECT_EQ(FindRow(v, "Счётчик газа")->value, Dec("0.00255 м3"));
  EXPECT_EQ(FindRow(v, "Температура")->value, "21.0°C");
  // The impulse time is in 1/64 s: 96 / 64 = 1.50 s, with the raw count kept in brackets.
  EXPECT_EQ(FindRow(v, "Время в момент импульса")->value, Dec("1.50 сек (96)"));
  EXPECT_EQ(FindRow(v, "Счетчик импульсов")->value, "7");
  EXPECT_EQ(FindRow(v, "Количество полюсов")->value, "4");
  // -10 x 100 / (1.2 / 4 x 2560)
  EXPECT_EQ(FindRow(v, "Коррекция Qmin")->value, Dec("-1.30"));
  // Byte 21 is signed: 0xF6 is -10, and the divisor above is 0.3 x 2560 = 768, so -1000 / 768
  // gives -1.30. A correction of zero is still shown, with its two decimals.
  EXPECT_EQ(FindRow(v, "Коррекция Qmax")->value, Dec("0.00"));
  EXPECT_NE(FindRow(v, "Саботаж"), nullptr);
  // Only the version changes, from 3 to 2, and the sabotage row goes with it: the row depends on
  // the version, not on the length or the flags.
  p[5] = 2;
  EXPECT_EQ(FindRow(radio_view::DecodePacketView(p), "Саботаж"), nullptr);
}

TEST(RadioViewDecoding, GasArchiveSlice) {
  // Words are low byte first and signed where the value can be negative. Bytes 18 and 19 are
  // 0xFFF6 = -10 tenths of a degree, shown as -1.0. Bytes 20 and 21 are 0xFE0C = -500 thousandths,
  // shown as -0.500. Bytes 22 and 23 are 0x1388 = 5000, shown as 100.000 kPa. The date is in bytes
  // 11 to 14 as year, month, day and hour, with 2000 added to the year.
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

  // Month 0 marks an answer without a record. The volumes and the other values are still in the
  // bytes but must not be shown; one red error row stands in place of the date and all that
  // follows it.
  p[12] = 0;
  // Model 4 takes the serial number row away, so the list of names starts with the type.
  p[10] = 4;
  v = radio_view::DecodePacketView(p);
  EXPECT_EQ(RowNames(v), (std::vector<std::string>{"Тип", "Номер записи", "Ошибка"}));
  EXPECT_EQ(v.rows.back().value, "Архивная запись не найдена");
  EXPECT_EQ(v.rows.back().color, kRowRed);
}

TEST(RadioViewDecoding, GasMeterRequests) {
  // Bytes 10 to 12 make 0x01E240 = 123456 litres, shown as 123.456 m3.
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
  // The archive is asked for by age in days, not by date: byte 10 goes into the text as it is.
  PacketView archive = radio_view::DecodePacketView(ViewArea(12, 'h', 0, {{10, 3}}));
  EXPECT_EQ(archive.rows.at(0).value, "3 дней назад");
}

TEST(RadioViewDecoding, DispatchTitlesTabsAndHeaderChanges) {
  struct Case {
    std::vector<uint8_t> packet;
    const char* title;  // null: the title line is kept
    ViewTab tab;
  };
  // Some types are told apart by more than the type byte. For '5' byte 10 chooses the meter: 220,
  // 221 or 11. For 'P' parameter 253 is a MODBUS command with function 16 but an ordinary
  // parameter with function 5. For 254 a nonzero byte 11 means confirmed and zero means refused.
  const std::vector<Case> cases = {
      {ViewArea(12, '5', 0, {{10, 220}}), "Сообщение от электросчётчика Меркурий-203 (206)", ViewTab::kNone},
      {ViewArea(12, '5', 0, {{10, 221}}), "Сообщение от электросчётчика Меркурий-230", ViewTab::kNone},
      {ViewArea(12, '5', 0, {{10, 11}}), "Сообщение от cчётчика ОТЛД с клапаном", ViewTab::kTdvk},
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
  // An unknown type still gets a title, but it is not counted as viewed and gives no rows.
  EXPECT_FALSE(radio_view::IsViewedPacketType(0x77));
  EXPECT_TRUE(radio_view::DecodePacketView(ViewArea(14, 0x77, 0)).rows.empty());

  // Besides rows, a view carries orders for the header of the window: hide the version, clear the
  // signature, or rename the version caption. They are independent of each other, so each is
  // checked on a type that needs it.
  const PacketView fob = radio_view::DecodePacketView(ViewArea(12, ';', 0));
  EXPECT_TRUE(fob.hide_version);
  EXPECT_TRUE(fob.clear_signature);
  EXPECT_TRUE(radio_view::DecodePacketView(ViewArea(40, 'O', 0)).clear_signature);
  EXPECT_TRUE(radio_view::DecodePacketView(ViewArea(12, 'r', 0)).hide_version);
  // In a packet 'F' the version byte holds a block number, so its caption changes. A '+' answer
  // does the same only when byte 6 says that it acknowledges an 'F'; for an 'E' the caption stays.
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(45, 'F', 0)).version_caption.value_or(""), "Номер блока:");
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(12, '+', 0, {{6, 'F'}})).version_caption.value_or(""),
            "Номер блока:");
  EXPECT_FALSE(radio_view::DecodePacketView(ViewArea(12, '+', 0, {{6, 'E'}})).version_caption.has_value());
}

TEST(RadioViewTexts, ByteListHeaderAndCopies) {
  auto p = ViewArea(4, 'A', 0);
  p[3] = 0xC0;  // 'А' in code page 1251
  // A line has the index, the byte in hex and in decimal, and the character in quotes if it can be
  // shown; 04 has none. Byte 0 says how many lines there are, and it is itself the first of them.
  EXPECT_EQ(radio_view::PacketByteLines(p),
            (std::vector<std::string>{"[00]: 04 (004)", "[01]: 41 (065)  'A'", "[02]: 2C (044)  ','",
                                      "[03]: C0 (192)  'А'"}));
  p[0] = 0;
  EXPECT_TRUE(radio_view::PacketByteLines(p).empty());
  // A length beyond the area lists the area only.
  p[0] = 200;
  EXPECT_EQ(radio_view::PacketByteLines(p).size(), 128u);
  // The shorter of the announced length and the bytes given decides: 200 announced, 5 given, 5
  // lines.
  EXPECT_EQ(radio_view::PacketByteLines(std::span<const uint8_t>(p.data(), 5)).size(), 5u);

  // The character is taken from code page 1251, so 199 (0xC7) gives a Cyrillic letter. A control
  // code such as 2 has no character, and only its hex form is left, without the leading blanks.
  EXPECT_EQ(radio_view::PacketIbText('G'), "G  (0x47)");
  EXPECT_EQ(radio_view::PacketIbText(199), "З  (0xC7)");
  EXPECT_EQ(radio_view::PacketIbText(2), "(0x02)");

  EXPECT_EQ(radio_view::PacketIdLabelText(ViewArea(12, 'G', 0)), "21-300");
  // A fob has no separate version: byte 5 is the top byte of its number. The bytes 5, 4, 3 and 2
  // make 0x0115012C = 18153772.
  auto fob = ViewArea(12, '9', 0x01);
  EXPECT_EQ(radio_view::PacketIdLabelText(fob), "18153772");  // 0x01 15 01 2C

  // Spaces between the parts become commas, while a space at the end stays a space. The text is
  // not read as bytes, as the second call shows with a word in it.
  EXPECT_EQ(radio_view::PacketCommaText("03 2B 5E "), "03,2B,5E ");
  EXPECT_EQ(radio_view::PacketCommaText("Длина 0"), "Длина,0");

  // A model without a caption of its own gives no value, so that the tab keeps the one it has.
  // Captions and disabled buttons are asked for separately: model 30 has both, model 4 neither.
  EXPECT_EQ(radio_view::GasMeterTabCaption(30).value_or(""), "Управление Интеллектуальным клапаном газа");
  EXPECT_EQ(radio_view::GasMeterTabCaption(7).value_or(""), "Управление радиоадаптером: <ЛОБУС G4>");
  EXPECT_EQ(radio_view::GasMeterTabCaption(32).value_or(""), "Управление счётчиком КЕРМО");
  EXPECT_FALSE(radio_view::GasMeterTabCaption(4).has_value());
  EXPECT_FALSE(radio_view::GasMeterTabCaption(27).has_value());
  EXPECT_FALSE(radio_view::GasMeterButtonsDisabled(4));
  EXPECT_TRUE(radio_view::GasMeterButtonsDisabled(30));
}

namespace {

// One decoding case: the rows expected, in order, as name = value (colour
// checked where given).
struct ViewRowsCase {
  const char* what;
  std::vector<uint8_t> packet;
  std::vector<std::pair<std::string, std::string>> rows;
  // Pairs of a row index and its colour. The list may stay empty, and rows left out of it have
  // their colour unchecked.
  std::vector<std::pair<size_t, uint32_t>> colors = {};
};

void ExpectViewRows(const ViewRowsCase& c) {
  SCOPED_TRACE(c.what);
  const PacketView v = radio_view::DecodePacketView(c.packet);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& r : v.rows) got.emplace_back(r.name, r.value);
  // The whole list is compared at once, names and values together, so a failure prints both lists
  // and shows where they part.
  EXPECT_EQ(got, c.rows);
  for (const auto& [index, color] : c.colors) {
    // A mismatch above does not end the function, so there may be fewer rows than expected here.
    // The assertion leaves this helper before the index is used; the calling test goes on with its
    // next case.
    ASSERT_LT(index, v.rows.size());
    EXPECT_EQ(v.rows[index].color, color) << v.rows[index].name;
  }
}

// One channel gives seven rows that all carry the channel's name. Only the first depends on the
// state bit; the other six are the texts for flags that are clear.
std::vector<std::pair<std::string, std::string>> ControlChannelRows(const std::string& name, bool on) {
  return {{name, on ? "Состояние: ВКЛ" : "Состояние: выкл"},
          {name, "Управление: выкл"},
          {name, "Местное управление : выкл"},
          {name, "Местное управление имеется: нет"},
          {name, "Местное управление разрешено: нет"},
          {name, "Тип местного управления: По уровню"},
          {name, "Канал: исправен"}};
}

}  // namespace

TEST(RadioViewDecoding, RoutingPackets) {
  // 'Q' of length 24: zone 2, background 0, three entries.
  auto q = ViewArea(24, 'Q', 0, {{6, 2}, {8, 5}, {10, 21}, {11, 1}, {12, 113}, {13, 6}, {15, 22}, {16, 4}, {17, 0}});
  // An entry takes five bytes from byte 8 on: the number in two, the high part of the identifier,
  // the zone and the level. The second entry therefore starts at byte 13 and the third, all zeros
  // here, at byte 18. The count follows from the length: (24 - 9) / 5 = 3.
  PacketView table = radio_view::DecodePacketView(q);
  ASSERT_TRUE(table.rtr_table.has_value());
  ASSERT_EQ(table.rtr_table->size(), 7u);
  EXPECT_EQ((*table.rtr_table)[0].id, "21-5");
  EXPECT_EQ((*table.rtr_table)[0].packed, 5u + 21u * 65536u);
  EXPECT_EQ((*table.rtr_table)[0].zone, "1");
  EXPECT_EQ((*table.rtr_table)[0].level, "-52 дБ (113)");
  EXPECT_EQ((*table.rtr_table)[1].id, "22-6");
  EXPECT_EQ((*table.rtr_table)[2].level, "-беск. дБ (0)");
  // The third entry is announced, so it is shown even though all its bytes are zero. A blank
  // identifier means a row beyond the announced count, not a zero entry.
  EXPECT_FALSE((*table.rtr_table)[2].id.empty());
  // The table has seven rows whatever the packet announces; the rows left over stay blank with the
  // packed number 0.
  for (size_t i = 3; i < 7; ++i) {
    EXPECT_TRUE((*table.rtr_table)[i].id.empty());
    EXPECT_EQ((*table.rtr_table)[i].packed, 0u);
  }
  EXPECT_EQ(RowNames(table), (std::vector<std::string>{"Зона", "Уровень фона"}));
  // Length 255 announces 49 entries: seven rows, nothing read past the area.
  q[0] = 255;
  EXPECT_EQ(radio_view::DecodePacketView(q).rtr_table->size(), 7u);
  // Length 9 leaves no room for an entry. The entries' bytes are still in the area, but the first
  // row must be blank.
  q[0] = 9;
  EXPECT_TRUE((*radio_view::DecodePacketView(q).rtr_table)[0].id.empty());

  std::vector<uint8_t> up = ViewArea(38, 'R', 2, {{6, 7}, {8, 22}, {9, 3}, {10, 0}, {11, 26}, {12, 'G'},
                                                  {13, 9}, {14, 0}, {15, 23}});
  // The inner packet starts at byte 11 with its own length 26, then 'G' and the number 23-9 in
  // bytes 13 to 15. Its name is asked of the catalogue from the same offset, so the case checks
  // where the inner packet is read and not how it is worded. The outer version byte, 2, is the
  // count of relays.
  ExpectViewRows({"R", up,
                  {{"Вложенный пакет", radio::PacketTypeNameOf(std::span<const uint8_t>(up).subspan(11))},
                   {"От", "23-9"},
                   {"Был принят ретр.", "22-7"},
                   {"В зоне", "3"},
                   {"С уровнем", "-беск. дБ (0)"},
                   {"Сделано ретрансляций", "2"}}});
  ExpectViewRows({"254 refused", ViewArea(13, 254, 1, {{6, 7}, {8, 22}, {9, 3}}),
                  {{"Получатель", "21-300"},
                   {"Отправитель вложенного пакета", "22-7"},
                   {"Зона отправителя", "3"},
                   {"Сообщение", "Отказ приема пакета"},
                   {"Количество ретрансляций", "1"}}});
}

TEST(RadioViewDecoding, ServicePackets) {
  // Function 0x83 is function 3 with the top bit set, which marks an exception answer. Byte 15 is
  // then the error code and not register data, and its row is red.
  ExpectViewRows({"p modbus exception", ViewArea(17, 'p', 0, {{10, 253}, {11, 0x83}, {12, 0x10}, {14, 2}, {15, 2}}),
                  {{"Номер параметра", "253"},
                   {"Функция MODBUS", "3  HOLDING_REGISTER"},
                   {"Адрес MODBUS", "16  (0x0010)"},
                   {"Регистров", "2"},
                   {"Исключительная ошибка", "Код 2"}},
                  {{4, kRowRed}}});
  // Registers come low byte first: 0x34, 0x12 is 0x1234 = 4660. The register addresses count up
  // from the one in byte 12, so the second row is 0011.
  ExpectViewRows({"p modbus registers", ViewArea(20, 'p', 0, {{10, 253}, {11, 4}, {12, 0x10}, {14, 2}, {15, 0x34},
                                                              {16, 0x12}, {17, 1}}),
                  {{"Номер параметра", "253"},
                   {"Функция MODBUS", "4  INPUT_REGISTER"},
                   {"Адрес MODBUS", "16  (0x0010)"},
                   {"Регистров", "2"},
                   {"Регистр 0010", "4660 (0x1234)"},
                   {"Регистр 0011", "1 (0x0001)"}},
                  {{4, kRowGreen}}});
  // Fourteen registers would need 28 bytes, far more than length 18 holds, so parameter 253 falls
  // back to plain bytes. The value runs from byte 11 to byte 16, length less 12 = 6 bytes, and is
  // listed in hex.
  ExpectViewRows({"P count 14 is no modbus form",
                  ViewArea(18, 'P', 0, {{10, 253}, {11, 3}, {12, 1}, {13, 2}, {14, 14}, {15, 3}}),
                  {{"Получатель", "21-300"}, {"Номер параметра", "253"}, {"Значение", "03,01,02,0E,03,00"}}});
  // Length 16 leaves 16 - 12 = 4 value bytes. These are shown as one unsigned number, so four 0xFF
  // give 4294967295 and not -1.
  ExpectViewRows({"P of length 16", ViewArea(16, 'P', 0, {{10, 7}, {11, 0xFF}, {12, 0xFF}, {13, 0xFF}, {14, 0xFF}}),
                  {{"Получатель", "21-300"}, {"Номер параметра", "7"}, {"Значение", "4294967295"}}});
  ExpectViewRows({"B write", ViewArea(20, 'B', 0, {{10, 16}, {11, 1}, {13, 2}}),
                  {{"Функция MODBUS", "16  WRITE_REGISTER"}, {"Адрес MODBUS", "1   0x0001"}, {"Регистров MODBUS", "2"}}});
  // The address is a single byte and wraps: after FFh comes 00h.
  ExpectViewRows({"O of 2 bytes", ViewArea(12, 'O', 0, {{6, 0xFF}, {7, 2}, {8, 0x41}, {9, 7}}),
                  {{"Адрес FFh", "41h (65)"}, {"Адрес 00h", "07h (7)"}}});
  EXPECT_TRUE(radio_view::DecodePacketView(ViewArea(12, 'O', 0)).rows.empty());
  // Here the address has two bytes, low byte first: 0x00, 0x02 is 0200h. The count moves to byte 8
  // and the data to byte 9.
  ExpectViewRows({"A at 0x200", ViewArea(12, 'A', 0, {{6, 0x00}, {7, 0x02}, {8, 1}, {9, 0xAB}}),
                  {{"Адрес 0200h", "ABh (171)"}}});
  ExpectViewRows({"+ of an F", ViewArea(12, '+', 4, {{6, 'F'}, {7, 0}}),
                  {{"На команду", "F (" + radio::PacketTypeName('F') + ")"},
                   {"Уровень приёма команды", "-беск."},
                   {"Номер подтверждаемого блока", "4"}}});
  // Counts that point past the area stop at its end.
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(128, 'O', 0, {{7, 255}})).rows.size(), 120u);
  // The row counts follow from where the data starts: 128 - 8 = 120 for 'O', 128 - 9 = 119 for
  // 'M'. For 'b' the registers start at byte 14 and take two bytes each, so (128 - 14) / 2 = 57,
  // after three rows of heading.
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(128, 'M', 0, {{8, 255}})).rows.size(), 119u);
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(128, 'b', 0, {{10, 16}, {13, 255}})).rows.size(), 3u + 57u);
}

TEST(RadioViewDecoding, DevicePackets) {
  // The coordinates are signed bytes: 0xFE is -2. The number is expected through the same function
  // that other code uses, since the version byte 0x01 is part of it.
  ExpectViewRows({"fob ; with accelerometer", ViewArea(10, ';', 0x01, {{6, 0xFE}, {7, 3}, {8, 0}}),
                  {{"Номер", radio::PacketIdHexText(ViewArea(10, ';', 0x01))},
                   {"Кнопка 1", "Нажата"},
                   {"Кнопка 2", "Нажата"},
                   {"Акселерометр", "Есть"},
                   {"Координата X", "-2"},
                   {"Координата Y", "3"},
                   {"Координата Z", "0"}}});
  ExpectViewRows({"fob 8", ViewArea(8, '8', 0x01),
                  {{"Номер", radio::PacketIdHexText(ViewArea(8, '8', 0x01))}, {"Акселерометр", "Нет"}}});
  ExpectViewRows({"card without supply", ViewArea(12, 'V', 0, {{6, 100}}),
                  {{"Аккумулятор", Dec("0.0 В")}, {"Зарядное устр.", Dec("0.0 В")}, {"Заряд", "Выполняется"}}});
  ExpectViewRows({"dynament request", ViewArea(8, 'y', 0, {{6, 7}}),
                  {{"Получатель", "21-300"}, {"Параметр", "7"}, {"Действие", "Запрос"}}});

  auto control = ControlChannelRows("Канал 5", true);
  const auto off = ControlChannelRows("Канал 6", false);
  control.insert(control.end(), off.begin(), off.end());
  // Byte 10 gives the first channel, and each byte after it with the top bit set is the state of
  // the next one: 0x81 is channel 5 switched on, 0x80 is channel 6 switched off.
  ExpectViewRows({"199 two channels", ViewArea(14, 199, 0, {{10, 5}, {11, 0x81}, {12, 0x80}}), control});
  // A byte with the top bit clear is no state but a new base. After 0x03 the next state byte
  // belongs to channel 4, and channel 5 from byte 10 gets no rows at all.
  ExpectViewRows({"199 new base", ViewArea(14, 199, 0, {{10, 5}, {11, 0x03}, {12, 0x80}}),
                  ControlChannelRows("Канал 4", false)});
  // From byte 11 the area has room for 128 - 11 = 117 state bytes of seven rows each, so more rows
  // would mean a read past its end.
  EXPECT_LE(radio_view::DecodePacketView(ViewArea(255, 199, 0)).rows.size(), 117u * 7u);

  const PacketView kio = radio_view::DecodePacketView(ViewArea(24, 198, 0, {{10, 0x0E}}));
  ASSERT_EQ(kio.rows.size(), 13u);
  EXPECT_EQ(kio.rows[0].name, "Канал 1");
  EXPECT_EQ(kio.rows[0].value, "Срабатывание");
  EXPECT_EQ(kio.rows[12].value.front(), 'R');
}

TEST(RadioViewDecoding, CounterBlockPackets) {
  struct SabotageCase {
    uint8_t type;
    uint8_t length;
    std::vector<std::pair<int, uint8_t>> bytes;
    std::string value;
    uint32_t color;
  };
  // The longer forms have a second sabotage byte, 19 for '1' and 23 for '3', which tells a broken
  // line from a shorted one. One byte shorter, that offset is the packet's last byte: the bit set
  // there must be ignored, and the text stays general and white.
  for (const SabotageCase& c : std::vector<SabotageCase>{
           {'1', 20, {{18, 0x01}, {19, 0x01}}, "Саботаж", kRowWhite},
           {'1', 21, {{18, 0x01}, {19, 0x01}}, "Саботаж (размыкание)", kRowRed},
           {'1', 21, {{18, 0x01}}, "Саботаж (замыкание)", kRowRed},
           {'1', 21, {}, "Норма", kRowWhite},
           {'3', 24, {{18, 0x01}, {23, 0x01}}, "Саботаж", kRowWhite},
           {'3', 25, {{18, 0x01}, {23, 0x01}}, "Саботаж (размыкание)", kRowRed}}) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.type)) + std::to_string(c.length));
    auto p = ViewArea(c.length, c.type, 2);
    // The bytes are written here because ViewArea takes an initializer list, which cannot be made
    // from a vector.
    for (const auto& [at, value] : c.bytes) p[static_cast<size_t>(at)] = value;
    const PacketView v = radio_view::DecodePacketView(p);
    const auto* row = FindRow(v, "Саботаж сч 1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->value, c.value);
    EXPECT_EQ(row->color, c.color);
  }
  // The counter is a signed 32-bit number, so four 0xFF show as -1. The second counter follows
  // directly at byte 14.
  ExpectViewRows({"1 version 2", ViewArea(20, '1', 2, {{10, 0xFF}, {11, 0xFF}, {12, 0xFF}, {13, 0xFF}, {14, 7}, {18, 0x50}}),
                  {{"Счётчик 1", "-1 имп"},
                   {"Счётчик 2", "7 имп"},
                   {"Саботаж сч 1", "Норма"},
                   {"Саботаж сч 2", "Норма"},
                   {"Саботаж сч 3", "Норма"},
                   {"Саботаж сч 4", "Норма"},
                   {"Крышка корпуса", "Закрыт"},
                   {"Заслонка клапана", "Клапан закрыт"},
                   {"Охрана", "Разомкнут"},
                   {"Вн. тампер", "Разомкнут"}},
                  {{0, kRowGreen}}});
  // Temperatures of '3' and 'T': the sensor's codes by name, else degrees.
  const PacketView t3 = radio_view::DecodePacketView(ViewArea(24, '3', 2, {{19, 0xF6}, {20, 85}}));
  // The reading is a signed byte, 0xF6 = -10. The code 85 could pass for a real temperature but
  // stands for a failed reading and must never be shown in degrees.
  EXPECT_EQ(FindRow(t3, "Температура 1")->value, "-10 °C");
  EXPECT_EQ(FindRow(t3, "Температура 2")->value, "Не удалось прочитать");
  const PacketView tt = radio_view::DecodePacketView(ViewArea(20, 'T', 2, {{10, 130}, {11, 21}}));
  EXPECT_EQ(FindRow(tt, "Температура 1")->value, "Датчик закорочен");
  EXPECT_EQ(FindRow(tt, "Температура 2")->value, "21 °C");
  // Version 3 gives byte 18 another meaning: the same 0x50 that stood for a closed valve and open
  // contacts in version 2 is a broken valve circuit with supply allowed here. Type '2' starts its
  // counters at 3, where '1' starts at 1.
  const PacketView v3 = radio_view::DecodePacketView(ViewArea(20, '2', 3, {{18, 0x50}}));
  EXPECT_EQ(v3.rows[0].name, "Счётчик 3");
  EXPECT_EQ(FindRow(v3, "Обрыв клапана")->value, "Цепь нарушена");
  EXPECT_EQ(FindRow(v3, "Управление клапаном")->value, "Подача разрешена");

  // Service message: 1800 x 2 s, then 30 x 2 s.
  auto s = ViewArea(20, 'S', 3, {{10, 5}, {11, 3}, {12, 0x08}, {13, 0x07}, {14, 0x40}, {15, 24}, {17, 1}});
  PacketView service = radio_view::DecodePacketView(s);
  // Bytes 12 and 13 make 0x0708 = 1800 units, so 3600 s. The hours are written only when there are
  // any, which the change to 30 units below shows.
  EXPECT_EQ(FindRow(service, "Период посылок")->value, "3600 ( 1 ч 0 мин 0 с )");
  EXPECT_EQ(FindRow(service, "Просыпание")->value, "Включено");
  EXPECT_EQ(service.rows.back().name, "Просыпание");
  EXPECT_NE(FindRow(service, "Саботаж сч 1"), nullptr);
  EXPECT_EQ(service.tdvk_tab_caption.value_or(""), "Управление блоком: " + radio::TdvkModelText(s));
  s[12] = 30;
  s[13] = 0;
  EXPECT_EQ(FindRow(radio_view::DecodePacketView(s), "Период посылок")->value, "60 ( 1 мин 0 с )");

  // The meter's address is read high byte first, so 42 in byte 14 is the last of the four bytes
  // handed to the text function. Without an answer there are no readings, but the relay row
  // remains.
  ExpectViewRows({"Mercury-203 without answer", ViewArea(30, '5', 0, {{10, 220}, {11, 0}, {14, 42}, {16, 255}}),
                  {{"Серийный номер", radio::MercAddressToText(std::vector<uint8_t>{0, 0, 0, 42})},
                   {"Обмен", "Нет ответа через RS-485"},
                   {"Реле ТДВ-Э 03", "Отключено (разомкнуто)"}}});
  const PacketView load_off = radio_view::DecodePacketView(ViewArea(34, '5', 0, {{10, 220}, {15, 0x8A}, {16, 2}}));
  EXPECT_EQ(FindRow(load_off, "Управление нагрузкой ЭС")->value, "Отключено");
  EXPECT_EQ(load_off.rows.back().value, "Включено (замкнуто)");

  const PacketView otld = radio_view::DecodePacketView(
      ViewArea(20, '5', 0, {{10, 11}, {12, 0x78}, {13, 0x56}, {14, 0x34}, {15, 0x12}, {16, 0x00}, {17, 0x00}}));
  // The reading is packed decimal, two digits a byte, lowest byte first. Bytes 17 down to 12 give
  // 00 00 12 34 56 78, and the last five digits are the fraction: 0000123.45678. The dot is part
  // of this text and does not follow the system's separator.
  EXPECT_EQ(otld.rows[0].value, "0000123.45678 м3");
  EXPECT_EQ(otld.tab, ViewTab::kTdvk);
  // Byte 10 is also the length of the meter's answer: 11 is right, 0 means no answer, another
  // value is reported as a wrong length, and 0x80 as an error in the data.
  const PacketView bad = radio_view::DecodePacketView(ViewArea(20, '5', 0, {{10, 0x80}}));
  EXPECT_EQ(bad.rows[0].value, "Ошибка в данных от ОТЛД...");
  EXPECT_EQ(bad.rows[0].color, kRowRed);
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(20, '5', 0, {{10, 7}})).rows[0].value,
            "Ошибочная длина данных от ОТЛД...7 вместо 11");
  EXPECT_EQ(radio_view::DecodePacketView(ViewArea(20, '5', 0, {{10, 0}})).rows[0].value, "Нет ответа от ОТЛД...");

  // A master's counter record with channel 1 out of use.
  const PacketView master = radio_view::DecodePacketView(ViewArea(43, 2, 0, {{10, 3}, {12, 9}, {14, 22}, {15, 4}}));
  EXPECT_EQ(FindRow(master, "Индекс счетчика")->value, "3");
  EXPECT_EQ(FindRow(master, "Идентификатор счетчика")->value, "№ 22-9");
  // The record still names the counter, and the value rows are not left out: each stays in the
  // list with a dash.
  for (const char* name : {"Счётчик 1", "Саботаж 1", "Корпус", "Тампер", "Клапан", "Саботаж клапана", "Время",
                           "Батарея"})
    EXPECT_EQ(FindRow(master, name)->value, "-") << name;

  // The address bytes are in the order they are written, 192 first, unlike the numbers elsewhere
  // in these packets.
  ExpectViewRows({"master search", ViewArea(21, 1, 0, {{10, 0}, {11, 9}, {12, 192}, {13, 168}, {14, 1}, {15, 2}}),
                  {{"Сообщение", "0 (Поиск мастер-устройств)"},
                   {"Команда/Данные", "9"},
                   {"IP адрес получателя", "192.168.1.2"},
                   {"IP адрес отправителя", "0.0.0.0"}}});
  // The data length is an unsigned byte: for a packet of length 4 it comes out as -4, which is
  // 252.
  ExpectViewRows({"stream to master", ViewArea(4, 'X', 0, {{6, 0x81}}),
                  {{"Информация", "129"}, {"Длина данных", "252"}, {"Ещё данные", "Есть"}}});
}
