// The equipment-table model: rows, the table's edits and its checksums.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/equipment_table.h"

namespace {

// TEMP and ADD are not set here, so they keep the values a fresh SZvdRow has.
SZvdRow MakeRow(uint8_t number, uint8_t addr, uint8_t type, uint8_t state = 0x10, uint8_t left = 0,
                uint8_t right = 0) {
  SZvdRow r;
  r.number = number;
  r.ADDR = addr;
  r.TYPE = type;
  r.STATE = state;
  r.LEFT = left;
  r.RIGHT = right;
  return r;
}

// Row i gets address 10 + i, so after a renumbering the address still tells which row a record
// came from. An ASSERT that fails here leaves only this helper, and the calling test goes on with
// a shorter table.
void Fill(TZVDList& t, int n) {
  for (int i = 0; i < n; ++i) ASSERT_TRUE(t.SetRow(MakeRow(static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), 1)));
}

TEST(SZvdRow, EmptyRowLettersTemperatureAndTypeNames) {
  SZvdRow r;
  EXPECT_EQ(r.TYPE, 255);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.STATE, 0);
  EXPECT_EQ(r.StateLetters(), "");
  r.STATE = 0xFF;
  EXPECT_EQ(r.StateLetters(), "СНВОМК");
  // Two bits are set but only one letter comes back, and 0xFF gives six letters for eight bits:
  // some bits of STATE have no letter.
  r.STATE = 0x21;
  EXPECT_EQ(r.StateLetters(), "В");

  for (int t : {1, 2, 3, 4, 7, 13, 14, 18, 19, 20, 29, 31, 32}) {
    r.TYPE = static_cast<uint8_t>(t);
    EXPECT_TRUE(r.HasTemperature()) << t;
  }
  for (int t : {0, 5, 6, 8, 9, 24, 30, 33, 255}) {
    r.TYPE = static_cast<uint8_t>(t);
    EXPECT_FALSE(r.HasTemperature()) << t;
  }

  r.TYPE = 0;
  EXPECT_EQ(GetEquipmentTypeName(r), "нет");
  r.TYPE = 9;
  EXPECT_EQ(GetEquipmentTypeName(r), "ОМВР");
  r.TYPE = 33;
  EXPECT_EQ(GetEquipmentTypeName(r), "ФНВ-МЕ");
  // 33 is the last type checked that has a name; 34 gets the fallback "?" instead of an empty
  // text.
  r.TYPE = 34;
  EXPECT_EQ(GetEquipmentTypeName(r), "?");
}

TEST(SZvdRow, ChannelKinds) {
  struct Case {
    uint8_t type, left, right;
    // Channel n is bit n-1 of LEFT or RIGHT, so channel 7 of type 3 tests 0x40. Type 24 spreads
    // its channels over both bytes: channel 8 is 0x80 of LEFT and channel 16 is 0x80 of RIGHT.
    // Types 1 and 13 answer for channel 0 whatever the bytes hold, and the numbers 17 and -1 must
    // give 0 even with every bit set.
    int channel;
    // The result depends on which byte has the channel's bit. On type 32, LEFT alone gives 1,
    // RIGHT alone 2 and both 4; on type 29 both give 3. Type 3 needs the LEFT bit: RIGHT alone
    // gives 0.
    int kind;
  } cases[] = {
      {1, 0, 0, 0, 1},        {13, 0, 0, 0, 1},       {1, 0xFF, 0xFF, 1, 0},  {3, 0, 0, 0, 0},
      {3, 0x01, 0x00, 1, 1},  {3, 0x01, 0x01, 1, 2},  {3, 0x00, 0x01, 1, 0},  {3, 0xFF, 0xFF, 6, 0},
      {3, 0x40, 0x00, 7, 3},  {3, 0x00, 0xFF, 7, 0},  {4, 0x04, 0, 3, 4},     {4, 0x00, 0, 3, 0},
      {24, 0x00, 0x80, 16, 1}, {24, 0x80, 0x00, 8, 1}, {24, 0x00, 0x00, 16, 0}, {29, 0x02, 0x02, 2, 3},
      {29, 0x00, 0x02, 2, 2}, {30, 0x08, 0x08, 4, 2}, {30, 0x08, 0x00, 4, 1}, {31, 0x80, 0x80, 8, 3},
      {31, 0x80, 0x00, 8, 1}, {31, 0x00, 0x80, 8, 3}, {31, 0x00, 0x00, 8, 0}, {31, 0x01, 0x01, 1, 2},
      {32, 0x01, 0x01, 1, 4}, {32, 0x01, 0x00, 1, 1}, {32, 0x00, 0x01, 1, 2}, {5, 0xFF, 0xFF, 1, 0},
      {30, 0xFF, 0xFF, 17, 0}, {30, 0xFF, 0xFF, -1, 0},
  };
  for (const Case& c : cases) {
    SZvdRow r = MakeRow(0, 1, c.type, 0, c.left, c.right);
    EXPECT_EQ(r.ChannelKind(c.channel), c.kind)
        << "type " << int(c.type) << " L " << int(c.left) << " R " << int(c.right) << " ch " << c.channel;
  }
}

