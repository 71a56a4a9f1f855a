// Equipment table, zone, checksum, link, control-program and legend
// transfers of the serial controller connection, on a pseudo-terminal with
// the controller simulator at the far end of the line.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "platform/codepage.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_tables.h"
#include "site/controller_records.h"
#include "site/equipment_table.h"
#include "support/ask_flag.h"
#include "support/progress_recorder.h"

namespace {

using testsupport::AskFlag;
using testsupport::ProgressRecorder;

// Runs the transfers of a real TRS232Connection against a simulated controller and compares both
// ends afterwards. The fixture maps the pseudo-terminal to a COM number, and Connected() then
// gives both sides the same version, opens the line and empties the logs. A test calls a transfer
// and checks the returned buffer, the count and the last error, often also the simulator's state,
// its log of selections or its transcript of received bytes. The version passed to Connected()
// decides which protocol variant is exercised. The last two tests need no simulator: they cover a
// connection kind without these transfers and a port that was not opened.
constexpr int kTableTransfersCom = 43;

// Fills the fields by different formulas, so that swapped or shifted bytes show up in a
// comparison. Row 250 gets ADDR 1, TYPE 12, TEMP 122, ADD 0xA0, LEFT 238 (750 cut to a byte) and
// RIGHT 5. Keep i within 0..255: beyond that, number wraps and rows are no longer told apart by
// it.
SZvdRow TestRow(int i) {
  SZvdRow r;
  r.number = static_cast<uint8_t>(i);
  r.ADDR = static_cast<uint8_t>(1 + (i * 7) % 250);
  r.TYPE = static_cast<uint8_t>(i % 34);
  r.STATE = static_cast<uint8_t>(0x10 | (i & 0x0F));
  r.TEMP = static_cast<int8_t>(i - 128);
  r.ADD = static_cast<uint8_t>(i ^ 0x5A);
  r.LEFT = static_cast<uint8_t>(i * 3);
  r.RIGHT = static_cast<uint8_t>(255 - i);
  return r;
}

// Packs the index low byte first, so 0x0102 becomes 02 01. Do not pass 255 as `a` for an ordinary
// member: it lands in the third byte, where 255 ends a read.
SOhrZoneItem ZoneItem(uint16_t index, uint8_t a, uint8_t b, uint8_t c) {
  SOhrZoneItem item;
  item.bytes[0] = static_cast<uint8_t>(index & 0xFF);
  item.bytes[1] = static_cast<uint8_t>(index >> 8);
  item.bytes[2] = a;
  item.bytes[3] = b;
  item.bytes[4] = c;
  return item;
}

// googletest builds a new fixture for each test, so stored rows, faults and logs do not leak from
// one test into the next. Connected() must run before a transfer is tried.
class TableTransfers : public ::testing::Test {
 protected:
  // The mapping has to stand before Connected() opens the port by its number. If the
  // pseudo-terminal could not be made, the fatal assertion keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(on_pty.ok());
    on_pty.MapAsCom(kTableTransfersCom);
    selections = sim::LogSelections(controller);
  }

  // The version is set twice because the simulator and the connection each hold their own. Logs
  // are emptied last, so a test sees its own exchanges and not those of connecting. The checks are
  // EXPECT because ASSERT cannot be used in a function that returns a value; after a failed open
  // the caller still gets a connection object.
  std::unique_ptr<TRS232Connection> Connected(uint16_t version_number) {
    controller.WithState([&](sim::ControllerState& s) { s.version_number = version_number; });
    auto c = std::make_unique<TRS232Connection>(std::to_string(kTableTransfersCom));
    EXPECT_TRUE(c->Open()) << c->GetLastErrorText();
    EXPECT_TRUE(c->Connect()) << c->GetLastErrorText();
    c->SetVersionNumber(version_number);
    selections->Clear();
    controller.ClearTranscript();
    return c;
  }
  // The row bytes that followed each `command` byte the controller took in.
  std::set<int> RowsAskedBy(uint8_t command) {
    std::set<int> rows;
    const auto t = controller.Transcript();
    // Stopping one entry early keeps t[i + 1] inside the transcript, and writing the bound as i +
    // 1 avoids an underflow when it is empty. The set absorbs a row that was asked for twice.
    for (size_t i = 0; i + 1 < t.size(); ++i)
      if (t[i].received == command) rows.insert(t[i + 1].received);
    return rows;
  }
  static std::set<int> RowRange(int first, int last) {
    std::set<int> rows;
    for (int r = first; r <= last; ++r) rows.insert(r);
    return rows;
  }
  // Compares byte values alone, so a data byte equal to `command` counts as well.
  int Received(uint8_t command) {
    int n = 0;
    for (const auto& e : controller.Transcript()) n += e.received == command;
    return n;
  }

