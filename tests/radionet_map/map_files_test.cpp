// The radio map's ".rmap" file: "Setup" first, then the tiles' sections
// "0".."n" with their keys in order; reading stops at the first missing
// number; a tile's record comes back whole; a damaged file neither crashes
// nor makes the reader build what the file does not hold.

#include "radionet/map/map_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

// A retransmitter with a value in each group the file keeps for its kind: receivers, heard blocks
// and channels. The fractions used are exact in binary.
radionet::RadioBlockRecord Retransmitter() {
  radionet::RadioBlockRecord r;
  r.DeviceType = radionet::kKindRetransmitter;
  r.BlockId = BLOCK_ID{42, 11};
  r.Version = 7;
  r.Zona = 3;
  r.Noise = -101.5f;
  r.Snr = 9.5f;
  r.RtrStatus = "Активен";
  r.RtrLevelText = "-60/-61/-62/-63";
  r.RtrLastTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
  r.RtrTable.Add({BLOCK_ID{0, 0}, 1, -70.5f});
  r.RtrTable.Add({BLOCK_ID{5, 12}, 2, -80});
  FK_RECEIVER rec;
  rec.MasterIndex = 2;
  rec.LevelText = "-50/-55";
  rec.Packets = 300;
  rec.LastTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
  r.Receivers.Add(rec);
  // The same variable is changed and added again, so Add has to keep a copy. The second receiver
  // differs in its master index and retransmitter and repeats the level, packets and time of the
  // first.
  rec.MasterIndex = 0;
  rec.Retransmitter = BLOCK_ID{9, 10};
  r.Receivers.Add(rec);
  CS_INFO c;
  c.Name = "K1";
  c.Type = "Вход";
  c.Value = "1";
  c.Remark = "дверь";
  c.Active = 1;
  c.State = 2;
  c.Sc = -5;
  r.Channels.Add(c);
  c.Name = "K2";
  // The second channel has no remark, which lets the key test see that an empty remark gets no
  // key.
  c.Remark.clear();
  r.Channels.Add(c);
  return r;
}

// Version and Noise are given values on purpose: the file has no keys for them in a TDV-E's
// section, and the round trip must show them lost.
radionet::RadioBlockRecord Tdve() {
  radionet::RadioBlockRecord r;
  r.DeviceType = radionet::kKindTdve;
  r.MasterIndex = 4;
  r.Version = 12;
  r.Noise = -99;
  r.Adr = 17;
  r.Vcc = 12.5f;
  r.PacketCnt = 100;
  r.ErrorCrcCnt = 1;
  r.OverloadCnt = 2;
  r.ExchangeCnt = 3;
  r.ErrorExchangeCnt = 4;
  r.MasterState = "Ok";
  return r;
}

// The keys of a section in file order.
std::vector<std::string> KeysOf(const std::string& text, const std::string& section) {
  std::vector<std::string> keys;
  // The line end is part of the search, so a bracketed text inside a value is not taken for the
  // section's heading.
  const size_t start = text.find("[" + section + "]\r\n");
  if (start == std::string::npos) return keys;
  // The 4 stands for the two brackets, the carriage return and the line feed, so pos is at the
  // first key's line.
  size_t pos = start + section.size() + 4;
  // pos is always at the start of a line here, so a bracket inside a value does not end the
  // section. The loop counts on each line ending in a carriage return and a line feed.
  while (pos < text.size() && text[pos] != '[') {
    const size_t end = text.find("\r\n", pos);
    const std::string line = text.substr(pos, end - pos);
    keys.push_back(line.substr(0, line.find('=')));
    pos = end + 2;
  }
  return keys;
}

