// The LOBUS archive: daily records and monthly registers taken in, the grid
// rows, the end of the reads and the archive JSON.

#include "gasverify/lobus_archive.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "support/scoped_locale.h"
#include "support/temp_dir.h"

namespace gasverify {
namespace {

// Meter 12-345: number 345 (0x0159), year 12.
constexpr uint32_t kMeter = 345 + 12 * 65536;

// An 'H' answer of `record` (days back) with the given fields.
std::vector<uint8_t> DailyAnswer(uint8_t record, uint8_t day, uint32_t pascal = 102000, int16_t temperature = 215,
                                 uint32_t whole = 123, uint16_t fraction = 4567) {
  // 40 bytes are enough for a full record, while the tests below see a 34-byte answer refused.
  std::vector<uint8_t> p(40, 0);
  p[0] = 40;
  p[1] = 'H';
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  p[6] = record;
  p[10] = 1;  // model code
  p[11] = 24;
  p[12] = 3;
  // Day 0 marks a day without a record: it gets a "НЕТ" row and stays out of the JSON.
  p[13] = day;
  p[14] = 10;
  p[15] = pascal & 0xFF;
  p[16] = (pascal >> 8) & 0xFF;
  p[17] = (pascal >> 16) & 0xFF;
  // The cast keeps the two's-complement bytes of a negative value: -35 is 0xFFDD, goes out as DD
  // FF and comes back as -3.5.
  p[18] = static_cast<uint16_t>(temperature) & 0xFF;
  p[19] = static_cast<uint16_t>(temperature) >> 8;
  p[20] = 0xE8;  // correction 1000 = 1.000
  p[21] = 0x03;
  // The fraction counts ten-thousandths, so whole 7 with fraction 5 is 7.0005.
  p[22] = fraction & 0xFF;
  p[23] = fraction >> 8;
  for (int i = 0; i < 4; ++i) p[24 + i] = (whole >> (8 * i)) & 0xFF;
  return p;
}

// A register reply of `words` from `first`; `error` sets bit 7 of the function.
std::vector<uint8_t> RegisterReply(uint16_t first, uint8_t count, const std::vector<uint16_t>& words, bool error = false) {
  // The count is written as given and not taken from `words`, so a test can announce more
  // registers than it sends.
  std::vector<uint8_t> p(14, 0);
  p[1] = 'B';
  p[2] = 345 & 0xFF;
  p[3] = 345 >> 8;
  p[4] = 12;
  p[10] = error ? 0x84 : 0x04;
  p[11] = first & 0xFF;
  p[12] = first >> 8;
  p[13] = count;
  for (uint16_t w : words) {
    p.push_back(w & 0xFF);
    p.push_back(w >> 8);
  }
  return p;
}

// Passes the text through the external jq tool, which has to be installed, and returns its compact
// output with the closing newline. A file or pipe that cannot be opened gives "?", which matches
// no expected text.
std::string RunJq(const std::string& json) {
  testsupport::TempDir dir;
  const std::string path = dir.File("a.json");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "?";
  std::fputs(json.c_str(), f);
  // Closing the file flushes it, so jq reads the whole text.
  std::fclose(f);
  const std::string command = "jq -c . '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "?";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = pclose(pipe);
  // Error output was merged into the pipe, so a parse failure shows jq's own message in the test
  // log.
  return status == 0 ? out : "jq failed: " + out;
}

TEST(LobusArchiveTest, DailyRecordGivesExactJsonWithPointsUnderRussianLocale) {
  for (const char* locale : {testsupport::kRussianLocale, "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    // The Russian locale writes decimals with a comma, which would break the JSON numbers; the
    // second pass repeats the checks under a locale with a point.
    testsupport::ScopedLocale numeric(LC_NUMERIC, locale);
    LobusArchive archive(LobusView::Daily, kMeter);
    ASSERT_EQ(archive.NextRecord(), 0);
    ASSERT_TRUE(archive.AddArchiveRecord(DailyAnswer(0, 5)));
    const std::string json = archive.BuildArchiveJson(false);
    EXPECT_EQ(json, R"({"id":"1200345","mf":6,"vl":123.4567,"tm":21.5,"pc":10,"fl":0,"ad":"2024-03-05 10:00:00"})");
    // The pretty text is the same JSON with CR LF between members.
    EXPECT_NE(archive.BuildArchiveJson(true).find("{\r\n\"id\":\"1200345\",\r\n"), std::string::npos);
    // Two records wrapped in brackets are a valid JSON array.
    ASSERT_TRUE(archive.AddArchiveRecord(DailyAnswer(1, 4, 95000, -35, 7, 5)));
    const std::string two = archive.BuildArchiveJson(true);
    const std::string parsed = RunJq("[" + two + "]");
    EXPECT_EQ(parsed,
              R"([{"id":"1200345","mf":6,"vl":123.4567,"tm":21.5,"pc":10,"fl":0,"ad":"2024-03-05 10:00:00"},)"
              R"({"id":"1200345","mf":6,"vl":7.0005,"tm":-3.5,"pc":-96,"fl":0,"ad":"2024-03-04 10:00:00"}])"
              "\n");
    // The identifier item 1 is the 8-digit serial of the 24-bit id.
    archive.SetIdItem(1);
    EXPECT_NE(archive.BuildArchiveJson(false).find(R"("id":"00786777")"), std::string::npos);
  }
}

TEST(LobusArchiveTest, PressureCodeIsComputedDeviationFromOneAtmosphere) {
  struct Case {
    uint32_t pascal;
    int code;
  };
  // The code is 0 at 101325 Pa, positive above it and negative below: 675 Pa more gives 10, 1325
  // Pa less gives -20.
  for (const Case& c : {Case{102000, 10}, Case{101325, 0}, Case{100000, -20}, Case{95000, -96}}) {
    SCOPED_TRACE(c.pascal);
    EXPECT_EQ(LobusPressureCode(c.pascal), c.code);
    LobusArchive archive(LobusView::Daily, kMeter);
    archive.NextRecord();
    archive.AddArchiveRecord(DailyAnswer(0, 5, c.pascal));
    // The comma closes the number in the search, so 10 cannot be found inside a longer code such
    // as 100.
    EXPECT_NE(archive.BuildArchiveJson(false).find("\"pc\":" + std::to_string(c.code) + ","), std::string::npos);
  }
}

TEST(LobusArchiveTest, DailyRowsShowRecordsAndMissingDaysAreNotInJson) {
  testsupport::ScopedLocale numeric(LC_NUMERIC, testsupport::kRussianLocale);
  LobusArchive archive(LobusView::Daily, kMeter);
  archive.SetClockForTests([] { return std::string("10:11:12"); });
  archive.NextRecord();
  // The return value is the next record to ask for, here 1 after record 0.
  ASSERT_EQ(archive.TakeDailyAnswer(DailyAnswer(0, 5)), 1);
  // An answer to another record than the one asked for is not taken.
  EXPECT_EQ(archive.TakeDailyAnswer(DailyAnswer(5, 5)), std::nullopt);
  // A missing record still moves the read on to record 2.
  ASSERT_EQ(archive.TakeDailyAnswer(DailyAnswer(1, 0)), 2);
  ASSERT_EQ(archive.Rows().size(), 2u);
  const LobusGridRow& good = archive.Rows()[0];
  EXPECT_TRUE(good.good);
  EXPECT_EQ(good.cells[0], "1");
  EXPECT_EQ(good.cells[1], "05/03/2024");
  EXPECT_EQ(good.cells[2], "10:00");
  // This is 102000 Pa shown in kPa; the comma is the locale's decimal sign, not a thousands
  // separator.
  EXPECT_EQ(good.cells[3], "102,000");
  EXPECT_EQ(good.cells[4], "21,5");
  EXPECT_EQ(good.cells[5], "1,000");
  EXPECT_EQ(good.cells[6], "123,4567");
  EXPECT_EQ(good.cells[8], "Принято: 10:11:12");
  const LobusGridRow& missing = archive.Rows()[1];
  EXPECT_FALSE(missing.good);
  EXPECT_EQ(missing.cells[0], "2");
  EXPECT_EQ(missing.cells[1], "НЕТ");
  EXPECT_EQ(archive.DailyList().size(), 1u);
  // The first date found is also the last "ad" in the text, so the JSON holds a single record.
  EXPECT_EQ(archive.BuildArchiveJson(false).find("\"ad\":\"2024-03-05"), archive.BuildArchiveJson(false).rfind("\"ad\""));
  // A packet shorter than a record changes nothing.
  std::vector<uint8_t> short_answer = DailyAnswer(2, 5);
  short_answer.resize(34);
  EXPECT_EQ(archive.TakeDailyAnswer(short_answer), std::nullopt);
  EXPECT_EQ(archive.Rows().size(), 2u);
}

TEST(LobusArchiveTest, HundredAndOneMissingRecordsInARowEndTheRead) {
  LobusArchive archive(LobusView::Daily, kMeter);
  // The total is set well above 101 so that the run of misses ends the read first.
  archive.SetRecordTotal(250);
  int next = archive.NextRecord();
  ASSERT_EQ(next, 0);
  ASSERT_EQ(archive.TakeDailyAnswer(DailyAnswer(0, 5)), 1);
  next = 1;
  int asked = 1;
  // `asked` counts answers and starts at 1 for record 0. The limit of 200 stops a read that fails
  // to end and keeps the record within its byte.
  for (; next >= 0 && asked < 200; ++asked) {
    const std::optional<int> after = archive.TakeDailyAnswer(DailyAnswer(static_cast<uint8_t>(next), 0));
    ASSERT_TRUE(after.has_value());
    next = *after;
  }
  // Records 1..101 were missing: the 101st miss ends the read.
  EXPECT_EQ(asked, 102);
  EXPECT_EQ(archive.Misses(), 101);
  EXPECT_EQ(archive.Status()[0], "Записи прочитаны");
  EXPECT_EQ(archive.Status()[1], "Всего: 1");
  EXPECT_TRUE(archive.UploadPanelShown());

  // With the opener's total of 92 the read ends after record 92.
  // Without any record the read ends with an empty JSON and no upload panel.
  LobusArchive empty(LobusView::Daily, kMeter);
  next = empty.NextRecord();
  int answers = 0;
  for (; next >= 0; ++answers) next = *empty.TakeDailyAnswer(DailyAnswer(static_cast<uint8_t>(next), 0));
  // Records 0 to 92 are 93 misses, fewer than 101, so here the total ends the read.
  EXPECT_EQ(answers, 93);
  EXPECT_EQ(empty.Status()[0], "Записи прочитаны");
  EXPECT_FALSE(empty.UploadPanelShown());
  EXPECT_EQ(empty.BuildArchiveJson(true), "");
}

TEST(LobusArchiveTest, DailyReadAsksRecordsZeroToNinetyTwo) {
  LobusArchive archive(LobusView::Daily, kMeter);
  std::vector<int> asked{archive.NextRecord()};
  while (asked.back() >= 0) asked.push_back(*archive.TakeDailyAnswer(DailyAnswer(static_cast<uint8_t>(asked.back()), 1)));
  // 93 record numbers and the closing negative value.
  ASSERT_EQ(asked.size(), 94u);
  EXPECT_EQ(asked[92], 92);
  EXPECT_EQ(archive.Status()[1], "Всего: 93");
}

TEST(LobusArchiveTest, MonthlyReadRequestsDateThenTimesUpToMonthThirteen) {
  testsupport::ScopedLocale numeric(LC_NUMERIC, "C.UTF-8");
  LobusArchive archive(LobusView::Monthly, kMeter);
  archive.SetClockForTests([] { return std::string("01:02:03"); });
  std::vector<LobusArchive::RegisterRequest> requests{LobusArchive::kFirstMonthRequest};
  // The read takes 26 requests, so 40 passes leave room to notice extra ones.
  for (int guard = 0; guard < 40; ++guard) {
    const LobusArchive::RegisterRequest r = requests.back();
    std::optional<LobusArchive::RegisterRequest> next;
    if (r.count == 9) {
      const bool error = r.first == 115;  // month 2 has no entry
      next = archive.TakeMonthlyReply(
          RegisterReply(r.first, 9, {2024, 3, 1, 0, 5, 0x6500, 0x1DCD, 1234, 0}, error));
    } else {
      // The working time is a 32-bit count of seconds, low word first: 90061 = 86400 + 3661, shown
      // as 1 day 01:01:01.
      next = archive.TakeMonthlyReply(RegisterReply(r.first, 6, {90061 & 0xFFFF, 90061 >> 16, 60, 0, 0, 0}));
    }
    if (!next) break;
    requests.push_back(*next);
  }
  std::vector<LobusArchive::RegisterRequest> expected;
  for (int m = 1; m <= 13; ++m) {
    // Each month has a block of 15 registers, nine for date and volume and six for times: month 1
    // starts at 100 and 109, month 13 at 280 and 289.
    expected.push_back({static_cast<uint16_t>(85 + 15 * m), 9});
    expected.push_back({static_cast<uint16_t>(85 + 15 * m + 9), 6});
  }
  ASSERT_EQ(requests.size(), expected.size());
  EXPECT_TRUE(requests == expected);
  EXPECT_EQ(archive.Rows().size(), 13u);
  // Month 2 answered with an error, so it has a row but no entry in the list.
  EXPECT_EQ(archive.MonthList().size(), 12u);
  EXPECT_TRUE(archive.UploadPanelShown());
  const LobusGridRow& first = archive.Rows()[0];
  EXPECT_EQ(first.cells[1], "01/03/2024");
  EXPECT_EQ(first.cells[2], "00:05");
  // The fraction words 0x6500 and 0x1DCD form 0x1DCD6500 = 500000000 billionths, which makes
  // 1234.5.
  EXPECT_EQ(first.cells[3], "1234.500000");
  EXPECT_EQ(first.cells[4], "1 дней 01:01:01");
  EXPECT_EQ(first.cells[7], "00786777");
  EXPECT_EQ(first.cells[8], "Принято: 01:02:03  Регистры: REG[0x0064]");
  // The error reply's row is pink "НЕТ" and still takes the month's times.
  EXPECT_FALSE(archive.Rows()[1].good);
  EXPECT_EQ(archive.Rows()[1].cells[1], "НЕТ");
  EXPECT_EQ(archive.Rows()[1].cells[4], "1 дней 01:01:01");
  const std::string json = archive.BuildArchiveJson(false);
  EXPECT_EQ(json.substr(0, json.find('}') + 1),
            R"({"id":"1200345","mf":5,"vl":1234.5000,"tm":20.0,"fl":0,"ad":"2024-03-01 00:05:00"})");
  // The search stops at 1234.5, so it holds whether or not jq keeps the trailing zeros.
  EXPECT_NE(RunJq("[" + json + "]").find("\"vl\":1234.5"), std::string::npos);
  // The counters window's object leads and sets mf.
  EXPECT_EQ(archive.BuildArchiveJson(false, "{\"c\":1}", 1).substr(0, 19), R"({"c":1},{"id":"1200)");
  // Model 1 turns the records' default "mf" of 5 into 6.
  EXPECT_NE(archive.BuildArchiveJson(false, "{\"c\":1}", 1).find("\"mf\":6"), std::string::npos);
}

TEST(LobusArchiveTest, ViewsIgnoreTheOtherKindAndShortReplies) {
  LobusArchive daily(LobusView::Daily, kMeter);
  EXPECT_FALSE(daily.AddRegisterReply(RegisterReply(100, 9, {2024, 3, 1, 0, 5, 0, 0, 1, 0})));
  LobusArchive monthly(LobusView::Monthly, kMeter);
  EXPECT_FALSE(monthly.AddArchiveRecord(DailyAnswer(0, 5)));
  // Nine registers announced, three present.
  EXPECT_EQ(monthly.TakeMonthlyReply(RegisterReply(100, 9, {2024, 3, 1})), std::nullopt);
  // This reply is complete, but register 400 lies past the last month's block, so it is refused.
  EXPECT_EQ(monthly.TakeMonthlyReply(RegisterReply(400, 9, {2024, 3, 1, 0, 5, 0, 0, 1, 0})), std::nullopt);
  EXPECT_TRUE(monthly.MonthList().empty());
  // A monthly archive has its first row before any reply is taken, and the refused replies leave
  // it blank.
  EXPECT_TRUE(monthly.Rows()[0].cells[0].empty());
}

}  // namespace
}  // namespace gasverify
