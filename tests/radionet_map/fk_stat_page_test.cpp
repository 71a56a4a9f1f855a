// The polling server's statistics page read into the map's tables and
// tiles. The pages are written here from the page's documented layout, of
// the parts the simulated polling server writes its page with.

#include "radionet/map/fk_stat_page.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "platform/codepage.h"
#include "radio/packet_format.h"
#include "sim/radio_map_stats_sim.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace radionet {
namespace {

// The page's parts as the simulated polling server writes them.
using sim::DoutGpnr;
using sim::DoutPage;
using sim::DoutRow;
using sim::DoutSdevice;
using sim::DoutValue;
using sim::DoutValues;

// Builds one row of the "Список подустройств" table. The values are, in order, number, address,
// version, state, supply voltage, "exchanges/errors", "packets/CRC errors/overloads" and noise.
// Tests rely on this order: the first value finds the tile through FindTdveTile, the second ends
// up in Adr.
std::string DoutTdveRow(const std::string& number, const std::string& addr, const std::string& state = "Ok") {
  return DoutRow({DoutValue(number), DoutValue(addr), DoutValue("12"), DoutValue(state), DoutValue("12.5"), DoutValue("100/2"), DoutValue("500/3/1"), DoutValue("-105.5")});
}
// The receivers are joined into one cell of the page and reach the XML as given, so a caller must
// write "<" as "&lt;". The reader puts the device label in column 1, which moves the id, the first
// value here, to column 2.
std::string DoutBlockRow(const std::string& id, const std::string& snr, std::initializer_list<std::string> receivers,
                     const std::string& levels = "-70/-75/-80/-81") {
  return DoutRow({DoutValue(id), DoutValue("Ирбас-УВ"), DoutValue(levels), DoutValues(receivers), DoutValue(snr), DoutValue("10.12 11:00:00"), DoutValue("17")});
}
// The id is the second value and may come bare or in square brackets. The zone is the fourth value
// and the noise the eighth. The time carries day, month and clock but no year, so the reader has
// to work the year out from the current time.
std::string DoutRtrRow(const std::string& id, const std::string& time = "10.12 14:35:20") {
  return DoutRow({DoutValue("1"), DoutValue(id), DoutValue("7"), DoutValue("2"), DoutValue("-60/-65/-70/-71"), DoutValue("9.5"), DoutValue(time), DoutValue("-101"), DoutValue("Активен")});
}

// Holds everything one reading needs and produces. The clock is fixed at 10 December 2026, 13:00,
// so the year chosen for times without one does not depend on the day the tests run.
struct DoutReaderFixture {
  DoutRecordMap map;
  MapTables tables;
  QDateTime now{QDate(2026, 12, 10), QTime(13, 0)};
  DoutResult Read(const std::string& page) {
    // Only the tables are cleared. The map keeps its tiles, so a test can add some before the
    // reading and see which of them it changes.
    ResetTables(tables);
    return ParseDoutBytes(page, "Dout.xml", map, tables, now);
  }
  bool HasLine(const std::string& line) const {
    return std::find(map.lines.begin(), map.lines.end(), line) != map.lines.end();
  }
  // Takes the "year-number" form: "11-1" is BLOCK_ID{1, 11}, number first, and stands on the page
  // as the seven digits 1100001. Gives null when the map has no such tile, so tests check the
  // pointer before using it.
  const RadioBlockRecord* ById(const char* year_number) {
    BLOCK_ID id;
    radio::ParseBlockId(id, year_number);
    const int i = map.FindTileById(id);
    return i < 0 ? nullptr : &map.Tile(i);
  }
};

TEST(FkStatPageTest, DataNotReadyAndUnknownThreadAreReportedAndNothingIsRead) {
  struct Case {
    const char* dnr;
    const char* report;
  };
  for (const Case& c : {Case{"1", "Данные ещё не готовы...Повторите запрос позже..."},
                        Case{"2", "Указанный поток не существует..."}}) {
    DoutReaderFixture r;
    // The page holds a good row on purpose: the empty cell and the absence of tiles below then
    // show that the reader stopped at dnr, not that there was nothing to read.
    const DoutResult result = r.Read(DoutPage(DoutGpnr("1", DoutSdevice("Список подустройств", DoutTdveRow("1", "3"))), c.dnr));
    EXPECT_FALSE(result.applied);
    EXPECT_EQ(r.map.boxes, std::vector<std::string>{c.report});
    EXPECT_TRUE(r.HasLine(std::string("Значение аттрибута dnr=") + c.dnr));
    EXPECT_EQ(r.map.TileCount(), 0);
    // A reset table already counts two rows, so this means "no rows added"; row_counter is the
    // count of rows filled from a page.
    EXPECT_EQ(r.tables[kTableTdve].RowCount(), 2);
    EXPECT_EQ(r.tables[kTableTdve].Cell(1, 1), "");
  }
  // dnr 0, or a text that does not start with a number, means ready.
  DoutReaderFixture ready;
  EXPECT_TRUE(ready.Read(DoutPage(DoutGpnr("1", ""), "ready")).applied);
}

TEST(FkStatPageTest, MessagesListTheRootAndTheDevices) {
  DoutReaderFixture r;
  const std::string page = DoutPage("<meter type=\"M230\" addr=\"5\"/>" + DoutGpnr("7", ""));
  ASSERT_TRUE(r.Read(page).applied);
  EXPECT_TRUE(r.map.boxes.empty());
  // Devices are numbered from 0 with their element name. The address is joined to the type only
  // for GPNR: the meter has addr 5, yet its line says just M230.
  const std::vector<std::string> expected = {
      "Файл успешно открыт... ROOT=dout", "Значение аттрибута dnr=0", "Всего узлов в файле: 3", "license",
      "    auth=yes", "    used=3", "version=2.1", "devices", "Узлов в devices:2", "0.meter", " Тип:M230", "1.dev1",
      " Тип:GPNR:7"};
  EXPECT_EQ(r.map.lines, expected);
  // A device of another type adds only its two lines and no rows.
  for (int t = 0; t < kMapTableCount; ++t) EXPECT_EQ(r.tables[t].row_counter, 0);
}

// A page of many devices adds what a person reads to the message list and
// one line counting the rest; the devices are all read.
TEST(FkStatPageTest, ThePageLinesShownAreBoundedAndTheRestCounted) {
  DoutReaderFixture r;
  // Enough meters to run past the shown lines, with the GPNR device placed last so that its row
  // can only appear if reading goes on after the messages stop.
  constexpr int kDevices = 6000;
  std::string devices;
  for (int i = 0; i < kDevices; ++i) devices += "<meter type=\"M230\" addr=\"5\"/>";
  devices += DoutGpnr("7", DoutSdevice("Список подустройств", DoutTdveRow("1", "7")));
  ASSERT_TRUE(r.Read(DoutPage(devices)).applied);
  // Eight lines before the devices, "Узлов в devices:", two per meter and
  // four for the GPNR device with its one table.
  const int64_t lines = 8 + 1 + 2 * int64_t{kDevices} + 4;
  ASSERT_EQ(r.map.lines.size(), static_cast<size_t>(kDoutShownLines) + 1);
  // Meter n has its name at index 9 + 2n, so 4995 falls at 9999, the last of 10000 shown lines.
  // The page makes 8 + 1 + 12000 + 4 = 12013 lines, which leaves 2013 to be counted in the one
  // extra line.
  EXPECT_EQ(r.map.lines[kDoutShownLines - 1], "4995.meter");
  EXPECT_EQ(r.map.lines.back(), DoutLinesLeftOutText(lines - kDoutShownLines));
  // Compared with the literal wording as well, since the check against DoutLinesLeftOutText alone
  // would pass with whatever text that function returns.
  EXPECT_EQ(r.map.lines.back(), "Строк сообщений не показано: " + std::to_string(lines - kDoutShownLines));
  EXPECT_EQ(r.tables[kTableTdve].row_counter, 1) << "the device past the shown lines is read";
  EXPECT_EQ(r.tables[kTableTdve].Cell(1, 1), "1");
}

TEST(FkStatPageTest, TablesAndTilesFillFromTheSubDeviceTables) {
  DoutReaderFixture r;
  const std::string tdve = DoutSdevice("Список подустройств", DoutTdveRow("1", "3"));
  // "1<-1100042" means receiver 1 heard the block through retransmitter 11-42. The three rows
  // differ in SNR and receivers to cover the row colour and the receiver list together.
  const std::string blocks = DoutSdevice("Информация радиоблоков", DoutBlockRow("1100001", "2.9", {"1", "1&lt;-1100042"}) +
                                                                   DoutBlockRow("1100002", "3.0", {"5"}) +
                                                                   DoutBlockRow("1100003", "", {"2", "0", "3"}));
  const std::string rtrs = DoutSdevice("Ретрансляторы", DoutRtrRow("[1100042]"));
  // The id in the title ties the table to its retransmitter's tile. Its rows are block id, zone
  // and level; the second has an empty zone and the third ends before the level.
  const std::string table = DoutSdevice("Таблица ретрансляции блока [1100042]",
                                    DoutRow({DoutValue("0000000"), DoutValue("1"), DoutValue("-61.5")}) + DoutRow({DoutValue("1100001"), DoutValue(""), DoutValue("-70")}) +
                                        DoutRow({DoutValue("1100002"), DoutValue("3")}));
  // A description the reader does not know sends the rows to the unknown table. The row itself is
  // a valid block row, so only the description keeps it from making a tile.
  const std::string unknown = "<sdevice idx=\"3\" descr=\"что угодно\">" + DoutBlockRow("1100077", "1", {"1"}) + "</sdevice>";
  // The name decides which tile gets the channel: "radio_1100001_K1" goes to block 11-1 as K1, and
  // "_tdve_A03_K2" to the TDV-E with address 3, which here has number 1. The cs element has no
  // name and is labelled by its four address parts.
  const std::string channels = "<cs2 name=\"radio_1100001_K1\" type=\"bool\" active=\"1\" state=\"3\" val=\"0\" "
                               "sc=\"12\" rem=\"дверь\"/><cs2 name=\"_tdve_A03_K2\" state=\"0\" val=\"1\"/>"
                               "<cs a1=\"1\" a2=\"2\" a3=\"3\" a4=\"4\" type=\"int\" val=\"5\"/>";
  ASSERT_TRUE(r.Read(DoutPage(DoutGpnr("7", tdve + blocks + rtrs + table + unknown, channels))).applied)
      << (r.map.boxes.empty() ? std::string() : r.map.boxes.front());
  // The streamed text is evaluated only when the check fails, and then boxes is not empty, so
  // front() is valid here. The check above can fail with no box and therefore tests for that.
  EXPECT_TRUE(r.map.boxes.empty()) << r.map.boxes.front();

  // TDV-E table and tile.
  const MapTable& t0 = r.tables[kTableTdve];
  EXPECT_EQ(t0.Cell(0, 1), "1");
  EXPECT_EQ(t0.Cell(1, 1), "1");
  EXPECT_EQ(t0.Cell(8, 1), "-105.5");
  const int tdve1 = r.map.FindTdveTile(1);
  ASSERT_GE(tdve1, 0);
  const RadioBlockRecord& e = r.map.Tile(tdve1);
  EXPECT_EQ(e.Adr, 3);
  EXPECT_EQ(e.Version, 12);
  EXPECT_EQ(e.MasterState, "Ok");
  EXPECT_FLOAT_EQ(e.Vcc, 12.5f);
  EXPECT_FLOAT_EQ(e.Noise, -105.5f);
  EXPECT_EQ(std::vector<int>({e.ExchangeCnt, e.ErrorExchangeCnt, e.PacketCnt, e.ErrorCrcCnt, e.OverloadCnt}),
            std::vector<int>({100, 2, 500, 3, 1}));

  // Radio block table: label, colour by SNR (2.9 coloured, 3.0 and empty not).
  const MapTable& t1 = r.tables[kTableBlocks];
  ASSERT_EQ(t1.row_counter, 3);
  EXPECT_EQ(t1.Cell(1, 1), "GPNR:7");
  EXPECT_EQ(t1.Cell(5, 1), "1&1<-1100042");
  // The limit is strict, so 3.0 stays uncoloured. An empty SNR must not count as 0, which would
  // colour the row.
  EXPECT_EQ(t1.row_colors[1], kLowSnrRowColor);
  EXPECT_EQ(t1.row_colors[2], 0u);
  EXPECT_EQ(t1.row_colors[3], 0u);

  const RadioBlockRecord* b1 = r.ById("11-1");
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1->DeviceType, kKindIrbas);
  EXPECT_EQ(b1->MasterIndex, 1);
  EXPECT_FLOAT_EQ(b1->Snr, 2.9f);
  ASSERT_EQ(b1->Receivers.Count(), 2);
  EXPECT_EQ(b1->Receivers.Get(1)->Retransmitter.Value(), BLOCK_ID({42, 11}).Value());
  // '5' with '-80/-85' style levels: one receiver gives a second entry.
  const RadioBlockRecord* b2 = r.ById("11-2");
  ASSERT_NE(b2, nullptr);
  // A lone receiver still makes two entries, and the second takes the last of the four levels
  // "-70/-75/-80/-81".
  ASSERT_EQ(b2->Receivers.Count(), 2);
  EXPECT_EQ(b2->Receivers.Get(1)->LevelText, "-81");
  // '2&0&3' stops at the 0: one entry.
  const RadioBlockRecord* b3 = r.ById("11-3");
  ASSERT_NE(b3, nullptr);
  EXPECT_EQ(b3->Receivers.Count(), 1);
  // The best receiver 5 names no TDV-E tile on the map: one is added.
  EXPECT_GE(r.map.FindTdveTile(5), 0);
  EXPECT_EQ(r.map.Tile(r.map.FindTdveTile(5)).DeviceType, kKindTdve);

