// Verification result files: both variants round trip every grid (a
// packet table grown past its rows included; a cell holding ";" survives
// only in .klb), the settings with their defaults, the individual marker,
// old keys kept on a save over a file, and the numbered automatic saves.

#include "gasverify/verify_result_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gasverify/verify_bench.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace gasverify {
namespace {

// Every cell of every grid gets a text of its own; the packet table of
// place 3 grows to 40 rows; one cell holds ";".
ResultState Filled() {
  ResultState state;
  for (int g = 0; g < kResultGrids; ++g) {
    ResultTable& t = state.grids[g];
    // Row 0 is the header and is not filled, so a count of 41 leaves data rows 1 to 40.
    if (g == kGridPackets + 2) t.SetRowCount(41);
    // The other packet tables get two data rows each, which the loop below then fills.
    if (g >= kGridPackets && g != kGridPackets + 2) t.SetRowCount(3);
    for (int r = 1; r < t.RowCount(); ++r)
      for (int c = 0; c < t.ColCount(); ++c)
        t.SetCell(c, r, "g" + std::to_string(g) + "r" + std::to_string(r) + "c" + std::to_string(c));
  }
  // Has to come after the loop, which would overwrite it. SetCell takes the column first, so this
  // is column 2 of row 4, replacing "g1r4c2".
  state.grids[kGridMax].SetCell(2, 4, "a;b");
  ResultSettings& s = state.settings;
  s.place_errors.values[kQmin][7] = -0.35f;
  s.durations = {61, 301, 901};
  s.rampa = "Б";
  for (int i = 0; i < 14; ++i) s.info[i] = "инфо" + std::to_string(i);
  // A file without this key loads as true, so only false shows that the value was really written
  // and read.
  s.verification = false;
  s.poles[4] = 6;
  s.cnt_type = "ИРБАС-УВ G2.5";
  s.qmax_value = 4.0;
  // The fractions .5 and .25 are exact in binary, so a text round trip can be compared as doubles.
  s.test_len = {60.5, 300.25, 900};
  s.rashod = {5800, 1150, 0};
  return state;
}

// Expects a to come from Filled(). The ASSERT on the row count ends only this helper, not the
// calling test, and keeps the loops from reading rows that b does not have.
void ExpectSameGrids(const ResultState& a, const ResultState& b, bool semicolon_kept) {
  for (int g = 0; g < kResultGrids; ++g) {
    ASSERT_EQ(a.grids[g].RowCount(), b.grids[g].RowCount()) << ResultGridName(g);
    for (int r = 1; r < a.grids[g].RowCount(); ++r)
      for (int c = 0; c < a.grids[g].ColCount(); ++c) {
        // A split "a;b" puts "b" in column 3, where a holds "g1r4c3", so from column 2 on this row
        // cannot be compared cell by cell.
        if (g == kGridMax && r == 4 && c >= 2) continue;  // the ";" cell, below
        EXPECT_EQ(a.grids[g].Cell(c, r), b.grids[g].Cell(c, r)) << ResultGridName(g) << " " << r << "." << c;
      }
  }
  if (semicolon_kept) {
    EXPECT_EQ(b.grids[kGridMax].Cell(2, 4), "a;b");
    EXPECT_EQ(b.grids[kGridMax].Cell(3, 4), "g1r4c3");
  } else {
    EXPECT_EQ(b.grids[kGridMax].Cell(2, 4), "a");  // split into two cells
    EXPECT_EQ(b.grids[kGridMax].Cell(3, 4), "b");
  }
}

TEST(VerifyResultFile, BothVariantsRoundTripEveryGridAndSetting) {
  testsupport::TempDir dir;
  const ResultState saved = Filled();
  // The capital letters in the second name check that the variant is recognised whatever the case
  // of the extension.
  for (const char* name : {"test.klb", "test.KLF"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(SaveResultFile(path, saved)) << name;
    // A fresh state for each variant: a key missing from the file can leave the present value
    // standing, and values from the first load would then hide a loss in the second.
    ResultState back;
    ASSERT_EQ(LoadResultFile(path, false, back), LoadOutcome::kLoaded);
    ExpectSameGrids(saved, back, KindOfResultFile(path) == ResultKind::kKlb);
    EXPECT_EQ(back.grids[kGridPackets + 2].RowCount(), 41);
    const ResultSettings& s = back.settings;
    EXPECT_FLOAT_EQ(s.place_errors.values[kQmin][7], -0.35f);
    EXPECT_EQ(s.durations, (std::array<int, 3>{61, 301, 901}));
    EXPECT_EQ(s.rampa, "Б");
    EXPECT_EQ(s.info, saved.settings.info);
    EXPECT_FALSE(s.verification);
    EXPECT_EQ(s.poles[4], 6);
    EXPECT_EQ(s.cnt_type, "ИРБАС-УВ G2.5");
    EXPECT_DOUBLE_EQ(s.qmax_value, 4.0);
    EXPECT_DOUBLE_EQ(s.test_len[1], 300.25);
    EXPECT_DOUBLE_EQ(s.rashod[0], 5800);
    EXPECT_FALSE(s.individual);
  }
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(dir.File("test.klb"), sys::kArchiveFileLimit, bytes));
  EXPECT_NE(bytes.find("12.0="), std::string::npos);  // a grown row's cell key
  EXPECT_NE(bytes.find("[IETALON]"), 0u);
  EXPECT_EQ(bytes.find("[IETALON]"), std::string::npos);
  ASSERT_TRUE(sys::ReadWholeFile(dir.File("test.KLF"), sys::kArchiveFileLimit, bytes));
  // In this variant a row is one line, keyed by its row number, with ";" after each cell, which is
  // why a cell holding ";" splits. The leading line break pins the key to the start of a line, so
  // that a longer number ending in 40 cannot match.
  EXPECT_NE(bytes.find("\r\n40=g10r40c0;"), std::string::npos);
  // An extension that is neither variant is refused before anything is created on disk.
  EXPECT_FALSE(SaveResultFile(dir.File("test.txt"), saved));
  EXPECT_FALSE(std::filesystem::exists(dir.File("test.txt")));
}

TEST(VerifyResultFile, IndividualFilesOpenOnlyInAnIndividualWindow) {
  testsupport::TempDir dir;
  ResultState state = Filled();
  state.settings.individual = true;
  state.settings.etalon[kMid][2] = 12.5;
  ASSERT_TRUE(SaveResultFile(dir.File("i.klf"), state));
  ResultState untouched;
  // A marker cell: a refused load must leave the caller's state as it was.
  untouched.grids[kGridPlaces].SetCell(1, 1, "kept");
  EXPECT_EQ(LoadResultFile(dir.File("i.klf"), false, untouched), LoadOutcome::kOnlyIndividual);
  EXPECT_EQ(untouched.grids[kGridPlaces].Cell(1, 1), "kept");
  ResultState back;
  ASSERT_EQ(LoadResultFile(dir.File("i.klf"), true, back), LoadOutcome::kLoaded);
  EXPECT_TRUE(back.settings.individual);
  EXPECT_DOUBLE_EQ(back.settings.etalon[kMid][2], 12.5);
  state.settings.individual = false;
  ASSERT_TRUE(SaveResultFile(dir.File("o.klf"), state));
  EXPECT_EQ(LoadResultFile(dir.File("o.klf"), true, back), LoadOutcome::kNotIndividual);
  // No o.doc was ever written, so the outcome shows that the extension is judged ahead of the
  // file's absence.
  EXPECT_EQ(LoadResultFile(dir.File("o.doc"), false, back), LoadOutcome::kUnknownExtension);
}

TEST(VerifyResultFile, MissingKeysKeepPresentValuesAndAnOverwriteKeepsOldKeys) {
  ResultState state;
  state.settings.cnt_type = "present";
  state.settings.rampa = "X";
  // The text after "=" is cut at ";" into columns from 0 on: "1" goes to column 0 and "10-00001"
  // to column 1.
  ASSERT_EQ(LoadResultBytes(ResultKind::kKlf, "[StringGrid1]\r\n1=1;10-00001;\r\n", false, state),
            LoadOutcome::kLoaded);
  EXPECT_EQ(state.grids[kGridPlaces].Cell(1, 1), "10-00001");
  EXPECT_EQ(state.settings.cnt_type, "present");
  EXPECT_EQ(state.settings.rampa, "");        // INFO "Rampa" absent: emptied
  EXPECT_TRUE(state.settings.verification);   // "Poverka" absent: verification
  EXPECT_DOUBLE_EQ(state.settings.qmax_value, 6.0);

  testsupport::TempDir dir;
  const std::string path = dir.File("shrink.klf");
  ResultState big = Filled();
  ASSERT_TRUE(SaveResultFile(path, big));
  ResultState small = Filled();
  // Leaves data rows 1 to 4, so the second save has nothing to write for rows 5 to 40. Saving over
  // a file merges into its keys, so those rows stay and the load grows the table back to 41.
  small.grids[kGridPackets + 2].SetRowCount(5);
  ASSERT_TRUE(SaveResultFile(path, small));
  ResultState back;
  ASSERT_EQ(LoadResultFile(path, false, back), LoadOutcome::kLoaded);
  EXPECT_EQ(back.grids[kGridPackets + 2].RowCount(), 41);  // the old extra rows stay in the file
}

TEST(VerifyResultFile, AFailedWriteLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("keep.klf");
  ASSERT_TRUE(SaveResultFile(path, Filled()));
  std::string before;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, before));
  sys::SetWriteFaultHookForTests([](const std::string&) -> long { return 10; });
  // An empty state differs from Filled(), so a file that was replaced would show up in the byte
  // comparison.
  ResultState other;
  // EXPECT rather than ASSERT, so that a failure here still reaches the line that removes the
  // hook; left set, it would carry over into later tests.
  EXPECT_FALSE(SaveResultFile(path, other));
  sys::SetWriteFaultHookForTests(nullptr);
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, after));
  EXPECT_EQ(before, after);
}

