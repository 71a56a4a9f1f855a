// The temperature test: the error limit, the row colours against the limit
// and the measuring interval, the time texts, the summary, the packet
// intake, the adds with their limit of 150, and the ".tpr" files.

#include "gasverify/temperature_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "gasverify/tpr_file.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace gasverify {
namespace {

// Packs an id the way the meters carry it: 10-5 is 10 * 65536 + 5 = 655365. The number has to stay
// below 65536, or it would run over into the year.
constexpr uint32_t Id(int year, int number) { return static_cast<uint32_t>(number + year * 65536); }

// A TDateTime of 1 January 2020 at the time of day.
double At(int h, int m, int s) { return 43831.0 + (h * 3600 + m * 60 + s) / 86400.0; }

// A meter under test with a reading taken at the time of day.
RADIOINFO Reading(uint32_t id, float t, double when) {
  // The values count only together with their flags; a record with the flags unset is a meter that
  // has not been heard, and its cells stay empty.
  RADIOINFO r;
  r.id = BLOCK_ID::FromValue(id);
  r.has_temperature = true;
  r.temperature = t;
  r.has_time = true;
  r.time = when;
  return r;
}

// A 'g' packet of meter year-number with the temperature byte and half flag.
std::vector<uint8_t> GasPacket(char type, int year, int number, int8_t whole, bool half) {
  std::vector<uint8_t> p(26, 0);
  p[0] = 26;
  p[1] = static_cast<uint8_t>(type);
  p[2] = number & 0xFF;
  p[3] = (number >> 8) & 0xFF;
  p[4] = static_cast<uint8_t>(year);
  // The two packet kinds keep the temperature in different places: 'g' in byte 20 with the half
  // degree flag in byte 24, the other in byte 15 with the flag in byte 18. The flag adds 0.5, so
  // 21 with it reads as 21.5.
  if (type == 'g') {
    p[20] = static_cast<uint8_t>(whole);
    if (half) p[24] = 0x10;
  } else {
    p[15] = static_cast<uint8_t>(whole);
    if (half) p[18] = 0x10;
  }
  return p;
}

TEST(TemperatureTest, ErrorLimitFollowsTheTestTemperature) {
  // The narrow limit of 0.5 holds from -10 to 60 with both ends inside; just beyond, at -10,5 and
  // 60.1, it becomes 2.0. Comma and point are both accepted as the decimal sign.
  const struct {
    const char* text;
    float limit;
  } cases[] = {{"-10", 0.5f}, {"60", 0.5f}, {"20,0", 0.5f}, {"-10,5", 2.0f}, {"60.1", 2.0f}, {"-40", 2.0f}, {"-20,0", 2.0f}};
  for (const auto& c : cases) {
    TemperatureTest t;
    t.SetTemperatureText(c.text);
    EXPECT_FLOAT_EQ(t.ErrorLimit(), c.limit) << c.text;
  }
  TemperatureTest t;
  t.SetTemperatureText("20");
  t.SetTemperatureText("abc");  // no number: the last temperature stays
  // Text and number are kept apart: a text that is no number replaces the text but not the last
  // good temperature.
  EXPECT_FLOAT_EQ(t.TestTemperature(), 20.0f);
  EXPECT_EQ(t.temperature_text, "abc");
}

TEST(TemperatureTest, RowColoursAgainstTheLimitAndTheInterval) {
  TemperatureTest t;
  // At 20.0 the limit is 0.5, so the difference decides between green and red, while a time
  // outside 13:30 to 14:30 turns the row grey whatever the difference. The end counts as inside at
  // 14:30:00 and is over at 14:30:30.
  t.SetTemperatureText("20.0");
  t.start_text = "13:30";
  t.end_text = "14:30";
  const struct {
    float reading;
    double when;
    uint32_t colour;
    const char* why;
  } cases[] = {
      {19.5f, At(14, 0, 0), kTempRowGreen, "difference 0.5 is within"},
      {19.0f, At(14, 0, 0), kTempRowRed, "difference 1.0 is not"},
      {21.0f, At(14, 0, 0), kTempRowRed, "too high fails as well"},
      {19.5f, At(14, 30, 30), kTempRowGrey, "after the end of the interval"},
      {19.5f, At(14, 30, 0), kTempRowGreen, "the end itself is inside"},
      {19.5f, At(13, 29, 59), kTempRowGrey, "before the start"},
  };
  for (const auto& c : cases) {
    t.tests = {Reading(Id(10, 1), c.reading, c.when)};
    const std::vector<TemperatureRow> rows = t.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].colour, c.colour) << c.why;
  }
  // The cells use the decimal sign of the system, so the expected texts are put together with it
  // and do not depend on the machine.
  const std::string sep(1, foundation::SystemDecimalSeparator());
  t.tests = {Reading(Id(10, 7), 19.5f, At(14, 5, 0))};
  RADIOINFO none;
  none.id = BLOCK_ID::FromValue(Id(10, 8));
  t.tests.push_back(none);
  const std::vector<TemperatureRow> rows = t.Rows();
  EXPECT_EQ(rows[0].cells[0], "1");
  EXPECT_EQ(rows[0].cells[1], "10-7");
  EXPECT_EQ(rows[0].cells[2], "14:05");
  EXPECT_EQ(rows[0].cells[3], "19" + sep + "5");
  // The difference is shown without its sign: 19.5 against 20.0 gives 0.5.
  EXPECT_EQ(rows[0].cells[4], "0" + sep + "5");
  EXPECT_EQ(rows[1].cells[2], "");
  EXPECT_EQ(rows[1].cells[3], "");
  EXPECT_EQ(rows[1].colour, kTempRowGrey);
  t.tests.clear();
  ASSERT_EQ(t.Rows().size(), 1u) << "an empty list shows one empty grey row";
  EXPECT_EQ(t.Rows()[0].cells[1], "");
}