TEST(MapFiles, SavingWritesSetupThenTilesWithKeysInOrder) {
  const radionet::RadioBlockRecord rtr = Retransmitter();
  const radionet::RadioBlockRecord tdve = Tdve();
  const MAPSETUP setup{"plan.png", 1, 1, 0, 2, 1};
  // The section numbers follow the order of this list, not the kind: the TDV-E becomes "0" and the
  // retransmitter "1".
  const std::string text = radionet::MapFileBytes(setup, {{&tdve, 4, 4}, {&rtr, 100, 200}});
  ASSERT_EQ(text.find("[Setup]\r\n"), 0u);
  EXPECT_LT(text.find("[0]\r\n"), text.find("[1]\r\n"));
  EXPECT_EQ(KeysOf(text, "Setup"),
            (std::vector<std::string>{"Picture", "ShowPicture", "LinksVisible", "LinksBold", "LinkType", "BlockSize"}));
  // A TDV-E's section has its counters and MasterState but no Version, Zona or Noise, and none of
  // the Rtr keys.
  EXPECT_EQ(KeysOf(text, "0"),
            (std::vector<std::string>{"Type", "Id", "MasterIndex", "ReceiversCount", "Snr", "Adr", "Vcc", "PacketCnt",
                                      "ErrorCrcCnt", "OverloadCnt", "ExchangeCnt", "ErrorExchangeCnt", "MasterState",
                                      "CsiCount", "Left", "Top"}));
  // CsiRem0 is there and CsiRem1 is not, because K2's remark is empty. The counts stand before the
  // numbered keys they cover.
  EXPECT_EQ(KeysOf(text, "1"),
            (std::vector<std::string>{
                "Type",         "Id",          "MasterIndex",  "ReceiversCount", "RecId0",          "RecMasterIndex0",
                "RecLevelText0", "RecTimeLast0", "RecPacketsCnt0", "RecId1",       "RecMasterIndex1", "RecLevelText1",
                "RecTimeLast1", "RecPacketsCnt1", "Snr",         "Version",        "Zona",            "Noise",
                "RtrStatus",    "RtrLevelText", "RtrLastTime", "RtrCount",       "RtrId0",          "RtrZona0",
                "RtrLevel0",    "RtrId1",      "RtrZona1",     "RtrLevel1",      "CsiCount",        "CsiName0",
                "CsiType0",     "CsiVal0",     "CsiRem0",      "CsiActive0",     "CsiState0",       "CsiSc0",
                "CsiName1",     "CsiType1",    "CsiVal1",      "CsiActive1",     "CsiState1",       "CsiSc1",
                "Left",         "Top"}));
  // An id is written year first, so BLOCK_ID{42, 11} becomes 11-42.
  EXPECT_NE(text.find("Id=11-42\r\n"), std::string::npos);
  EXPECT_NE(text.find("RecId1=10-9\r\n"), std::string::npos);
  // Packet counts are written in hexadecimal with a dollar sign: 300 is $12C.
  EXPECT_NE(text.find("RecPacketsCnt0=$12C\r\n"), std::string::npos);
  // The TDV-E has no block id of its own, and its Id key is written all the same, as 0-0.
  EXPECT_NE(text.find("Id=0-0\r\n"), std::string::npos);
}

