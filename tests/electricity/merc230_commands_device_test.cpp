// The Mercury 230 window's commands against the simulated meter on a
// pseudo-terminal: the energy table, the event journals, the clock with an
// injected time, the address change, the transformation ratios, the restart
// and the address search's steps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "electricity/merc230_commands.h"
#include "merc230_pty_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The commands run after a poll has opened the byte channel.
class Merc230Commands : public testsupport::Merc230Pty {
 protected:
  // The base set-up comes first because it provides session_. Opening the channel adds nothing to
  // the meter's request list, so the counts in the tests start with the command's own first
  // request.
  void SetUp() override {
    Merc230Pty::SetUp();
    ASSERT_TRUE(session_->OpenChannel());
  }
};

// A table window that takes `limit` cells and then is gone.
struct RecordingTable : electricity::EnergyTableView {
  // False tells the reader that the window is gone. The refused cell is not stored, so the number
  // of cells stays within `limit`.
  bool SetCell(int row, int column, const std::string& text) override {
    if (cells.size() >= limit) return false;
    cells.push_back({row, column, text});
    return true;
  }
  struct Cell {
    int row, column;
    std::string text;
  };
  // Gives the first text written to the cell, and a marker for one never written, which keeps it
  // apart from a cell holding an empty text.
  std::string At(int row, int column) const {
    for (const Cell& c : cells)
      if (c.row == row && c.column == column) return c.text;
    return "<none>";
  }
  std::vector<Cell> cells;
  // Well over the 27 rows of 5 cells of a full table, so by default the window never closes.
  size_t limit = 1000;
};

// Takes the calendar year and a month from 1, where std::tm counts from 1900 and from 0.
std::tm Time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  std::mktime(&t);  // the weekday
  return t;
}

TEST_F(Merc230Commands, EnergyTableReadsEveryRowInOrderWithItsTexts) {
  Meter([](sim::Mercury230Meter& m) {
    // The key holds the two bytes that follow 0x05 in the request, so 0x3C00 answers 05 3C 00.
    // Values are in thousandths: 1234005 shows as 1234,005, and -1 stands for no value and shows
    // as НЕТ.
    m.energy_arrays[0x0000] = {1234005, -1, 0, 7};
    m.energy_arrays[0x3C00] = {5, 6, 7, 8};  // December
    return 0;
  });
  RecordingTable table;
  ASSERT_TRUE(session_->ReadEnergyTable(&table)) << (view_.errors.empty() ? "" : view_.errors[0]);
  const std::vector<Bytes> requests = Requests();
  // One request opens the access channel and 27 read a row each, so from index 1 on a request's
  // index is also its row number.
  ASSERT_EQ(requests.size(), 28u);
  EXPECT_EQ(requests[0][0], 0x01);
  EXPECT_EQ(requests[1], Bytes({0x05, 0x00, 0x00}));
  EXPECT_EQ(requests[4], Bytes({0x05, 0x40, 0x00}));   // current day
  // Each tariff takes five rows: the reading from reset is row 1 for the sum, row 6 for tariff 1
  // and row 11 for tariff 2. The months follow from row 16.
  EXPECT_EQ(requests[6], Bytes({0x05, 0x00, 0x01}));   // from reset, tariff 1
  EXPECT_EQ(requests[16], Bytes({0x05, 0x31, 0x00}));  // January
  EXPECT_EQ(requests[27], Bytes({0x05, 0x3C, 0x00}));  // December
  EXPECT_EQ(table.At(1, 0), "От сброса по сумме тарифов (кВт*ч)");
  EXPECT_EQ(table.At(1, 1), "1234,005");
  EXPECT_EQ(table.At(1, 2), "НЕТ");
  EXPECT_EQ(table.At(1, 3), "0,000");
  EXPECT_EQ(table.At(1, 4), "0,007");
  EXPECT_EQ(table.At(4, 0), "За тек. сутки по сумме тарифов (кВт*ч)");
  EXPECT_EQ(table.At(11, 0), "От сброса по тарифу 2 (кВт*ч)");
  EXPECT_EQ(table.At(27, 0), "От сброса за декабрь (кВт*ч)");
  EXPECT_EQ(table.At(27, 4), "0,008");
  // Rows 2..8 get their names before their values, the others after them.
  EXPECT_EQ(table.cells[5].row, 2);
  EXPECT_EQ(table.cells[5].column, 0);
  // Row 1 writes its four values first, so its name is the fifth cell.
  EXPECT_EQ(table.cells[4].row, 1);
  EXPECT_EQ(table.cells[4].column, 0);
  EXPECT_EQ(table.cells.back().column, 0);
}

