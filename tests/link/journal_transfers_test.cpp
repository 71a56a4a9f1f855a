// Journal, link statistics and signal changes of the serial controller
// connection against the controller simulator over an in-memory port.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <vector>

#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "sim/controller_sim.h"
#include "sim/controller_sim_commands.h"
#include "sim_line.h"
#include "site/controller_records.h"
#include "support/ask_flag.h"
#include "support/byte_printers.h"
#include "support/progress_recorder.h"

namespace {

using testsupport::AskFlag;
using testsupport::ProgressRecorder;
using simline::SimLine;

using Entry = std::array<uint8_t, 10>;

// Entries that differ in every field, stamps 2024-03-0n 12:3n:0n.
std::vector<Entry> SampleEntries(int n) {
  // With i = 1 the entry is type 3, address 11, flags 0x80, value 101 and stamp 24-03-02 12:31:01.
  // The minute is 30 + i, so at most 30 entries keep a valid time.
  std::vector<Entry> entries;
  for (int i = 0; i < n; ++i)
    entries.push_back(sim::JournalEntry(static_cast<uint8_t>(2 + i), static_cast<uint8_t>(10 + i), 0x80,
                                        static_cast<uint8_t>(100 + i), 24, 3, 1 + i, 12, 30 + i, i));
  return entries;
}

void LoadJournal(SimLine& line, const std::vector<Entry>& entries) {
  // Replaces the simulator's journal and rewinds its position, so the next command gets entry 0.
  // The toggle on the program's side is not touched; a test that loads twice has to bring it back
  // itself, as with ClearJournal.
  line.sim.WithState([&](sim::ControllerState& s) {
    s.journal = entries;
    s.journal_position = 0;
    return 0;
  });
}

// The journal command bytes the program sent: everything but the 0xFF fill.
std::vector<int> JournalCommands(SimLine& line) {
  // Repeated tries show up here too, since the bytes are taken as written and not per record. The
  // list covers what went out since the last ClearWritten, so it is exact only when nothing but
  // journal commands was sent in between. The filter drops no command, as the ones used here are
  // 0x44 to 0x47.
  std::vector<int> commands;
  for (uint8_t b : line.fake->Written())
    if (b != 0xFF) commands.push_back(b);
  return commands;
}

// The record the program must store for a controller entry (no stamp repair).
SJurRecord Expected(const Entry& e) {
  // The controller sends the event first, then time, then date, while the record starts with the
  // date. Entry 02 0A 80 64 12 30 00 24 03 01 becomes 24 03 01 12 30 00 02 0A 80 64. The stamp
  // digits are BCD on both sides, so the bytes are only moved.
  SJurRecord r;
  r.stamp[0] = e[7];
  r.stamp[1] = e[8];
  r.stamp[2] = e[9];
  r.stamp[3] = e[4];
  r.stamp[4] = e[5];
  r.stamp[5] = e[6];
  r.type = e[0];
  r.address = e[1];
  r.flags = e[2];
  r.value = e[3];
  return r;
}

// Compares the whole record as raw bytes, so one check covers each field and its place, and a
// failure prints both records in full.
std::string Hex(const SJurRecord& r) { return testsupport::HexOf(reinterpret_cast<const uint8_t*>(&r), sizeof r); }

TEST(Journal, PlainCommandBelowVersion222) {
  // Ten records are asked for and three exist, so the read must end by the controller's end answer
  // and not by the limit. The count starts at -1 to show that the call really sets it.
  SimLine line(221);
  ASSERT_TRUE(line.Ready());
  auto entries = SampleEntries(3);
  LoadJournal(line, entries);
  SJurRecord records[10];
  int32_t stored = -1;
  ASSERT_TRUE(line.connection->ReadJournal(0, 10, records, &stored, false));
  EXPECT_EQ(line.connection->GetLastError(), 0);
  ASSERT_EQ(stored, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hex(records[i]), Hex(Expected(entries[i]))) << i;
  // Date first, then time, then the event.
  EXPECT_EQ(Hex(records[0]), "24 03 01 12 30 00 02 0A 80 64");
  // Three records and the end of the journal, all with 0x45.
  EXPECT_EQ(JournalCommands(line), (std::vector<int>{0x45, 0x45, 0x45, 0x45}));
  // Twelve bytes print as 12 * 2 digits and 11 spaces, 35 characters: the command and its eleven
  // fill bytes.
  EXPECT_EQ(testsupport::HexOf(line.fake->Written()).substr(0, 35), "45 FF FF FF FF FF FF FF FF FF FF FF");
}

TEST(Journal, AlternatingCommandFrom222) {
  SimLine line(222);
  ASSERT_TRUE(line.Ready());
  auto entries = SampleEntries(3);
  LoadJournal(line, entries);
  SJurRecord records[3];
  int32_t stored = 0;
  ASSERT_TRUE(line.connection->ReadJournal(0, 3, records, &stored, false));
  ASSERT_EQ(stored, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Hex(records[i]), Hex(Expected(entries[i]))) << i;
  EXPECT_EQ(JournalCommands(line), (std::vector<int>{0x47, 0x46, 0x47}));
  // The toggle picks the next byte, 0x47 at 0 and 0x46 at 1, and flips after each good record: 0
  // to 1, to 0, to 1 over three records. It belongs to the connection, so it outlives the
  // ReadJournal call.
  EXPECT_EQ(line.connection->journal_toggle(), 1);

  // The next read goes on with the other byte, which acknowledges the last
  // record; the journal has ended.
  line.fake->ClearWritten();
  ASSERT_TRUE(line.connection->ReadJournal(0, 5, records, &stored, false));
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(JournalCommands(line), (std::vector<int>{0x46}));

  // Clearing the journal resets the toggle.
  line.fake->ClearWritten();
  ASSERT_TRUE(line.connection->ClearJournal());
  EXPECT_EQ(testsupport::HexOf(line.fake->Written()), "44");
  EXPECT_EQ(line.connection->journal_toggle(), 0);
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.journal_clears; }), 1);
  LoadJournal(line, SampleEntries(1));
  line.fake->ClearWritten();
  ASSERT_TRUE(line.connection->ReadJournal(0, 1, records, &stored, false));
  // The fresh entry is fetched with 0x47, the byte that goes with toggle 0.
  EXPECT_EQ(JournalCommands(line), (std::vector<int>{0x47}));
}