  // Retransmitter: "[1100042]" shows as the seven digits, the tile 11-42
  // gets the row and the table titled with the same digits.
  const MapTable& t2 = r.tables[kTableRetransmitters];
  EXPECT_EQ(t2.Cell(2, 1), "1100042");
  EXPECT_EQ(t2.Cell(1, 1), "GPNR:7");
  const RadioBlockRecord* rtr = r.ById("11-42");
  ASSERT_NE(rtr, nullptr);
  EXPECT_EQ(rtr->DeviceType, kKindRetransmitter);
  EXPECT_EQ(rtr->Zona, 2);
  EXPECT_FLOAT_EQ(rtr->Noise, -101.0f);
  EXPECT_EQ(rtr->RtrStatus, "Активен");
  EXPECT_EQ(rtr->RtrLevelText, "-60/-65/-70/-71");
  // 10 December 14:35:20 read on 10 December at 13:00: the previous year.
  EXPECT_EQ(rtr->RtrLastTime.date(), QDate(2025, 12, 10));
  EXPECT_EQ(rtr->RtrLastTime.time(), QTime(14, 35, 20));
  // A row without a zone keeps the previous zone; a row without a level
  // adds nothing.
  ASSERT_EQ(rtr->RtrTable.Count(), 2);
  // The id 0000000 is kept as an ordinary entry and not skipped as empty.
  EXPECT_EQ(rtr->RtrTable.Get(0)->Id.Value(), 0u);
  EXPECT_FLOAT_EQ(rtr->RtrTable.Get(0)->Level, -61.5f);
  EXPECT_EQ(rtr->RtrTable.Get(1)->Id.Value(), BLOCK_ID({1, 11}).Value());
  EXPECT_EQ(rtr->RtrTable.Get(1)->Zona, 1);
  EXPECT_FLOAT_EQ(rtr->RtrTable.Get(1)->Level, -70.0f);
  EXPECT_TRUE(r.HasLine("Ретранслятор ID=11-42"));
  EXPECT_TRUE(r.HasLine("  Уровень(dB)=-61.5"));

