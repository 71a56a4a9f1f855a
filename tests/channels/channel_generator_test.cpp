// The channel-list generator over small source tables: the server groups
// and channel numbers, equipment rows, legends and bindings, the poller and
// map files, the panel files and the statistics.

#include "channels/gen/channel_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "channels/poller_map_records.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"
#include "site/equipment_table.h"
#include "site/equipment_table_file.h"
#include "site/legend_list.h"
#include "support/temp_dir.h"

namespace {

// Pads a row to fourteen cells and joins them with tabs. The line end is left out, because
// Generator::Run adds it.
std::string GenLine(std::vector<std::string> cells) {
  cells.resize(14);
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
  return line;
}

// A row: name, address, type code, column 7, columns 8 (L) and 9 (R), 10 (channel), 11 (links), 12.
std::string GenRow(const std::string& name, int address, const std::string& type, const std::string& c8 = "",
                   const std::string& c9 = "", const std::string& c10 = "", const std::string& c11 = "",
                   const std::string& c7 = "1", const std::string& c12 = "") {
  // c7 and c12 stand last in the parameter list but go to their own columns: the "5s" given last
  // for "Речь 1" lands in column 12, and its "1" in column 7, in front of c8.
  return GenLine({"", "1", "5", name, std::to_string(address), type, c7, c8, c9, c10, c11, c12});
}

// Takes the place of the server: the sink it hands out writes down what the generator asks for and
// reports success, so these tests need neither thread nor connection.
struct GenRecorder {
  struct Channel {
    SData address;
    int dtype;
    std::string name;
    int subsystem;
  };
  // groups and group_names run in parallel: the name at index i belongs to the address at index i.
  std::vector<SData> groups;
  std::vector<std::string> group_names;
  std::vector<Channel> channels;
  // The callbacks hold a pointer to this recorder, so it must stay alive and in place as long as
  // the sink is used.
  SGkTreeSink Sink() {
    SGkTreeSink sink;
    sink.addGroup = [this](uint16_t A1, uint16_t A2, const std::string& name, uint16_t A3) {
      groups.push_back(SData(A1, A2, A3, 0));
      group_names.push_back(name);
      return true;
    };
    // A4 comes by reference, so a sink could change the number. This one leaves it alone, and the
    // tests therefore see the numbers the generator chose itself.
    sink.addChannel = [this](uint16_t A1, uint16_t A2, uint16_t A3, uint16_t& A4, int dtype, const std::string& name,
                             int subsystem, int) {
      channels.push_back({SData(A1, A2, A3, A4), dtype, name, subsystem});
      return true;
    };
    return sink;
  }
  // Gives the first channel with exactly this name, or null. The pointer leads into the channels
  // vector, so a further run or a reset of the recorder ends its validity.
  const Channel* Named(const std::string& name) const {
    for (const Channel& c : channels)
      if (c.name == name) return &c;
    return nullptr;
  }
};

// Run loads a source table and generates from it; Poller and Map then read the files of that run
// back from the temporary folder. Tables, legends, bindings and recorder live for the whole test
// and are not emptied between two runs.
class Generator : public ::testing::Test {
 protected:
  // Puts the site name, the threshold 140 and the column heading in front of the rows, then
  // generates into the test's folder with the recorder as sink.
  bool Run(const std::vector<std::string>& rows, SGkGeneratorOptions options = {}) {
    std::string text = "КОЛЛЕКТОР: Корпус 2\r\nПОРОГ = 140\r\nБорт\tТип\r\n";
    for (const std::string& r : rows) text += r + "\r\n";
    list_.LoadFromBytes(cp::Utf8ToCp1251(text), false);
    // Options left at A1 = 0 would create nothing on the server, so they get the object 3.9 here.
    // A test that wants the 0 sets zero_a1_ before the call.
    if (options.A1 == 0 && !zero_a1_) {
      options.A1 = 3;
      options.A2 = 9;
    }
    options.folder = dir_.path();
    // Emptied on each run, so that a message count belongs to the last run alone.
    messages_.Clear();
    return MakeGkChannels(list_, options, &messages_, table_, legends_, bindings_, recorder_.Sink());
  }
  // Reads "Zivodeve.tr" record by record. ReadTrRecord moves the span forward, and the check after
  // the loop shows that no bytes are left over behind the last whole record.
  std::vector<STrRecord> Poller() const {
    const std::string bytes = testsupport::ReadFileBytes(dir_.File("Zivodeve.tr"));
    std::span<const uint8_t> in(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<STrRecord> out;
    STrRecord r;
    while (ReadTrRecord(r, in)) out.push_back(r);
    EXPECT_TRUE(in.empty());
    return out;
  }
  std::string Map() const { return testsupport::ReadFileBytes(dir_.File("GorKev.map")); }
  // Copied with memcpy because the offsets need not be aligned: item 20 of the map has its first
  // coordinate at 500 + 20 * 170 + 10 = 3910, which is not a multiple of 4.
  static int32_t I32(const std::string& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
  // Low byte first. Without the casts a byte from 0x80 up would be sign-extended where char is
  // signed, and would spoil the result.
  static int U16(const std::string& b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
  }

  testsupport::TempDir dir_;
  TVirovList list_;
  TStringList messages_;
  TZVDList table_{256};
  TLegendList legends_{300};
  TChannelList bindings_{300};
  GenRecorder recorder_;
  bool zero_a1_ = false;
};

TEST_F(Generator, GroupsLinksAndTheSiteChannel) {
  // The options are filled by position. The two leading zeros become 3 and 9 in Run, while 4 and 5
  // name the second object, whose groups follow the first five.
  ASSERT_TRUE(Run({GenRow("Лестница", 1, "Е1")}, {0, 0, false, false, false, false, false, 4, 5, "", ""}));
  ASSERT_EQ(recorder_.groups.size(), 10u);  // five under each object
  EXPECT_EQ(recorder_.group_names[0], "ОС");
  EXPECT_EQ(recorder_.group_names[4], "Сервис");
  EXPECT_EQ(recorder_.groups[5], SData(4, 5, 1, 0));
  const auto* link1 = recorder_.Named("Связь с ФНВ");
  const auto* link2 = recorder_.Named("Связь в РУФ47");
  // The name comes from the heading "КОЛЛЕКТОР: Корпус 2" and is put in capitals. The channel
  // takes number 3 of the service group, after the two links.
  const auto* site = recorder_.Named("КОРПУС 2");
  ASSERT_TRUE(link1 && link2 && site);
  EXPECT_EQ(link1->address, SData(3, 9, 5, 1));
  EXPECT_EQ(link2->address, SData(3, 9, 5, 2));
  EXPECT_EQ(site->address, SData(3, 9, 5, 3));
  EXPECT_EQ(site->dtype, 254);
  EXPECT_EQ(list_.linkAddress1, SData(3, 9, 5, 1));
  EXPECT_EQ(list_.linkAddress2, SData(3, 9, 5, 2));
  // The map: temperature, motion and the two links; the object channel in the header.
  const std::string map = Map();
  ASSERT_EQ(map.size(), 500u + 4 * 170);
  // The item count in the header must agree with the file size: 500 + 4 * 170 = 1180 bytes.
  EXPECT_EQ(U16(map, 258), 4);
  EXPECT_EQ(U16(map, 362), 3);
  EXPECT_EQ(U16(map, 366), 5);
  EXPECT_EQ(U16(map, 368), 3);
  EXPECT_EQ(I32(map, 370), 10);
  // The controller record first: threshold - 128 and 96.
  const std::vector<STrRecord> poller = Poller();
  // Six records: the controller, the device, its two channels and the two links.
  ASSERT_EQ(poller.size(), 1u + 1 + 2 + 2);
  EXPECT_EQ(TrRecordName(poller[0]), "ФНВ \"КОРПУС 2\"");
  EXPECT_EQ(+poller[0].kind, 0);
  EXPECT_EQ(+poller[0].type, 6);
  // The threshold 140 from the table heading is stored as 140 - 128 = 12.
  EXPECT_EQ(+poller[0].data[1], 12);
  EXPECT_EQ(+poller[0].data[2], 96);
  EXPECT_EQ(TrRecordName(poller[1]), "Лестница [1]");
  EXPECT_EQ(+poller[1].type, 0);
}

TEST_F(Generator, MotionNumbersWithAndWithoutGaps) {
  const std::vector<std::string> rows = {GenRow("Этаж 1", 1, "Е1"), GenRow("Этаж 2", 2, "Е1")};
  ASSERT_TRUE(Run(rows));
  EXPECT_EQ(+recorder_.Named("Этаж 1 датчик движения")->address.A4, 1);
  // The first device takes 1 and the next fifteen numbers stay free, so the second starts at 1 +
  // 16 = 17.
  EXPECT_EQ(+recorder_.Named("Этаж 2 датчик движения")->address.A4, 17);
  // Named returns the first match, so channels left from the first run would hide those of the
  // second.
  recorder_ = GenRecorder();
  SGkGeneratorOptions no_gaps;
  no_gaps.noGaps = true;
  // The second run starts with an empty equipment table, as the first did.
  table_.Clear();
  ASSERT_TRUE(Run(rows, no_gaps));
  EXPECT_EQ(+recorder_.Named("Этаж 2 датчик движения")->address.A4, 2);
}

TEST_F(Generator, Egz5InputsAndTheCounterAfterThem) {
  // The three "К" rows have address 0 and belong to the ЕГЗ5 above them. Their input numbers 1, 2
  // and 10 stand in column 10.
  ASSERT_TRUE(Run({GenRow("Зона", 4, "ЕГЗ5"), GenRow("Окно", 0, "К", "", "", "1"), GenRow("Дверь", 0, "К", "", "", "2"),
                   GenRow("Люк", 0, "К", "", "", "10"), GenRow("Этаж", 5, "Е1")}));
  EXPECT_EQ(+recorder_.Named("Окно движение")->address.A4, 1);
  // Channel numbers follow the order of the rows, not the input number: input 10 is the third row
  // and gets 3.
  EXPECT_EQ(+recorder_.Named("Люк движение")->address.A4, 3);
  // The input rows are contact loops of the ЕГЗ5 as well (4, 5, 6); then
  // 16 - 3 further numbers were skipped.
  EXPECT_EQ(+recorder_.Named("Этаж датчик движения")->address.A4, 4 + 3 + 13);
  SZvdRow row;
  ASSERT_TRUE(table_.GetRow(0, &row));
  EXPECT_EQ(+row.TYPE, 24);
  // The inputs become bits: 1 and 2 set bits 0 and 1 of LEFT (0x03), while 10 is the second input
  // of the other byte and sets bit 1 of RIGHT (0x02).
  EXPECT_EQ(+row.LEFT, 0x03);
  EXPECT_EQ(+row.RIGHT, 0x02);
  // Legends and bindings are looked up by equipment row and input number, so the input rows are
  // found under row 0, that of the ЕГЗ5.
  EXPECT_EQ(legends_.GetText(0, 10), "Люк");
  SZvdChannel binding;
  ASSERT_TRUE(bindings_.FindByRowAndNumber(0, 10, &binding));
  EXPECT_EQ(+binding.DTYPE, 12);
}

TEST_F(Generator, ZeroA1MakesNothingOnTheServerButEveryFile) {
  // Keeps Run from replacing the 0 by the object 3.9.
  zero_a1_ = true;
  ASSERT_TRUE(Run({GenRow("Лестница", 1, "Е1"), GenRow("Панель", 2, "УВЛ")}));
  EXPECT_TRUE(recorder_.groups.empty());
  EXPECT_TRUE(recorder_.channels.empty());
  SZvdChannel binding;
  // The bindings are still made, but with zeros for an address, since no server channel stands
  // behind them.
  ASSERT_TRUE(bindings_.FindByRowAndNumber(0, 255, &binding));
  EXPECT_EQ(+binding.A1, 0);
  EXPECT_EQ(+binding.A4, 0);
  EXPECT_EQ(table_.count(), 2);
  EXPECT_FALSE(Map().empty());
  EXPECT_FALSE(Poller().empty());
  // The three panel files appear because of the "УВЛ" row; the next test has no such row and
  // expects them empty.
  for (const char* name : {"object.01", "object.02", "object.msg"})
    EXPECT_FALSE(testsupport::ReadFileBytes(dir_.File(name)).empty()) << name;
}

TEST_F(Generator, PanelFilesOnlyWithAPanel) {
  ASSERT_TRUE(Run({GenRow("ЛБН", 1, "К", "У", "2"), GenRow("Дым", 0, "Д", "", "1", "1")}));
  for (const char* name : {"object.01", "object.02", "object.msg"})
    EXPECT_TRUE(testsupport::ReadFileBytes(dir_.File(name)).empty()) << name;
  // ЛБН with "У": the АОЗ channel, LEFT and RIGHT get 0x10; the smoke row
  // keeps the device-level smoke loop away.
  EXPECT_NE(recorder_.Named("АОЗ ЛБН"), nullptr);
  EXPECT_EQ(recorder_.Named("ЛБН дымовой шлейф [2]"), nullptr);
  EXPECT_NE(recorder_.Named("Дым дымовой шлейф [1]"), nullptr);
  SZvdRow row;
  ASSERT_TRUE(table_.GetRow(0, &row));
  // LEFT comes to 0x70 and RIGHT to 0x10: the bit 0x10 from the "У" is common to both.
  EXPECT_EQ(+row.LEFT, 0x10 | 0x60);
  EXPECT_EQ(+row.RIGHT, 0x10);
  EXPECT_EQ(list_.counters[kGkAoz], 1);
  // One loop is counted, that of the smoke row, in step with the single loop channel found above.
  EXPECT_EQ(list_.counters[kGkSmokeLoops], 1);
  EXPECT_EQ(list_.counters[kGkSmokeDetectors], 2);  // the device's R
}

TEST_F(Generator, SubControllerRowsAndVoiceAnnunciators) {
  // The "2" in column 8 of the ФНВ row says how many of the following devices lie behind it, so
  // "Речь 1" and "Речь 2" do and "Речь 3" does not.
  ASSERT_TRUE(Run({GenRow("Ф", 9, "ФНВ", "2"), GenRow("Речь 1", 10, "АОЗ-Р", "", "", "", "", "1", "5s"),
                   GenRow("Речь 2", 11, "АОЗ-Р"), GenRow("Речь 3", 12, "АОЗ-Р")}));
  const std::vector<STrRecord> poller = Poller();
  // Controller, ФНВ, then device and channel of each АОЗ-Р.
  ASSERT_GE(poller.size(), 8u);
  EXPECT_EQ(TrRecordName(poller[1]), "ФНВ [9]");
  EXPECT_EQ(+poller[2].kind, 2);
  // Behind the ФНВ a device has kind 2 and its channel kind 3; directly on the main controller
  // they are 1 and 2, as records 6 and 7 show.
  EXPECT_EQ(+poller[2].data[2], 5 + 64);  // Z: zone 5, "s"
  EXPECT_EQ(+poller[3].kind, 3);
  EXPECT_EQ(+poller[3].type, 31);
  EXPECT_EQ(+poller[4].kind, 2);
  EXPECT_EQ(+poller[6].kind, 1);  // the third is no longer behind it
  EXPECT_EQ(+poller[7].kind, 2);
}

// An actuator row ("УО1" with its channel number) under a line block: a
// flooding channel of the control group, bound to its channel with its
// legend, a poller channel record and a map item.
TEST_F(Generator, ActuatorRowsMakeTheirChannel) {
  // Column 10 holds the channel number 2, and column 11 the links "5,6".
  ASSERT_TRUE(Run({GenRow("Блок", 4, "ЛМ"), GenRow("Затопление подвал", 0, "УО1", "", "", "2", "5,6")}));
  EXPECT_EQ(messages_.Count(), 0);
  const GenRecorder::Channel* c = recorder_.Named("Затопление подвал");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->address.A3, 3);
  EXPECT_EQ(c->dtype, 20);
  EXPECT_EQ(c->subsystem, 11);
  SZvdChannel binding;
  ASSERT_TRUE(bindings_.FindByRowAndNumber(0, 2, &binding));
  EXPECT_TRUE(binding.SameAddress(c->address.A1, c->address.A2, c->address.A3, c->address.A4));
  EXPECT_EQ(binding.DTYPE, 20);
  EXPECT_EQ(legends_.GetText(0, 2), "Затопление подвал");
  bool poller_found = false;
  // The record is searched by name, so the test does not depend on its place among the device,
  // channel and link records.
  for (const STrRecord& r : Poller()) {
    if (TrRecordName(r) != "Затопление подвал") continue;
    poller_found = true;
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.type, 20);
    EXPECT_EQ(+r.data[8], 1);  // channel 2: index 1
  }
  EXPECT_TRUE(poller_found);
  const std::string map = Map();
  bool map_found = false;
  // Walks the 170-byte items behind the 500-byte header. The bound lets in whole items only, and
  // byte 8 of an item is compared with the channel's type 20.
  for (size_t at = 500; at + 170 <= map.size(); at += 170)
    if (static_cast<uint8_t>(map[at + 8]) == 20) map_found = true;
  EXPECT_TRUE(map_found);
}

TEST_F(Generator, MapPlacesAndNameLimits) {
  std::vector<std::string> rows;
  rows.push_back(GenRow(std::string(70, 'N'), 1, "Е1", "", "", "", "7,8"));
  for (int i = 0; i < 9; ++i) rows.push_back(GenRow("Э" + std::to_string(i), 2 + i, "Е1"));
  ASSERT_TRUE(Run(rows));
  const std::string map = Map();
  // Ten devices give two items each, temperature and motion, and the two link channels come after
  // them: 22 in all.
  EXPECT_EQ(U16(map, 258), 20 + 2);
  // Item 21 (index 20): the first link channel, at (32, 80).
  EXPECT_EQ(I32(map, 500 + 20 * 170 + 10), 32);
  EXPECT_EQ(I32(map, 500 + 20 * 170 + 14), 80);
  EXPECT_EQ(static_cast<uint8_t>(map[500 + 20 * 170 + 8]), 22);
  // The motion item of the first row: named by the row (39 characters) with its links.
  const size_t motion = 500 + 170;
  // strnlen stops at the end of the 40-byte field, so a name without its terminator would show as
  // 40 and not run on into the next field.
  EXPECT_EQ(strnlen(map.data() + motion + 22, 40), 39u);
  EXPECT_EQ(U16(map, motion + 64), 7);
  EXPECT_EQ(U16(map, motion + 66), 8);
  const std::vector<STrRecord> poller = Poller();
  // The row name and its " [1]" would make 74 characters; the poller record holds 64.
  EXPECT_EQ(TrRecordName(poller[1]).size(), 64u);
}

// A row whose name contains secondText goes to the second object, 4.1. The lower-case spelling in
// the other row does not match, so that row stays with 3.9.
TEST_F(Generator, SecondObjectIsChosenByCaseSensitiveText) {
  SGkGeneratorOptions o;
  o.A1 = 3;
  o.A2 = 9;
  o.secondA1 = 4;
  o.secondA2 = 1;
  o.secondText = "КОРПУС Б";
  ASSERT_TRUE(Run({GenRow("Вход КОРПУС Б", 1, "Е1"), GenRow("Вход корпус б", 2, "Е1")}, o));
  EXPECT_EQ(+recorder_.Named("Вход КОРПУС Б датчик движения")->address.A1, 4);
  EXPECT_EQ(+recorder_.Named("Вход корпус б датчик движения")->address.A1, 3);
  // The A4 counters are shared by both objects.
  EXPECT_EQ(+recorder_.Named("Вход корпус б датчик движения")->address.A4, 17);
}

TEST_F(Generator, BadRowsAndEmptyTables) {
  // A row with an unknown type is reported by its place among the rows, counted from 1, and does
  // not make the run fail.
  ASSERT_TRUE(Run({GenRow("Лестница", 1, "Е1"), GenRow("Что-то", 0, "XX")}));
  ASSERT_EQ(messages_.Count(), 1);
  EXPECT_EQ(messages_.Strings(0), "Неверно задан тип устройства в строке: 2 ! [XX]");
  TVirovList empty;
  SGkGeneratorOptions o;
  o.folder = dir_.path();
  // A list that was never loaded has no rows to work on, and the run is refused.
  EXPECT_FALSE(MakeGkChannels(empty, o, &messages_, table_, legends_, bindings_, recorder_.Sink()));
  list_.LoadFromBytes(cp::Utf8ToCp1251("Борт\tТип\r\n" + GenRow("Л", 1, "Е1") + "\r\n"), false);
  // The rows are good this time; the failure comes from the folder, which does not exist and
  // cannot take the files.
  o.folder = dir_.path() + "missing/";
  EXPECT_FALSE(MakeGkChannels(list_, o, &messages_, table_, legends_, bindings_, recorder_.Sink()));
}

}  // namespace
