#include "site/equipment_table_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "site/legend_list.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

std::string Fixture(const std::string& name) { return testsupport::SourceFile("tests/site/data/" + name); }

std::string Cp(const std::string& utf8) { return cp::Utf8ToCp1251(utf8); }

SZvdRow MakeRow(uint8_t n, uint8_t addr, uint8_t type, uint8_t state, int8_t temp, uint8_t add, uint8_t left,
                uint8_t right) {
  SZvdRow r;
  r.number = n;
  r.ADDR = addr;
  r.TYPE = type;
  r.STATE = state;
  r.TEMP = temp;
  r.ADD = add;
  r.LEFT = left;
  r.RIGHT = right;
  return r;
}

TEST(ObjectCfgFile, GoldenRoundTripIsByteIdentical) {
  const std::string golden = ReadFileBytes(Fixture("object.cfg"));
  ASSERT_FALSE(golden.empty());
  TZVDList table(256);
  TChannelList channels(300);
  TLegendList legends(300);
  ASSERT_TRUE(ReadObjectCfg(Fixture("object.cfg"), &table, &channels));
  ASSERT_TRUE(legends.LoadFromFile(Fixture("object.leg")));
  EXPECT_EQ(table.count(), 20);
  EXPECT_EQ(channels.count(), 6);
  EXPECT_FALSE(table.IsModified());
  EXPECT_FALSE(channels.IsModified());
  EXPECT_EQ(table.stored_addr_type_crc, table.CrcAddrType());
  EXPECT_EQ(table.stored_state_links_crc, table.CrcStateLinks());

  // Spot checks of what was read.
  SZvdRow row;
  ASSERT_TRUE(table.GetRow(2, &row));
  EXPECT_EQ(row, MakeRow(2, 3, 4, 0x10, -5, 0, 3, 0));
  ASSERT_TRUE(table.GetRow(14, &row));
  EXPECT_EQ(row, MakeRow(14, 15, 30, 0x30, 24, 0, 0xFF, 0x0F));
  SZvdChannel c;
  ASSERT_TRUE(channels.FindByAddress(65535, 65535, 65535, 65535, &c));
  EXPECT_EQ(c.ChannelNum, 255);
  EXPECT_EQ(c.row, 19);
  EXPECT_EQ(c.Name(), "Имя с  пробелами");  // blanks inside the quotes stay
  EXPECT_EQ(c.Param, 7u);
  ASSERT_TRUE(channels.FindByAddress(1, 3, 0, 5, &c));
  EXPECT_EQ(c.Param, 4294967295u);
  EXPECT_EQ(c.row, 12);
  // Row 13's legend makes its line longer than a piece: the comment's tail
  // is not read as a channel.
  EXPECT_FALSE(channels.FindByRowAndNumber(13, 0, nullptr));
  ASSERT_TRUE(channels.FindByAddress(1, 3, 1, 3, &c));
  EXPECT_EQ(c.row, 13);

  TempDir dir;
  table.SetModified(true);
  ASSERT_TRUE(WriteObjectCfg(dir.File("object.cfg"), table, channels, &legends));
  EXPECT_FALSE(table.IsModified());
  EXPECT_EQ(ReadFileBytes(dir.File("object.cfg")), golden);
}