TEST(Journal, RecordsBeforeTheFirstAreAcknowledgedNotStored) {
  SimLine line(222);
  ASSERT_TRUE(line.Ready());
  auto entries = SampleEntries(6);
  LoadJournal(line, entries);
  SJurRecord records[2];
  int32_t stored = 0;
  // The second argument is the index after the last record, not a count: 3 and 5 give entries 3
  // and 4, so the buffer needs 5 - 3 = 2 places. Entries 0 to 2 still cost one command each
  // because the journal can only be walked from its start. Entry 5 is not asked for.
  ASSERT_TRUE(line.connection->ReadJournal(3, 5, records, &stored, false));
  ASSERT_EQ(stored, 2);
  EXPECT_EQ(Hex(records[0]), Hex(Expected(entries[3])));
  EXPECT_EQ(Hex(records[1]), Hex(Expected(entries[4])));
  EXPECT_EQ(JournalCommands(line), (std::vector<int>{0x47, 0x46, 0x47, 0x46, 0x47}));
}

TEST(Journal, EndAtTheFirstRecordIsSuccess) {
  SimLine line(250);
  ASSERT_TRUE(line.Ready());
  // An old error code is planted so that the check for 0 below proves that a successful read
  // clears it.
  line.connection->SetLastError(32);
  SJurRecord records[4];
  int32_t stored = -1;
  EXPECT_TRUE(line.connection->ReadJournal(0, 4, records, &stored, false));
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(line.connection->GetLastError(), 0);
  EXPECT_EQ(testsupport::HexOf(line.fake->Written()), "47");
  // The end answer is not a record and does not flip the toggle, so the next read begins with 0x47
  // again.
  EXPECT_EQ(line.connection->journal_toggle(), 0);
}

