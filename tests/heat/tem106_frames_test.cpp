// The TEM-106 frames, numbers and texts on byte fixtures: the request of
// each command, the answer checks (LEN over 64, signature, sum), totals
// with their divisors, the ring step, the grid's texts and cells and the
// archive record's values, dates and cells.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "heat/tem106_frames.h"

namespace {

// Checks the functions behind a TEM-106 exchange on bytes built in memory, with no port or
// simulator. The helpers write big-endian floats and integers and close a frame with its sum. The
// tests then follow the data: a request goes out, an answer is checked, blocks are decoded into
// the TEM106_DATA mirror, and the mirror or an archive record becomes grid text.
void Tem106TestPutFloat(uint8_t* at, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  at[0] = static_cast<uint8_t>(bits >> 24);
  at[1] = static_cast<uint8_t>(bits >> 16);
  at[2] = static_cast<uint8_t>(bits >> 8);
  at[3] = static_cast<uint8_t>(bits);
}

// The cast to unsigned keeps the shifts well defined for negative values; 12 becomes 00 00 00 0C.
void Tem106TestPutInt(uint8_t* at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  at[0] = static_cast<uint8_t>(u >> 24);
  at[1] = static_cast<uint8_t>(u >> 16);
  at[2] = static_cast<uint8_t>(u >> 8);
  at[3] = static_cast<uint8_t>(u);
}

// The length byte is passed apart from the data, so a test can claim a length the data does not
// have. The closing byte brings the whole frame to 0xFF modulo 256: for data 1F 25 and len 2 the
// bytes add up to 511, or 0x1FF, so it is 0x00.
std::vector<uint8_t> Tem106TestAnswer(std::vector<uint8_t> data, uint8_t len) {
  std::vector<uint8_t> a{0xAA, 5, 0xFA, 0x0F, 1, len};
  a.insert(a.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const uint8_t b : a) sum += b;
  a.push_back(static_cast<uint8_t>(0xFF - (sum & 0xFF)));
  return a;
}

TEST(Tem106Frames, RequestsOfTheThreeCommands) {
  const auto data = heat::Tem106Mem2KData(0x0168, 2);
  // The address 0x0168 goes high byte first, then the count. The bytes before the last add up to
  // 466, whose low byte is 0xD2, and 0xFF - 0xD2 gives the closing 0x2D. The third byte
  // complements the second: 0xFF - 0x05 = 0xFA.
  EXPECT_EQ(heat::Tem106Request(5, heat::kTem106ReadMem2K, data),
            (std::vector<uint8_t>{0x55, 0x05, 0xFA, 0x0F, 0x01, 0x03, 0x01, 0x68, 0x02, 0x2D}));
  const auto m128 = heat::Tem106Request(1, heat::kTem106ReadMem128, heat::Tem106Mem128Data(32, 6));
  ASSERT_EQ(m128.size(), 9u);
  EXPECT_EQ(m128[6], 32);
  EXPECT_EQ(m128[7], 6);
  // Command 3: the count first, then the address big-endian.
  const auto flash = heat::Tem106Request(1, heat::kTem106ReadFlash, heat::Tem106FlashData(0x00051180, 64));
  EXPECT_EQ(std::vector<uint8_t>(flash.begin() + 5, flash.end() - 1),
            (std::vector<uint8_t>{5, 64, 0x00, 0x05, 0x11, 0x80}));
  unsigned sum = 0;
  for (const uint8_t b : flash) sum += b;
  EXPECT_EQ(sum & 0xFF, 0xFFu);
}

TEST(Tem106Frames, AnswerChecks) {
  std::vector<uint8_t> good = Tem106TestAnswer({0x1F, 0x25}, 2);
  EXPECT_EQ(heat::Tem106CheckAnswer(good), heat::Tem106AnswerCheck::kOk);
  EXPECT_EQ(heat::Tem106AnswerData(good).size(), 2u);
  std::vector<uint8_t> signature = good;
  signature[0] = 0x55;
  // With the sum repaired, the signature is the one thing wrong, so the result can only come from
  // that check.
  signature.back() = static_cast<uint8_t>(signature.back() + 0x55);  // the sum right again
  EXPECT_EQ(heat::Tem106CheckAnswer(signature), heat::Tem106AnswerCheck::kBadSignature);
  std::vector<uint8_t> sum = good;
  sum.back() ^= 1;
  EXPECT_EQ(heat::Tem106CheckAnswer(sum), heat::Tem106AnswerCheck::kBadSum);
  EXPECT_EQ(heat::Tem106CheckAnswer(std::vector<uint8_t>(good.begin(), good.end() - 1)),
            heat::Tem106AnswerCheck::kShort);
  // LEN 0x50 counts as 64 data bytes: 71 bytes in all.
  EXPECT_EQ(heat::Tem106AnswerLength(0x50), 71u);
  std::vector<uint8_t> data(64, 0x11);
  // The length byte claims 80 while 64 data bytes are present: 6 header bytes + 64 + the sum make
  // the 71 above.
  const std::vector<uint8_t> too_long = Tem106TestAnswer(data, 0x50);
  EXPECT_EQ(heat::Tem106AnswerData(too_long).size(), 64u);
}

TEST(Tem106Frames, TotalsAndDivisors) {
  // Six float fractions come first, then six integer whole parts. Channel 1 therefore has its
  // float at 4 and its integer at 24 + 4 = 28, and 0.25 + 12 gives 12.25. Channel 6 lies past the
  // last one and reads as 0.
  std::vector<uint8_t> block(48, 0);
  Tem106TestPutFloat(block.data() + 4, 0.25f);
  Tem106TestPutInt(block.data() + 28, 12);
  EXPECT_DOUBLE_EQ(heat::Tem106Total(block, 1), 12.25);
  EXPECT_DOUBLE_EQ(heat::Tem106Total(block, 6), 0.0);
  EXPECT_DOUBLE_EQ(heat::Tem106Total(block, 1) / heat::Tem106VolumeDivisor(4), 0.1225);
  EXPECT_DOUBLE_EQ(heat::Tem106Total(block, 1) / heat::Tem106EnergyDivisor(4), 0.01225);
  // The two scales part at code 6, which still divides energy by 100000 but leaves volume at 1.
  const struct {
    uint8_t code;
    double volume, energy;
  } kCases[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 10}, {3, 10, 100}, {4, 100, 1000}, {5, 1000, 10000},
                {6, 1, 100000}, {7, 1, 1}, {255, 1, 1}};
  for (const auto& c : kCases) {
    EXPECT_EQ(heat::Tem106VolumeDivisor(c.code), c.volume) << int(c.code);
    EXPECT_EQ(heat::Tem106EnergyDivisor(c.code), c.energy) << int(c.code);
  }
  // Short spans read as 0 rather than past their end.
  EXPECT_EQ(heat::BeFloat(std::span<const uint8_t>(block.data(), 3), 0), 0.0f);
  EXPECT_EQ(heat::BeInt32(block, 46), 0);
}