TEST(ObjectCfgFile, WriterLayoutOfRowsGapsAndOffMarker) {
  TZVDList table(256);
  TChannelList channels(300);
  TLegendList legends(300);
  ASSERT_TRUE(table.SetRow(MakeRow(0, 1, 3, 0x30, -7, 0, 15, 0)));
  ASSERT_TRUE(table.SetRow(MakeRow(1, 200, 8, 0x10, 0, 0, 0, 0)));
  ASSERT_TRUE(table.SetRow(MakeRow(3, 9, 9, 0x10, 0, 0, 0, 0)));  // number 2 missing
  ASSERT_TRUE(channels.AddChannel(4, 7, 8, 9, 10, 15, 3, "За таблицей", ""));
  ASSERT_TRUE(channels.AddChannel(1, 1, 0, 0, 1, 16, 0, "Шлейф", "12,15"));
  ASSERT_TRUE(legends.Add(0, 0, "Холл"));
  ASSERT_TRUE(legends.Add(0, 1, "не в файле таблицы"));
  const std::string text = cp::Cp1251ToUtf8(site::FormatObjectCfg(table, channels, &legends));
  const std::string expected =
      "; Это файл таблицы оборудования ФНВ для программы ORMIX\r\n"
      ";#№ ФНВ, ADDR, TYPE, STATE, TEMP, ADD, LEFT, RIGHT  ; строка таблицы оборудования ФНВ\r\n"
      ";  ChannelNum, A1.A2.A3.A4, DTYPE, \"ПК №n\", Param ; описание канала GorKev\r\n"
      "\r\n"
      "#  0,  1,  3, 48, -7,  0, 15,  0\t; [ЛБН выкл]  Холл\r\n"
      "  1,1.0.0.1,16,\"Шлейф\",0\r\n"
      "#  1,200,  8, 16,  0,  0,  0,  0\t; [ФНВ]  \r\n"
      "#  2,  0,255,  0,  0,  0,  0,  0\t; [?]  \r\n";
  EXPECT_EQ(text, expected);
}