TEST(Journal, BadAnswersAreRepeatedOnlyWithTheAlternatingCommand) {
  // One row is a controller version, a kind of fault and how many answers in a row it spoils, then
  // the expected result. From 222 a record gets five tries: four faults are used up by tries one
  // to four and the fifth succeeds, while five faults use up all the tries. Sending 0x47 again
  // brings the same record, so a repeat neither skips nor doubles one. Version 221 gives up after
  // the first bad answer.
  struct Case {
    uint16_t version;
    bool bad_sum;  // else a wrong first answer byte
    int faults;
    bool ok;
    int32_t code;
    int32_t stored;
    std::vector<int> commands;
  } cases[] = {
      // Four bad sums, then the good one: the record is stored once.
      {222, true, 4, true, 0, 2, {0x47, 0x47, 0x47, 0x47, 0x47, 0x46}},
      {222, true, 5, false, zvderr::kBadChecksum, 0, {0x47, 0x47, 0x47, 0x47, 0x47}},
      {221, true, 1, false, zvderr::kBadChecksum, 0, {0x45}},
      {222, false, 4, true, 0, 2, {0x47, 0x47, 0x47, 0x47, 0x47, 0x46}},
      {222, false, 5, false, zvderr::kWrongAnswer, 0, {0x47, 0x47, 0x47, 0x47, 0x47}},
      {221, false, 1, false, zvderr::kWrongAnswer, 0, {0x45}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << (c.bad_sum ? " sum " : " answer ") << c.faults);
    // A new line for each case, because the toggle, the journal position and leftover faults would
    // otherwise carry over into the next one.
    SimLine line(c.version);
    ASSERT_TRUE(line.Ready());
    auto entries = SampleEntries(2);
    LoadJournal(line, entries);
    if (c.bad_sum)
      line.sim.SetFault(sim::Fault::kBadSum, c.faults);
    else
      sim::SetJournalAnswerFault(line.sim, c.faults);
    SJurRecord records[2];
    int32_t stored = -1;
    EXPECT_EQ(line.connection->ReadJournal(0, 2, records, &stored, false), c.ok);
    EXPECT_EQ(line.connection->GetLastError(), c.code);
    // A failed read must overwrite the -1 with 0, so a caller may rely on the count even when the
    // result is false.
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(JournalCommands(line), c.commands);
    if (c.ok) {
      EXPECT_EQ(Hex(records[0]), Hex(Expected(entries[0])));
      EXPECT_EQ(Hex(records[1]), Hex(Expected(entries[1])));
    }
  }
}

TEST(Journal, FailureAndEscKeepTheRecordsStoredSoFar) {
  {
    SimLine line(222);
    ASSERT_TRUE(line.Ready());
    auto entries = SampleEntries(3);
    LoadJournal(line, entries);
    // The first record comes right, the second never does.
    sim::SetJournalAnswerFault(line.sim, -1, 1);
    SJurRecord records[3];
    int32_t stored = 0;
    // The result is false although one record was stored; the caller has to look at the count to
    // know how much of the buffer is good.
    EXPECT_FALSE(line.connection->ReadJournal(0, 3, records, &stored, false));
    EXPECT_EQ(line.connection->GetLastError(), zvderr::kWrongAnswer);
    ASSERT_EQ(stored, 1);
    EXPECT_EQ(Hex(records[0]), Hex(Expected(entries[0])));
  }
  {
    SimLine line(222);
    ASSERT_TRUE(line.Ready());
    LoadJournal(line, SampleEntries(3));
    ProgressRecorder progress;
    // Progress positions count from 0, and Esc is looked at after the record is stored. Esc at
    // position 1 therefore leaves records 0 and 1, and the command for the third is not sent.
    progress.cancel_at = 1;
    SJurRecord records[3];
    int32_t stored = 0;
    EXPECT_FALSE(line.connection->ReadJournal(0, 3, records, &stored, true));
    EXPECT_EQ(line.connection->GetLastError(), zvderr::kUserAbort);
    EXPECT_EQ(stored, 2) << "Esc after the second record keeps both";
    EXPECT_EQ(JournalCommands(line), (std::vector<int>{0x47, 0x46}));
    ASSERT_EQ(progress.shows.size(), 2u);
    EXPECT_EQ(progress.shows[0], (std::pair<int, std::string>{3, "Чтение журнала: 3 записей... (Esc - прервать)"}));
    EXPECT_EQ(progress.shows[1], (std::pair<int, std::string>{0, "ДУМАЮ... (Esc - прервать)"}));
  }
}

