// The stand's calibration file: a run written and read back (grids, run
// meters and their packet lists), sections only for the places that held
// meters, empty places as "0-0", packet texts that are no 26-byte packet
// skipped, the file as Python's configparser reads it in cp1251, a failed
// write that leaves the old file, and the next free name of the day.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "gasstand/calib_file.h"
#include "gasstand/meter_table.h"
#include "platform/safe_file.h"
#include "support/temp_dir.h"

namespace {

using namespace gasstand;

// A grid kept in memory that stands in for the window's tables. Calls name the column first, while
// the cells are stored row by row, so each access swaps the two indexes.
class CalibGrid final : public TGridCells {
 public:
  CalibGrid(int cols, int rows) : cols_(cols), cells_(static_cast<size_t>(rows), std::vector<std::string>(cols)) {}
  int ColCount() const override { return cols_; }
  int RowCount() const override { return static_cast<int>(cells_.size()); }
  // Rows that remain keep their texts, and added ones come with empty cells in the full number of
  // columns, so SetCell can write to them at once.
  void SetRowCount(int rows) override { cells_.resize(static_cast<size_t>(rows), std::vector<std::string>(cols_)); }
  std::string Cell(int col, int row) const override { return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)]; }
  void SetCell(int col, int row, const std::string& text) override {
    cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  }
  // Comparing the cells covers the number of rows, the width of each row and the texts.
  bool operator==(const CalibGrid& other) const { return cells_ == other.cells_; }

 private:
  int cols_;
  std::vector<std::vector<std::string>> cells_;
};

// Builds a 26-byte meter packet. The first byte is the length, 26 or 0x1A, which ReadFilePacket
// also expects at the start of a packet text. Different stamps and volumes make packets that can
// be told apart.
PacketHead CalibPacket(uint16_t stamp, uint32_t volume) {
  PacketHead p{};
  p[0] = 26;
  p[1] = 'g';
  p[5] = 20;
  // Volume lies in bytes 10 to 13 and the stamp in 16 and 17, low byte first: a volume of 300
  // would be 0x2C, 0x01, 0, 0.
  for (int i = 0; i < 4; ++i) p[10 + static_cast<size_t>(i)] = static_cast<uint8_t>(volume >> (8 * i));
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  p[21] = 0x0F;
  return p;
}

// Everything that a save or a load takes, in one object, so a test can fill one run and load into
// another. The table is declared before the places because members are built in that order and the
// places are given the table.
struct CalibRun {
  CalibRun() : places(table, StandPlaces::Hooks{}) {
    ClearMeterTable(table);
    // Grids 0 and 1 have 7 columns, the other four have 18, and each has 8 rows. The loaded run
    // starts with the same shapes as the saved one.
    for (int g = 0; g < 6; ++g) grids.emplace_back(g < 2 ? 7 : 18, 8);
  }
  // Gives read-only pointers for saving, as In gives writable ones for loading. Both point into
  // the grids vector, so no grid may be added while they are in use.
  CalibrationGridsOut Out() const {
    CalibrationGridsOut out{};
    for (size_t g = 0; g < 6; ++g) out[g] = &grids[g];
    return out;
  }
  CalibrationGridsIn In() {
    CalibrationGridsIn in{};
    for (size_t g = 0; g < 6; ++g) in[g] = &grids[g];
    return in;
  }
  METER_TABLE table;
  StandPlaces places;
  std::vector<CalibGrid> grids;
  STAND_SETTINGS run;
  CalibrationHead head;
};