TEST(Tem106Frames, RingStep) {
  // A start outside 0 to 367, or a step of 368 or more either way, gives -1, even for a step of 0
  // from 368. Otherwise the sum wraps: 5 + 367 = 372 gives 4, and 10 - 20 = -10 gives 358.
  const struct {
    int n, d, result;
  } kCases[] = {{367, 1, 0}, {0, -1, 367}, {5, 368, -1}, {368, 0, -1}, {-1, 1, -1}, {5, -368, -1},
                {5, 367, 4}, {10, -20, 358}, {0, 0, 0}};
  for (const auto& c : kCases) EXPECT_EQ(heat::Tem106StepRecord(c.n, c.d), c.result) << c.n << " " << c.d;
}

TEST(Tem106Frames, Texts) {
  EXPECT_EQ(heat::Tem106SystemTypeText(1), "Обратка (1)");
  EXPECT_EQ(heat::Tem106SystemTypeText(4), "Двухпоточник (Открытая система) (4)");
  EXPECT_EQ(heat::Tem106SystemTypeText(3), "- (3)");
  EXPECT_EQ(heat::Tem106EnergyUnitText(1), "ГКал");
  EXPECT_EQ(heat::Tem106EnergyUnitText(9), "9");
  // 0x45 has bits 0, 2 and 6 set, and channels count from 1.
  EXPECT_EQ(heat::Tem106ChannelList(0x45), "1,3,7");
  EXPECT_EQ(heat::Tem106ChannelList(0), "");
  EXPECT_EQ(heat::Tem106ErrorText(0x81), "\"G1 < min\" \"бит 7\"");
  EXPECT_EQ(heat::Tem106ErrorText(0x00), "");
  // The blank after the bit 5 text belongs to the result, while the bit 7 text above ends without
  // one.
  EXPECT_EQ(heat::Tem106ErrorText(0x30), "\"dt < min\" \"неиспр. темп.\" ");
  EXPECT_EQ(heat::Tem106RecordFlagsText(0xFF), "gGDEU");
  EXPECT_EQ(heat::Tem106RecordFlagsText(0x12), "gD");
}