TEST(Journal, StampRepairByControllerClass) {
  // The current year as one BCD byte. tm_year counts from 1900, so 2024 gives 124 % 100 = 24 and
  // then 2 * 16 + 4 = 36, which is 0x24.
  const int year_bcd = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    int y = tm.tm_year % 100;
    return (y / 10) * 16 + y % 10;
  }();
  {
    // A radio controller (class 2) that has not got the time yet.
    SimLine line(65250);
    ASSERT_TRUE(line.Ready());
    ASSERT_EQ(line.connection->GetModel(), 2);
    LoadJournal(line, {sim::JournalEntryWithoutTime(252, 0, 0, 0), SampleEntries(1)[0]});
    SJurRecord records[2];
    int32_t stored = 0;
    // The stamp holds whole seconds and can lie up to a second before this moment, hence the
    // margin of two seconds. Date-times count in days, so that is 2.0 / 86400.
    double before = site::NowDateTime();
    ASSERT_TRUE(line.connection->ReadJournal(0, 2, records, &stored, false));
    ASSERT_EQ(stored, 2);
    double stamp = BcdToDateTime(records[0].stamp);
    EXPECT_GE(stamp, before - 2.0 / 86400);
    EXPECT_LE(stamp, site::NowDateTime() + 2.0 / 86400);
    EXPECT_EQ(records[0].type, 252);
    EXPECT_EQ(Hex(records[1]), Hex(Expected(SampleEntries(1)[0]))) << "a real stamp stays";
  }
  {
    // Class 4 without a year.
    SimLine line(50);
    ASSERT_TRUE(line.Ready());
    LoadJournal(line, {sim::JournalEntry(3, 1, 0, 5, 0, 7, 8, 9, 10, 11)});
    SJurRecord records[1];
    int32_t stored = 0;
    ASSERT_TRUE(line.connection->ReadJournal(0, 1, records, &stored, false));
    ASSERT_EQ(stored, 1);
    // Only the missing year is filled in; month, day and time stay as the controller sent them.
    // This differs from class 2 above, where the entire stamp is replaced by the program's time.
    EXPECT_EQ(records[0].stamp[0], year_bcd);
    EXPECT_EQ(testsupport::HexOf(records[0].stamp + 1, 5), "07 08 09 10 11");
  }
}