  // Unknown blocks fill their table only.
  EXPECT_EQ(r.tables[kTableUnknown].Cell(2, 1), "1100077");
  EXPECT_EQ(r.ById("11-77"), nullptr);

  // Channels: table rows, and the records of the tiles they name.
  const MapTable& t4 = r.tables[kTableChannels];
  ASSERT_EQ(t4.row_counter, 3);
  EXPECT_EQ(t4.Cell(1, 1), "radio_1100001_K1");
  EXPECT_EQ(t4.Cell(7, 1), "дверь");
  EXPECT_EQ(t4.Cell(1, 3), "1.2.3.4");
  EXPECT_EQ(t4.Cell(5, 3), "5");
  // The record is found by the last part of the channel name, without the block it belongs to.
  const CS_INFO* k1 = r.ById("11-1")->Channels.Find("K1");
  ASSERT_NE(k1, nullptr);
  EXPECT_EQ(k1->State, 3);
  EXPECT_EQ(k1->Active, 1);
  EXPECT_EQ(k1->Sc, 12);
  EXPECT_EQ(k1->Remark, "дверь");
  ASSERT_NE(r.map.Tile(tdve1).Channels.Find("K2"), nullptr);
  EXPECT_EQ(r.map.Tile(tdve1).Channels.Find("K2")->Value, "1");
}

