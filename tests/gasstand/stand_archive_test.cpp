// The archive of calibration files: the listing of a folder with and
// without its day folders, the search of one meter's files with its cells
// marked, the search text, and the report input made from one file.

#include "gasstand/stand_archive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include "foundation/fast_ini_file.h"
#include "gasstand/stand_reports.h"
#include "platform/codepage.h"
#include "support/temp_dir.h"

namespace {

using namespace gasstand;

// Packs year and number as the listing does: 10-1 is 10 * 65536 + 1 = 655361. The value 0 marks a
// place without a meter.
uint32_t ArchiveSerial(int year, int number) { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(number); }

// A calibration file of the run meters given by index (0..7) and serial.
std::string ArchiveFile(const std::vector<std::pair<int, std::string>>& meters, bool ramp1 = true) {
  // These are six lines, and each meter adds four, with BlockId as the second of them. The line
  // numbers expected in refusals are counted from this, so a line added here shifts them.
  std::string text = std::string("[NONAMED]\r\nTestRampa=") + (ramp1 ? "1" : "0") +
                     "\r\nRampaText=K\r\nTemperatureRampa=20.000000\r\nOperator=Op\r\nQmax=6.000000\r\n";
  for (const auto& [n, serial] : meters)
    text += "[Counter" + std::to_string(n) + "]\r\nBlockId=" + serial +
            "\r\nProcentQmaxIsValid=1\r\nCorrProcentQmax=0.500000\r\n";
  return text;
}

// A month folder with two day folders and one file beside them. It mixes in what a listing can
// trip over: an extension in capitals, a file of another type and a calibration file without
// meters.
class ArchiveListing : public ::testing::Test {
 protected:
  void SetUp() override {
    month_ = dir_.File("03 март");
    for (const std::string& d : {month_, month_ + "/15", month_ + "/16"}) ::mkdir(d.c_str(), 0777);
    std::vector<std::pair<int, std::string>> eight;
    for (int n = 0; n < 8; ++n) eight.emplace_back(n, "10-" + std::to_string(n + 1));
    testsupport::WriteFileBytes(month_ + "/15/1.rmp", ArchiveFile(eight));
    testsupport::WriteFileBytes(month_ + "/15/2.rmp", ArchiveFile({{0, "10-5"}}));
    testsupport::WriteFileBytes(month_ + "/16/1.RMP", ArchiveFile({{2, "10-1"}}, false));
    testsupport::WriteFileBytes(month_ + "/16/notes.txt", "not a calibration file");
    testsupport::WriteFileBytes(month_ + "/summary.rmp", ArchiveFile({}));
  }
  testsupport::TempDir dir_;
  std::string month_;
};

TEST_F(ArchiveListing, DayFoldersAreListedOnlyWithTheirSubFolders) {
  std::vector<ArchiveRow> rows;
  ListCalibrationFolder(month_, false, 0, false, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].relative, "summary.rmp");
  rows.clear();
  // The folder is given with a closing slash, which must not show in the relative paths.
  ListCalibrationFolder(month_ + "/", true, ArchiveSerial(10, 1), false, rows);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].relative, "15/1.rmp");
  EXPECT_EQ(rows[1].relative, "15/2.rmp");
  EXPECT_EQ(rows[2].relative, "16/1.RMP");
  // The month's own file comes after those of the day folders, and it is listed though it holds no
  // meter, because the last argument asks for all files and not only the matching ones.
  EXPECT_EQ(rows[3].relative, "summary.rmp");
  EXPECT_EQ(rows[0].serials[7], ArchiveSerial(10, 8));
  EXPECT_TRUE(rows[0].marked[0]);
  EXPECT_FALSE(rows[0].marked[1]);
  EXPECT_EQ(rows[1].serials, (std::array<uint32_t, 8>{ArchiveSerial(10, 5), 0, 0, 0, 0, 0, 0, 0}));
  // A row matches when one of its places is marked; 10-5 alone is not the searched 10-1.
  EXPECT_FALSE(rows[1].Matches());
  EXPECT_TRUE(rows[2].marked[2]);
}