TEST(LinkStatistics, RowsEntriesAndClosingCommand) {
  SimLine line(250);
  ASSERT_TRUE(line.Ready());
  line.sim.WithState([](sim::ControllerState& s) {
    // A row is quality, then the failure count with its low byte first: row 2 holds 202, 2, 1,
    // which reads as 1 * 256 + 2 = 258 failures. Row 3 is filled too but lies past the three rows
    // asked for.
    for (int r = 0; r < 4; ++r) s.link_stats[r] = {static_cast<uint8_t>(200 + r), static_cast<uint8_t>(r), 1};
    s.link_stats[7] = {55, 0x34, 0x12};
    return 0;
  });
  SLinkStatRecord entries[3];
  int32_t read = 0;
  double before = site::NowDateTime();
  ASSERT_TRUE(line.connection->ReadLinkStatistics(entries, 3, &read, false));
  EXPECT_EQ(read, 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(entries[r].row, r);
    EXPECT_EQ(entries[r].quality, 200 + r);
    // The plus, like double() below, hands the check a copied value and not a reference to the
    // record's field.
    EXPECT_EQ(+entries[r].failures, 256 + r);
    EXPECT_EQ(double(entries[r].time), double(entries[0].time)) << "one date-time for the whole read";
  }
  EXPECT_GE(double(entries[0].time), before - 1.0 / 86400);
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.stats_closed; }), 1);
  // 133 r, 134 x 4, ... then 135.
  std::string written = testsupport::HexOf(line.fake->Written());
  // Eleven bytes print as 32 characters: row 0 selected with 85 00 00, its data fetched with 86
  // and five fill bytes, then the start of the selection of row 1.
  EXPECT_EQ(written.substr(0, 32), "85 00 00 86 FF FF FF FF FF 85 01");
  EXPECT_EQ(written.substr(written.size() - 2), "87");

  // One entry: bytes 8..11 only, 5 tries.
  SLinkStatRecord one;
  one.time = 1234.5;
  ASSERT_TRUE(line.connection->ReadLinkStatisticsEntry(&one, 7));
  // The time is set by the whole-table read only; a single entry leaves the caller's value in
  // place.
  EXPECT_EQ(double(one.time), 1234.5);
  EXPECT_EQ(one.row, 7);
  EXPECT_EQ(one.quality, 55);
  EXPECT_EQ(+one.failures, 0x1234);

  // Esc after the second row.
  ProgressRecorder progress;
  progress.cancel_at = 1;
  EXPECT_FALSE(line.connection->ReadLinkStatistics(entries, 3, &read, true));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kUserAbort);
  EXPECT_EQ(read, 2);
  // Still 1 from the full read above: a read ended by Esc does not send the closing command.
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.stats_closed; }), 1);
  ASSERT_FALSE(progress.shows.empty());
  EXPECT_EQ(progress.shows[0].second, "Чтение статистики по качеству связи... (Esc - прервать)");
  EXPECT_EQ(progress.shows.back().first, 0);
}

TEST(LinkStatistics, FailedBlockEndsTheRead) {
  // The count of ten tries below holds with the ask flag at 0.
  AskFlag quiet(0);
  SimLine line(250);
  ASSERT_TRUE(line.Ready());
  SLinkStatRecord entries[3];
  int32_t read = 0;
  // Every block comes back with a wrong sum: the first selection fails all
  // its tries and nothing further is sent.
  line.sim.SetFault(sim::Fault::kBadSum, -1);
  EXPECT_FALSE(line.connection->ReadLinkStatistics(entries, 3, &read, false));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kChecksumMismatch);
  EXPECT_EQ(read, 0);
  EXPECT_EQ(line.sim.WithState([](sim::ControllerState& s) { return s.stats_closed; }), 0);
  const auto written = line.fake->Written();
  EXPECT_EQ(std::count(written.begin(), written.end(), uint8_t{133}), 10) << "10 tries of row 0";
  // The data command follows only a selection that was answered correctly, so none goes out here.
  EXPECT_EQ(std::count(written.begin(), written.end(), uint8_t{134}), 0);
}