  sim::ControllerOnPty on_pty{250};
  // Refers into on_pty and therefore has to be declared after it.
  sim::ControllerSim& controller = on_pty.sim;
  std::shared_ptr<sim::SelectionLog> selections;
  AskFlag quiet{0};
};

TEST_F(TableTransfers, FullTableWrittenThenReadAcrossTheWrap) {
  auto c = Connected(250);
  std::vector<SZvdRow> rows;
  for (int i = 0; i < 256; ++i) rows.push_back(TestRow(i));
  ProgressRecorder progress;
  // The counters start at -1, a value no transfer here reports, so a call that leaves its counter
  // untouched is noticed.
  int32_t written = -1;
  ASSERT_TRUE(c->WriteTable(rows.data(), 256, &written, true)) << c->GetLastErrorText();
  EXPECT_EQ(written, 256);
  // The first show opens the window with the row total as its range; the second puts the idle text
  // back at the end.
  ASSERT_EQ(progress.shows.size(), 2u);
  EXPECT_EQ(progress.shows[0], std::make_pair(256, std::string("Запись таблицы оборудования... (Esc - прервать)")));
  EXPECT_EQ(progress.shows[1].second, "ДУМАЮ... (Esc - прервать)");
  EXPECT_EQ(progress.positions.size(), 256u);
  EXPECT_TRUE(selections->Get().empty());  // rows go in order, without selection

  ASSERT_TRUE(c->WriteDeviceCount(0));  // 256 rows: the count byte wraps
  ASSERT_TRUE(c->SaveToEeprom());
  EXPECT_EQ(controller.WithState([](sim::ControllerState& s) { return s.eeprom_saves; }), 1);

  selections->Clear();
  SZvdRow back[10];
  int32_t read = -1;
  // Starts six rows before the end and asks for ten, so the row number must wrap as a byte:
  // position 5 is row 255 and position 6 is row 0.
  ASSERT_TRUE(c->ReadTable(back, 250, 10, &read, false)) << c->GetLastErrorText();
  EXPECT_EQ(read, 10);
  EXPECT_EQ(c->GetLastError(), 0);
  std::vector<uint32_t> expected;
  // When reading, each row is selected by its own number, marked with kRowSelection in the log.
  // Writing in order left the log empty.
  for (int r : {250, 251, 252, 253, 254, 255, 0, 1, 2, 3}) expected.push_back(sim::kRowSelection | r);
  EXPECT_EQ(selections->Get(), expected);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(back[i], rows[(250 + i) % 256]) << i;

  // The whole table, as the shell reads it.
  std::vector<SZvdRow> all(256);
  ASSERT_TRUE(c->ReadTable(all.data(), 0, 256, &read, false));
  EXPECT_EQ(read, 256);
  EXPECT_EQ(all, rows);
}

TEST_F(TableTransfers, WrongRowNumberStopsWithError15KeepingTheRowsBefore) {
  auto c = Connected(250);
  std::vector<SZvdRow> rows;
  for (int i = 0; i < 8; ++i) rows.push_back(TestRow(i));
  int32_t n = 0;
  ASSERT_TRUE(c->WriteTable(rows.data(), 8, &n, false));
  SZvdRow back[8];
  // Two good rows, then one that comes back with another number.
  int32_t read = -1;
  SZvdRow first_two[2];
  ASSERT_TRUE(c->ReadTable(first_two, 0, 2, &read, false));
  // The fault hits the next row read, which is row 2, the first of the following call.
  controller.SetFault(sim::Fault::kWrongRow, 1);
  EXPECT_FALSE(c->ReadTable(back, 2, 6, &read, false));
  // The count belongs to one call: the two rows fetched by the call before are not included, so it
  // is 0 and not 2.
  EXPECT_EQ(read, 0);
  EXPECT_EQ(c->GetLastError(), 15);
  EXPECT_EQ(c->GetLastErrorText(), "Сбой обмена с ФНВ: вероятно идет одновременный опрос ФНВ ?");

  controller.SetFault(sim::Fault::kNone);
}