TEST_F(ArchiveListing, SearchListsOnlyTheFilesHoldingTheMeter) {
  // The counts follow from the fixture: 10-5 is the fifth meter of 15/1.rmp and the only one of
  // 15/2.rmp, so 2 files, while 10-8 is in 15/1.rmp alone. 11-1 is a good serial that no file
  // holds, which gives an empty list and no refusal.
  const struct {
    const char* text;
    std::optional<size_t> files;  // empty: the text is refused
  } cases[] = {{"10-1", 2},           {"10-00005", 2},       {"10-8", 1},   {"11-1", 0},
               {"10", std::nullopt},  {"", std::nullopt},    {"10-5x", std::nullopt},
               {"2023-12x", std::nullopt}, {"10-65536", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string refusal;
    const std::optional<uint32_t> searched = SearchSerial(c.text, &refusal);
    ASSERT_EQ(searched.has_value(), c.files.has_value());
    if (!searched) {
      EXPECT_EQ(refusal.rfind(std::string("Поиск в подкаталогах\nНеверный номер радиоблока: ") + c.text + "\n", 0), 0u)
          << refusal;
      continue;
    }
    std::vector<ArchiveRow> rows;
    ListCalibrationFolder(month_, true, *searched, true, rows);
    EXPECT_EQ(rows.size(), *c.files);
    for (const ArchiveRow& row : rows) EXPECT_TRUE(row.Matches());
  }
  // The refusal text is optional: a null pointer is accepted for a good serial.
  EXPECT_EQ(SearchSerial("10-1", nullptr), ArchiveSerial(10, 1));
}

// A BlockId that is no serial is never found as the serial of its leading
// digits ("10-1x" as 10-1, "266-1" as 10-1 wrapped): it is listed as the file
// holds it, with the refusal naming the file and the line.
TEST_F(ArchiveListing, ADamagedSerialIsShownAsStoredAndNeverFound) {
  for (const std::string damaged : {"10-1x", "266-1", "10x-1", "10-65537", ""}) {
    SCOPED_TRACE(damaged);
    const std::string path = month_ + "/16/9.rmp";
    // The same file is written anew each round, with a sound 10-8 on place 1 beside the damaged
    // serial on place 3.
    testsupport::WriteFileBytes(path, ArchiveFile({{1, "10-8"}, {3, damaged}}));
    std::vector<ArchiveRow> rows;
    // The search is for 10-1 because each wrong reading would end there: "10-1x" and "10x-1" by
    // their digits, 266 as 266 - 256 = 10, and 65537 as 65537 - 65536 = 1.
    ListCalibrationFolder(month_ + "/16", false, ArchiveSerial(10, 1), true, rows);
    ASSERT_EQ(rows.size(), 1u);  // 16/1.RMP only
    EXPECT_EQ(rows[0].relative, "1.RMP");
    rows.clear();
    ListCalibrationFolder(month_ + "/16", false, ArchiveSerial(10, 8), false, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].relative, "9.rmp");
    // One damaged serial does not spoil the others: the sound meter of the same file is still read
    // and marked.
    EXPECT_EQ(rows[1].serials[1], ArchiveSerial(10, 8));
    EXPECT_TRUE(rows[1].marked[1]);
    EXPECT_EQ(rows[1].serials[3], 0u);
    EXPECT_EQ(rows[1].damaged_text[3], damaged);
    EXPECT_EQ(rows[1].damaged, "Файл " + path + " не загружен: неверное значение в строке 12: BlockId=" + damaged);
  }
}