TEST(TZVDList, SetRowModifiedFlagAndCapacity) {
  TZVDList t(3);
  EXPECT_EQ(t.NextRowNumber(), 0);
  EXPECT_FALSE(t.IsModified());
  Fill(t, 3);
  EXPECT_TRUE(t.IsModified());
  EXPECT_EQ(t.NextRowNumber(), 3);
  // The capacity limits new numbers only; replacing a row that is already there needs no free
  // place, as the write to row 1 below shows.
  EXPECT_FALSE(t.SetRow(MakeRow(7, 1, 1)));  // full, new number
  // The flag is cleared first so that the next check can show that storing an identical row does
  // not set it again.
  t.SetModified(false);
  SZvdRow same;
  ASSERT_TRUE(t.GetRow(1, &same));
  EXPECT_TRUE(t.SetRow(same));
  EXPECT_FALSE(t.IsModified());
  same.RIGHT ^= 1;
  EXPECT_TRUE(t.SetRow(same));  // overwrite works when full
  EXPECT_TRUE(t.IsModified());
  EXPECT_EQ(t.count(), 3);

  t.SetModified(false);
  // UpdateRow, unlike SetRow, never adds: an unknown number fails. The second call passes the
  // bytes row 1 already holds, so the flag stays clear.
  EXPECT_FALSE(t.UpdateRow(9, same));
  EXPECT_TRUE(t.UpdateRow(1, same));
  EXPECT_FALSE(t.IsModified());

  TZVDList u(4);
  int number = -1;
  // The arguments are type, address, LEFT and RIGHT. The table picks the number itself, 0 for the
  // first device, and sets STATE to 0x10.
  ASSERT_TRUE(u.AddDevice(3, 44, 0x0F, 0x01, &number));
  EXPECT_EQ(number, 0);
  SZvdRow r;
  ASSERT_TRUE(u.GetRow(0, &r));
  EXPECT_EQ(r.STATE, 0x10);
  EXPECT_EQ(r.ADDR, 44);
  EXPECT_EQ(r.LEFT, 0x0F);
  EXPECT_FALSE(u.GetRow(1, &r));
}