// A run of ramp 1 whose places 0 and 3 held meters.
void FillRun(CalibRun& r) {
  // Cyrillic names, so that the text has to survive the cp1251 encoding of the file.
  r.run.SetOperator("Иванов");
  r.run.SetBatch("Партия-7");
  r.run.Qmax = 6.5;
  r.head.test_ramp1 = true;
  r.head.pressure_atm = 1000;
  r.head.pressure_start = 3000;
  r.head.pressure_end = 2950;
  r.head.start_time = 46000.5;
  r.head.end_time = 46000.75;
  r.head.page1 = 2;
  for (int n : {0, 3}) {
    // The year is in the upper 16 bits and the number in the lower: places 0 and 3 get 26-100 and
    // 26-103.
    const uint32_t serial = 26u << 16 | static_cast<uint32_t>(100 + n);
    // The serial goes both to the place on ramp 1 and to the run's own meter. The two are
    // separate: a load fills the run's meter and leaves the place at 0.
    r.places.Place(1, n).Serial = serial;
    RUN_METER& m = r.places.Run(n);
    m.Serial = serial;
    m.QmaxValid = 1;
    // The error differs by place, 1.25 and 4.25, so meters loaded into each other's places would
    // show.
    m.QmaxError = 1.25 + n;
    m.QmaxNewCorrection = -0.5;
    m.QminValid = 1;
    m.QminError = -2.5;
    const PacketHead last = CalibPacket(50, 7);
    std::copy(last.begin(), last.end(), m.LastPacket);
    // The stamp works out to 100 + 16 * k, so the three packets carry 100, 116 and 132 with
    // volumes 0, 10 and 20. Their order in the file is checked with them.
    for (int k = 0; k < 3; ++k) m.AddQmaxPacket(CalibPacket(static_cast<uint16_t>(100 + 16 * 1024 * k / 1024), 10u * k), {});
    // Two packets here against three at Qmax, so lists that changed places would differ in length
    // too.
    m.AddQminPacket(CalibPacket(7, 1));
    m.AddQminPacket(CalibPacket(9, 2));
  }
  r.grids[0].SetCell(0, 0, "1");
  r.grids[0].SetCell(1, 0, "26-00100");
  // The last of 18 columns, so a row cut short would lose it. The Python check finds this same
  // text in section StringGridCorr, under key 3, as the field with index 17.
  r.grids[5].SetCell(17, 3, "ОШИБКА");
  // The last row of its grid. The comma is part of the text, and the cell must come back as it was
  // written.
  r.grids[2].SetCell(4, 7, "0,25");
}

// Reads in binary, so that CR LF stays as it is in the file. A file that cannot be opened gives an
// empty text.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CalibFileTest, ARunComesBackWithItsGridsMetersAndPackets) {
  testsupport::TempDir dir;
  CalibRun saved;
  FillRun(saved);
  const std::string path = dir.File("1.rmp");
  ASSERT_TRUE(SaveCalibrationFile(path, saved.run, saved.head, saved.Out(), saved.places));

  // The target is a fresh run, so what is found in it below came from the file.
  CalibRun loaded;
  std::vector<std::string> debug;
  ASSERT_TRUE(LoadCalibrationFile(path, loaded.run, loaded.head, loaded.In(), loaded.places,
                                  [&](const std::string& line) { debug.push_back(line); }));
  for (size_t g = 0; g < 6; ++g) EXPECT_TRUE(loaded.grids[g] == saved.grids[g]) << g;
  EXPECT_EQ(loaded.run.GetOperator(), "Иванов");
  EXPECT_EQ(loaded.run.GetBatch(), "Партия-7");
  EXPECT_DOUBLE_EQ(loaded.run.Qmax, 6.5);
  EXPECT_EQ(loaded.head.pressure_end, 2950);
  EXPECT_DOUBLE_EQ(loaded.head.end_time, 46000.75);
  EXPECT_EQ(loaded.head.page1, 2);
  // All eight places are compared and not just the two in use: the other six must still be empty
  // after the load.
  for (int n = 0; n < 8; ++n) {
    const RUN_METER& a = saved.places.Run(n);
    const RUN_METER& b = loaded.places.Run(n);
    EXPECT_EQ(b.Serial, a.Serial) << n;
    EXPECT_EQ(b.QmaxValid, a.QmaxValid) << n;
    EXPECT_DOUBLE_EQ(b.QmaxError, a.QmaxError) << n;
    EXPECT_DOUBLE_EQ(b.QmaxNewCorrection, a.QmaxNewCorrection) << n;
    EXPECT_DOUBLE_EQ(b.QminError, a.QminError) << n;
    EXPECT_EQ(b.QmaxPackets, a.QmaxPackets) << n;
    EXPECT_EQ(b.QminPackets, a.QminPackets) << n;
    EXPECT_TRUE(std::equal(std::begin(a.LastPacket), std::end(a.LastPacket), b.LastPacket)) << n;
  }
  // Makes sure the equal lists above were not simply two empty ones.
  EXPECT_EQ(loaded.places.Run(3).QmaxPackets.size(), 3u);
  // Places are shown, not resumed: they are not taken back.
  EXPECT_EQ(loaded.places.Place(1, 0).Serial, 0u);

  TFastIniFile ini(path, true);
  ini.LoadFromBytes(FileText(path));
  EXPECT_TRUE(ini.SectionExists("Counter0"));
  EXPECT_TRUE(ini.SectionExists("Counter3"));
  // An empty place has no Counter section of its own, but it is still listed under its ramp with
  // the block number 0-0.
  for (int k : {1, 2, 4, 5, 6, 7}) EXPECT_FALSE(ini.SectionExists("Counter" + std::to_string(k))) << k;
  EXPECT_EQ(ini.ReadString("Rampa1Counter3", "BlockId", "?"), "26-103");
  EXPECT_EQ(ini.ReadString("Rampa1Counter1", "BlockId", "?"), "0-0");
  EXPECT_EQ(ini.ReadString("Rampa2Counter7", "BlockId", "?"), "0-0");
  // No packet was added for this flow, so its first key is not written at all.
  EXPECT_FALSE(ini.ValueExists("Counter0", "Packets02Qmax0"));
  EXPECT_EQ(ini.ReadString("", "Pressure", ""), "760.000000");
}