TEST(ObjectCfgFile, ReaderCases) {
  struct Case {
    const char* name;
    std::string utf8;
    bool ok;
    int rows;
    int channels;
  };
  const Case cases[] = {
      {"blanks before '#'", "   \t#  0,  1,  3, 16, 21,  0, 15,  0 ; x\r\n", true, 1, 0},
      {"channel before any row belongs to row 0", "  5,1.2.3.4,15,\"A\",0\r\n#  0,  1,  3, 16, 21,  0, 15,  0\r\n",
       true, 1, 1},
      {"short row line fails, rows before stay",
       "#  0,  1,  3, 16, 21,  0, 15,  0\r\n#  1,  2,  3, 16, 21,  0, 15,  0\r\n#1,2,3\r\n#  3,  4,  3\r\n", false, 2, 0},
      {"comments and empty lines only", "; one\r\n\r\n   ;two\r\n", true, 0, 0},
      {"no final line end", "#  0,  1,  3, 16, 21,  0, 15,  0", true, 1, 0},
      {"row line missing fields reads 0", "#5,6,7,8,9,10,11", true, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TZVDList table(256);
    TChannelList channels(300);
    EXPECT_EQ(site::ParseObjectCfg(Cp(c.utf8), &table, &channels), c.ok);
    EXPECT_EQ(table.count(), c.rows);
    EXPECT_EQ(channels.count(), c.channels);
    // A failed read leaves the flags set.
    EXPECT_EQ(table.IsModified(), !c.ok);
  }
  TZVDList table(256);
  ASSERT_TRUE(site::ParseObjectCfg("#5,6,7,8,9,10,11", &table, nullptr));
  SZvdRow r;
  ASSERT_TRUE(table.GetRow(5, &r));
  EXPECT_EQ(r, MakeRow(5, 6, 7, 8, 9, 10, 11, 0));
}

// A damaged number in any field of a row or channel line refuses the whole
// file naming the file and the line; the lists shown before are kept (the
// old reader took "7x" as 7, "abc" and empty as 0, "300" as 44 and "-1" as
// 255, which made a row's TYPE the empty-row code).
TEST(ObjectCfgFile, DamagedNumberRefusesTheFileNamingItsLineAndKeepsTheLists) {
  const std::string good =
      "; head\r\n"
      "#  0,  1,  3, 16, 21,  0, 15,  3\t; [x]\r\n"
      "  1,1.2.3.4,15,\"A\",7\r\n"
      "#  1,  2,  3, 48,-19,  0, 63,  0\r\n";
  struct Field {
    int line;
    int index;  // the field's number on its line (from 0)
    std::vector<std::string> damages;
  };
  const std::vector<std::string> byte = {"abc", "", "7x", "-1", "256", "300", "70000", "0x10"};
  const std::vector<Field> fields = {
      {2, 0, byte}, {2, 1, byte}, {2, 2, byte}, {2, 3, byte},
      {2, 4, {"abc", "", "7x", "-129", "128", "300", "70000"}},
      {2, 5, byte}, {2, 6, byte}, {4, 7, byte},
      // A device's channel, 0..255: links are made to its number.
      {3, 0, {"abc", "", "7x", "-1", "256", "300", "70000", "2147483648", "-2147483649"}},
      {3, 1, {"abc", "", "7x", "-1", "65536", "70000"}},
      {3, 4, {"abc", "", "7x", "-1", "65536", "70000"}},
      {3, 5, byte},
      {3, 7, {"abc", "", "7x", "-1", "4294967296"}},
  };
  // The fields of a line are separated by ',' or '.' (a channel line's
  // name, field 6, is no number).
  auto with = [&](int line, int index, const std::string& value) {
    size_t start = 0;
    for (int n = 1; n < line; ++n) start = good.find('\n', start) + 1;
    const size_t end = good.find('\n', start);
    std::string text = good.substr(start, end - start);
    const size_t comment = text.find(';');
    std::string body = text.substr(0, comment == std::string::npos ? text.size() : comment);
    const std::string tail = text.substr(body.size());
    std::vector<std::pair<size_t, size_t>> spans;  // the numbers' places
    size_t at = body[0] == '#' ? 1 : 0;
    bool quoted = false;
    size_t begin = at;
    for (; at <= body.size(); ++at) {
      const char c = at < body.size() ? body[at] : ',';
      if (c == '"') quoted = !quoted;
      if (quoted) continue;
      if (c == ',' || c == '.' || c == '\r') {
        spans.emplace_back(begin, at);
        begin = at + 1;
        if (c == '\r') break;
      }
    }
    const auto [from, to] = spans[static_cast<size_t>(index)];
    body = body.substr(0, from) + value + body.substr(to);
    return good.substr(0, start) + body + tail + good.substr(end);
  };
  TempDir dir;
  const std::string path = dir.File("object.cfg");
  {
    // The good file reads, and the helper rebuilds it unchanged.
    TZVDList table(256);
    TChannelList channels(300);
    ASSERT_EQ(with(2, 2, "  3"), good);
    ASSERT_EQ(with(3, 7, "7"), good);
    WriteFileBytes(path, good);
    ASSERT_TRUE(ReadObjectCfg(path, &table, &channels));
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(channels.count(), 1);
  }
  for (const Field& field : fields) {
    for (const std::string& damage : field.damages) {
      SCOPED_TRACE("line " + std::to_string(field.line) + " field " + std::to_string(field.index) + ": \"" + damage +
                   "\"");
      WriteFileBytes(path, with(field.line, field.index, damage));
      TZVDList table(256);
      TChannelList channels(300);
      ASSERT_TRUE(table.SetRow(MakeRow(0, 9, 9, 0x10, 0, 0, 0, 0)));
      ASSERT_TRUE(channels.AddChannel(4, 7, 8, 9, 10, 15, 0, "shown", ""));
      int bad_line = -1;
      std::string error;
      EXPECT_FALSE(ReadObjectCfg(path, &table, &channels, &bad_line, &error));
      EXPECT_EQ(bad_line, field.line);
      EXPECT_NE(error.find("Файл " + path + " не загружен: неверное значение в строке " + std::to_string(field.line) +
                           ": "),
                std::string::npos)
          << error;
      ASSERT_EQ(table.count(), 1);
      EXPECT_EQ(table.at(0), MakeRow(0, 9, 9, 0x10, 0, 0, 0, 0));
      ASSERT_EQ(channels.count(), 1);
      EXPECT_EQ(channels.at(0).Name(), "shown");
    }
  }
}

// A site whose table is refused leaves none of another site's rows in the
// shared lists the windows read: the line search and "Сигналы КЗА" would
// go on with them.
TEST(ObjectCfgFile, ARefusedSiteTableLeavesNoOtherSitesRowsInTheSharedLists) {
  TempDir dir;
  const std::string path = dir.File("object.cfg");
  for (const std::string& bytes : {std::string("#  0,  1,  3, 16, 21,  0, 15,  3\r\n  1,1.2.3.4,15,\"A\",7\r\n#  1,  7x,  3, 48,-19,  0, 63,  0\r\n"),
                                   std::string("  300,1.2.3.4,15,\"A\",7\r\n")}) {
    WriteFileBytes(path, bytes);
    CurrentZvdList->Clear();
    CurrentChannelList->Clear();
    ASSERT_TRUE(CurrentZvdList->SetRow(MakeRow(5, 9, 17, 0x10, 0, 0, 0, 0)));
    ASSERT_TRUE(CurrentChannelList->AddChannel(4, 7, 8, 9, 10, 15, 5, "другой объект", ""));
    std::string error;
    EXPECT_FALSE(LoadSiteObjectCfg(path, &error));
    EXPECT_NE(error.find("Файл " + path + " не загружен"), std::string::npos) << error;
    EXPECT_EQ(CurrentZvdList->count(), 0);
    EXPECT_EQ(CurrentChannelList->count(), 0);
  }
  // A missing file: no table, no text.
  ASSERT_TRUE(CurrentZvdList->SetRow(MakeRow(5, 9, 17, 0x10, 0, 0, 0, 0)));
  std::string error;
  EXPECT_FALSE(LoadSiteObjectCfg(dir.File("none.cfg"), &error));
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_EQ(CurrentZvdList->count(), 0);
  // A good file loads.
  WriteFileBytes(path, "#  0,  1,  3, 16, 21,  0, 15,  3\r\n  1,1.2.3.4,15,\"A\",7\r\n");
  EXPECT_TRUE(LoadSiteObjectCfg(path, &error)) << error;
  EXPECT_EQ(CurrentZvdList->count(), 1);
  EXPECT_EQ(CurrentChannelList->count(), 1);
  CurrentZvdList->Clear();
  CurrentChannelList->Clear();
}

// Every value the program writes reads back the same: each byte of a row,
// TEMP from -128 to 127, the channel's extremes.
TEST(ObjectCfgFile, EveryValueTheWriterWritesReadsBack) {
  TZVDList table(256);
  TChannelList channels(300);
  for (int v = 0; v < 256; ++v)
    ASSERT_TRUE(table.SetRow(MakeRow(static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v),
                                     static_cast<uint8_t>(v), static_cast<int8_t>(v - 128), static_cast<uint8_t>(v),
                                     static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v))));
  SZvdChannel low;
  low.ChannelNum = 0;
  low.SetName("низ");
  SZvdChannel high;
  high.ChannelNum = SZvdChannel::kHighestChannelNum;
  high.A1 = high.A2 = high.A3 = high.A4 = 65535;
  high.DTYPE = 255;
  high.Param = UINT32_MAX;
  high.SetName(std::string(49, 'n'));
  low.row = 3;
  high.row = 200;
  ASSERT_TRUE(channels.SetChannel(low));
  ASSERT_TRUE(channels.SetChannel(high));
  const std::string bytes = site::FormatObjectCfg(table, channels, nullptr);
  TZVDList read(256);
  TChannelList read_channels(300);
  ASSERT_TRUE(site::ParseObjectCfg(bytes, &read, &read_channels));
  ASSERT_EQ(read.count(), 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(read.at(i), table.at(i)) << "row " << i;
  ASSERT_EQ(read_channels.count(), 2);
  SZvdChannel c;
  ASSERT_TRUE(read_channels.FindByAddress(0, 0, 0, 0, &c));
  EXPECT_EQ(c.ChannelNum, 0);
  EXPECT_EQ(c.row, 3);
  ASSERT_TRUE(read_channels.FindByAddress(65535, 65535, 65535, 65535, &c));
  EXPECT_EQ(c.ChannelNum, 255);
  EXPECT_EQ(c.DTYPE, 255);
  EXPECT_EQ(c.Param, UINT32_MAX);
  EXPECT_EQ(c.row, 200);
  EXPECT_EQ(site::FormatObjectCfg(read, read_channels, nullptr), bytes);
}