TEST(Tem106Frames, CurrentCellsOfTwoSystems) {
  heat::TEM106_DATA d;
  d.systems = 2;
  d.system_types = {1, 4, 0, 0, 0, 0};
  // Bits 0 and 1 mark temperature channels 1 and 2 as used. Channels 3 and 7 hold readings below,
  // yet must show a dash.
  d.sys_t = {0x03, 0, 0, 0, 0, 0};
  d.sys_g = {0x01, 0x02, 0, 0, 0, 0};
  d.temperatures = {70.5f, 45.25f, 33.0f, 0, 0, 0, 99.0f};
  d.energies = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
  // 90061 s is 25 h, 1 min and 1 s, shown as 25:1 without padding or seconds.
  d.time_wrkall = 90061;
  // BCD from the seconds up to the year, while the date code runs day, month, century, year.
  d.rtc = {0x56, 0x34, 0x12, 0x13, 0x12, 0x26};
  d.date_code = {0x15, 0x06, 0x20, 0x19};
  // A record takes 384 bytes, so this address shows as record 100.
  d.adr_day = static_cast<int32_t>(heat::Tem106DayArchiveBase(0) + 384 * 100);
  const auto cells = heat::Tem106CurrentCells(d, 0);
  ASSERT_EQ(cells.size(), 33u);
  EXPECT_EQ(cells[0][7], "Доп.");
  EXPECT_EQ(cells[2][1], "Обратка (1)");
  EXPECT_EQ(cells[2][2], "Двухпоточник (Открытая система) (4)");
  for (size_t c = 3; c <= 6; ++c) EXPECT_EQ(cells[2][c], "");
  EXPECT_EQ(cells[5][1], std::to_string(d.adr_day) + " (100)");
  EXPECT_EQ(cells[7][1], "15.06.2019");
  EXPECT_EQ(cells[10][1], "25:1");
  EXPECT_EQ(cells[11][1], "13.12.2026 12:34:56");
  EXPECT_EQ(cells[16][1], "70.50");
  EXPECT_EQ(cells[16][2], "45.25");
  EXPECT_EQ(cells[16][3], "-");
  EXPECT_EQ(cells[16][7], "-") << "channel 7 is used by no system";
  EXPECT_EQ(cells[18][3], "-");
  for (size_t c = 1; c <= 6; ++c) EXPECT_FALSE(cells[23][c].empty()) << "energy in every column";
  EXPECT_EQ(cells[32][7], "0x0000");
  EXPECT_EQ(heat::Tem106CurrentCells(d, heat::kTem106Variant1M)[32][7], "0x1F25");
}

// The grid shows exact halves rounded away from zero at its last decimal
// (the C conversion rounds them to even: 45.125 showed as 45.12).
TEST(Tem106Frames, CurrentCellsRoundExactHalvesAwayFromZero) {
  heat::TEM106_DATA d;
  d.systems = 1;
  d.system_types = {1, 0, 0, 0, 0, 0};
  d.sys_t = {0x03, 0, 0, 0, 0, 0};
  d.sys_p = {0x01, 0, 0, 0, 0, 0};
  d.sys_g = {0x03, 0, 0, 0, 0, 0};
  // These values are exact in binary and so true ties. 1912.75 gives 1912.8 under either rule; the
  // others tell the two rules apart.
  d.temperatures = {45.125f, -0.125f, 0, 0, 0, 0, 0};
  d.pressures = {0.0625f, 0, 0, 0, 0, 0, 0};
  d.mass_flows = {0.03125f, -0.03125f, 0, 0, 0, 0};
  d.volumes = {0.25, 1912.75, 0, 0, 0, 0};
  d.energies = {2.125, -2.125, 0, 0, 0, 0};
  const auto cells = heat::Tem106CurrentCells(d, 0);
  const struct {
    size_t row, column;
    const char* text;
  } kShown[] = {{16, 1, "45.13"}, {16, 2, "-0.13"},  {17, 1, "0.063"},  {19, 1, "0.0313"},
                {19, 2, "-0.0313"}, {21, 1, "0.3"}, {21, 2, "1912.8"}, {23, 1, "2.13"}, {23, 2, "-2.13"}};
  for (const auto& c : kShown) EXPECT_EQ(cells[c.row][c.column], c.text) << c.row << " " << c.column;
}