TEST(VerifyResultFile, BenchRowsToGridsAndBack) {
  VerifyBench::Hooks hooks;
  hooks.now = [] { return 0.0; };
  hooks.play = [](const std::string&) {};
  hooks.time_text = [](double) { return std::string(); };
  VerifyBench bench(hooks);
  BenchRow& r = bench.Row(5);
  // The upper part 0x0A is 10 and the lower part is 12, which matches the serial text "10-00012".
  r.serial = 0x0A0000 | 12;
  r.serial_text = "10-00012";
  r.result[kMid] = {"", "0,10000", "0,11000", "10,00", "-0,50"};
  r.qmin_detail[17] = "1,25";
  r.detail[kQmax][7] = "3,00";
  r.corrections = {"0,10", "0,20", "0,30"};
  r.packet_rows = {{{"1", "t", "5 / 1,00", "", "", "", "До теста"}}, {{"2", "t", "7 / 2,00", "1,00", "2", "2", "Внимание!"}}};
  ResultState state;
  BenchToTables(bench, state);
  VerifyBench other(hooks);
  TablesToBench(state, other);
  const BenchRow& b = other.Row(5);
  EXPECT_TRUE(other.HoldsMeter(5));
  EXPECT_EQ(b.result[kMid], r.result[kMid]);
  // The test never sets finished on the source row. It follows from the loaded result texts: kMid
  // has them, while kQmax has only a detail cell and stays unfinished.
  EXPECT_TRUE(b.finished[kMid]);
  EXPECT_FALSE(b.finished[kQmax]);
  EXPECT_EQ(b.qmin_detail[17], "1,25");
  EXPECT_EQ(b.detail[kQmax][7], "3,00");
  EXPECT_EQ(b.corrections, r.corrections);
  EXPECT_EQ(b.packet_rows, r.packet_rows);
  // Also not set on the source row; the loaded packet rows, one of which ends in "Внимание!",
  // bring it back.
  EXPECT_TRUE(b.packet_attention);
}