TEST(MapFiles, TilesComeBackWholeAndATdveLosesVersionAndNoise) {
  const radionet::RadioBlockRecord rtr = Retransmitter();
  const radionet::RadioBlockRecord tdve = Tdve();
  // The text is written and parsed in memory, without a file. The tiles are in the opposite order
  // to the key test, so the retransmitter is read first.
  const radionet::MapFileContent back =
      radionet::ParseMapFile(radionet::MapFileBytes(MAPSETUP{"p", 1, 0, 1, 1, 3}, {{&rtr, 100, 200}, {&tdve, 4, 5}}));
  EXPECT_EQ(back.setup, (MAPSETUP{"p", 1, 0, 1, 1, 3}));
  ASSERT_EQ(back.tiles.size(), 2u);
  const radionet::RadioBlockRecord& r = back.tiles[0].record;
  EXPECT_TRUE(back.tiles[0].read_whole);
  EXPECT_EQ(back.tiles[0].left, 100);
  EXPECT_EQ(back.tiles[0].top, 200);
  EXPECT_EQ(r.DeviceType, 5);
  EXPECT_EQ(r.BlockId.Value(), rtr.BlockId.Value());
  EXPECT_EQ(r.Version, 7);
  EXPECT_EQ(r.Zona, 3);
  EXPECT_FLOAT_EQ(r.Noise, -101.5f);
  EXPECT_FLOAT_EQ(r.Snr, 9.5f);
  EXPECT_EQ(r.RtrStatus, "Активен");
  EXPECT_EQ(r.RtrLevelText, rtr.RtrLevelText);
  EXPECT_EQ(r.RtrLastTime.date(), rtr.RtrLastTime.date());
  EXPECT_EQ(r.RtrLastTime.time(), rtr.RtrLastTime.time());
  ASSERT_EQ(r.RtrTable.Count(), 2);
  EXPECT_EQ(r.RtrTable.Get(1)->Id.Value(), (BLOCK_ID{5, 12}).Value());
  EXPECT_FLOAT_EQ(r.RtrTable.Get(0)->Level, -70.5f);
  ASSERT_EQ(r.Receivers.Count(), 2);
  EXPECT_EQ(r.Receivers.Get(0)->MasterIndex, 2);
  EXPECT_EQ(r.Receivers.Get(0)->Packets, 300u);
  EXPECT_EQ(r.Receivers.Get(0)->LastTime.date(), QDate(2026, 1, 2));
  EXPECT_EQ(r.Receivers.Get(0)->LastTime.time(), QTime(3, 4, 5));
  // A missing time is the zero date-time.
  EXPECT_EQ(back.tiles[1].record.RtrLastTime.date(), QDate(1899, 12, 30));
  // The second receiver was heard through a retransmitter, and its id must survive next to a
  // master index of 0.
  EXPECT_EQ(r.Receivers.Get(1)->Retransmitter.Value(), (BLOCK_ID{9, 10}).Value());
  ASSERT_EQ(r.Channels.Count(), 2);
  EXPECT_EQ(r.Channels.Get(0)->Remark, "дверь");
  EXPECT_EQ(r.Channels.Get(0)->Type, "Вход");
  EXPECT_EQ(r.Channels.Get(0)->Sc, -5);
  EXPECT_EQ(r.Channels.Get(1)->Remark, "");

  const radionet::RadioBlockRecord& t = back.tiles[1].record;
  EXPECT_EQ(t.MasterIndex, 4);
  // These two were 12 and -99 in the record that was saved. They have no keys in a TDV-E's
  // section, so the reader leaves them at 0.
  EXPECT_EQ(t.Version, 0);
  EXPECT_FLOAT_EQ(t.Noise, 0);
  EXPECT_EQ(t.Adr, 17);
  EXPECT_FLOAT_EQ(t.Vcc, 12.5f);
  EXPECT_EQ(t.ErrorExchangeCnt, 4);
  EXPECT_EQ(t.MasterState, "Ok");
}

TEST(MapFiles, ReadingStopsAtTheFirstMissingSection) {
  const radionet::MapFileContent c = radionet::ParseMapFile(
      "[Setup]\r\nBlockSize=2\r\n[0]\r\nType=3\r\nLeft=10\r\n[1]\r\nType=6\r\n[3]\r\nType=5\r\n");
  // There is no section 2, so section 3 is not reached although it is well formed.
  ASSERT_EQ(c.tiles.size(), 2u);
  EXPECT_EQ(c.tiles[0].record.DeviceType, 3);
  EXPECT_EQ(c.tiles[0].left, 10);
  EXPECT_EQ(c.tiles[1].record.DeviceType, 6);
  EXPECT_EQ(c.setup.BlockSize, 2);
}

TEST(MapFiles, DamagedSectionsAreReadAsFarAsTheyGo) {
  // A time that is no date stops that section; the next is still read.
  const radionet::MapFileContent c = radionet::ParseMapFile(
      "[0]\r\nType=1\r\nReceiversCount=1\r\nRecTimeLast0=99/99/2026 10:00:00\r\nLeft=50\r\n[1]\r\nType=2\r\n"
      "ReceiversCount=2000000000\r\nCsiCount=-4\r\nCsiName0=K1\r\nCsiName1=K1\r\nCsiCount=2\r\n");
  ASSERT_EQ(c.tiles.size(), 2u);
  EXPECT_FALSE(c.tiles[0].read_whole);
  // Left=50 stands in the section, but reading ended at the bad time before it got there, so the
  // position stays at its default.
  EXPECT_EQ(c.tiles[0].left, 0);
  EXPECT_TRUE(c.tiles[1].read_whole);
  // A count beyond what the section holds is not believed.
  EXPECT_LE(c.tiles[1].record.Receivers.Count(), 6);
  // The first CsiCount wins, and it is negative, so no channel is read even though two names and a
  // later count of 2 are present.
  EXPECT_EQ(c.tiles[1].record.Channels.Count(), 0);
}

