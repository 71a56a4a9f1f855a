// The Mercury 200/203 answer texts: each read's cells from its data bytes,
// the tables' cells, the shared indication, holiday and load-control texts,
// and the windows' meter addresses taken from their texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "electricity/merc200_session.h"
#include "electricity/merc200_texts.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string Merc200Cell(int flag, const Bytes& data, int row) {
  for (const auto& [r, text] : electricity::Merc200ReadCells(flag, data))
    if (r == row) return text;
  return "<none>";
}

// Finds a request by its row. An unknown row marks the test as failed, yet a reference must still
// be returned, so the first entry stands in and the test runs on.
const electricity::Merc203Read& Merc203ReadOf(int row) {
  for (const electricity::Merc203Read& read : electricity::Merc203Reads())
    if (read.row == row) return read;
  ADD_FAILURE() << "no row " << row;
  return electricity::Merc203Reads().front();
}

// The same row chooses the request and the cell, so a second row filled by that request can't be
// fetched through here.
std::string Merc203Cell(int row, const Bytes& data, char separator = ',') {
  for (const auto& [r, text] : electricity::Merc203ReadCells(Merc203ReadOf(row), data, separator))
    if (r == row) return text;
  return "<none>";
}

TEST(Merc200Texts, ReadsOfTheMercury200WindowFillTheirRows) {
  // The flag picks the read and the row picks one of its cells: flag 1 fills rows 1 and 2 from one
  // answer. Some bytes are printed as hex digits (0x05, 0x50 gives "05,50"), others as decimal
  // numbers (40 gives "40").
  struct Case {
    int flag;
    Bytes data;
    int row;
    std::string text;
  } cases[] = {
      {1, {0x03, 0x12, 0x34, 0x56, 0x15, 0x12, 0x25}, 1, "12:34:56"},
      {1, {0x03, 0x12, 0x34, 0x56, 0x15, 0x12, 0x25}, 2, "15/12/25 (день недели - 03)"},
      {2, {1, 2, 3, 40}, 3, "01-02-03-40"},
      {3, {0x05, 0x50}, 4, "05,50  кВт"},
      {5, {0x00}, 6, "Запрещено"},
      {5, {0x02}, 6, "Разрешено"},
      {6, {7}, 7, "07"},
      {8, {0, 0x12, 0x34, 0x56, 0, 0, 0x20, 0, 0, 0, 3, 0, 0, 0, 0, 0x40}, 9,
       "T1=00123456  T2=00002000  T3=00000300  T4=00000040 кВт"},
      {9, {2, 5, 0x11, 0x22, 0x33, 0x44}, 10, "02.05"},
      {9, {2, 5, 0x11, 0x22, 0x33, 0x44}, 11, "11223344"},
      {10, {0x03, 0x05}, 12, " 3.05  В"},
      {11, {0x00}, 13, "Cтандартная индикация"},
      {11, {0x05}, 13, " T1 T3"},
      {12, {2, 0x10, 0x20, 0x30, 1, 2, 0x24}, 14, "10:20:30  01/02/24"},
      {14, {3}, 16, "Управление нагрузкой"},
      {14, {9}, 16, "Func=9"},
      {15, {4}, 17, "4"},
      {16, {0x00, 0x07, 0x4A, 0x54}, 18, "00074A54"},
      {19, {0x55}, 21, "Управление по лимитам"},
      {19, {0xAA}, 21, "Выключено"},
      {19, {0x01}, 21, "Включено"},
      // An answer too short for its read shows zeros, never old bytes.
      {3, {}, 4, "00,00  кВт"},
  };
  for (const Case& c : cases) EXPECT_EQ(Merc200Cell(c.flag, c.data, c.row), c.text) << c.flag << "/" << c.row;
}

TEST(Merc200Texts, HolidayTablesShowTheirPairs) {
  const Bytes all_ff(16, 0xFF);
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += "FF/FF, ";
  EXPECT_EQ(electricity::MercHolidaysText(0, all_ff), eight);
  // Part 1 leaves out FF/FF pairs, whereas part 0 prints them. It also puts the separator before a
  // pair, not after it.
  EXPECT_EQ(electricity::MercHolidaysText(1, all_ff), "");
  Bytes second(16, 0xFF);
  second[2] = 0x01;
  second[3] = 0x05;
  EXPECT_EQ(electricity::MercHolidaysText(1, second), ", 01/05");
  // Starts as zeros, so the 0x01 and 0x05 found later must have been copied from the answer, at
  // the same positions.
  std::array<uint8_t, 16> kept{};
  electricity::Merc200ReadCells(18, second, &kept);
  EXPECT_EQ(kept[2], 0x01);
  EXPECT_EQ(kept[3], 0x05);
}