TEST(SignalChanges, AlternatingCommandAndByteOrder) {
  SimLine line(250);
  ASSERT_TRUE(line.Ready());
  line.sim.WithState([](sim::ControllerState& s) {
    s.signal_changes.push_back({0x11, 0x22, 0x33, 0x44});
    s.signal_changes.push_back({0x55, 0x66, 0x77, 0x88});
    return 0;
  });
  // The marker bytes show which places the call writes. A change 11 22 33 44 lands as out[0] = 11,
  // out[3] = 33, out[4] = 22 and out[5] = 44; out[1] and out[2] stay the caller's.
  uint8_t out[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  ASSERT_TRUE(line.connection->ReadSignalChanges(out));
  EXPECT_EQ(testsupport::HexOf(out, 6), "11 A1 A2 33 22 44");
  EXPECT_EQ(line.connection->journal_toggle(), 1);

  // A wrong sum: 14, the toggle stays, and the same change comes again.
  line.sim.SetFault(sim::Fault::kBadSum, 1);
  EXPECT_FALSE(line.connection->ReadSignalChanges(out));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kChecksumMismatch);
  EXPECT_EQ(line.connection->journal_toggle(), 1);
  ASSERT_TRUE(line.connection->ReadSignalChanges(out));
  EXPECT_EQ(testsupport::HexOf(out, 6), "55 A1 A2 77 66 88");
  EXPECT_EQ(line.connection->journal_toggle(), 0);

  // Nothing left: 56.
  EXPECT_FALSE(line.connection->ReadSignalChanges(out));
  EXPECT_EQ(line.connection->GetLastError(), zvderr::kNoSignalChanges);
  EXPECT_EQ(line.connection->journal_toggle(), 0);

  std::vector<int> commands;
  const auto written = line.fake->Written();
  // Each exchange writes six bytes, so every sixth one is a command. The two 0x49 are the failed
  // call and the caller's own second call: unlike ReadJournal, ReadSignalChanges does not repeat
  // by itself. The last 0x48 finds nothing and leaves the toggle at 0.
  for (size_t i = 0; i < written.size(); i += 6) commands.push_back(written[i]);
  EXPECT_EQ(commands, (std::vector<int>{0x48, 0x49, 0x49, 0x48}));
}

TEST(SignalChanges, PlainCommandForClasses4And2) {
  for (uint16_t version : {uint16_t{50}, uint16_t{65250}}) {
    SimLine line(version);
    ASSERT_TRUE(line.Ready());
    line.sim.WithState([](sim::ControllerState& s) {
      s.signal_changes.push_back({1, 2, 3, 4});
      s.signal_changes.push_back({5, 6, 7, 8});
      return 0;
    });
    uint8_t out[6] = {};
    ASSERT_TRUE(line.connection->ReadSignalChanges(out));
    ASSERT_TRUE(line.connection->ReadSignalChanges(out));
    // The second change has overwritten the first, and the two unused places keep their zeros.
    // With the plain command both calls send 0x40 and the toggle is not used.
    EXPECT_EQ(testsupport::HexOf(out, 6), "05 00 00 07 06 08");
    EXPECT_EQ(line.connection->journal_toggle(), 0);
    const auto written = line.fake->Written();
    ASSERT_EQ(written.size(), 12u);
    EXPECT_EQ(written[0], 0x40);
    EXPECT_EQ(written[6], 0x40);
  }
}

// A connection of a kind that carries none of the transfers.
class BareConnection : public TZVDConnection {
 public:
  bool ReadBlock(uint8_t, uint8_t*, int32_t, int32_t) override { return Fail(); }
  bool WriteBlock(uint8_t, const uint8_t*, int32_t, int32_t) override { return Fail(); }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return Fail(); }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return Fail(); }
  bool SetPortString(const std::string&) override { return true; }
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Connect() override { return true; }
  int exchanges = 0;

 private:
  // Counts the attempt and sets a code other than kNotSupported. A base method that tried an
  // exchange before refusing would be caught by the counter, and by the code where that is
  // checked.
  bool Fail() {
    ++exchanges;
    SetLastError(zvderr::kNoAnswer);
    return false;
  }
};

TEST(Journal, BaseConnectionDoesNotSupportIt) {
  BareConnection c;
  SJurRecord records[2];
  SLinkStatRecord entries[2];
  // A count other than 0 shows that the refusal resets it; a caller looping over the count then
  // handles no records.
  int32_t count = 7;
  EXPECT_FALSE(c.ReadJournal(0, 2, records, &count, false));
  EXPECT_EQ(c.GetLastError(), zvderr::kNotSupported);
  EXPECT_EQ(count, 0);
  count = 7;
  EXPECT_FALSE(c.ReadLinkStatistics(entries, 2, &count, false));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(c.ReadLinkStatisticsEntry(&entries[0], 1));
  EXPECT_EQ(c.GetLastError(), zvderr::kNotSupported);
  EXPECT_EQ(c.SetPolling(false), 0);
  EXPECT_EQ(c.exchanges, 0);
}

}  // namespace