TEST(Tem106Frames, ReadStepsFillTheMirror) {
  const auto steps = heat::Tem106ReadSteps();
  ASSERT_EQ(steps.size(), 31u);
  EXPECT_EQ(steps[0].address, 360);
  EXPECT_EQ(steps[30].address, 750);
  heat::TEM106_DATA d;
  uint16_t variant = 0;
  steps[0].apply(d, variant, std::vector<uint8_t>{0x1F, 0x25});
  EXPECT_EQ(variant, heat::kTem106Variant1M);
  std::vector<uint8_t> pointer{0x00, 0x2A, 0x20, 0x00};  // 0x2A2000
  steps[24].apply(d, variant, pointer);
  EXPECT_EQ(d.adr_day, 0xA2000);
  // Comma codes first, then the volumes divided by them.
  steps[7].apply(d, variant, std::vector<uint8_t>{4, 0, 0, 0, 0, 0});
  std::vector<uint8_t> block(48, 0);
  Tem106TestPutFloat(block.data(), 0.25f);
  Tem106TestPutInt(block.data() + 24, 12);
  steps[13].apply(d, variant, block);
  EXPECT_DOUBLE_EQ(d.volumes[0], 0.1225);
}

TEST(Tem106Frames, RecordValuesDatesAndCells) {
  heat::TEM106_ARCH_RECORD r{};
  // The first four bytes are hour, day, month and year in BCD. Volumes lie as in the totals block
  // but 4 bytes further on, and code 4 at 280 divides 12.25 by 100.
  r[0] = 0x05;
  r[1] = 0x13;
  r[2] = 0x12;
  r[3] = 0x26;
  Tem106TestPutFloat(r.data() + 4, 0.25f);
  Tem106TestPutInt(r.data() + 28, 12);
  r[280] = 4;
  Tem106TestPutFloat(r.data() + 148, 0.5f);
  Tem106TestPutInt(r.data() + 152, 7);
  Tem106TestPutInt(r.data() + 156, 3723);
  r[368] = 3;
  r[370] = 1;
  EXPECT_DOUBLE_EQ(heat::Tem106RecordVolume(r, 0), 0.1225);
  EXPECT_DOUBLE_EQ(heat::Tem106RecordVolume(r, 6), 0.0);
  // 0.5 + 7, not divided by the comma code that scales the volume.
  EXPECT_DOUBLE_EQ(heat::Tem106RecordTotalEnergy(r), 7.5);
  const int date = heat::Tem106RecordDate(r);
  EXPECT_EQ(heat::Tem106DateText(date), "13.12.2026");
  EXPECT_EQ(date, heat::Tem106CalendarDate(2026, 12, 13));
  EXPECT_EQ(heat::Tem106RecordDate(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), 0);
  // A bad hour spoils the date even though day, month and year are valid.
  EXPECT_EQ(heat::Tem106RecordDate(std::vector<uint8_t>{0x24, 0x01, 0x01, 0x20}), 0) << "hour 24";
  EXPECT_EQ(heat::Tem106CalendarDate(2023, 2, 29), 0);
  EXPECT_EQ(heat::Tem106DateText(0), "30.12.1899");
  EXPECT_FALSE(heat::Tem106RecordSumOk(r));
  heat::TEM106_ARCH_RECORD zero{};
  // Zeros pass the sum test, so a good sum alone does not prove that a record was written.
  EXPECT_TRUE(heat::Tem106RecordSumOk(zero));

  heat::TEM106_DATA d;
  d.sys_g = {0x01, 0, 0, 0, 0, 0};
  const auto cells = heat::Tem106ArchiveCells(3, r, d);
  // Tells a cell that was not produced (nullptr) from one produced with an empty text. The
  // pointers lead into cells and last as long as it does.
  auto cell = [&](int row, int column) -> const std::string* {
    for (const auto& c : cells)
      if (c.row == row && c.column == column) return &c.text;
    return nullptr;
  };
  // Row 22 is 1 + 3 * 7: record 3 with seven rows a record, below one header row.
  ASSERT_NE(cell(22, 0), nullptr);
  EXPECT_EQ(*cell(22, 0), "3");
  EXPECT_EQ(*cell(22, 1), "13.12.2026 05");
  EXPECT_EQ(*cell(22, 2), "0.12");
  EXPECT_EQ(*cell(23, 2), "") << "flow channel 2 is not used";
  EXPECT_EQ(*cell(22, 10), "1:2:3");
  EXPECT_EQ(*cell(22, 18), "G < min: 3");
  EXPECT_EQ(cell(23, 18), nullptr) << "a count of 0 leaves its row";
  EXPECT_EQ(*cell(24, 18), "dt < min: 1");
  EXPECT_NE(cell(28, 6), nullptr) << "seven temperature rows";
  EXPECT_EQ(heat::Tem106ArchiveHeader(false)[2], "Объем,м3");
  EXPECT_EQ(heat::Tem106ArchiveHeader(true)[2], "Объем м3");
}

}  // namespace