TEST(Merc200Texts, TablesAndIndication) {
  // The top two bits of the first byte give the tariff less one and the other six the hour digits:
  // 0x87 is 2 and 07, hence T3 at 07.
  EXPECT_EQ(electricity::Merc200ZonePointText(0x87, 0x30), "T3=07:30");
  EXPECT_EQ(electricity::Merc200ZonePointText(0xFF, 0x00), "-");
  EXPECT_EQ(electricity::Merc200ZonePointText(0x17, 0x45), "T1=17:45");
  // Each set bit adds a name: 0x81 has bits 0 and 7, giving T1 and DATE.
  EXPECT_EQ(electricity::MercIndicationText(0x81), " T1 DATE");
  const auto month = electricity::Merc200MonthEnergyCells(Bytes{0, 0, 0x12, 0x34, 0, 0, 0, 1});
  EXPECT_EQ(month[0], "00001234");
  EXPECT_EQ(month[1], "00000001");
  // Eight bytes cover just two tariffs of four bytes; the tariffs left without data read as zeros.
  EXPECT_EQ(month[3], "00000000");
  EXPECT_EQ(electricity::MercLoadControlCode("Выключено"), 0xAA);
  // Writing uses 0x00 for this text, although a read answer of 0x01 shows the same words.
  EXPECT_EQ(electricity::MercLoadControlCode("Включено"), 0x00);
  EXPECT_EQ(electricity::MercLoadControlCode("Управление по лимитам"), 0x55);
  EXPECT_EQ(electricity::MercLoadControlCode(""), -1);
}

TEST(Merc200Texts, Mercury203RowsFromTheirRequests) {
  EXPECT_EQ(electricity::Merc203Reads().size(), 29u);
  // Energy digits are split before the last two, without leading zeros: 00 12 34 56 becomes
  // 1234,56. The address is shown as a signed 32-bit number, so four 0xFF bytes give -1. Row 27
  // prints its bytes in reverse order.
  struct Case {
    int row;
    Bytes data;
    std::string text;
  } cases[] = {
      {1, {0x03, 0x12, 0x34, 0x56, 0x15, 0x12, 0x25}, "12:34:56  15/12/25 (день недели - 03)"},
      {2, {0x00, 0x07, 0x4A, 0x54}, "477780 (00074A54)"},
      {2, {0xFF, 0xFF, 0xFF, 0xFF}, "-1 (FFFFFFFF)"},
      {5, {0, 0x12, 0x34, 0x56, 0, 0, 0x20, 0, 0, 0, 0, 5, 0, 0, 0, 0}, "T1=1234,56 T2=20,00 T3=0,05 T4=0,00"},
      {8, {0x22, 0x05, 0x01, 0x25, 0x00, 0x12, 0x34}, "U=220,5В  I=1,25А  P=1234 Вт"},
      {9, {0x00, 0x00, 0x12, 0x34}, "001234  BAР"},
      {11, {0x00, 0x12, 0x34, 0x00, 0x00, 0x56}, "Вкл=1234 ч   ВЫКЛ=56 ч"},
      {14, {0xAA}, "Выключено"},
      {15, {2, 5, 0x11, 0x22, 0x33, 0x44}, "02.05"},
      {17, {0x15, 0x06, 0x21}, "15/06/21"},
      {18, {0x01, 0x90, 0xA5, 0x89}, "26256777"},
      {19, {0xAB, 0xCD}, "ABCD"},
      {22, {1, 0x08, 0x00, 0x00, 0x10, 0x01, 0x24}, "08:00:00  10/01/24"},
      {24, {0x81}, " T1 DATE"},
      {25, {5, 6, 7, 8}, "T1=5 T2=6 T3=7 T4=8"},
      {27, {0x12, 0x34, 0x56}, "563412"},
      {28, {1}, "Разрешено"},
  };
  for (const Case& c : cases) EXPECT_EQ(Merc203Cell(c.row, c.data), c.text) << c.row;
  // The separator passed in replaces the comma in both the voltage and the current.
  EXPECT_EQ(Merc203Cell(8, {0x22, 0x05, 0x01, 0x25, 0x00, 0x12, 0x34}, '.'), "U=220.5В  I=1.25А  P=1234 Вт");
  // Row 16 comes from the identification answer of row 15.
  const auto cells = electricity::Merc203ReadCells(Merc203ReadOf(15), Bytes{2, 5, 0x11, 0x22, 0x33, 0x44}, ',');
  // Stops the test here if the second cell is missing, since cells[1] is indexed next.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1].first, 16);
  EXPECT_EQ(cells[1].second, "11223344");
}

TEST(Merc200Texts, WindowsTakeTheirAddressFromTheText) {
  // A Mercury 200 keeps the last six digits, so 26241929 becomes 241929 = 0x03B109, while the
  // other model takes 1234567 whole. Spaces around the number are ignored, text without digits
  // gives zero, and the high byte comes first.
  struct Case {
    std::string text;
    bool is200;
    std::array<uint8_t, 4> bytes;
  } cases[] = {
      {"26241929", true, {0x00, 0x03, 0xB1, 0x09}},  // 241929
      {"00477780", true, {0x00, 0x07, 0x4A, 0x54}},
      {" 1234567 ", true, {0x00, 0x03, 0x94, 0x47}},  // 234567
      {"1234567", false, {0x00, 0x12, 0xD6, 0x87}},
      {"abc", true, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // No port is opened or polled, so null pointers suffice; the address must already be set by
    // the constructor.
    electricity::Merc200Session session(nullptr, nullptr, nullptr, 1, c.text, c.is200);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(session.Link.Request.Address[i], c.bytes[i]) << c.text << " " << i;
    EXPECT_EQ(session.ModelName, c.is200 ? "Меркурий-200" : "Меркурий-203");
  }
}

}  // namespace
