// The variable table: accessors, view forms and the editing operations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbus/variable_table.h"

namespace {

using modbus::VariableTable;

// Returns the address cells as shown, so one comparison checks the row count, the order and the
// text form.
std::vector<std::string> Addresses(const VariableTable& t) {
  std::vector<std::string> out;
  for (const auto& row : t.Rows()) out.push_back(row.address);
  return out;
}

// Reading outside the table gives a fallback, -1 for an address and 0 for a value; writing there,
// a negative row included, changes nothing and adds no row.
TEST(VariableTable, AccessorsIgnoreRowsPastTheEnd) {
  VariableTable t;
  t.Append(10, modbus::kHoldingRegisters, "a");
  EXPECT_EQ(t.VariableAddress(1), -1);
  EXPECT_EQ(t.VariableValue(5), 0);
  t.SetValueText(3, "x");
  t.SetVariableAddress(-1, 7);
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.Row(0).value, "");
  EXPECT_EQ(modbus::RegisterTypeText(2), "Holding Register");
  EXPECT_EQ(modbus::RegisterTypeText(7), "?");
}

TEST(VariableTable, OffsetChangesOnlyTheRequestedAddress) {
  VariableTable t;
  t.Append(1, 2, "");
  t.Append(0, 2, "");
  t.offset = true;
  EXPECT_EQ(t.VariableAddress(0), 1);
  EXPECT_EQ(t.RequestAddress(0), 0);
  // Address 0 with the offset on gives 0 - 1 = -1: the result stays negative and does not wrap
  // round to 65535.
  EXPECT_EQ(t.RequestAddress(1), -1);
}

TEST(VariableTable, ViewTogglesRewriteEveryFilledCell) {
  VariableTable t;
  t.Append(10, 2, "");
  t.Append(300, 2, "");
  t.SetValueText(0, "No answer");
  // 4660 is 0x1234, so the value can be followed to hexadecimal and back to decimal.
  t.SetVariableValue(1, 4660);
  t.MutableRow(1).address.clear();
  t.SetHexValue(true);
  EXPECT_EQ(t.Row(0).value, "0x0000") << "an error text becomes 0";
  EXPECT_EQ(t.Row(1).value, "0x1234");
  t.SetHexAddress(true);
  EXPECT_EQ(t.Row(0).address, "0x000A");
  EXPECT_EQ(t.Row(1).address, "") << "an empty address cell stays empty";
  t.SetHexValue(false);
  EXPECT_EQ(t.Row(1).value, "4660");
}

// A zero or negative count adds nothing and returns 0. Otherwise the last address is start + count
// - 1, here 16 + 3 - 1 = 18.
TEST(VariableTable, AddRangeAddsConsecutiveAddressesOnly) {
  VariableTable t;
  EXPECT_EQ(t.AddRange(16, 0, 2, "d"), 0);
  EXPECT_EQ(t.AddRange(16, -3, 2, "d"), 0);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.AddRange(16, 3, 3, "d"), 3);
  EXPECT_EQ(Addresses(t), (std::vector<std::string>{"16", "17", "18"}));
  EXPECT_EQ(t.Row(2).type, 3);
  EXPECT_EQ(t.Row(2).description, "d");
}

TEST(VariableTable, EditingKeepsRowsInOrder) {
  VariableTable t;
  t.AddRange(1, 4, 2, "");
  // The copy goes behind its row with the address one higher: row 1 holds 2, so a second 3 appears
  // before the old one.
  t.InsertCopy(1);
  EXPECT_EQ(Addresses(t), (std::vector<std::string>{"1", "2", "3", "3", "4"}));
  // After the last variable too; beyond it nothing happens.
  EXPECT_TRUE(t.InsertCopy(4));
  EXPECT_FALSE(t.InsertCopy(6));
  EXPECT_EQ(Addresses(t), (std::vector<std::string>{"1", "2", "3", "3", "4", "5"}));
  t.Delete(5);
  t.Delete(2);
  // Row 9 does not exist, so this call changes nothing, as does the swap with row 4 below.
  t.Delete(9);
  EXPECT_EQ(Addresses(t), (std::vector<std::string>{"1", "2", "3", "4"}));
  t.SwapRows(0, 3);
  t.SwapRows(0, 4);
  EXPECT_EQ(Addresses(t), (std::vector<std::string>{"4", "2", "3", "1"}));
  t.SetVariableAddress(0, 0);
  // Stepping down from 0 wraps round to 65535.
  t.DecAddress(0);
  EXPECT_EQ(t.Row(0).address, "65535");
  t.IncAddress(1);
  EXPECT_EQ(t.Row(1).address, "3");
  t.Clear();
  EXPECT_EQ(t.Count(), 0);
}

TEST(VariableTable, PastesGiveConsecutiveAddresses) {
  VariableTable t;
  t.Append(100, 3, "copied");
  t.Append(7, 2, "");
  EXPECT_FALSE(t.Paste(0)) << "an empty copy buffer pastes nothing";
  t.Copy(0);
  EXPECT_TRUE(t.Paste(0));
  // The copy buffer survives a paste, so one Copy serves both, and the new rows get 101 and 102.
  EXPECT_TRUE(t.Paste(1));
  EXPECT_EQ(Addresses(t), (std::vector<std::string>{"100", "101", "102", "7"}));
  EXPECT_EQ(t.Row(2).type, 3);
  EXPECT_EQ(t.Row(2).description, "copied");
  t.ClearCopyBuffer();
  EXPECT_FALSE(t.Paste(0));
}

TEST(VariableTable, ChangeClearsTheReadMark) {
  VariableTable t;
  t.Append(5, 2, "");
  // The mark is made non-zero first, so the 0 expected below must come from Change.
  t.SetReadMark(0, 3);
  t.Change(0, 6, "new", 0);
  EXPECT_EQ(t.ReadMark(0), 0);
  EXPECT_EQ(t.Row(0).address, "6");
  EXPECT_EQ(t.Row(0).type, 0);
}

}  // namespace