TEST_F(TableTransfers, RowsBeforeAFailureStayCountedAndEscStops) {
  auto c = Connected(250);
  std::vector<SZvdRow> rows;
  for (int i = 0; i < 6; ++i) rows.push_back(TestRow(i));
  int32_t n = 0;
  ASSERT_TRUE(c->WriteTable(rows.data(), 6, &n, false));

  // Esc during the third row: last error 1, three rows counted, window hidden.
  ProgressRecorder progress;
  // The cancel is noticed after the third row has been stored, which is why three rows are counted
  // and back[2] is already valid.
  progress.cancel_at_call = 3;
  SZvdRow back[6];
  int32_t read = -1;
  EXPECT_FALSE(c->ReadTable(back, 0, 6, &read, true));
  EXPECT_EQ(c->GetLastError(), 1);
  EXPECT_EQ(read, 3);
  EXPECT_EQ(back[2], rows[2]);
  ASSERT_FALSE(progress.shows.empty());
  // A range of 0 hides the window. It has to happen on the cancelled path too, or the window would
  // stay open.
  EXPECT_EQ(progress.shows.back(), std::make_pair(0, std::string("ДУМАЮ... (Esc - прервать)")));

  // Count 0: no exchange at all.
  controller.ClearTranscript();
  EXPECT_TRUE(c->ReadTable(back, 0, 0, &read, true));
  EXPECT_EQ(read, 0);
  EXPECT_TRUE(controller.Transcript().empty());

  // A controller that stops answering: the block's own error.
  int32_t count = -1;
  // Shows that the cancelled read left the line usable, so the failure below comes from the fault
  // alone.
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  controller.SetFault(sim::Fault::kNoReply);
  EXPECT_FALSE(c->ReadTable(back, 0, 2, &read, false));
  EXPECT_EQ(read, 0);
  // Silence gives 32, unlike the 15 of an answer that carries the wrong row number.
  EXPECT_EQ(c->GetLastError(), 32);
  controller.SetFault(sim::Fault::kNone);
}

TEST_F(TableTransfers, DeviceCountAndDeviceStates) {
  auto c = Connected(250);
  ASSERT_TRUE(c->WriteDeviceCount(37));
  int32_t count = -1;
  ASSERT_TRUE(c->ReadDeviceCount(&count));
  EXPECT_EQ(count, 37);

  std::vector<SZvdRow> rows;
  for (int i = 0; i < 4; ++i) rows.push_back(TestRow(i));
  int32_t n = 0;
  ASSERT_TRUE(c->WriteTable(rows.data(), 4, &n, false));
  // Three bytes per device: STATE, TEMP, ADD. Reading starts at device 1, so position 1 is row 2
  // and fills states[3..5] with 0x12, -126 and 0x58.
  uint8_t states[12] = {};
  int32_t read = -1;
  ASSERT_TRUE(c->ReadDeviceStates(states, 1, 3, &read, false));
  EXPECT_EQ(read, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(states[3 * i], rows[1 + i].STATE);
    // TEMP is signed but travels as a raw byte: -126 arrives as 130 and would not compare equal
    // without the cast.
    EXPECT_EQ(static_cast<int8_t>(states[3 * i + 1]), rows[1 + i].TEMP);
    EXPECT_EQ(states[3 * i + 2], rows[1 + i].ADD);
  }
}

TEST_F(TableTransfers, ZoneMembersRoundTripAndEnd) {
  auto c = Connected(250);
  std::vector<SOhrZoneItem> items = {ZoneItem(0, 1, 2, 3), ZoneItem(1, 4, 5, 6), ZoneItem(2, 7, 8, 9),
                                     ZoneItem(3, 10, 11, 12)};
  ProgressRecorder progress;
  int32_t written = -1;
  ASSERT_TRUE(c->WriteZoneItems(items.data(), 4, &written, true));
  EXPECT_EQ(written, 4);
  EXPECT_EQ(progress.shows.front().second, "Запись охранных зон... (Esc - прервать)");

  // Nothing to write: true at once, no progress window, no exchange.
  progress.shows.clear();
  controller.ClearTranscript();
  EXPECT_TRUE(c->WriteZoneItems(items.data(), 0, &written, true));
  // A null list counts as nothing to write even with a count of 3, and `written` is set to 0
  // instead of keeping the 4 from before.
  EXPECT_TRUE(c->WriteZoneItems(nullptr, 3, &written, true));
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(progress.shows.empty());
  EXPECT_TRUE(controller.Transcript().empty());

  // The member after the last comes back with 255 as its third byte: the
  // read ends with success without storing it.
  std::vector<SOhrZoneItem> back(10);
  int32_t read = -1;
  ASSERT_TRUE(c->ReadZoneItems(back.data(), 0, 10, &read, false));
  EXPECT_EQ(read, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, std::memcmp(back[i].bytes, items[i].bytes, 5)) << i;
  EXPECT_EQ(back[4].bytes[2], 0);  // not stored
  // Five selections for four members: the fifth fetched the end mark. Zone members are selected by
  // the plain index, without kRowSelection.
  std::vector<uint32_t> expected = {0, 1, 2, 3, 4};
  EXPECT_EQ(selections->Get(), expected);

  // From index 2 for 1.
  ASSERT_TRUE(c->ReadZoneItems(back.data(), 2, 1, &read, false));
  EXPECT_EQ(read, 1);
  EXPECT_EQ(back[0].bytes[2], 7);

  // A member of another index is a failure with a reason.
  sim::SetWrongZoneIndex(controller, 1);
  EXPECT_FALSE(c->ReadZoneItems(back.data(), 0, 10, &read, false));
  // The very first member fails the index check, so nothing is counted.
  EXPECT_EQ(read, 0);
  EXPECT_EQ(c->GetLastError(), 15);
}