// The row's time is 14:35:20 on the current day. At 13:00 the limit is 14:00, so the time is too
// far ahead and becomes 2025. At 14:00 the limit is 15:00 and it stays in 2026, although 35
// minutes ahead: a server clock slightly fast does not cost a year.
TEST(FkStatPageTest, TimesAreOfThePreviousYearOnlyWhenNotBeforeAnHourFromNow) {
  for (int hour : {13, 14}) {
    DoutReaderFixture r;
    r.now = QDateTime(QDate(2026, 12, 10), QTime(hour, 0));
    ASSERT_TRUE(r.Read(DoutPage(DoutGpnr("1", DoutSdevice("Ретрансляторы", DoutRtrRow("1100042"))))).applied);
    ASSERT_NE(r.ById("11-42"), nullptr);
    EXPECT_EQ(r.ById("11-42")->RtrLastTime.date().year(), hour == 13 ? 2025 : 2026);
  }
}

// The second device lacks its sdevices element. That ends the whole reading with applied false, so
// the third device is not reached, while the row and tile of the first remain.
TEST(FkStatPageTest, AMissingSdevicesStopsTheReadingAndKeepsWhatWasRead) {
  DoutReaderFixture r;
  const std::string page = DoutPage(DoutGpnr("1", DoutSdevice("Список подустройств", DoutTdveRow("1", "3"))) +
                                "<dev2 type=\"GPNR\" addr=\"2\"/>" +
                                DoutGpnr("3", DoutSdevice("Список подустройств", DoutTdveRow("9", "9"))));
  EXPECT_FALSE(r.Read(page).applied);
  EXPECT_EQ(r.map.boxes, std::vector<std::string>{"Не найден описатель sdevices..."});
  EXPECT_EQ(r.tables[kTableTdve].row_counter, 1);
  EXPECT_GE(r.map.FindTdveTile(1), 0);
  EXPECT_LT(r.map.FindTdveTile(9), 0);
}