// A test temperature text that is no number (a slip, a field being
// typed, a file without its DATA section) judges nothing: the readings
// stay, their differences and verdicts go, and nothing counts as OK until
// the text is a temperature again.
TEST(TemperatureTest, NoTestTemperatureJudgesNothing) {
  // The samples include the letter O in place of a zero and a second comma after a good number; a
  // reader that stopped at the first bad character would accept 20,0, by mistake.
  for (const char* text : {"abc", "", " ", "2O", "20,0,"}) {
    TemperatureTest t;
    t.start_text = "13:30";
    t.end_text = "14:30";
    t.SetTemperatureText("20,0");
    // One reading on each side of the limit: 19.5 is off by 0.5 and passes, 18.0 is off by 2.0 and
    // fails. Both verdicts must go and come back with the temperature.
    t.tests = {Reading(Id(10, 1), 19.5f, At(14, 0, 0)), Reading(Id(10, 2), 18.0f, At(14, 0, 0))};
    ASSERT_EQ(t.Rows()[0].colour, kTempRowGreen) << text;
    // The number 20 from before is still kept at this point, so the rows must ask whether the text
    // is a temperature and not simply use the number.
    t.SetTemperatureText(text);
    EXPECT_FALSE(t.HasTestTemperature()) << text;
    const std::vector<TemperatureRow> rows = t.Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (const TemperatureRow& row : rows) {
      EXPECT_FALSE(row.cells[3].empty()) << text << ": the reading stays";
      EXPECT_EQ(row.cells[4], "") << text;
      EXPECT_EQ(row.colour, kTempRowGrey) << text;
    }
    // Both meters still count as available because they have readings. The percentage remains, as
    // 0 of 2.
    EXPECT_EQ(t.Summary(), (std::vector<std::string>{"В списке: 2", "Доступны: 2", "OK: 0      (0 %)"})) << text;
    t.SetTemperatureText("20.0");
    EXPECT_EQ(t.Rows()[0].colour, kTempRowGreen) << text;
    EXPECT_EQ(t.Rows()[1].colour, kTempRowRed) << text;
    EXPECT_EQ(t.Summary()[2], "OK: 1      (50 %)") << text;
  }
}