// A row of a result file carries its corrections as text only: the codes
// of the meter they were computed from are not in the file, so neither the
// loaded table nor one computed again from the loaded shown corrections
// goes into the meter.
TEST(VerifyResultFile, CorrectionsOfALoadedRowRestOnNoKnownCodesAndAreNotWritten) {
  // Counts the corrections queued for a meter; the other two commands are ignored.
  struct Recorder : VerifyCommands {
    int writes = 0;
    void QueueIrbasValueWrite(const TTDVE&, uint32_t, double, bool) override {}
    void QueueCounterCorrection(const TTDVE&, uint32_t, const MeterCorrectionWrite&) override { ++writes; }
    void QueueCalibrationExtend(const TTDVE&, uint32_t) override {}
  } recorder;
  VerifyBench::Hooks hooks;
  hooks.now = [] { return 0.0; };
  hooks.play = [](const std::string&) {};
  hooks.time_text = [](double) { return std::string(); };
  VerifyBench bench(hooks);
  bench.SetCommands(&recorder);
  std::vector<uint8_t> packet(27, 0);
  packet[0] = 27;
  packet[1] = 'g';
  packet[2] = 1;
  packet[4] = 10;
  packet[21] = 4;
  packet[22] = 5;
  packet[23] = 15;
  ASSERT_TRUE(bench.PutMeter(1, 0xA0001, packet, TTDVE{}));
  bench.ComputeCorrections({0.5, 0.5, 0.5});
  // The control case: a bench that received the meter's packet can send its correction, so the
  // refusals below come from loading and not from the setup.
  ASSERT_EQ(bench.WriteCorrectionToMeter(1), VerifyBench::CorrectionWrite::kSent);
  ASSERT_EQ(recorder.writes, 1);
  ResultState state;
  BenchToTables(bench, state);
  VerifyBench other(hooks);
  // Both benches share one recorder, so a count still at 1 at the end proves that the loaded bench
  // queued nothing.
  other.SetCommands(&recorder);
  TablesToBench(state, other);
  // The correction texts did survive the trip, so the refusal that follows is not due to empty
  // corrections.
  ASSERT_EQ(other.Row(1).corrections, bench.Row(1).corrections);
  EXPECT_EQ(other.WriteCorrectionToMeter(1), VerifyBench::CorrectionWrite::kNoBasis);
  other.ComputeCorrections({0.5, 0.5, 0.5});
  EXPECT_EQ(other.Row(1).corrections, bench.Row(1).corrections);
  EXPECT_EQ(other.WriteCorrectionToMeter(1), VerifyBench::CorrectionWrite::kNoBasis);
  EXPECT_EQ(recorder.writes, 1);
}

TEST(VerifyResultFile, AutoSaveTakesTheFirstFreeNumber) {
  testsupport::TempDir dir;
  const std::string folder = dir.File("day");
  std::filesystem::create_directories(folder);
  // Asking for a name does not reserve it: the same number comes back until a file with that name
  // exists.
  EXPECT_EQ(NextAutoSaveName(folder), folder + "/1.klf");
  ASSERT_TRUE(SaveResultFile(NextAutoSaveName(folder), ResultState()));
  EXPECT_EQ(NextAutoSaveName(folder), folder + "/2.klf");
  ASSERT_TRUE(SaveResultFile(NextAutoSaveName(folder), ResultState()));
  // Opens a gap below 2.klf. The gap is filled first, so a higher number does not mean a later
  // save.
  std::filesystem::remove(folder + "/1.klf");
  EXPECT_EQ(NextAutoSaveName(folder), folder + "/1.klf");
}

}  // namespace
}  // namespace gasverify