TEST(CalibFileTest, PacketTextsThatAreNoMeterPacketAreSkipped) {
  // Two digits for each of 26 bytes make 52: the length byte 1A and fifty zeros.
  const std::string good = "1A" + std::string(50, '0');
  struct Row {
    std::string text;
    bool taken;
  };
  std::string bad_char = good;
  // The wrong character stands in the middle, so the text starts as a good packet and fails only
  // later.
  bad_char[30] = 'X';
  // Refused are a wrong length byte, a character that is no hex digit, a text one digit short and
  // an empty one. Lower-case digits are accepted.
  const Row rows[] = {{good, true}, {"1B" + std::string(50, '0'), false}, {bad_char, false},
                      {good.substr(0, 51), false}, {"", false}, {"1a" + std::string(50, 'f'), true}};
  for (const Row& row : rows) {
    uint8_t packet[kPacketHeadSize];
    // Filled with a value that is neither 0x1A nor 0, so the check of the first byte shows that
    // the call wrote there in both cases: a refused text leaves a 0.
    std::fill(std::begin(packet), std::end(packet), 0x55);
    EXPECT_EQ(ReadFilePacket(row.text, packet), row.taken) << row.text;
    EXPECT_EQ(packet[0], row.taken ? 0x1A : 0) << row.text;
  }

  // In a file: the skipped one does not stop the numbering.
  testsupport::TempDir dir;
  const std::string path = dir.File("skip.rmp");
  const PacketHead p = CalibPacket(7, 1);
  std::string hex;
  for (uint8_t b : p) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  // Packet 0 is the good one with its length byte changed to 1B. The good one follows as number 1
  // and has to end up alone in the list, at index 0. The file has just this one section, and the
  // load must still succeed.
  std::ofstream(path, std::ios::binary) << "[Counter2]\r\nBlockId=26-5\r\nPacketsQmin0=1B" << hex.substr(2)
                                        << "\r\nPacketsQmin1=" << hex << "\r\nLastPacket=\r\n";
  CalibRun loaded;
  ASSERT_TRUE(LoadCalibrationFile(path, loaded.run, loaded.head, loaded.In(), loaded.places, {}));
  // The text 26-5 is packed back into year and number.
  EXPECT_EQ(loaded.places.Run(2).Serial, 26u << 16 | 5u);
  ASSERT_EQ(loaded.places.Run(2).QminPackets.size(), 1u);
  EXPECT_EQ(loaded.places.Run(2).QminPackets[0], p);
  // An empty packet text leaves a first byte of 0.
  EXPECT_EQ(loaded.places.Run(2).LastPacket[0], 0);
}

