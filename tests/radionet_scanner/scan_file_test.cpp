// The scanner's .scan files: what is saved reads back (identifier, times,
// every row), other keys of the file stay, a failed save leaves the old file
// whole, and odd contents read without harm; the auto-save name.

#include "radionet/scanner/scan_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/safe_file.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

// Checks the .scan reader and writer on files in temporary folders, using a small grid made of the
// title row, a full row, a row with gaps and a row with only its number. The grid is saved and
// read back, and it also serves for saves made to fail on purpose. Parsing of damaged text and the
// conversion between dates and day numbers are tested without any file.
std::vector<radionet_scanner::ScanRow> ScanFileGrid() {
  std::vector<radionet_scanner::ScanRow> grid(1, radionet_scanner::ScanTitles());
  grid.push_back({"1", "430.243 МГц", "430.243 МГц", "20", "-60.000", "-61.000", "-70.000", "-71.000"});
  grid.push_back({"2", "430.305 МГц", "-", "3", "-беск.", "-", "-80.000", "-"});
  grid.push_back({"3", "", "", "", "", "", "", ""});
  return grid;
}

}  // namespace

TEST(ScanFile, SavedResultsReadBack) {
  testsupport::TempDir dir;
  const std::string path = dir.File("first.scan");
  // The file exists beforehand with a foreign section, so the save has to merge into it; a plain
  // overwrite would lose the key.
  ASSERT_TRUE(sys::WriteFileAtomically(path, std::string("[Other]\r\nKept=1\r\n")));
  const auto grid = ScanFileGrid();
  ASSERT_TRUE(radionet_scanner::SaveScanFile(path, "9-123", 45356.588645, 45356.75, grid));
  std::string bytes;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, bytes));
  EXPECT_NE(bytes.find("Kept=1"), std::string::npos) << "other keys stay";
  EXPECT_NE(bytes.find("Start=45356.588645"), std::string::npos) << bytes;
  const auto data = radionet_scanner::LoadScanFile(path);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->id, "9-123");
  EXPECT_DOUBLE_EQ(data->start, 45356.588645);
  EXPECT_DOUBLE_EQ(data->end, 45356.75);
  ASSERT_EQ(data->rows.size(), 3u);
  // The loaded rows leave out the titles, so loaded row r matches grid[r + 1] and carries the
  // number r + 1.
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(data->rows[r].first, static_cast<int>(r) + 1);
    EXPECT_EQ(data->rows[r].second, grid[r + 1]) << r;
  }
  EXPECT_FALSE(radionet_scanner::LoadScanFile(dir.File("none.scan")).has_value());
}

TEST(ScanFile, AFailedSaveLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("kept.scan");
  ASSERT_TRUE(radionet_scanner::SaveScanFile(path, "9-1", 1, 2, ScanFileGrid()));
  std::string before;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, before));
  {
    // The fault lasts only for this block, so the comparison after it reads the file normally.
    testsupport::ScopedWriteFault full(path, 20);
    EXPECT_FALSE(radionet_scanner::SaveScanFile(path, "9-2", 3, 4, ScanFileGrid()));
  }
  std::string after;
  ASSERT_TRUE(sys::ReadWholeFile(path, sys::kArchiveFileLimit, after));
  EXPECT_EQ(after, before);
  // A new file is not made before it is whole.
  const std::string fresh = dir.File("fresh.scan");
  {
    testsupport::ScopedWriteFault full(fresh, 20);
    EXPECT_FALSE(radionet_scanner::SaveScanFile(fresh, "9-2", 3, 4, ScanFileGrid()));
  }
  std::string none;
  EXPECT_FALSE(sys::ReadWholeFile(fresh, sys::kArchiveFileLimit, none));
}

TEST(ScanFile, OddContentsReadWithoutHarm) {
  const std::string long_cell(400, 'x');
  // Row 1 has eleven cells, the long one and a to j. Index 7 is "g", and h, i and j are dropped.
  // Row 2 is present but empty and still counts; number 3 is missing, so row 4 is never reached.
  const std::string text = "[Data]\r\nStart=abc\r\nEnd=1e300\r\n[StringGrid1]\r\n1=" + long_cell +
                           ";a;b;c;d;e;f;g;h;i;j\r\n2=\r\n4=skipped\r\n";
  const auto data = radionet_scanner::ParseScanFile(text);
  EXPECT_EQ(data.id, "");
  EXPECT_EQ(data.start, 0);
  EXPECT_EQ(data.end, 0);
  ASSERT_EQ(data.rows.size(), 2u) << "rows stop at the first missing number";
  EXPECT_EQ(data.rows[0].second[0].size(), radionet_scanner::kMaxScanCell);
  EXPECT_EQ(data.rows[0].second[7], "g") << "eight cells at most";
  EXPECT_EQ(data.rows[1].second[0], "");
  // 1e300 days is far beyond what an integer day count can hold, so the conversion has to limit it
  // before any cast and still return a usable date.
  EXPECT_FALSE(radionet_scanner::DaysToDateTime(1e300).isNull());
}

TEST(ScanFile, DaysAndTheAutoSaveName) {
  const QDateTime t(QDate(2024, 3, 5), QTime(14, 7, 9));
  const double days = radionet_scanner::DateTimeToDays(t);
  // 14:07:09 is 50829 seconds, and 50829 / 86400 = 0.588298611 of a day. The tolerance of 1e-6 day
  // is under a tenth of a second.
  EXPECT_NEAR(days, 45356.588298611, 1e-6);
  // Exact equality needs the way back to round: a fraction slightly too small, if cut off, would
  // give 14:07:08.
  EXPECT_EQ(radionet_scanner::DaysToDateTime(days), t);
  const std::string name = radionet_scanner::AutoSaveName(t);
  EXPECT_EQ(name.rfind("Auto_", 0), 0u);
  EXPECT_NE(name.find("14_07_09.scan"), std::string::npos) << name;
  for (char c : std::string("\\:/")) EXPECT_EQ(name.find(c), std::string::npos) << name;
  // ".scan" has five characters, so the first dot found there means the date and time part
  // contains none.
  EXPECT_EQ(name.find('.'), name.size() - 5) << name;
}
