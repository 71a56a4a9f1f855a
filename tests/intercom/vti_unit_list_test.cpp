// The live unit list: rows grow with the reports, only addresses 0..63 are
// stored, the refresh after the controller's search, colours, markers and
// the call reports to the dispatch server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intercom/vti_unit_list.h"

namespace {

using intercom::VtiRowEffects;
using intercom::VtiUnitList;

// Feeds hand-made panel reports to a unit list and checks the grid rows, stored status and
// dispatch lines that result. Report packs the state bytes, calls ShowPanelRow and gathers the
// lines it returns. The list and row0 carry over from one report to the next, so the order of
// reports within a test matters.
struct UnitListStand {
  VtiUnitList list;
  uint8_t row0 = 0;
  bool link = true;
  std::vector<std::string> lines;

  VtiRowEffects Report(uint8_t row, uint8_t flags, uint8_t extra = 0, uint8_t s1 = 0, uint8_t s2 = 0,
                       uint8_t s3 = 0) {
    const uint8_t state[4] = {flags, s1, s2, s3};
    VtiRowEffects effects = list.ShowPanelRow(row, state, extra, row0, link, "12:00:00");
    lines.insert(lines.end(), effects.dispatch_lines.begin(), effects.dispatch_lines.end());
    return effects;
  }
};

TEST(VtiUnitList, RowSeventyGrowsTheGridButIsNotStored) {
  UnitListStand stand;
  uint8_t info[16] = {2};
  info[12] = 29;
  ASSERT_TRUE(stand.list.TakeInformation(info));
  stand.Report(70, 0x21, 0, 5, 100, 0);
  EXPECT_EQ(stand.list.UnitCount, 71);
  ASSERT_EQ(stand.list.rows.size(), 71u);
  EXPECT_EQ(stand.list.rows[70].cells[0], "70");
  EXPECT_EQ(stand.list.rows[70].cells[1], "ЛЗИ");
  EXPECT_EQ(stand.list.rows[70].cells[2], "5-100");
  EXPECT_EQ(stand.list.rows[70].cells[3], "ВЫЗОВ");
  // This has to run before row 3 reports, because that report does store a status byte.
  for (const auto& unit : stand.list.UnitStatus)
    for (uint8_t byte : unit) EXPECT_EQ(byte, 0);
  stand.Report(3, 0x20);
  EXPECT_EQ(stand.list.rows[3].cells[2], "-") << "a unit without a serial number";
  EXPECT_EQ(stand.list.UnitStatus[3][0], 0x20);
}

TEST(VtiUnitList, SearchEndingOnRowZeroAsksForARefresh) {
  UnitListStand stand;
  stand.Report(0, 0xA4);
  EXPECT_EQ(stand.row0, 0xA4);
  EXPECT_EQ(stand.list.rows[0].colour, intercom::kVtiPaleBlue);
  stand.Report(2, 0x20);
  // Against the 0xA4 left by the first report, 0xA5 differs only in bit 0. It yields the refresh
  // and is not stored.
  const VtiRowEffects effects = stand.Report(0, 0xA5);
  EXPECT_TRUE(effects.refresh);
  EXPECT_EQ(stand.list.UnitStatus[0][0], 0xA4) << "nothing else is done with that report";
  EXPECT_FALSE(stand.Report(0, 0xA3).refresh);
}

TEST(VtiUnitList, TwoCallingUnitsReportOneCallAndItsEnd) {
  UnitListStand stand;
  stand.Report(3, 0x21);
  stand.Report(4, 0x21);
  EXPECT_EQ(stand.list.rows[3].colour, intercom::kVtiLightYellow);
  ASSERT_EQ(stand.lines, (std::vector<std::string>{"553 CAL 3"}));
  // Row 5 reports without bit 0 and that closes the call, though rows 3 and 4 sent nothing
  // further; the END line names unit 3, as the CAL line did.
  stand.Report(5, 0x20);
  EXPECT_EQ(stand.lines, (std::vector<std::string>{"553 CAL 3", "554 END 3"}));
  EXPECT_EQ(stand.list.CallActive, 0);

  UnitListStand quiet;
  quiet.link = false;
  quiet.Report(3, 0x21);
  quiet.Report(5, 0x20);
  EXPECT_TRUE(quiet.lines.empty()) << "nothing is posted without the dispatch link";
}

TEST(VtiUnitList, ColoursAndMarkersFollowTheFirmware) {
  for (int minor : {23, 24}) {
    UnitListStand stand;
    uint8_t info[16] = {40};
    info[12] = static_cast<uint8_t>(minor);
    stand.list.TakeInformation(info);
    // Minors 23 and 24 sit on either side of a layout change: rows 13, 14 and 27 become 17, 18 and
    // 35.
    const int a = minor < 24 ? 13 : 17;
    const int b = minor < 24 ? 14 : 18;
    const int c = minor < 24 ? 27 : 35;
    stand.Report(0, 0xA5, 0x03);
    stand.Report(static_cast<uint8_t>(a), 0xA1, 0x03);
    EXPECT_TRUE(stand.list.rows[a].marker) << minor;
    stand.Report(static_cast<uint8_t>(b), 0xA1, 0x01);
    // Row b must have reported first: its 0x01 against 0x03 here differs in bit 1, so there is no
    // marker until row c sends 0x01 too.
    stand.Report(static_cast<uint8_t>(c), 0xA1, 0x03);
    EXPECT_FALSE(stand.list.rows[c].marker) << "bit 1 differs from row B's";
    stand.Report(static_cast<uint8_t>(c), 0xA1, 0x01);
    EXPECT_TRUE(stand.list.rows[c].marker) << minor;
  }
  UnitListStand colours;
  // Bit 0x20 is clear in this report and in row 7's; bit 2 alone makes the row white instead of
  // pink.
  colours.Report(6, 0x04);
  EXPECT_EQ(colours.list.rows[6].colour, intercom::kVtiWhite) << "an absent ЛЗИ with bit 2";
  colours.Report(7, 0x00);
  EXPECT_EQ(colours.list.rows[7].colour, intercom::kVtiPink);
  EXPECT_TRUE(colours.Report(8, 0x22).want_recording);
  colours.Report(9, 0x30);
  EXPECT_EQ(colours.list.rows[9].colour, intercom::kVtiPaleGreen);
  EXPECT_EQ(colours.list.rows[9].cells[6], "1");
}

}  // namespace