TEST(ObjectCfgFile, DuplicateAddressKeepsLaterChannelOnItsRow) {
  TZVDList table(256);
  TChannelList channels(300);
  const std::string text =
      "#0,1,3,16,21,0,15,0\r\n  1,1.2.3.4,15,\"first\",0\r\n#1,2,3,16,21,0,15,0\r\n  2,1.2.3.4,16,\"second\",9\r\n";
  ASSERT_TRUE(site::ParseObjectCfg(text, &table, &channels));
  ASSERT_EQ(channels.count(), 1);
  EXPECT_EQ(channels.at(0).row, 1);
  EXPECT_EQ(channels.at(0).Name(), "second");
  EXPECT_EQ(channels.at(0).Param, 9u);
}

TEST(ObjectCfgFile, TruncatedFileReadsWhatCameBefore) {
  const std::string golden = ReadFileBytes(Fixture("object.cfg"));
  ASSERT_FALSE(golden.empty());
  // Cut inside the tenth row line: the last piece is too short to parse.
  const size_t cut = golden.find("#  9,");
  ASSERT_NE(cut, std::string::npos);
  TempDir dir;
  WriteFileBytes(dir.File("object.cfg"), golden.substr(0, cut + 6));
  TZVDList table(256);
  TChannelList channels(300);
  EXPECT_FALSE(ReadObjectCfg(dir.File("object.cfg"), &table, &channels));
  EXPECT_EQ(table.count(), 9);
  EXPECT_EQ(channels.count(), 3);
  EXPECT_TRUE(table.IsModified());
  // A missing file: false and empty lists.
  EXPECT_FALSE(ReadObjectCfg(dir.File("missing.cfg"), &table, &channels));
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(channels.count(), 0);
}