TEST(TZVDList, DeleteAndInsertRenumber) {
  TZVDList t(256);
  Fill(t, 5);
  // The addresses 10, 11, 12, 13, 14 become 10, 11, 13, 14, and the numbers close up so that each
  // row's number equals its index again.
  ASSERT_TRUE(t.DeleteRow(2));
  ASSERT_EQ(t.count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.at(i).number, i);
  EXPECT_EQ(t.at(2).ADDR, 13);  // former row 3
  EXPECT_EQ(t.at(3).ADDR, 14);
  EXPECT_FALSE(t.DeleteRow(9));

  TZVDList u(256);
  Fill(u, 3);
  // The row to insert before must exist. With rows 0 to 2, number 3 is refused, so this call
  // cannot append.
  EXPECT_EQ(u.InsertRowBefore(3), -1);
  int at = u.InsertRowBefore(1);
  ASSERT_EQ(at, 1);
  ASSERT_EQ(u.count(), 4);
  EXPECT_EQ(u.at(1).number, 1);
  // The new row is a copy of the row it pushes down with only TYPE reset to 0, so until it is
  // edited two rows carry address 11.
  EXPECT_EQ(u.at(1).TYPE, 0);
  EXPECT_EQ(u.at(1).ADDR, 11);  // keeps the former row 1's bytes
  EXPECT_EQ(u.at(2).number, 2);
  EXPECT_EQ(u.at(2).ADDR, 11);
  EXPECT_EQ(u.at(2).TYPE, 1);
  EXPECT_EQ(u.at(3).number, 3);
  EXPECT_EQ(u.at(3).ADDR, 12);

  TZVDList empty(4);
  EXPECT_EQ(empty.InsertRowBefore(0), -1);
  TZVDList full(256);
  Fill(full, 255);
  // The insert is refused at 255 rows although the capacity is 256.
  EXPECT_EQ(full.InsertRowBefore(0), -1);
}

TEST(TZVDList, ChecksumsBothForms) {
  TZVDList t(256);
  EXPECT_EQ(t.SumAddrType(), 0);
  EXPECT_EQ(t.CrcAddrType(), 0);
  EXPECT_EQ(t.SumStateLinks(), 0);
  EXPECT_EQ(t.CrcStateLinks(), 0);

  ASSERT_TRUE(t.SetRow(MakeRow(0, 5, 1, 0xF0, 3, 4)));
  ASSERT_TRUE(t.SetRow(MakeRow(1, 6, 2, 0x8F, 7, 8)));
  // The row count is the first term: 2 + 5 + 1 + 6 + 2 = 16.
  EXPECT_EQ(t.SumAddrType(), 2 + 5 + 1 + 6 + 2);
  // STATE is added without its top bit: 0xF0 counts as 0x70 and 0x8F as 0x0F, which makes 149 in
  // all.
  EXPECT_EQ(t.SumStateLinks(), 3 + 4 + 0x70 + 7 + 8 + 0x0F);
  // CRC forms: the count, then the rows from the last down.
  uint16_t crc = Crc16Step(2, 0);
  // Within a row TYPE goes in before ADDR, and row 1 before row 0. A CRC depends on the order, so
  // a change of either gives another value.
  for (uint8_t b : {uint8_t{2}, uint8_t{6}, uint8_t{1}, uint8_t{5}}) crc = Crc16Step(b, crc);
  EXPECT_EQ(t.CrcAddrType(), crc);
  // This CRC starts without the count and takes LEFT, RIGHT, STATE for each row. It keeps only the
  // bits 0x30 of STATE, fewer than the sum does: 0x8F becomes 0x00 and 0xF0 becomes 0x30.
  crc = 0;
  for (uint8_t b : {uint8_t{7}, uint8_t{8}, uint8_t{0x00}, uint8_t{3}, uint8_t{4}, uint8_t{0x30}})
    crc = Crc16Step(b, crc);
  EXPECT_EQ(t.CrcStateLinks(), crc);

  // The additive sums wrap at 16 bits.
  TZVDList big(256);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(big.SetRow(MakeRow(static_cast<uint8_t>(i), 255, 254, 0xFF, 255, 255)));
  // The count enters as 256, not cut to a byte: 256 + 256 * 509 = 130560, which wraps to 65024.
  EXPECT_EQ(big.SumAddrType(), static_cast<uint16_t>(256 + 256 * (255 + 254)));
  EXPECT_EQ(big.SumStateLinks(), static_cast<uint16_t>(256 * (255 + 255 + 127)));
}

