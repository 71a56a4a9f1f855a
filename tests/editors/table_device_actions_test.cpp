// What the equipment-table editor's device actions decide without a
// window: rows behind a subordinate controller, the testable types, the
// proposed free address and a subordinate controller's rows and legends
// made a site of their own.

#include <gtest/gtest.h>

#include "editors/table_device_actions.h"

namespace {

struct DeviceActionsRow {
  uint8_t number, addr, type, left;
};

void DeviceActionsFill(TZVDList& table, std::initializer_list<DeviceActionsRow> rows) {
  for (const DeviceActionsRow& r : rows) {
    SZvdRow row;
    row.number = r.number;
    row.ADDR = r.addr;
    row.TYPE = r.type;
    row.LEFT = r.left;
    ASSERT_TRUE(table.SetRow(row));
  }
}

TEST(TableDeviceActions, RowsBehindASubordinateControllerAndTheTestableTypes) {
  TZVDList table(256);
  std::initializer_list<DeviceActionsRow> rows = {{0, 1, 2, 0}};
  DeviceActionsFill(table, rows);
  for (uint8_t n = 1; n < 20; ++n) DeviceActionsFill(table, {{n, static_cast<uint8_t>(n + 1), 3, 0}});
  // Row 10 is a controller with five devices; its own row 12 is a TYPE 8
  // row too but belongs to it, so it opens no range of its own.
  DeviceActionsFill(table, {{10, 11, 8, 5}, {12, 13, 8, 6}});
  const struct {
    int row;
    bool behind;
  } kCases[] = {{9, false}, {10, false}, {11, true}, {13, true}, {15, true}, {16, false}, {17, false}, {18, false}};
  for (const auto& c : kCases) EXPECT_EQ(editors::IsBehindSubordinate(table, c.row), c.behind) << c.row;

  std::string testable;
  for (int type = 0; type < 40; ++type)
    if (editors::TestableRowType(static_cast<uint8_t>(type))) testable += std::to_string(type) + " ";
  EXPECT_EQ(testable, "2 3 4 5 6 7 9 10 11 12 16 17 18 19 21 22 24 29 30 31 32 ");
}

TEST(TableDeviceActions, TheProposedAddressIsTheLowestUnused) {
  TZVDList table(256);
  DeviceActionsFill(table, {{0, 2, 3, 0}, {1, 1, 3, 0}});
  EXPECT_EQ(editors::ProposeFreeAddress(table), 3);
  TZVDList full(256);
  for (int n = 0; n < 255; ++n) DeviceActionsFill(full, {{static_cast<uint8_t>(n), static_cast<uint8_t>(n + 1), 3, 0}});
  EXPECT_EQ(editors::ProposeFreeAddress(full), 0);
}

TEST(TableDeviceActions, ASubordinateControllersRowsAndLegendsAreRenumbered) {
  TZVDList table(256);
  for (uint8_t n = 0; n < 10; ++n) DeviceActionsFill(table, {{n, static_cast<uint8_t>(n + 1), 3, 0}});
  DeviceActionsFill(table, {{4, 5, 8, 3}});
  TLegendList legends(300);
  legends.Add(4, 0, "ФНВ-2");
  legends.Add(5, 0, "Первый");
  legends.Add(7, 2, "Канал 2 последнего");
  legends.Add(8, 0, "Уже не его");
  TZVDList out(256);
  TLegendList out_legends(300);
  ASSERT_TRUE(editors::CopySubordinateRows(table, legends, 4, &out, &out_legends));
  ASSERT_EQ(out.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.at(i).number, i);
    EXPECT_EQ(out.at(i).ADDR, i + 6);  // the former rows 5..7
  }
  EXPECT_EQ(out_legends.count(), 2);
  EXPECT_EQ(out_legends.GetText(0, 0), "Первый");
  EXPECT_EQ(out_legends.GetText(2, 2), "Канал 2 последнего");
  // Not a controller, or one without devices: nothing.
  EXPECT_FALSE(editors::CopySubordinateRows(table, legends, 3, &out, &out_legends));
  DeviceActionsFill(table, {{4, 5, 8, 0}});
  EXPECT_FALSE(editors::CopySubordinateRows(table, legends, 4, &out, &out_legends));
}

}  // namespace