TEST_F(ArchiveListing, ReportInputFromAFileOfRamp2) {
  const std::string input = dir_.File("NJournals.ini");
  std::string error;
  ASSERT_TRUE(WriteArchiveReport(month_ + "/16/1.RMP", input, error)) << error;
  const std::string text = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(input));
  EXPECT_EQ(text.rfind("[DATA]\r\nRampa=K.2\r\n", 0), 0u) << text;
  // The meter keeps its place number 2 in the report's keys, and empty places such as 0 get no key
  // at all.
  EXPECT_NE(text.find("Counter2=10-00001\r\nK2max="), std::string::npos) << text;
  EXPECT_EQ(text.find("Counter0"), std::string::npos) << text;
  EXPECT_FALSE(WriteArchiveReport(month_ + "/16/gone.rmp", input, error));
  EXPECT_EQ(error, "Не удалось прочитать файл " + month_ + "/16/gone.rmp");
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(input)), text) << "the input stays as it was";
  // A damaged number makes no protocol: it names the file and its line.
  const std::string damaged = month_ + "/16/2.rmp";
  testsupport::WriteFileBytes(damaged, "[NONAMED]\r\nTestRampa=0\r\nQmax=6x\r\n[Counter2]\r\nBlockId=10-1\r\n");
  EXPECT_FALSE(WriteArchiveReport(damaged, input, error));
  EXPECT_EQ(error, "Файл " + damaged + " не загружен: неверное значение в строке 3: Qmax=6x");
  EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(input)), text) << "the input stays as it was";
}

// The quick scan of the listing reads the serials the whole file gives.
TEST(ArchiveScan, SerialsAsTheWholeFileReadsThem) {
  // 602 bytes stand before the bracket, so cutting after 511 leaves 91 letters in front of
  // "[Counter4]". That rest does not begin with a bracket and is no header, and BlockId=10-4
  // therefore belongs to the [Counter5] written before it.
  const std::string long_line = "x=" + std::string(600, 'a') + "[Counter4]\r\nBlockId=10-4\r\n";
  // Each row gives the bytes and the serial of each of the eight places. [Counter8] lies outside
  // places 0 to 7 and gives nothing. The NUL row needs its explicit length, since a plain literal
  // would end at the NUL after 24 bytes.
  const struct {
    const char* what;
    std::string bytes;
    std::array<uint32_t, 8> serials;
  } cases[] = {
      {"plain", ArchiveFile({{0, "10-1"}, {7, "99-65535"}}), {ArchiveSerial(10, 1), 0, 0, 0, 0, 0, 0, ArchiveSerial(99, 65535)}},
      {"names in any case, blanks around",
       "[counter1]\r\n  blockid  = 11-2  \r\n[COUNTER2]\nBLOCKID=12-3\r",
       {0, ArchiveSerial(11, 2), ArchiveSerial(12, 3), 0, 0, 0, 0, 0}},
      {"first section and first key of a name",
       "[Counter3]\r\nOther=1\r\nBlockId=13-1\r\nBlockId=13-2\r\n[Counter3]\r\nBlockId=13-3\r\n",
       {0, 0, 0, ArchiveSerial(13, 1), 0, 0, 0, 0}},
      // The rest of a line longer than 511 bytes is a line of its own.
      {"a header in the rest of a long line", "[Counter5]\r\n" + long_line, {0, 0, 0, 0, 0, ArchiveSerial(10, 4), 0, 0}},
      {"no section name, key before any section", "BlockId=1-1\r\n[]\r\n[Counter8]\r\nBlockId=1-2\r\n",
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[Counter6]\r\nBlockId=16-6\r\nName=Счётчик\r\n",
       {0, 0, 0, 0, 0, 0, ArchiveSerial(16, 6), 0}},
      {"a NUL ends the line", std::string("[Counter0]\r\nBlockId=10-5\0-7\r\n", 26), {ArchiveSerial(10, 5), 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CalibrationSerialsFromBytes(c.bytes), c.serials);
    // The path names no file, so the object's content comes from LoadFromBytes alone.
    TFastIniFile whole("/nonexistent/scan.rmp", true);
    whole.LoadFromBytes(c.bytes);
    // Both readers are held to the same table, so a change to the line or section rules of one of
    // them must be made in the other too.
    EXPECT_EQ(CalibrationFileSerials(whole), c.serials);
  }
}

}  // namespace