TEST(ObjectCfgFile, ChecksumOfAChangedFileDiffersFromTheRecordedOne) {
  // The file carries no checksum of its own: the reader records the table's
  // CRCs, which no longer match those of the original table when a byte of
  // the file was changed.
  TZVDList original(256);
  ASSERT_TRUE(ReadObjectCfg(Fixture("object.cfg"), &original, nullptr));
  std::string bytes = ReadFileBytes(Fixture("object.cfg"));
  const size_t at = bytes.find("#  4,  5,");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 7] = '6';  // ADDR 5 -> 6
  TZVDList changed(256);
  ASSERT_TRUE(site::ParseObjectCfg(bytes, &changed, nullptr));
  EXPECT_EQ(changed.count(), original.count());
  EXPECT_NE(changed.stored_addr_type_crc, original.stored_addr_type_crc);
  EXPECT_EQ(changed.stored_state_links_crc, original.stored_state_links_crc);
}

TEST(ObjectCfgFile, ChannelLineParsing) {
  SZvdChannel c;
  ASSERT_TRUE(c.Parse("12,1.2.3.4,15,\"abcdef\",77"));
  EXPECT_EQ(c.ChannelNum, 12);
  EXPECT_EQ(c.A4, 4);
  EXPECT_EQ(c.DTYPE, 15);
  EXPECT_EQ(std::string(c.name), "abcdef");
  EXPECT_EQ(c.Param, 77u);
  EXPECT_FALSE(c.Parse("1,2.3.4.5,6"));  // shorter than 14
  // A name of 49 characters keeps its Param.
  const std::string long_name(49, 'n');
  ASSERT_TRUE(c.Parse("1,1.1.1.1,1,\"" + long_name + "\",5"));
  EXPECT_EQ(std::string(c.name), long_name);
  EXPECT_EQ(c.Param, 5u);
  // A longer name is cut to 49.
  ASSERT_TRUE(c.Parse("1,1.1.1.1,1,\"" + std::string(60, 'x') + "\",5"));
  EXPECT_EQ(std::string(c.name).size(), 49u);
  EXPECT_EQ(c.Param, 5u);  // Param still follows the cut name's closing quote
  // A line without its name and Param: those parts are absent and read as
  // 0; a part that is there and damaged refuses the line.
  ASSERT_TRUE(c.Parse("12,1.2.3.4,15,\"n\""));
  EXPECT_EQ(c.Param, 0u);
  EXPECT_FALSE(c.Parse("12,1.2.3.4,15,\"n\",7x"));
  EXPECT_FALSE(c.Parse("12,1.2.3.4x,15,\"n\",7"));
  // Format and Parse agree.
  SZvdChannel d;
  ASSERT_TRUE(d.Parse(c.Format()));
  EXPECT_EQ(std::string(d.name), std::string(c.name));
}