TEST_F(TableTransfers, ZoneStatesAlwaysStartWithZoneZero) {
  auto c = Connected(250);
  controller.WithState([](sim::ControllerState& s) {
    for (int i = 0; i < 256; ++i) s.zone_states[i] = static_cast<uint8_t>(100 + i);
  });
  uint8_t states[4] = {};
  int32_t read = -1;
  // The start of 77 has no effect. Were it used, the first state would be 177; 100 and the
  // selections of rows 0..3 show that reading began at zone 0.
  ASSERT_TRUE(c->ReadZoneStates(states, 77, 4, &read, false));
  EXPECT_EQ(read, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(states[i], 100 + i);
  std::vector<uint32_t> expected;
  for (int i = 0; i < 4; ++i) expected.push_back(sim::kRowSelection | i);
  EXPECT_EQ(selections->Get(), expected);
}

TEST_F(TableTransfers, ChecksumsOfClassicAndRadioControllers) {
  // Six stamps, two decimal digits per byte from year down to second: 24 02 29 13 45 00 is 29
  // February 2024, 13:45:00. The fifth is a date that does not exist.
  const uint8_t stamps[6][6] = {{0x24, 0x01, 0x02, 0x03, 0x04, 0x05}, {0x24, 0x02, 0x29, 0x13, 0x45, 0x00},
                                {0x23, 0x12, 0x31, 0x23, 0x59, 0x59}, {0x25, 0x06, 0x15, 0x08, 0x30, 0x00},
                                {0x23, 0x02, 0x29, 0x00, 0x00, 0x00}, {0x20, 0x01, 0x01, 0x00, 0x00, 0x01}};
  controller.WithState([&](sim::ControllerState& s) {
    for (int i = 0; i < 6; ++i) {
      s.checksums[i] = static_cast<uint16_t>(0x1111 * (i + 1));
      std::memcpy(s.checksum_stamps[i].data(), stamps[i], 6);
    }
    s.zone_checksum = 0xBEEF;
    const uint8_t zone[6] = {0x26, 0x03, 0x04, 0x05, 0x06, 0x07};
    std::memcpy(s.zone_stamp.data(), zone, 6);
  });
  auto c = Connected(250);
  SFnvChecksums sums;
  ASSERT_TRUE(c->ReadChecksums(&sums)) << c->GetLastErrorText();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sums.checksums[i], 0x1111 * (i + 1));
    // The expected value comes from the same BcdToDateTime, so this proves that the right six
    // bytes reached the right slot, not that the conversion is correct. The check for 0.0 below
    // pins down one result independently.
    EXPECT_DOUBLE_EQ(double(sums.changed[i]), BcdToDateTime(stamps[i])) << i;
  }
  EXPECT_EQ(double(sums.changed[4]), 0.0);  // 29 February 2023 does not exist
  // Each asked once; a try again only when a starved simulator answered late.
  for (int cmd = 147; cmd <= 152; ++cmd) EXPECT_GE(Received(static_cast<uint8_t>(cmd)), 1) << cmd;

  SFnvStamp zone;
  ASSERT_TRUE(c->ReadZoneChecksum(&zone));
  // The unary plus makes a plain integer copy, so the macro does not bind a reference to the field
  // itself.
  EXPECT_EQ(+zone.value, 0xBEEF);
  const uint8_t zone_stamp[6] = {0x26, 0x03, 0x04, 0x05, 0x06, 0x07};
  EXPECT_DOUBLE_EQ(zone.changed, BcdToDateTime(zone_stamp));

  // A failed stamp read leaves the output as it was.
  SFnvChecksums untouched;
  untouched.checksums[0] = 42;
  // Takes away one of the stamp commands 147..152. The 42 must survive, so ReadChecksums may hand
  // its results over only once the whole series has succeeded.
  controller.RemoveCommand(150);
  EXPECT_FALSE(c->ReadChecksums(&untouched));
  EXPECT_EQ(untouched.checksums[0], 42);
  EXPECT_EQ(c->GetLastError(), 32);
}

