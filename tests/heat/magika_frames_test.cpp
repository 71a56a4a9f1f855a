// MAGIKA D2 numbers, model flags, rows and archive records on byte
// fixtures.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "heat/magika_frames.h"

namespace {

// Writes a float the way the meter sends it: the exponent byte first, then the sign with the top
// seven mantissa bits, then the other sixteen. -2.5 is C0200000h and becomes 80 A0 00 00. Four
// bytes must exist from the offset on.
void MagikaTestPutFloat(std::vector<uint8_t>& at, size_t offset, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // The shift leaves the sign above the exponent, and the cast to one byte drops it.
  at[offset] = static_cast<uint8_t>(bits >> 23);
  at[offset + 1] = static_cast<uint8_t>(((bits >> 24) & 0x80) | ((bits >> 16) & 0x7F));
  at[offset + 2] = static_cast<uint8_t>(bits >> 8);
  at[offset + 3] = static_cast<uint8_t>(bits);
}

TEST(MagikaFrames, Numbers) {
  std::vector<uint8_t> b(8, 0);
  MagikaTestPutFloat(b, 0, -2.5f);
  EXPECT_DOUBLE_EQ(heat::MagikaFloat(b, 0), -2.5);
  b = {0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(heat::MagikaFloat(b, 0), 0.0) << "exponent 0 reads 0 whatever the rest";
  // The top bit of three bytes is a sign: FFFFFEh is -2 and not 16777214.
  b = {0xFF, 0xFF, 0xFE};
  EXPECT_EQ(heat::MagikaInt24(b, 0), -2);
  b = {0x7F, 0xFF, 0xFF};
  EXPECT_EQ(heat::MagikaInt24(b, 0), 0x7FFFFF);
  // Offset 1 leaves two of the three bytes needed, and the result is 0 instead of a read beyond
  // the buffer.
  EXPECT_EQ(heat::MagikaInt24(b, 1), 0) << "past the end";
  b = {0x80, 0x00};
  EXPECT_EQ(heat::MagikaInt16(b, 0), -32768);
  EXPECT_EQ(heat::MagikaCommandFrame(6, {}), (std::vector<uint8_t>{0x12, 0x06}));
}

TEST(MagikaFrames, ModelFlags) {
  // In these cases 80h gives series E, and 100h or 40h without it gives A. A new model has 100h
  // set and 40h clear, so 1C0h is an old E.
  const struct {
    uint32_t flags;
    heat::MagikaSeries series;
    bool new_model;
  } kCases[] = {{0, heat::MagikaSeries::kUnknown, false},   {0x1C0, heat::MagikaSeries::kE, false},
                {0x100, heat::MagikaSeries::kA, true},      {0x180, heat::MagikaSeries::kE, true},
                {0x40, heat::MagikaSeries::kA, false},      {0x01, heat::MagikaSeries::kUnknown, false}};
  for (const auto& c : kCases) {
    EXPECT_EQ(heat::MagikaSeriesOf(c.flags), c.series) << c.flags;
    EXPECT_EQ(heat::MagikaIsNewModel(c.flags), c.new_model) << c.flags;
  }
  EXPECT_EQ(heat::MagikaSeriesText(heat::MagikaSeries::kE), "серия Е");
  EXPECT_EQ(heat::MagikaGenerationText(0x1C0), "старый (до 2013 года)");
}

TEST(MagikaFrames, RowsBySeries) {
  std::vector<uint8_t> current(78, 0);
  current[0] = 1;
  MagikaTestPutFloat(current, 22, 0.0f);
  const auto unknown = heat::MagikaCurrentRows(current, heat::MagikaSeries::kUnknown);
  EXPECT_EQ(unknown.size(), 14u) << "no Q row for an undetermined series";
  EXPECT_EQ(unknown[0].second, "NAN") << "0/0 flow shown, not a crash";
  EXPECT_EQ(heat::MagikaCurrentRows(current, heat::MagikaSeries::kA).back().first, "Q, Гкал/ч полная");
  EXPECT_EQ(heat::MagikaCurrentRows(current, heat::MagikaSeries::kE).back().first, "Q, Гкал/ч ГВС");

  std::vector<uint8_t> integrators(68, 0);
  // The integer part is the signed FFFFFEh, -2, at 38 to 40, and the fraction is the float at 10:
  // -2 + 0.25 = -1.75.
  integrators[38] = 0xFF;
  integrators[39] = 0xFF;
  integrators[40] = 0xFE;
  MagikaTestPutFloat(integrators, 10, 0.25f);
  const auto rows = heat::MagikaIntegratorRows(integrators, heat::MagikaSeries::kUnknown);
  EXPECT_EQ(rows[0].second, "*** интеграторы ***");
  EXPECT_EQ(rows[2].second, "-1.750") << "a negative integer part takes the fraction";
  EXPECT_EQ(rows.back().first, "Tр, ч") << "no E row for an undetermined series";
  EXPECT_EQ(heat::MagikaIntegratorRows(integrators, heat::MagikaSeries::kE).size(), 11u);
}

TEST(MagikaFrames, ArchiveRecords) {
  // Date bytes are packed decimal, shown without a leading zero, so 05h gives 5. The 90 is minutes
  // and appears as 1.50 hours, while the float at 22 is shown with three decimals.
  std::vector<uint8_t> buffer(206, 0);
  buffer[0] = 0x05;
  buffer[1] = 0x12;
  buffer[3] = 0x26;
  buffer[5] = 90;
  buffer[20] = 0x81;
  // 81h has two bits set, which gives two error texts joined by a semicolon.
  buffer[21] = 0x24;
  MagikaTestPutFloat(buffer, 22, 1.5f);
  heat::TMagikaArchiveRecord base;
  base.Decode(buffer);
  const auto cells = base.Cells();
  ASSERT_EQ(cells.size(), 31u);
  EXPECT_EQ(cells[0], "5.12.26");
  EXPECT_EQ(cells[1], "G > Gmax; выкл.пит.");
  // 24h has bits 2 and 5 set. Bit 2 picks the formula, and the whole byte follows in brackets as
  // 36.
  EXPECT_EQ(cells[2], "Q=M1(h1-hхв) [36]") << "the lowest set bit";
  EXPECT_EQ(cells[3], "1.50");
  EXPECT_EQ(cells[11], "1.500");
  heat::TMagikaArchiveRecordSeriaE seria_e;
  // Only ten bytes are handed over: fields beyond them decode as zero and the row still has its
  // full 42 cells, one for each title.
  seria_e.Decode(std::span<const uint8_t>(buffer.data(), 10)) ;
  EXPECT_EQ(seria_e.Cells().size(), 42u);
  EXPECT_EQ(seria_e.Mis, 0.0);
  EXPECT_EQ(heat::MagikaArchiveTitles().size(), 42u);
  EXPECT_EQ(heat::MagikaFormulaText(0), "");
  EXPECT_EQ(heat::MagikaErrorText(0), "");
}

}  // namespace
