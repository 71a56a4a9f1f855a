// ВИСТ over Modbus: the rows the register map gives for the common and
// heat-system characteristics, the clock, the archive header and records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heat/vist_modbus.h"

namespace {

// Feeds hand-made register images to the functions that turn them into rows and checks the rows'
// names, values and bold marks, with no session or port. Bytes go into a VistImage, which reads
// big-endian numbers at byte offsets and gives zeros past its end; a row function adds to a
// VistModbusRows, and the tests find the result by name or position. Most images start out zero,
// so a test sets just the bytes its expectations depend on.
std::vector<std::string> VistNames(const heat::VistModbusRows& rows) {
  std::vector<std::string> names;
  for (const heat::VistModbusRow& row : rows.rows()) names.push_back(row.name);
  return names;
}

// Returns the first row of exactly this name, or null. The pointer leads into rows and holds until
// they change; one test subtracts the start of the array from it to get the row's index.
const heat::VistModbusRow* VistFind(const heat::VistModbusRows& rows, const std::string& name) {
  for (const heat::VistModbusRow& row : rows.rows())
    if (row.name == name) return &row;
  return nullptr;
}

TEST(VistModbusMap, CommonSpecShowsOnlyTheHeatSystemsItHas) {
  for (int systems : {1, 2, 3}) {
    std::vector<uint8_t> bytes(198, 0);
    bytes[197] = static_cast<uint8_t>(systems);
    bytes[90] = 7;  // an interface code without a name (the word at 89)
    heat::VistModbusRows rows;
    EXPECT_EQ(heat::VistCommonSpecRows(heat::VistImage(bytes), rows), systems);
    EXPECT_TRUE(rows.rows()[0].bold);
    EXPECT_EQ(rows.rows()[0].value, "Значение");
    EXPECT_NE(VistFind(rows, "Т/с №1 Уставка по температуре [°C]"), nullptr);
    EXPECT_EQ(VistFind(rows, "Т/с №2 Уставка по давлению [ат]") != nullptr, systems > 1) << systems;
    EXPECT_EQ(VistFind(rows, "Т/с №3 Уставка по давлению [ат]") != nullptr, systems > 2) << systems;
    EXPECT_EQ(VistFind(rows, "Интерфейс удаленного доступа")->value, "Неизвестное значение:7");
  }
}

TEST(VistModbusMap, MasksChannelsAndTheConverterCodes) {
  std::vector<uint8_t> spec(152, 0);
  spec[15] = 0x05;      // type bits 0 and 2
  spec[16 + 29] = 25;   // time constant 25 / 10 = 2
  spec[16 + 5 + 3] = 150;
  spec[16 + 9] = 1;     // flow limit 150 with one decimal: 15.0
  // A sensor code without a name, shown as "Неизвестно"; a zero code gives "Pt100 W1.3910".
  spec[115] = 9;
  heat::VistModbusRows rows;
  heat::VistSystemSpecRows(2, heat::VistImage(spec), heat::VistImage(std::vector<uint8_t>(10, 0)), rows);
  const std::vector<std::string> names = VistNames(rows);
  EXPECT_EQ(rows.rows()[0].name, "Cпецификации теплосистемы №2");
  const heat::VistModbusRow* type = VistFind(rows, "Тип теплосистемы (набор параметров)");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->value, "0x00000005");
  EXPECT_TRUE(type->bold);
  // The names of the set mask bits come straight after the type row, one row each: bit 0, then bit
  // 2, with nothing for the clear bit 1.
  const size_t at = static_cast<size_t>(type - rows.rows().data());
  EXPECT_EQ(rows.rows()[at + 1].value, "Объемный расход №1");
  EXPECT_EQ(rows.rows()[at + 2].value, "Температура №1");
  EXPECT_TRUE(rows.rows()[at + 3].bold);  // the next channel block's title
  EXPECT_EQ(VistFind(rows, "Постоянная времени для турбинного расходомера [с]")->value, "2");
  EXPECT_EQ(VistFind(rows, "Верхний предел по расходу [м3/ч]")->value, "15.0");
  EXPECT_EQ(VistFind(rows, "Тип термопреобразователя №4")->value, "Неизвестно");
  EXPECT_EQ(VistFind(rows, "Тип термопреобразователя")->value, "Pt100 W1.3910");
}