// Version 65010 selects the radio variant: one block, command 146, brings the checksums, none of
// the stamp commands is sent, and the change times stay 0.
TEST_F(TableTransfers, RadioControllerReadsOnlyTheChecksumBlock) {
  controller.WithState([](sim::ControllerState& s) { s.checksums[5] = 0x5555; });
  auto c = Connected(65010);
  SFnvChecksums sums;
  ASSERT_TRUE(c->ReadChecksums(&sums)) << c->GetLastErrorText();
  EXPECT_EQ(sums.checksums[5], 0x5555);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(double(sums.changed[i]), 0.0);
  for (int cmd = 147; cmd <= 152; ++cmd) EXPECT_EQ(Received(static_cast<uint8_t>(cmd)), 0) << cmd;
  EXPECT_EQ(Received(146), 1);
}

TEST_F(TableTransfers, LinksEndAtAZeroRecord) {
  auto c = Connected(250);
  // A first byte of 0 ends a list of links. The end record has ones behind it, so the test fails
  // if the reader wants all five bytes to be 0.
  const uint8_t links[3][5] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, {0, 1, 1, 1, 1}};
  int32_t written = -1;
  ASSERT_TRUE(c->WriteLinkRecords(500, 3, &links[0][0], &written, true, false));
  // Writing counts the end record, reading does not: 3 written here, 2 read below.
  EXPECT_EQ(written, 3);
  // Links are stored unchanged under their index.
  controller.WithState([&](sim::ControllerState& s) {
    // The parentheses keep the preprocessor from splitting the braces at their commas into extra
    // macro arguments.
    EXPECT_EQ(s.records[501], (sim::Record5{6, 7, 8, 9, 10}));
  });
  uint8_t back[10][5] = {};
  int32_t read = -1;
  ProgressRecorder progress;
  ASSERT_TRUE(c->ReadLinkRecords(500, 10, &back[0][0], &read, true, true));
  EXPECT_EQ(read, 2);
  // The end record is copied to the buffer although it is not counted, unlike the end mark of the
  // zone members. The buffer therefore needs room for it.
  EXPECT_EQ(0, std::memcmp(back, links, sizeof links));  // the end record is at position 2
  EXPECT_EQ(progress.shows.front(), std::make_pair(10, std::string("Чтение связей... (Esc - прервать)")));

  sim::SetWrongRecordIndex(controller, 1);
  EXPECT_FALSE(c->ReadLinkRecords(500, 10, &back[0][0], &read, true, false));
  EXPECT_EQ(read, 0);
  EXPECT_EQ(c->GetLastError(), 15);
}

TEST_F(TableTransfers, ProgramOperandsTravelHighByteFirst) {
  auto c = Connected(250);
  controller.WithState([](sim::ControllerState& s) {
    // The first byte of a record stays in place, and the two byte pairs behind it are swapped on
    // the way to the caller: 10 01 02 03 04 is read as 10 02 01 04 03. A first byte of 0xFF ends
    // the program, where links end with 0.
    s.records[0] = {0x10, 0x01, 0x02, 0x03, 0x04};
    s.records[1] = {0x20, 0x05, 0x06, 0x07, 0x08};
    s.records[2] = {0xFF, 0, 0, 0, 0};
  });
  uint8_t program[5][5] = {};
  int32_t read = -1;
  // The false in fifth place asks for a program instead of links and so switches on the swapping;
  // the same flag must be given when writing the records back.
  ASSERT_TRUE(c->ReadLinkRecords(0, 5, &program[0][0], &read, false, false));
  EXPECT_EQ(read, 2);
  const uint8_t first[5] = {0x10, 0x02, 0x01, 0x04, 0x03};
  EXPECT_EQ(0, std::memcmp(program[0], first, 5));
  EXPECT_EQ(program[2][0], 0xFF);

  // Written back, the wire order is the controller's again.
  int32_t written = -1;
  // The third record written is the end mark. Without it the later read at 700 would have no 0xFF
  // to stop at after two records.
  ASSERT_TRUE(c->WriteLinkRecords(700, 3, &program[0][0], &written, false, false));
  EXPECT_EQ(written, 3);
  controller.WithState([](sim::ControllerState& s) {
    EXPECT_EQ(s.records[700], (sim::Record5{0x10, 0x01, 0x02, 0x03, 0x04}));
    EXPECT_EQ(s.records[701], (sim::Record5{0x20, 0x05, 0x06, 0x07, 0x08}));
  });
  uint8_t again[3][5] = {};
  ASSERT_TRUE(c->ReadLinkRecords(700, 3, &again[0][0], &read, false, false));
  EXPECT_EQ(read, 2);
  EXPECT_EQ(0, std::memcmp(again, program, sizeof again));
}