// Unlike a missing sdevices, an error inside a device leaves applied true. The impossible date
// stops the reading at that table, so the retransmitter in the next one never gets a tile.
TEST(FkStatPageTest, AReadingErrorEndsTheDevicesWithItsMessagesAndKeepsTheRowsRead) {
  DoutReaderFixture r;
  const std::string page = DoutPage(DoutGpnr("1", DoutSdevice("Список подустройств", DoutTdveRow("1", "3")) +
                                              DoutSdevice("Ретрансляторы", DoutRtrRow("1100042", "99.99 99:99:99")) +
                                              DoutSdevice("Ретрансляторы", DoutRtrRow("1100043"))));
  EXPECT_TRUE(r.Read(page).applied);
  EXPECT_TRUE(r.HasLine("При анализе файла произошла ошибка..."));
  EXPECT_EQ(r.map.boxes, std::vector<std::string>{"Ошибка чтения файла Dout.xml..."});
  EXPECT_EQ(r.tables[kTableTdve].row_counter, 1);
  EXPECT_EQ(r.ById("11-43"), nullptr);
  // A device without its type attribute is such an error too.
  DoutReaderFixture no_type;
  EXPECT_TRUE(no_type.Read(DoutPage("<dev/>")).applied);
  EXPECT_EQ(no_type.map.boxes, std::vector<std::string>{"Ошибка чтения файла Dout.xml..."});
}