TEST(VistModbusMap, ArchiveRecordsFollowTheParameterMask) {
  // Byte 0 of a record comes before the parameters, which follow from byte 1 in the order of their
  // mask bits. For bit 7, bytes 1 and 2 are 0x020B = 523, shown as 52.3; for bit 1, bytes 1 to 4
  // are 0x04D2 = 1234, shown as 1.234.
  struct Case {
    uint32_t mask;
    std::vector<uint8_t> record;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      // Bits 20 and 21: the reserved three bytes, then the accounted time at byte 4.
      {(1u << 20) | (1u << 21), {0, 9, 9, 9, 25}, "Общее учтенное время [ч]", "0.25"},
      // A zero error field, then the next parameter four bytes further on.
      {(1u << 15) | (1u << 16), {0, 0, 0, 0, 0, 50}, "Время расхода < min [ч]", "0.50"},
      {(1u << 15), {0, 0, 0, 0, 0}, "Критические ошибки", "Нет"},
      {(1u << 7), {0, 0x02, 0x0B}, "Средняя температура 1 [°C]", "52.3"},
      {(1u << 1), {0, 0, 0, 0x04, 0xD2}, "Объем 1 [м3]", "1.234"},
  };
  // Three reserved bytes plus one of time make 4; the record's leading byte is not counted.
  EXPECT_EQ(heat::VistArchiveRecordSize((1u << 20) | (1u << 21)), 4);
  for (const Case& c : cases) {
    std::vector<uint8_t> header(96, 0);
    // The mask sits in header bytes 6 to 9, high byte first: bit 15 alone gives 0x80 in byte 8.
    header[6] = static_cast<uint8_t>(c.mask >> 24);
    header[7] = static_cast<uint8_t>(c.mask >> 16);
    header[8] = static_cast<uint8_t>(c.mask >> 8);
    header[9] = static_cast<uint8_t>(c.mask);
    header[58] = 3;
    heat::VistModbusRows rows;
    heat::VistArchiveRecordRows(1, 7, heat::VistImage(header), heat::VistImage(c.record), rows);
    EXPECT_EQ(rows.rows()[0].name, "Запись 7 архивного файла теплосистемы 1");
    const heat::VistModbusRow* row = VistFind(rows, c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->value, c.value) << c.name;
  }
}

TEST(VistModbusMap, ClockHeaderAndOddOffsets) {
  heat::VistModbusRows rows;
  heat::VistClockRows(heat::VistImage(std::vector<uint8_t>{12, 30, 5, 7, 3, 24}), rows);
  EXPECT_EQ(VistFind(rows, "Текущая дата")->value, "07/03/24");
  EXPECT_EQ(VistFind(rows, "Текущее время")->value, "12:30:05");
  const heat::VistImage image(std::vector<uint8_t>{0, 0x12, 0x34, 0x56, 0x78});
  EXPECT_EQ(image.Word(1), 0x1234);
  EXPECT_EQ(image.Long(1), 0x12345678u);
  EXPECT_EQ(image.Word(4), 0x7800);  // beyond the image: zeros
  EXPECT_EQ(image.Long(3), 0x56780000u);
  // The largest offset there is: adding 1 to it wraps to 0, so a bounds check that adds before
  // comparing would let it through.
  EXPECT_EQ(image.Byte(static_cast<size_t>(-1)), 0);
  EXPECT_EQ(heat::VistImage(std::vector<uint8_t>{'A', 'B'}).Text(0, 21), "AB");
  std::vector<uint8_t> header(96, 0);
  header[57] = 0xFF;  // the energy total is signed: -1 with no decimals
  // Bytes of 0xFF are -1 when signed; read as unsigned, the total would be a huge positive number.
  for (size_t i = 50; i < 58; ++i) header[i] = 0xFF;
  heat::VistModbusRows header_rows;
  heat::VistArchiveHeaderRows(3, heat::VistImage(header), header_rows);
  EXPECT_EQ(VistFind(header_rows, "Тепловая энергия нарастающим итогом [Гкал]")->value, "-1.000");
  EXPECT_EQ(VistFind(header_rows, "Набор архивируемых параметров")->value, "0x00000000");
}

}  // namespace