TEST_F(TableTransfers, LegendBlocksRead) {
  auto c = Connected(250);
  std::vector<uint8_t> image(40);
  // Values run from 65 to 104, so neither 0 nor 0xFF occurs and the end-mark search cannot cut the
  // read short.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>('A' + i);
  sim::SetLegendImage(controller, image);

  ProgressRecorder progress;
  std::vector<uint8_t> out(25, 0xEE);
  int32_t read = -1;
  ASSERT_TRUE(c->ReadLegends(0, 25, out.data(), &read));
  EXPECT_EQ(read, 25);
  // Legends travel in blocks of 10 bytes. For 25 bytes blocks 0, 1 and 2 are fetched, and the last
  // five bytes of block 2 must not reach `out`.
  EXPECT_EQ(selections->Get(), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(out, std::vector<uint8_t>(image.begin(), image.begin() + 25));
  EXPECT_EQ(progress.shows.front(), std::make_pair(25, std::string("Чтение легенд из ФНВ (25 байт)... (Esc - прервать)")));

  // Legends in controller form end with a 0xFF after a 0 byte.
  std::vector<uint8_t> legends = {0, 0, 'A', 'B', 0, 1, 0, 'C', 0, 0xFF, 0x55, 0x55, 0x55};
  legends.resize(40, 0x77);
  sim::SetLegendImage(controller, legends);
  selections->Clear();
  std::vector<uint8_t> all(40);
  ASSERT_TRUE(c->ReadLegends(0, 40, all.data(), &read));
  // The 0 at position 8 and the 0xFF at position 9 form the end. The count excludes the 0xFF,
  // though it is stored, and as both lie in block 0 no further block is selected.
  EXPECT_EQ(read, 9);
  EXPECT_EQ(selections->Get(), (std::vector<uint32_t>{0}));
  EXPECT_EQ(all[8], 0);
  EXPECT_EQ(all[9], 0xFF);

  // From the middle of a block: bytes 15..21.
  std::vector<uint8_t> part(7);
  sim::SetLegendImage(controller, image);
  selections->Clear();
  // Byte 15 is the sixth of block 1, and byte 21 the second of block 2, so two partial blocks are
  // joined into seven bytes.
  ASSERT_TRUE(c->ReadLegends(15, 7, part.data(), &read));
  EXPECT_EQ(read, 7);
  EXPECT_EQ(part, std::vector<uint8_t>(image.begin() + 15, image.begin() + 22));
  EXPECT_EQ(selections->Get(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(TableTransfers, LegendBlocksWritten) {
  auto c = Connected(250);
  std::vector<uint8_t> before(40);
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<uint8_t>(0xA0 + i);
  sim::SetLegendImage(controller, before);

  std::vector<uint8_t> image(20);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
  int32_t written = -1;
  // Puts block commands into the same log as the selections, so their relative order can be
  // checked: 97 reads a legend block, 96 writes one.
  sim::LogBlocks(controller, selections, {96, 97});
  ASSERT_TRUE(c->WriteLegends(15, 20, image.data(), &written));
  EXPECT_EQ(written, 20);  // 5 + 10 + 5
  // The block that starts before the range is read first; every write has
  // a selection of its own right before it.
  constexpr uint32_t kRead = sim::kBlockEntry | 97;
  constexpr uint32_t kWrite = sim::kBlockEntry | 96;
  // Bytes 15..34 touch blocks 1, 2 and 3. Block 1 is selected again between its read and its
  // write; relying on the earlier selection would break this order.
  EXPECT_EQ(selections->Get(), (std::vector<uint32_t>{1, kRead, 1, kWrite, 2, kWrite, 3, kWrite}));
  std::vector<uint8_t> after = sim::GetLegendImage(controller);
  ASSERT_GE(after.size(), 40u);
  // Bytes 10..14 of the first block are the controller's own, kept.
  for (int i = 10; i < 15; ++i) EXPECT_EQ(after[i], before[i]) << i;
  for (int i = 15; i < 35; ++i) EXPECT_EQ(after[i], image[i - 15]) << i;
  // Behind the range the last block is filled with 0.
  for (int i = 35; i < 40; ++i) EXPECT_EQ(after[i], 0) << i;

  // A legend area written from byte 0 and read back whole.
  std::vector<uint8_t> legends;
  for (int row = 0; row < 20; ++row) {
    legends.push_back(static_cast<uint8_t>(row));
    legends.push_back(0);
    // Six Cyrillic letters take 12 bytes in UTF-8, so a legend is 2 + 12 + 1 = 15 bytes and the
    // whole area 20 * 15 + 1 = 301. None of the text bytes is 0 or 0xFF, which would disturb the
    // framing.
    for (char ch : std::string("Датчик")) legends.push_back(static_cast<uint8_t>(ch));
    legends.push_back(0);
  }
  legends.push_back(0xFF);
  ProgressRecorder progress;
  ASSERT_TRUE(c->WriteLegends(0, static_cast<int32_t>(legends.size()), legends.data(), &written));
  EXPECT_EQ(written, static_cast<int32_t>(legends.size()));
  EXPECT_EQ(progress.shows.front().second,
            "Запись легенд в ФНВ (" + std::to_string(legends.size()) + " байт)... (Esc - прервать)");
  // The 30 spare bytes make the request longer than the area, so the read has to stop at the end
  // mark and not at the count.
  std::vector<uint8_t> back(legends.size() + 30);
  int32_t read = -1;
  ASSERT_TRUE(c->ReadLegends(0, static_cast<int32_t>(back.size()), back.data(), &read));
  EXPECT_EQ(read, static_cast<int32_t>(legends.size()) - 1);
  EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + legends.size()), legends);

  // Small writes show no window; a write that starts on a block reads none.
  progress.shows.clear();
  selections->Clear();
  ASSERT_TRUE(c->WriteLegends(0, 10, legends.data(), &written));
  EXPECT_TRUE(progress.shows.empty());
  // Ten bytes from 0 fill block 0 exactly: one selection, one write, and no read beforehand
  // because nothing in front has to be kept.
  EXPECT_EQ(selections->Get(), (std::vector<uint32_t>{0, kWrite}));
}

TEST_F(TableTransfers, RLegendsOfAClassicFamilyController) {
  controller.WithState([](sim::ControllerState& s) {
    // The controller holds Windows-1251 text while the list handed to the caller is in code page
    // 866, so both directions convert. The text of row 127 is plain ASCII and looks the same in
    // both.
    s.r_legends[0] = cp::Utf8ToCp1251("Подвал");
    s.r_legends[127] = "LAST ROW 16 CHAR";
  });
  auto c = Connected(50);
  ProgressRecorder progress;
  std::vector<uint8_t> list;
  int32_t length = -1;
  // 2432 is 128 rows of 19 bytes, and progress is counted in these bytes, not in the shorter list
  // that results.
  ASSERT_TRUE(c->ReadLegendsR(0, 2432, &list, &length)) << c->GetLastErrorText();
  // Rows 0..127 are asked for (a try repeated on a loaded machine asks for
  // its row again).
  EXPECT_EQ(RowsAskedBy(236), RowRange(0, 127));
  EXPECT_EQ(progress.shows.front(), std::make_pair(2432, std::string("Чтение легенд из ФНВ-Р (2432 байт)... (Esc - прервать)")));
  EXPECT_EQ(progress.positions.back(), 128 * 19);
  // `length` leaves out the closing 0xFF, while the list includes it. Writing back therefore
  // passes length + 1.
  ASSERT_EQ(static_cast<size_t>(length) + 1, list.size());
  EXPECT_EQ(list.back(), 0xFF);
  std::string oem = cp::Utf8ToCp866("Подвал");
  // A list entry is row, channel, text and a closing 0. For this controller the channel is 5, so
  // row 0 takes 2 + 6 + 1 = 9 bytes and the total length is 9 + 378 + 19 = 406.
  std::vector<uint8_t> first = {0, 5};
  first.insert(first.end(), oem.begin(), oem.end());
  first.push_back(0);
  EXPECT_EQ(std::vector<uint8_t>(list.begin(), list.begin() + first.size()), first);
  // 126 empty legends of 3 bytes and the 16 characters of row 127.
  EXPECT_EQ(length, static_cast<int32_t>(first.size()) + 126 * 3 + 19);

  // Written back: each legend as one 19-byte exchange; the controller keeps
  // the Windows code page.
  controller.WithState([](sim::ControllerState& s) {
    // Emptied first, so the texts checked below can only have come from the write.
    for (auto& t : s.r_legends) t.clear();
  });
  int32_t written = -1;
  ASSERT_TRUE(c->WriteLegendsR(0, length + 1, list.data(), &written)) << c->GetLastErrorText();
  EXPECT_EQ(written, length + 1);
  controller.WithState([](sim::ControllerState& s) {
    EXPECT_EQ(s.r_legends[0], cp::Utf8ToCp1251("Подвал"));
    EXPECT_EQ(s.r_legends[127], "LAST ROW 16 CHAR");
  });

  // A wrong sum in the answer: 17.
  controller.SetFault(sim::Fault::kBadSum, 1);
  EXPECT_FALSE(c->ReadLegendsR(0, 100, &list, &length));
  EXPECT_EQ(c->GetLastError(), 17);
  EXPECT_EQ(length, 0);
  // On failure the old list is replaced by an empty one, just the end mark, so a caller never sees
  // the legends of the earlier read. ReadChecksums does the opposite and keeps its output.
  EXPECT_EQ(list, std::vector<uint8_t>{0xFF});
}

TEST_F(TableTransfers, RLegendsOfARadioController) {
  controller.WithState([](sim::ControllerState& s) {
    s.r_legends[3] = cp::Utf8ToCp1251("Щит");
    s.r_legends[254] = "end";
  });
  auto c = Connected(65005);
  std::vector<uint8_t> list;
  int32_t length = -1;
  ASSERT_TRUE(c->ReadLegendsR(0, 5000, &list, &length)) << c->GetLastErrorText();
  // Rows 0..254 are read, one selection per row, instead of the 128 rows of the classic family.
  EXPECT_EQ(selections->Get().size(), 255u);
  EXPECT_EQ(selections->Get()[254], sim::kRowSelection | 254);
  std::string oem = cp::Utf8ToCp866("Щит");
  // Rows 0..2 empty (3 bytes each), then row 3 with channel 0.
  ASSERT_GT(list.size(), 9 + oem.size() + 3);
  // Offset 9 follows from three empty legends of 3 bytes each. The channel behind the row number
  // is 0 here, where the classic family has 5.
  EXPECT_EQ(list[9], 3);
  EXPECT_EQ(list[10], 0);
  EXPECT_EQ(std::string(list.begin() + 11, list.begin() + 11 + oem.size()), oem);

  controller.WithState([](sim::ControllerState& s) {
    for (auto& t : s.r_legends) t.clear();
  });
  // A list with a '$' and digits in a text is walked by its own bytes.
  std::vector<uint8_t> mine = {3, 0};
  mine.insert(mine.end(), oem.begin(), oem.end());
  mine.push_back(0);
  // The entry for row 7 must arrive as "$196x": the characters after '$' are kept as text and not
  // turned into a single code. The 0 bytes alone separate the entries.
  for (uint8_t b : std::vector<uint8_t>{7, 0, '$', '1', '9', '6', 'x', 0, 9, 0, 'Z', 0, 0xFF}) mine.push_back(b);
  selections->Clear();
  int32_t written = -1;
  ASSERT_TRUE(c->WriteLegendsR(0, static_cast<int32_t>(mine.size()), mine.data(), &written));
  EXPECT_EQ(written, static_cast<int32_t>(mine.size()));
  // Rows missing from the list are not touched: three entries give three selections, although
  // their row numbers have gaps.
  EXPECT_EQ(selections->Get(), (std::vector<uint32_t>{sim::kRowSelection | 3, sim::kRowSelection | 7,
                                                      sim::kRowSelection | 9}));
  controller.WithState([](sim::ControllerState& s) {
    EXPECT_EQ(s.r_legends[3], cp::Utf8ToCp1251("Щит"));
    EXPECT_EQ(s.r_legends[7], "$196x");
    EXPECT_EQ(s.r_legends[9], "Z");
  });
}

TEST(TableTransfersBase, UnsupportedOnTheBaseConnection) {
  // A connection kind that carries none of the table transfers.
  class Bare : public TZVDConnection {
   public:
    // The exchange functions fail without setting an error, so the 55 checked below comes from the
    // base class and not from an attempted exchange.
    bool ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) override { return false; }
    bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return false; }
    bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return false; }
    bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return false; }
    bool SetPortString(const std::string&) override { return true; }
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool Connect() override { return true; }
  } bare;
  // A start value other than 0 proves that the refusal also clears the count; it is set again
  // before the second call.
  int32_t n = 7;
  SZvdRow rows[1];
  EXPECT_FALSE(bare.ReadTable(rows, 0, 1, &n, false));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(bare.GetLastError(), 55);
  n = 7;
  std::vector<uint8_t> list;
  // Even a request for 0 bytes is refused, whereas a serial connection accepts a table read of 0
  // rows.
  EXPECT_FALSE(bare.ReadLegendsR(0, 0, &list, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(bare.GetErrorDescription(), "Данная функция не поддерживается");
}

TEST(TableTransfersBase, NotConnectedFailsWithoutExchange) {
  // This connection is created but not opened, so the transfers must stop at their own check, with
  // 78 and a count of 0.
  TRS232Connection c("44");
  SZvdRow rows[2];
  int32_t n = -1;
  EXPECT_FALSE(c.ReadTable(rows, 0, 2, &n, false));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(c.GetLastError(), 78);
  SFnvChecksums sums;
  EXPECT_FALSE(c.ReadChecksums(&sums));
  EXPECT_EQ(c.GetLastError(), 78);
  EXPECT_FALSE(c.ReadChecksums(nullptr));
  // The null output is reported before the missing connection, otherwise this would be 78 again.
  EXPECT_EQ(c.GetLastError(), 20);
}

}  // namespace