TEST(TemperatureTest, TimeTextsTakeHoursFromTheStartAndMinutesAfterTheLastColon) {
  // The minutes are taken after the last colon, so 13:30:15 reads as 13:15, the 30 being passed
  // over. An empty text is midnight and a missing minute part is 0, while hour 24 and minute 60
  // give no time at all.
  const struct {
    const char* text;
    std::optional<int64_t> ms;
  } cases[] = {{"13:30:15", (13 * 3600 + 15 * 60) * 1000LL},
               {" 14:30 ", (14 * 3600 + 30 * 60) * 1000LL},
               {"", 0},
               {"9", 9 * 3600000LL},
               {"9:", 9 * 3600000LL},
               {"24:00", std::nullopt},
               {"12:60", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseTestTime(c.text), c.ms) << c.text;
  TemperatureTest t;
  t.end_text = "25:00";
  // 14:00 lies after the default start of 13:30, so the invalid end alone is what rules it out.
  EXPECT_FALSE(t.IsInMeasuringInterval(*ParseTestTime("14:00"))) << "no interval without a valid end";
}

TEST(TemperatureTest, SummaryCountsPassesWhateverTheirTime) {
  TemperatureTest t;
  t.SetTemperatureText("20,0");
  // The second reading is taken at 16:00, outside the default interval. Its row would be grey, yet
  // it counts as OK because the summary looks at the difference alone. Two of three is 66.67
  // percent, shown cut to 66.
  t.tests = {Reading(Id(10, 1), 19.5f, At(14, 0, 0)), Reading(Id(10, 2), 20.2f, At(16, 0, 0)),
             Reading(Id(10, 3), 18.0f, At(14, 0, 0))};
  const std::vector<std::string> p = t.Summary();
  EXPECT_EQ(p[0], "В списке: 3");
  EXPECT_EQ(p[1], "Доступны: 3");
  EXPECT_EQ(p[2], "OK: 2      (66 %)");
  t.tests.clear();
  // With an empty list the percentage is left out, since there is nothing to divide by.
  EXPECT_EQ(t.Summary(), (std::vector<std::string>{"В списке: 0", "Доступны: 0", "OK: 0"}));
}

TEST(TemperatureTest, PacketsUpdateReadingsOrOfferMetersOfTheRange) {
  TemperatureTest t;
  t.FindOrAddTestMeter(Id(10, 5));
  TemperatureTest::Intake in = t.AddPacket(GasPacket('g', 10, 5, 21, true), At(14, 0, 0));
  EXPECT_TRUE(in.taken);
  EXPECT_EQ(in.counter_text, "Принято пакетов: 1");
  // A search that must match at position 0 checks the beginning only; the rest contains a number
  // written with the decimal sign of the system.
  EXPECT_EQ(in.last_text.rfind("Последний от 10-5 : T=", 0), 0u) << in.last_text;
  EXPECT_TRUE(in.grid_changed);
  EXPECT_FLOAT_EQ(t.tests[0].temperature, 21.5f);
  // The capital letter kind updates the same meter from its own byte positions, and the byte is
  // read as signed: 0xFD is -3.
  t.AddPacket(GasPacket('G', 10, 5, -3, false), At(14, 1, 0));
  EXPECT_FLOAT_EQ(t.tests[0].temperature, -3.0f);
  // Reception off: the packet is counted, the reading stays.
  t.accept_new_data = false;
  t.AddPacket(GasPacket('g', 10, 5, 30, false), At(14, 2, 0));
  EXPECT_FLOAT_EQ(t.tests[0].temperature, -3.0f);
  EXPECT_EQ(t.packets, 3u);
  // Out of range: counted, never offered; in range: offered once.
  t.AddPacket(GasPacket('g', 10, 1000, 20, false), 0);
  t.AddPacket(GasPacket('g', 11, 5, 20, false), 0);
  EXPECT_TRUE(t.available.empty());
  EXPECT_TRUE(t.AddPacket(GasPacket('g', 10, 17, 20, false), 0).available_changed);
  // A meter already offered is not offered twice, so the list reports no change and need not be
  // redrawn.
  EXPECT_FALSE(t.AddPacket(GasPacket('g', 10, 17, 20, false), 0).available_changed);
  EXPECT_EQ(t.available, std::vector<uint32_t>{Id(10, 17)});
  EXPECT_FALSE(t.AddPacket(GasPacket('H', 10, 18, 20, false), 0).taken);
  // Three packets for 10-5, two out of range and two from 10-17 make seven. The 'H' packet is not
  // taken and does not count.
  EXPECT_EQ(t.packets, 7u);
}

TEST(TemperatureTest, OnlyTheManualAndTheRangeAddStopAt150) {
  TemperatureTest t;
  t.AddWholeRange();
  // The range add stops when the table holds 150 meters, so the last one is 10-150.
  ASSERT_EQ(t.tests.size(), 150u);
  EXPECT_EQ(t.tests.front().id.Value(), Id(10, 1));
  EXPECT_EQ(t.tests.back().id.Value(), Id(10, 150));
  EXPECT_EQ(t.AddByHand(Id(10, 500)), TemperatureTest::AddResult::kTooMany);
  // Adding from the offered list ignores the limit: the first call takes 10-500 as row 151, the
  // second takes 10-600 as row 152, and each meter leaves the list as it goes into the table.
  t.available = {Id(10, 500), Id(10, 600)};
  t.AddAvailableAt(0);
  t.AddAllAvailable();
  EXPECT_EQ(t.tests.size(), 152u);
  EXPECT_TRUE(t.available.empty());
  TemperatureTest u;
  EXPECT_EQ(u.AddByHand(Id(10, 3)), TemperatureTest::AddResult::kAdded);
  EXPECT_EQ(u.AddByHand(Id(10, 3)), TemperatureTest::AddResult::kDuplicate);
  u.from_text = "10-9";
  u.to_text = "10-2";
  u.AddWholeRange();
  EXPECT_EQ(u.tests.size(), 1u) << "an upper end below the lower adds nothing";
}

TEST(TemperatureTest, IntervalEndStopsReceptionOnce) {
  TemperatureTest t;
  // Before the interval nothing is stopped, although the time lies outside it: the stop needs an
  // earlier tick inside the interval.
  EXPECT_FALSE(t.IntervalTick(*ParseTestTime("12:00")));
  EXPECT_TRUE(t.accept_new_data) << "no interval seen yet";
  // This tick inside the default interval of 13:30 to 14:30 arms the stop, and the next one, at
  // 14:31, carries it out.
  EXPECT_TRUE(t.IntervalTick(*ParseTestTime("13:45")));
  EXPECT_FALSE(t.IntervalTick(*ParseTestTime("14:31")));
  EXPECT_FALSE(t.accept_new_data);
  // Switching reception on again by hand after the end must last; a stop on each later tick would
  // undo the operator's choice a moment later.
  t.accept_new_data = true;
  t.IntervalTick(*ParseTestTime("14:32"));
  EXPECT_TRUE(t.accept_new_data) << "only the first tick after the end";
}

TEST(TemperatureTest, TypedIdsAreReadWithinTheirFields) {
  EXPECT_EQ(ReadTypedBlockId("10-999")->Value(), Id(10, 999));
  // Without a dash the whole text is the year and the number is 0.
  EXPECT_EQ(ReadTypedBlockId("12")->Value(), Id(12, 0));
  // The year has to fit in one byte and the number in two, so 300 and 70000 are refused instead of
  // wrapped, as is any character left over after the number.
  EXPECT_FALSE(ReadTypedBlockId("300-1"));
  EXPECT_FALSE(ReadTypedBlockId("10-70000"));
  EXPECT_FALSE(ReadTypedBlockId("10-1x"));
}

// The sections of file bytes, in order.
std::vector<std::string> Sections(const std::string& bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = bytes.find('[', at)) != std::string::npos) {
    const size_t end = bytes.find(']', at);
    out.push_back(bytes.substr(at + 1, end - at - 1));
    // Searching on from the closing bracket moves past the section just read. If that bracket is
    // missing, the position becomes npos and the loop ends.
    at = end;
  }
  return out;
}