TEST(MapFiles, CodePagesAndLineRulesOfTheSettingsFiles) {
  // Code page 1251 (as the map is written) and UTF-8 with a byte order mark.
  const std::string cp1251 = "[0]\r\nType=5\r\nRtrStatus=\xC0\xEA\xF2\xE8\xE2\xE5\xED\r\n";
  const std::string utf8 = "\xEF\xBB\xBF[0]\nType=5\nRtrStatus=Активен\n";
  // The second text also ends its lines with a bare line feed, so both kinds of line end have to
  // be accepted.
  for (const std::string& text : {cp1251, utf8}) {
    const radionet::MapFileContent c = radionet::ParseMapFile(text);
    ASSERT_EQ(c.tiles.size(), 1u);
    EXPECT_EQ(c.tiles[0].record.RtrStatus, "Активен");
  }
  // Keys without regard to the case of A-Z, the first of a name winning;
  // blanks before a line and after a key dropped; a long line read in
  // pieces of 511 bytes, its rest a line of its own.
  const radionet::MapFileContent c = radionet::ParseMapFile(
      "[setup]\r\nblocksize=3\r\n[0]\r\n  TYPE =6\r\nType=1\r\nMasterState=" + std::string(600, 'x') +
      "\r\nAdr=4\r\n");
  EXPECT_EQ(c.setup.BlockSize, 3);
  ASSERT_EQ(c.tiles.size(), 1u);
  // The indented "TYPE =6" comes first and so prevails over the plain Type=1 after it.
  EXPECT_EQ(c.tiles[0].record.DeviceType, 6);
  // The first piece of 511 bytes holds the 12 bytes of "MasterState=" and 499 of the 600 letters,
  // and the field keeps 31 of them. The other 101 letters form a line without an equals sign,
  // which does not disturb Adr after it.
  EXPECT_EQ(c.tiles[0].record.MasterState, std::string(31, 'x'));
  EXPECT_EQ(c.tiles[0].record.Adr, 4);
}

TEST(MapFiles, RecordsOfTheSameChannelNameCollapse) {
  const radionet::MapFileContent c = radionet::ParseMapFile(
      "[0]\r\nType=1\r\nCsiCount=3\r\nCsiName0=K1\r\nCsiVal0=a\r\nCsiName1=K2\r\nCsiName2=K1\r\nCsiVal2=c\r\n");
  ASSERT_EQ(c.tiles.size(), 1u);
  // Three records were announced, but the third has the name of the first.
  ASSERT_EQ(c.tiles[0].record.Channels.Count(), 2);
  // The later record replaces the earlier one at its place: K1 stays first and now has the value
  // "c" instead of "a".
  EXPECT_EQ(c.tiles[0].record.Channels.Get(0)->Value, "c");
}

TEST(MapFiles, WriteIsSafeAndAMissingFileReadsAsNothing) {
  testsupport::TempDir dir;
  const std::string path = dir.File("site.rmap");
  radionet::MapFileContent content;
  // Three empty tiles are put in beforehand, so it can be seen that a failed read leaves the
  // caller's content as it was.
  content.tiles.resize(3);
  EXPECT_FALSE(radionet::ReadMapFile(path, content));
  EXPECT_EQ(content.tiles.size(), 3u);

  const radionet::RadioBlockRecord tdve = Tdve();
  ASSERT_TRUE(radionet::WriteMapFile(path, MAPSETUP{}, {{&tdve, 1, 2}}));
  const std::string saved = testsupport::ReadFileBytes(path);
  // The hook is global, so it is taken out again right after the failing write. Otherwise later
  // writes would go through it too.
  sys::SetWriteFaultHookForTests([](const std::string&) { return 10L; });
  // This map has no tiles, so if any of it had reached the file, the comparison with the saved
  // bytes would fail.
  EXPECT_FALSE(radionet::WriteMapFile(path, MAPSETUP{}, {}));
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_EQ(testsupport::ReadFileBytes(path), saved);
  ASSERT_TRUE(radionet::ReadMapFile(path, content));
  // A successful read replaces the content rather than adding to it: the three tiles from before
  // are gone and the saved one is left.
  ASSERT_EQ(content.tiles.size(), 1u);
  EXPECT_EQ(content.tiles[0].top, 2);
}

}  // namespace
