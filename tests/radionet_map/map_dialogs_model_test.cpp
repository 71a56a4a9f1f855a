// What the map's small windows decide without widgets: finding a tile by
// its text, the choice list, the marker's and a placed tile's bounds, and
// the recent polling servers of params.ini.

#include "radionet/map/map_dialogs_model.h"

#include <gtest/gtest.h>

#include "foundation/fast_ini_file.h"
#include "support/temp_dir.h"

namespace radionet {
namespace {

// The key holds the kind, the master index and the block id. A block leaves the master index at 0,
// and its id takes the number before the year.
MapTileKey KeyBlock(uint8_t year, uint16_t number, uint8_t kind = 1) { return {kind, 0, BLOCK_ID{number, year}}; }
// Kind 6 is the TDV-E, which is identified by its master index and carries an empty block id.
MapTileKey KeyTdve(uint8_t number) { return {6, number, BLOCK_ID{}}; }

TEST(MapDialogsModelTest, FindTakesYearNumberOrATdveNumber) {
  // 11-1 is there twice, at positions 1 and 3, and the number 3 belongs to both a block and a
  // TDV-E.
  const std::vector<MapTileKey> tiles = {KeyBlock(11, 3), KeyBlock(11, 1), KeyTdve(3), KeyBlock(11, 1, 5)};
  struct Case {
    const char* text;
    int found;
  };
  // The whole text has to fit one of the two forms, so "3a" does not pass for 3 and "11-" does not
  // pass for a year. The first match wins, which gives 1 for "11-1", and a lone "3" means the
  // TDV-E at 2.
  for (const Case& c : {Case{"11-1", 1}, Case{"3", 2}, Case{"11-3", 0}, Case{"12-1", -1}, Case{"4", -1},
                        Case{"x", -1}, Case{"11-", -1}, Case{"-1", -1}, Case{"3a", -1}, Case{"300", -1},
                        Case{"11-70000", -1}, Case{"", -1}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FindMapTile(tiles, c.text), c.found);
  }
}

TEST(MapDialogsModelTest, ChoiceListsSortAsTextByCategory) {
  const std::vector<MapTileKey> tiles = {KeyTdve(2), KeyBlock(11, 1), KeyTdve(10), KeyBlock(9, 7, 5), KeyBlock(11, 20)};
  // Category 0 takes every kind, 1 the blocks of kind 1, 2 those of kind 5 and 3 the TDV-Es. The
  // order is that of text, so "10" precedes "2".
  EXPECT_EQ(MapTileListLines(tiles, 0), (std::vector<std::string>{"10", "11-1", "11-20", "2", "9-7"}));
  EXPECT_EQ(MapTileListLines(tiles, 1), (std::vector<std::string>{"11-1", "11-20"}));
  EXPECT_EQ(MapTileListLines(tiles, 2), (std::vector<std::string>{"9-7"}));
  EXPECT_EQ(MapTileListLines(tiles, 3), (std::vector<std::string>{"10", "2"}));
}

TEST(MapDialogsModelTest, MarkerIsFourTimesTheTileAroundItsCentre) {
  // The centre is 100 + 25 = 125 and 50 + 21 = 71, half of 43 being cut to 21. The top comes out
  // as -15, so the marker may reach past the map's edge.
  EXPECT_EQ(MapFindMarkerRect({100, 50, 50, 43}), (MapRect{125 - 100, 71 - 86, 200, 172}));
  // The reverse step for placing: the point less half the tile, 300 - 25 and 200 - 21.
  EXPECT_EQ(MapPlacePosition(300, 200, 50, 43), (MapRect{275, 179, 50, 43}));
}

TEST(MapDialogsModelTest, RecentServersAreReadUpToTheEmptyAddressAndWrittenWithIt) {
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  // Record 2 has no address key: its default "?" keeps it; record 3's empty
  // address ends the list.
  ini.WriteString(kFendaKopSection, "Index", "1");
  ini.WriteString(kFendaKopSection, "Name0", "A");
  ini.WriteString(kFendaKopSection, "Ip0", "10.0.0.1");
  ini.WriteString(kFendaKopSection, "Name1", "B");
  ini.WriteString(kFendaKopSection, "Ip1", "fk.local");
  ini.WriteString(kFendaKopSection, "Port1", "1");
  ini.WriteString(kFendaKopSection, "Thread1", "15");
  ini.WriteString(kFendaKopSection, "Name2", "C");
  ini.WriteString(kFendaKopSection, "Name3", "D");
  ini.WriteString(kFendaKopSection, "Ip3", "");
  // A complete record beyond the end of the list, which must not be read although its address is
  // filled in.
  ini.WriteString(kFendaKopSection, "Name4", "E");
  ini.WriteString(kFendaKopSection, "Ip4", "10.0.0.4");
  FendaKopRecords r = ReadFendaKopRecords(ini);
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(FendaKopAddress(r.records[2]), "?");
  EXPECT_EQ(r.records[1].Port, 1);
  EXPECT_EQ(r.records[1].Thread, 15);
  EXPECT_EQ(FendaKopListLine(r.records[1]), "B (fk.local)");

  // The same name replaces its record; a new one is appended; both become current.
  StoreFendaKopRecord(r, MakeFendaKopDescription("B", "10.0.0.9", 0, 3));
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(FendaKopAddress(r.records[1]), "10.0.0.9");
  // Names are compared with regard to case: "b" is not "B", so it is appended as record 3.
  StoreFendaKopRecord(r, MakeFendaKopDescription("b", "10.0.0.8", 0, 0));
  EXPECT_EQ(r.index, 3);
  // The current record was the last one, so its deletion moves the current position back to 2.
  DeleteFendaKopRecord(r, 3);
  EXPECT_EQ(r.index, 2);
  // A position outside the list changes nothing.
  DeleteFendaKopRecord(r, 9);
  EXPECT_EQ(r.records.size(), 3u);
  WriteFendaKopRecords(ini, r);
  ASSERT_TRUE(ini.Save());
  TFastIniFile reread(dir.File("params.ini"));
  const FendaKopRecords again = ReadFendaKopRecords(reread);
  ASSERT_EQ(again.records.size(), 3u);
  EXPECT_EQ(again.index, 2);
  // The writer puts an empty address after the last record, and that is where the next reading
  // stops.
  EXPECT_EQ(reread.ReadString(kFendaKopSection, "Ip3", "x"), "");

  // Every record deleted, one typed: record 0, current 0.
  FendaKopRecords emptied = again;
  while (!emptied.records.empty()) DeleteFendaKopRecord(emptied, 0);
  // -1 means that no record is current, which holds only for an empty list here.
  EXPECT_EQ(emptied.index, -1);
  StoreFendaKopRecord(emptied, MakeFendaKopDescription("Z", "10.0.0.7", 0, 0));
  EXPECT_EQ(emptied.index, 0);
  ASSERT_EQ(emptied.records.size(), 1u);
}

}  // namespace
}  // namespace radionet