TEST(FkStatPageTest, ExistingTilesAreUpdatedMissingOnesAddedOthersLeftAlone) {
  DoutReaderFixture r;
  const int kept = r.map.AddTile();
  r.map.Tile(kept).BlockId = BLOCK_ID{500, 12};
  r.map.Tile(kept).DeviceType = kKindTdvk;
  const int existing = r.map.AddTile();
  r.map.Tile(existing).BlockId = BLOCK_ID{1, 11};
  r.map.Tile(existing).Snr = 40;
  // Receiver 1 of both rows finds this tile. Without it the reader would add a TDV-E tile of its
  // own and the count below would be five: three tiles made here, one for 11-2 and that one.
  const int master = r.map.AddTile();
  r.map.Tile(master).DeviceType = kKindTdve;
  r.map.Tile(master).MasterIndex = 1;
  ASSERT_TRUE(r.Read(DoutPage(DoutGpnr("1", DoutSdevice("Информация радиоблоков", DoutBlockRow("1100001", "8", {"1"}) +
                                                                          DoutBlockRow("1100002", "9", {"1"}))))).applied);
  ASSERT_EQ(r.map.TileCount(), 4);
  EXPECT_FLOAT_EQ(r.map.Tile(existing).Snr, 8.0f);
  // Zero is the value the tile was created with; block 12-500 is not on the page, so nothing may
  // write to it.
  EXPECT_FLOAT_EQ(r.map.Tile(kept).Snr, 0.0f);
  EXPECT_EQ(r.map.Tile(3).BlockId.Value(), BLOCK_ID({2, 11}).Value());
}

// These pages fail before any device is read, hence applied false, exactly one box and no tiles.
// Only part of the box text is compared, as some messages carry more, such as the file name.
TEST(FkStatPageTest, BadPagesAreReportedNeverTrusted) {
  struct Case {
    const char* what;
    std::string page;
    const char* box_part;
  };
  std::string deep = "<dout dnr=\"0\"><devices>";
  for (int i = 0; i < 1000; ++i) deep += "<a>";
  deep += "</devices></dout>";
  const Case cases[] = {
      {"not well-formed", "<dout dnr=\"0\"><devices></dout>", "Ошибка чтения файла"},
      {"empty", "", "Ошибка чтения файла"},
      {"no dnr", "<dout><devices/></dout>", "dnr"},
      {"too deep", deep, "Ошибка чтения файла"},
      {"no devices", "<dout dnr=\"0\"><license/></dout>", "В файле не найден описатель devices..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoutReaderFixture r;
    const std::string& page = c.page;
    EXPECT_FALSE(r.Read(page).applied);
    ASSERT_EQ(r.map.boxes.size(), 1u);
    EXPECT_NE(r.map.boxes[0].find(c.box_part), std::string::npos) << r.map.boxes[0];
    EXPECT_EQ(r.map.TileCount(), 0);
  }
}

TEST(FkStatPageTest, APageInCodePage1251IsRead) {
  DoutReaderFixture r;
  const std::string utf8 = DoutPage(DoutGpnr("1", DoutSdevice("Информация радиоблоков", DoutBlockRow("1100001", "8", {"1"}))));
  // The whole page is converted first and its declaration changed afterwards. The declaration is
  // plain ASCII, the same bytes in both encodings, so it is still found in the converted text.
  std::string page = cp::Utf8ToCp1251(utf8);
  const std::string declared = "encoding=\"UTF-8\"";
  page.replace(page.find(declared), declared.size(), "encoding=\"windows-1251\"");
  ASSERT_TRUE(r.Read(page).applied);
  ASSERT_NE(r.ById("11-1"), nullptr);
  // The kind comes from the Cyrillic type name, so it is recognised only if the bytes were decoded
  // by the declared code page; the table cell below is UTF-8 again.
  EXPECT_EQ(r.ById("11-1")->DeviceType, kKindIrbas);
  EXPECT_EQ(r.tables[kTableBlocks].Cell(3, 1), "Ирбас-УВ");
}

TEST(FkStatPageTest, AMissingFileIsReported) {
  testsupport::TempDir dir;
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("не найден", IDOK);
  // DoutRecordMap collects box texts in a list. This override passes them to DoutMap::Box instead,
  // so the real dialog path runs and the scripted dialogs answer it and record its text and
  // caption.
  struct BoxedMap : DoutRecordMap {
    void Box(const std::string& text) override { DoutMap::Box(text); }
  } map;
  MapTables tables;
  ResetTables(tables);
  EXPECT_FALSE(ParseDout(dir.File("Dout.xml"), map, tables).applied);
  // The loading line is added before the file is looked for, so it is there even when the file is
  // missing.
  EXPECT_EQ(map.lines.front(), "Загрузка файла " + dir.File("Dout.xml"));
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].text, "Файл " + dir.File("Dout.xml") + " не найден...");
  EXPECT_EQ(dialogs.Shown()[0].caption, "ВНИМАНИЕ");
}

}  // namespace
}  // namespace radionet