// A link id that is no whole number 0..65535 refuses the channel: never its
// leading digits ("7x" as 7) nor its low 16 bits ("70000" as 4464).
TEST(ChannelList, ADamagedLinkIdRefusesTheChannel) {
  TChannelList list(4);
  ASSERT_TRUE(list.AddChannel(1, 1, 0, 0, 1, 15, 2, "a", " 7 , 65535\t8"));
  SZvdChannel c;
  ASSERT_TRUE(list.FindByRowAndNumber(2, 1, &c));
  EXPECT_TRUE(c.HasLink(7));
  EXPECT_TRUE(c.HasLink(65535));
  EXPECT_TRUE(c.HasLink(8));
  for (const char* damaged : {"7x", "7,abc", "70000", "65536", "-1", "7.5", "4464,70000"}) {
    EXPECT_FALSE(list.AddChannel(2, 1, 0, 0, 2, 15, 3, "b", damaged)) << damaged;
    EXPECT_EQ(list.count(), 1) << damaged;
  }
}

TEST(ChannelList, OperationsOnRowsAndAddresses) {
  TChannelList list(2);
  EXPECT_FALSE(list.DeleteByAddress(1, 1, 1, 1));  // empty list
  ASSERT_TRUE(list.AddChannel(1, 1, 0, 0, 1, 15, 2, "a", "7;8,,9"));
  ASSERT_TRUE(list.AddChannel(2, 1, 0, 0, 2, 15, 3, "b", "0"));
  ASSERT_TRUE(list.AddChannel(3, 1, 0, 0, 3, 15, 3, "c", ""));  // grows past 2
  EXPECT_EQ(list.capacity(), 302);
  SZvdChannel c;
  ASSERT_TRUE(list.FindByRowAndNumber(2, 1, &c));
  EXPECT_TRUE(c.HasLink(7));
  EXPECT_TRUE(c.HasLink(8));
  EXPECT_TRUE(c.HasLink(9));
  EXPECT_FALSE(c.HasLink(0));
  ASSERT_TRUE(list.FindByRowAndNumber(3, 2, &c));
  EXPECT_EQ(c.links[0], 0);
  EXPECT_TRUE(list.DeleteByAddress(9, 9, 9, 9));  // absent: true, nothing changed
  EXPECT_EQ(list.count(), 3);
  // Deleting row 1 (no channels) moves rows 2 and 3 to 1 and 2.
  EXPECT_FALSE(list.DeleteRow(1));
  ASSERT_TRUE(list.FindByAddress(1, 0, 0, 1, &c));
  EXPECT_EQ(c.row, 1);
  ASSERT_TRUE(list.FindByAddress(1, 0, 0, 3, &c));
  EXPECT_EQ(c.row, 2);
  EXPECT_TRUE(list.DeleteRow(2));
  EXPECT_EQ(list.count(), 1);
  EXPECT_TRUE(list.InsertRowNumber(0));
  EXPECT_EQ(list.at(0).row, 2);
  SZvdChannel full;
  for (uint16_t i = 1; i <= 10; ++i) EXPECT_TRUE(full.AddLink(i));
  EXPECT_FALSE(full.AddLink(11));
  EXPECT_FALSE(full.AddLink(0));
}

TEST(ChannelList, SignalTypeChoices) {
  TStringList list;
  FillSignalTypeList(13, list);
  EXPECT_EQ(list.Count(), 0);
  FillSignalTypeList(14, list);
  FillSignalTypeList(15, list);
  FillSignalTypeList(16, list);
  FillSignalTypeList(17, list);
  ASSERT_EQ(list.Count(), 1 + 16 + 19 + 1);
  EXPECT_EQ(list.Strings(0), "Контроль фазы");
  EXPECT_EQ(list.Strings(17), "1 сигнальный Р");
  EXPECT_EQ(list.Strings(36), "Вентилятор");
}

TEST(ObjectCfgFile, IsCfgRowLine) {
  EXPECT_TRUE(IsCfgRowLine(" \t#1"));
  EXPECT_FALSE(IsCfgRowLine("  1,#"));
  EXPECT_FALSE(IsCfgRowLine(""));
}

}  // namespace