TEST(CalibFileTest, PythonConfigparserReadsTheFileInCp1251) {
  if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  testsupport::TempDir dir;
  CalibRun saved;
  FillRun(saved);
  const std::string path = dir.File("1.rmp");
  ASSERT_TRUE(SaveCalibrationFile(path, saved.run, saved.head, saved.Out(), saved.places));
  const std::string script = dir.File("check.py");
  // An assertion that fails ends Python with a non-zero exit code, and that is what the test looks
  // at. Python lowers the case of keys by default, so optionxform is replaced to find them as they
  // are written. The Counter prefix does not match the Rampa sections, so only places with meters
  // are listed.
  std::ofstream(script) << "import configparser, sys\n"
                           "c = configparser.RawConfigParser(strict=False)\n"
                           "c.optionxform = str\n"
                           "c.read(sys.argv[1], encoding='cp1251')\n"
                           "assert c['NONAMED']['Operator'] == 'Иванов', c['NONAMED']['Operator']\n"
                           "assert c['NONAMED']['TestRampa'] == '1'\n"
                           "counters = sorted(s for s in c.sections() if s.startswith('Counter'))\n"
                           "assert counters == ['Counter0', 'Counter3'], counters\n"
                           "assert c['Rampa1Counter1']['BlockId'] == '0-0'\n"
                           "assert c['StringGridCorr']['3'].split(';')[17] == 'ОШИБКА'\n"
                           "assert len(c['Counter3']['PacketsQmax2']) == 52\n";
  EXPECT_EQ(std::system(("python3 " + script + " " + path).c_str()), 0);
  // Lines end with CR LF and there are no blank lines.
  const std::string text = FileText(path);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
}

TEST(CalibFileTest, AFailedWriteLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("1.rmp");
  // The earlier file is short and quite different from the new run, so even a partly written new
  // one would be noticed.
  std::ofstream(path, std::ios::binary) << "[NONAMED]\r\nOperator=old\r\n";
  CalibRun saved;
  FillRun(saved);
  sys::SetWriteFaultHookForTests([](const std::string&) -> long { return 100; });
  const bool ok = SaveCalibrationFile(path, saved.run, saved.head, saved.Out(), saved.places);
  // The hook is not bound to this test's file, so it is taken off right after the save, before
  // anything else is written.
  sys::SetWriteFaultHookForTests(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(FileText(path), "[NONAMED]\r\nOperator=old\r\n");
}

TEST(CalibFileTest, NextFreeNameOfTheDay) {
  testsupport::TempDir dir;
  const std::string kaprium = dir.File("Kaprium");
  // The call makes the folders for year, month and day, but not the file itself: the stream below
  // can create 1.rmp only because its folder is there. Month and day have two digits, and the
  // month also carries its name.
  const std::string first = NewCalibrationFileName(kaprium, 2026, 3, 5);
  EXPECT_EQ(first, kaprium + "/2026/03 март/05/1.rmp");
  std::ofstream(first) << "x";
  std::ofstream(kaprium + "/2026/03 март/05/2.rmp") << "x";
  // 1 and 2 are taken, so 3 is next.
  EXPECT_EQ(NewCalibrationFileName(kaprium, 2026, 3, 5), kaprium + "/2026/03 март/05/3.rmp");
  EXPECT_EQ(CalibrationMonthFolder(kaprium, 2026, 12), kaprium + "/2026/12 декабрь");
  // A folder that cannot be made gives no name.
  std::ofstream(dir.File("file")) << "x";
  // A plain file stands where the folder should be, so no folder can be made beneath it.
  EXPECT_EQ(NewCalibrationFileName(dir.File("file"), 2026, 3, 5), "");
}

}  // namespace