TEST(TprFile, SavesSectionsPerMeterThenData) {
  TemperatureTest t;
  for (int n : {1, 2, 3}) t.FindOrAddTestMeter(Id(10, n));
  t.tests[1].has_temperature = true;
  t.tests[1].temperature = 19.5f;
  t.tests[1].has_time = true;
  t.tests[1].time = At(14, 5, 0);
  t.date_text = "01.02.26 г.";
  const std::string bytes = TemperatureFileBytes(t);
  EXPECT_EQ(Sections(bytes), (std::vector<std::string>{"0", "1", "2", "DATA"}));
  // A meter without a reading has its Id line and nothing more, so [1] follows at once. The
  // reading is written with a point and six decimals, unlike the temperature text in DATA, which
  // is kept as typed.
  EXPECT_NE(bytes.find("[0]\r\nId=10-1\r\n[1]\r\nId=10-2\r\nT=19.500000\r\nTime="), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("[2]\r\nId=10-3\r\n[DATA]\r\nTemperature=-20,0\r\nStart=13:30\r\nEnd=14:30\r\n"),
            std::string::npos)
      << bytes;

  testsupport::TempDir dir;
  const std::string path = dir.File("test.tpr");
  TemperatureTest ten;
  for (int n = 1; n <= 10; ++n) ten.FindOrAddTestMeter(Id(10, n));
  // The longer test is written first to the same path: sections 3 to 9 would still be there if
  // saving merely updated keys in the old file.
  ASSERT_TRUE(SaveTemperatureFile(ten, path));
  ASSERT_TRUE(SaveTemperatureFile(t, path));
  std::string disk;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, disk));
  EXPECT_EQ(Sections(disk), (std::vector<std::string>{"0", "1", "2", "DATA"})) << "no section 3 survives";

  // A full disk leaves the file as it was.
  {
    // The fault is confined to this block, so that the file can be read back normally afterwards.
    testsupport::ScopedWriteFault fault(path, 10);
    EXPECT_FALSE(SaveTemperatureFile(ten, path));
  }
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, after));
  EXPECT_EQ(after, disk);

  // Round trip, the value carried unchanged.
  TemperatureTest back;
  ReadTemperatureFileBytes(back, disk);
  ASSERT_EQ(back.tests.size(), 3u);
  EXPECT_TRUE(back.tests[1].has_temperature);
  EXPECT_FLOAT_EQ(back.tests[1].temperature, 19.5f);
  // The time is stored with its date; compared as time of day, 14:05 is 50,700,000 ms.
  EXPECT_EQ(TimeOfDayMs(back.tests[1].time), (14 * 3600 + 5 * 60) * 1000);
  EXPECT_FALSE(back.tests[0].has_temperature);
  EXPECT_EQ(back.date_text, "01.02.26 г.");
  // Loading turns reception off, so packets that arrive later leave the loaded readings alone.
  EXPECT_FALSE(back.accept_new_data);
}