TEST_F(Merc230Commands, EnergyTableOfAMeterWithoutClockAndAClosedWindow) {
  // Without a clock just two rows are read, the sum and tariff 1 from reset. Tariff 1 then moves
  // up to row 2, where a meter with a clock has another reading.
  session_->NoClock = true;
  RecordingTable table;
  ASSERT_TRUE(session_->ReadEnergyTable(&table));
  EXPECT_EQ(Requests().size(), 3u);
  EXPECT_EQ(table.At(2, 0), "От сброса по тарифу 1 (кВт*ч)");
  EXPECT_EQ(table.At(3, 0), "<none>");

  // The window closes after the third row: nothing more is asked or written.
  session_->NoClock = false;
  // Empties the simulator's list so that the count below covers only the second read.
  Meter([](sim::Mercury230Meter& m) { m.requests.clear(); return 0; });
  RecordingTable closing;
  // Two full rows of 5 cells and four cells of row 3: its name and three values are taken and the
  // last value is refused.
  closing.limit = 14;
  EXPECT_FALSE(session_->ReadEnergyTable(&closing));
  EXPECT_EQ(closing.cells.size(), 14u);
  EXPECT_EQ(Requests().size(), 4u);  // access channel and rows 1..3
  // A closed window makes the read return false but is not reported as an error.
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(Merc230Commands, JournalsFillTheirRowsOrShowTheMetersErrorCode) {
  const struct {
    // The journal's number and the size of its records in bytes. Records of 12 bytes hold two
    // times and give a range, those of 6 bytes hold one.
    uint8_t j, r;
    const char* row2;
  } cases[] = {
      {1, 12, "12:30:00  01/11/26 - 12:31:00  01/11/26"},
      {9, 6, "12:30:00  01/11/26"},
      {47, 12, "12:30:00  01/11/26 - 12:31:00  01/11/26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.j));
    // Without this the rows of the case before could satisfy the checks.
    session_->ClearRows();
    ASSERT_TRUE(session_->ReadJournal(c.j, c.r));
    EXPECT_EQ(Requests().back(), Bytes({0x04, c.j, 0xFE}));
    EXPECT_EQ(session_->Names[2], "Запись 1");
    // Record n goes to row n + 1, so the ten records fill rows 2 to 11.
    EXPECT_EQ(session_->Names[11], "Запись 10");
    EXPECT_EQ(Row(2), c.row2);
    // The first 18 characters are the first time and date, which both record sizes have, so one
    // text serves for each case.
    EXPECT_EQ(Row(11).substr(0, 18), "12:30:09  10/11/26");
    EXPECT_TRUE(session_->DataFresh);
    EXPECT_EQ(view_.status[0], "Журнал прочитан...");
    EXPECT_EQ(view_.status[1], "Данные получены...");
  }
  // An error answer: the code's text in row 1 for 12-byte records, row 2
  // for 6-byte ones, no box.
  Meter([](sim::Mercury230Meter& m) {
    // Keyed by journal number: code 1 for journal 3, code 3 for journal 7, so the two texts also
    // show which code was taken.
    m.journal_errors[3] = 1;
    m.journal_errors[7] = 3;
    return 0;
  });
  session_->ClearRows();
  EXPECT_FALSE(session_->ReadJournal(3, 12));
  EXPECT_EQ(Row(1), "Недопустимая команда или параметр");
  EXPECT_EQ(Row(2), "");
  session_->ClearRows();
  EXPECT_FALSE(session_->ReadJournal(7, 6));
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "Не достаточен уровень доступа для удовлетворения запроса");
  EXPECT_FALSE(session_->DataFresh);
  EXPECT_TRUE(view_.errors.empty());
}

TEST_F(Merc230Commands, ClockTakesTheInjectedTimeAndTheSeasonAtItsBoundaries) {
  const struct {
    std::tm now;
    // Second, minute, hour, weekday, day, month, year and season. The numbers are binary-coded
    // decimal, so 59 goes out as 0x59. The weekday runs from Monday 1 to Sunday 7, and the season
    // is 1 from 1 November to 30 April and 0 otherwise.
    Bytes bytes;
  } cases[] = {
      {Time(2026, 10, 31, 23, 59, 59), {0x59, 0x59, 0x23, 6, 0x31, 0x10, 0x26, 0}},
      {Time(2026, 11, 1, 0, 0, 0), {0x00, 0x00, 0x00, 7, 0x01, 0x11, 0x26, 1}},
      {Time(2027, 4, 30, 12, 5, 9), {0x09, 0x05, 0x12, 5, 0x30, 0x04, 0x27, 1}},
      {Time(2027, 5, 1, 8, 0, 0), {0x00, 0x00, 0x08, 6, 0x01, 0x05, 0x27, 0}},
  };
  for (const auto& c : cases) {
    // The lambda refers to an element of `cases`, which lives until the test ends, so the last
    // time set here still serves the refused SetClock after the loop.
    session_->Now = [&c] { return c.now; };
    ASSERT_TRUE(session_->SetClock()) << (view_.errors.empty() ? "" : view_.errors[0]);
    const Bytes set = Meter([](sim::Mercury230Meter& m) { return m.clock_set; });
    // Two command bytes and the eight of the clock; the list holds requests without address and
    // CRC.
    EXPECT_EQ(Requests().back().size(), 10u);  // 13 bytes with address and CRC
    EXPECT_EQ(set.size(), 8u);
    EXPECT_EQ(Bytes(set.begin(), set.begin() + 3), Bytes(c.bytes.begin(), c.bytes.begin() + 3));
    EXPECT_EQ(set[3], c.bytes[3]) << "weekday";
    EXPECT_EQ(Bytes(set.begin() + 4, set.end()), Bytes(c.bytes.begin() + 4, c.bytes.end()));
    EXPECT_EQ(view_.status[0], "Время установлено...");
  }
  // The meter refuses: its code is reported.
  Meter([](sim::Mercury230Meter& m) {
    // The simulator refuses requests that begin with these two bytes, here the clock setting.
    m.error_for = {0x03, 0x0C};
    m.error_code = 4;
    return 0;
  });
  EXPECT_FALSE(session_->SetClock());
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Получен ответ: Внутренние часы счетчика уже корректировались в течение текущих суток");
}

TEST_F(Merc230Commands, AddressRatiosAndRestartReachTheMeter) {
  ASSERT_TRUE(session_->OpenChannelLevel2());
  ASSERT_TRUE(session_->ChangeAddress(44));
  EXPECT_EQ(Requests().back(), Bytes({0x03, 0x05, 44}));
  EXPECT_EQ(Meter([](sim::Mercury230Meter& m) { return m.address; }), 44);

  // The meter now answers at 44, so the session must address it there for the writes that follow.
  session_->Request.Address = 44;
  // Both ratios go out high byte first: 0x0102 as 01 02, and 600, which is 0x0258, as 02 58.
  session_->Kn = 0x0102;
  session_->Kt = 600;
  ASSERT_TRUE(session_->WriteRatios());
  EXPECT_EQ(Requests().back(), Bytes({0x03, 0x1B, 0x01, 0x02, 0x02, 0x58}));
  EXPECT_EQ(view_.status[0], "Запись Кн и Кт... Успешно...");
  EXPECT_EQ(Meter([](sim::Mercury230Meter& m) { return m.kt; }), 600);

  ASSERT_TRUE(session_->Restart());
  EXPECT_EQ(Requests().back(), Bytes({0x03, 0x16}));
  EXPECT_EQ(Meter([](sim::Mercury230Meter& m) { return m.restarts; }), 1);

  // A refusal of a write is reported with its code but the write "went".
  Meter([](sim::Mercury230Meter& m) {
    m.error_for = {0x03, 0x16};
    m.error_code = 3;
    return 0;
  });
  EXPECT_TRUE(session_->Restart());
  // Exactly one error also shows that the address change, the ratios and the first restart
  // reported none.
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Получен ответ: Не достаточен уровень доступа для удовлетворения запроса");
  // The address change sees a refusal as a failure.
  Meter([](sim::Mercury230Meter& m) {
    // Replaces the refusal set for the restart; the address change is now the refused command.
    m.error_for = {0x03, 0x05};
    m.error_code = 1;
    return 0;
  });
  EXPECT_FALSE(session_->ChangeAddress(45));
  // The refused change must leave the meter at the address it had.
  EXPECT_EQ(Meter([](sim::Mercury230Meter& m) { return m.address; }), 44);
}

TEST_F(Merc230Commands, SearchProbesToTheLastAddressAndTakesTheFirstFound) {
  Meter([](sim::Mercury230Meter& m) { m.address = 239; return 0; });
  electricity::MercFindState find;
  // Takes the address before the first one to probe, so 237 begins with 238.
  session_->StartSearch(237);  // started at 238
  std::string report;
  std::vector<electricity::SearchStepResult> steps;
  while (session_->Searching) steps.push_back(session_->SearchStep(&find, &report));
  // Three steps probe 238, 239 and 240; the fourth sends nothing, ends the search and writes the
  // report.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps.back(), electricity::SearchStepResult::kFinished);
  EXPECT_EQ(Meter([](sim::Mercury230Meter& m) { return m.request_addresses; }), Bytes({238, 239, 240}));
  EXPECT_EQ(find.FoundAddresses, "239");
  EXPECT_EQ(find.CurrentAddress, 240);
  EXPECT_EQ(report, "Найдены электросчетчики: 239");
  // The first address found becomes the session's address, although the probing went on past it.
  EXPECT_EQ(session_->Request.Address, 239);
  EXPECT_TRUE(view_.errors.empty());  // the silent addresses only go to the journal
  EXPECT_EQ(view_.status[1], "Запрос параметров счетчика 240");

  // Nothing found from 240 on: the old address comes back.
  session_->Request.Address = 17;
  electricity::MercFindState none;
  session_->StartSearch(239);
  while (session_->Searching) session_->SearchStep(&none, &report);
  EXPECT_EQ(report, "Электросчетчики Меркурий-230 не найдены...");
  EXPECT_EQ(session_->Request.Address, 17);
}

TEST_F(Merc230Commands, SearchFromZeroProbesTheBroadcastAddressAndABreakRestores) {
  Meter([](sim::Mercury230Meter& m) { m.address = 2; return 0; });
  session_->Request.Address = 17;
  electricity::MercFindState find;
  // A text the search would not write, to show that a broken search leaves the report alone.
  std::string report = "untouched";
  // As uint8_t this is 255, and the step to the next address wraps round to 0.
  session_->StartSearch(static_cast<uint8_t>(0 - 1));
  EXPECT_EQ(session_->SearchStep(&find, &report), electricity::SearchStepResult::kProbed);
  EXPECT_EQ(session_->SearchStep(&find, &report), electricity::SearchStepResult::kProbed);
  EXPECT_EQ(session_->SearchStep(&find, &report), electricity::SearchStepResult::kProbed);
  EXPECT_EQ(Meter([](sim::Mercury230Meter& m) { return m.request_addresses; }), Bytes({0, 1, 2}));
  // The meter at 2 answers the broadcast address as well, so 0 is listed as found. Address 1 stays
  // silent, and its step still counts as probed.
  EXPECT_EQ(find.FoundAddresses, "0,2");
  find.BreakRequested = true;
  EXPECT_EQ(session_->SearchStep(&find, &report), electricity::SearchStepResult::kBroken);
  EXPECT_FALSE(session_->Searching);
  EXPECT_EQ(report, "untouched");
  EXPECT_EQ(session_->Request.Address, 0);  // the first find became the address

  // A break before any find puts the address from before the search back.
  session_->Request.Address = 17;
  electricity::MercFindState quiet;
  session_->StartSearch(100);
  EXPECT_EQ(session_->SearchStep(&quiet, &report), electricity::SearchStepResult::kProbed);
  // While probing, the session's address is the one being tried, which is why a break without a
  // find has to restore 17.
  EXPECT_EQ(session_->Request.Address, 101);
  quiet.BreakRequested = true;
  EXPECT_EQ(session_->SearchStep(&quiet, &report), electricity::SearchStepResult::kBroken);
  EXPECT_EQ(session_->Request.Address, 17);
  EXPECT_EQ(report, "untouched");
  EXPECT_TRUE(view_.errors.empty());
  // Without a dialog the search just ends.
  session_->StartSearch(5);
  // A null state ends the search at once and clears Searching, so a loop that steps while
  // Searching is set stops.
  EXPECT_EQ(session_->SearchStep(nullptr, &report), electricity::SearchStepResult::kNoDialog);
  EXPECT_FALSE(session_->Searching);
}

}  // namespace