TEST(TZVDList, FindOmvrRow) {
  TZVDList t(8);
  int station = -1, site = -1;
  EXPECT_FALSE(t.FindOmvrRow(&station, &site));
  ASSERT_TRUE(t.SetRow(MakeRow(0, 1, 1)));
  ASSERT_TRUE(t.SetRow(MakeRow(1, 2, 9, 0x10, 17, 42)));
  ASSERT_TRUE(t.SetRow(MakeRow(2, 3, 9, 0x10, 1, 2)));
  // The first row of TYPE 9 wins, with LEFT as the station and RIGHT as the site; row 2 is
  // ignored.
  EXPECT_TRUE(t.FindOmvrRow(&station, &site));
  EXPECT_EQ(station, 17);
  EXPECT_EQ(site, 42);
}

TEST(TZVDList, DuplicateAddressesRespectSubLines) {
  TZVDList t(16);
  ASSERT_TRUE(t.SetRow(MakeRow(0, 7, 1)));
  // On a TYPE 8 row LEFT is the number of rows after it that form its sub-line, here rows 2 to 4.
  ASSERT_TRUE(t.SetRow(MakeRow(1, 20, 8, 0x10, 3)));  // sub-line of three rows
  ASSERT_TRUE(t.SetRow(MakeRow(2, 7, 2)));
  ASSERT_TRUE(t.SetRow(MakeRow(3, 7, 3)));
  ASSERT_TRUE(t.SetRow(MakeRow(4, 7, 4)));
  auto legend = [](uint8_t row, uint8_t channel) { return row == 2 ? std::string("Подвал") : std::string(); };
  std::string out;
  // The report lists pairs, not groups: three rows with one address give 2-3, 2-4 and 3-4, two
  // lines each, so a row appears once for every partner.
  ASSERT_TRUE(t.ReportDuplicateAddresses(0, t.count(), &out, legend));
  // Inside the sub-line rows 2, 3 and 4 share address 7; row 0 outside it
  // is not compared with them.
  EXPECT_EQ(out,
            "Устройства с одинаковыми адресами:\r\n№\tАдрес\tТип\tНазвание\r\n"
            "2\t7\tЕГЗ2\tПодвал\r\n3\t7\tЛБН\t\r\n"
            "2\t7\tЕГЗ2\tПодвал\r\n4\t7\tТУО\t\r\n"
            "3\t7\tЛБН\t\r\n4\t7\tТУО\t\r\n");

  TZVDList clean(16);
  ASSERT_TRUE(clean.SetRow(MakeRow(0, 7, 1)));
  ASSERT_TRUE(clean.SetRow(MakeRow(1, 20, 8, 0x10, 3)));
  ASSERT_TRUE(clean.SetRow(MakeRow(2, 7, 2)));
  ASSERT_TRUE(clean.SetRow(MakeRow(3, 8, 3)));
  ASSERT_TRUE(clean.SetRow(MakeRow(4, 9, 0)));
  ASSERT_TRUE(clean.SetRow(MakeRow(5, 9, 0)));  // TYPE 0 rows are not compared
  std::string none;
  // An empty legend callback is accepted. With no duplicates the result is false and the text
  // stays empty, without the heading.
  EXPECT_FALSE(clean.ReportDuplicateAddresses(0, clean.count(), &none, {}));
  EXPECT_EQ(none, "");

  // Outer level: the controller row itself is compared with the others.
  TZVDList outer(16);
  ASSERT_TRUE(outer.SetRow(MakeRow(0, 20, 1)));
  // With LEFT 0 the sub-line has no rows, so both rows are on the same level.
  ASSERT_TRUE(outer.SetRow(MakeRow(1, 20, 8, 0x10, 0)));
  std::string text;
  EXPECT_TRUE(outer.ReportDuplicateAddresses(0, outer.count(), &text, {}));
  EXPECT_NE(text.find("0\t20\tЕГЗ1\t\r\n1\t20\tФНВ\t\r\n"), std::string::npos);
}

TEST(TZVDList, GlobalTableExists) {
  ASSERT_NE(CurrentZvdList, nullptr);
  // Row numbers are bytes, so 256 places hold every possible number.
  EXPECT_EQ(CurrentZvdList->capacity(), 256);
}

}  // namespace