TEST(TprFile, ReadingStopsAtAMissingSectionAndMergesSameIds) {
  TemperatureTest t;
  // Meter 10-2 is both offered and in the file. Once read into the table it must leave the offered
  // list, while 10-50 stays there.
  t.available = {Id(10, 2), Id(10, 50)};
  // This meter is not in the file and must be gone afterwards: reading replaces the table and does
  // not add to it.
  t.FindOrAddTestMeter(Id(10, 77));
  ReadTemperatureFileBytes(t,
                           "[0]\r\nId=10-2\r\nT=5.5\r\nV=-7\r\n[2]\r\nId=10-3\r\n[DATA]\r\nTemperature=20,0\r\n");
  ASSERT_EQ(t.tests.size(), 1u) << "section 2 without 1 is not read";
  EXPECT_EQ(t.tests[0].id.Value(), Id(10, 2));
  EXPECT_TRUE(t.tests[0].has_value);
  EXPECT_EQ(t.tests[0].value, -7);
  EXPECT_FALSE(t.tests[0].has_time);
  EXPECT_EQ(t.available, std::vector<uint32_t>{Id(10, 50)});
  EXPECT_FLOAT_EQ(t.ErrorLimit(), 0.5f);
  EXPECT_EQ(t.start_text, "") << "a missing key gives an empty text";

  // The second section for 10-4 updates the row made by the first, so T ends as 2 and V as 9.
  ReadTemperatureFileBytes(t, "[0]\r\nId=10-4\r\nT=1\r\n[1]\r\nId=10-4\r\nT=2\r\nV=9\r\n[2]\r\nId=104\r\n");
  ASSERT_EQ(t.tests.size(), 2u);
  EXPECT_FLOAT_EQ(t.tests[0].temperature, 2.0f);
  EXPECT_EQ(t.tests[0].value, 9);
  EXPECT_EQ(t.tests[1].id.Value(), Id(104, 0)) << "no dash: number 0";
  EXPECT_EQ(TemperatureFileBytes(t).find("V=9\r\n") != std::string::npos, true) << "V written back";

  t.accept_new_data = true;
  ReadTemperatureFileBytes(t, "");
  EXPECT_FALSE(t.accept_new_data) << "even a file without meters stops reception";
  EXPECT_TRUE(t.tests.empty());
  testsupport::TempDir dir;
  t.accept_new_data = true;
  EXPECT_FALSE(LoadTemperatureFile(t, dir.File("none.tpr")));
  EXPECT_TRUE(t.accept_new_data) << "a missing file changes nothing";
}

}  // namespace
}  // namespace gasverify
