/*
 * Turns the meter's raw answer bytes into numbers, labelled rows and archive cells, and builds its
 * request frames. Readers that take a byte offset return 0 where bytes are missing, so the row
 * builders and record decoders need no length checks of their own. Offsets into the answers of the
 * current values and integrators start at 2, those into an archive record at 0. An archive record
 * is first filled by Decode and then formatted by Cells, whose order must match
 * MagikaArchiveTitles column by column. The series chosen from the model flags decides which rows
 * appear and which record class fits.
 */
#include "heat/magika_frames.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/bits.h"
#include "foundation/byte_reader.h"
#include "foundation/float_pattern.h"

namespace heat {

namespace {

// The meter's rates are per second of its 1.024 s tick.
double MagikaRate(double value) { return value * 3600000.0 * 0.9765625; }

// NaN and the infinities get fixed texts before the pattern is applied. They do occur: the flow
// rows divide by a value read from the answer, and a zero divisor gives "INF" or "NAN" instead of
// stopping the program.
std::string MagikaPattern(const char* pattern, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return foundation::FormatFloatPattern(pattern, value);
}

// The integer and the fraction lie in separate tables of the answer, hence two offsets. They are
// added as doubles because a single could not hold a large int24 and its fraction together; 1234
// and 0.5 give 1234.5.
double MagikaTotal(std::span<const uint8_t> b, size_t integer_at, size_t fraction_at) {
  return static_cast<double>(MagikaInt24(b, integer_at)) + MagikaFloat(b, fraction_at);
}

// Counters are kept in minutes and shown in hours with two decimals: 90 becomes 1.50.
std::string MagikaHours(int32_t minutes) { return MagikaD(static_cast<double>(minutes) / 60.0); }

uint8_t MagikaByteAt(std::span<const uint8_t> b, size_t offset) { return offset < b.size() ? b[offset] : 0; }

}  // namespace

// The exponent takes the whole first byte and the sign is the top bit of the second, so the bits
// are moved into IEEE order. 7F 00 00 00 becomes 0x3F800000, which is 1.0; 80 80 00 00 becomes
// 0xC0000000, which is -2.0.
double MagikaFloat(std::span<const uint8_t> bytes, size_t offset) {
  // The offset is compared first because the subtraction is unsigned and would wrap to a huge size
  // for an offset past the end.
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  const uint8_t exponent = bytes[offset];
  // A zero exponent ends here, so minus zero and denormal numbers come out as plain 0.
  if (exponent == 0) return 0;
  const uint32_t bits = (static_cast<uint32_t>(bytes[offset + 1] & 0x80) << 24) |
                        (static_cast<uint32_t>(exponent) << 23) |
                        (static_cast<uint32_t>(bytes[offset + 1] & 0x7F) << 16) |
                        (static_cast<uint32_t>(bytes[offset + 2]) << 8) | bytes[offset + 3];
  float value = 0;
  // Copying the bytes reinterprets the bits without breaking the language's aliasing rules, which
  // a pointer cast would do.
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

int16_t MagikaInt16(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 2) return 0;
  wire::ByteReader reader(bytes.subspan(offset, 2));
  return static_cast<int16_t>(reader.U16Be());
}

int32_t MagikaInt24(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 3) return 0;
  const uint32_t u = (static_cast<uint32_t>(bytes[offset]) << 16) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
                     bytes[offset + 2];
  // Extends the sign of a 24-bit number by hand: FF FF FF gives -1 and 80 00 00 gives -8388608.
  return (u & 0x800000u) ? static_cast<int32_t>(u) - 0x1000000 : static_cast<int32_t>(u);
}

uint32_t MagikaUInt32(std::span<const uint8_t> bytes, size_t offset) {
  if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
  wire::ByteReader reader(bytes.subspan(offset, 4));
  return reader.U32Be();
}

// Both conditions count: 0x100 is a new model, but 0x140 is not, because bit 0x40 is set as well.
bool MagikaIsNewModel(uint32_t flags) { return (flags & 0x100) && !(flags & 0x40); }

// The order matters. Bit 0x80 is tested before the others, so 0x180 is series E although it also
// passes the new-model test. 0x100, 0x40 and 0x140 are all series A, while flags with none of
// these bits stay unknown.
MagikaSeries MagikaSeriesOf(uint32_t flags) {
  if (flags == 0) return MagikaSeries::kUnknown;
  if (flags & 0x80) return MagikaSeries::kE;
  if (MagikaIsNewModel(flags)) return MagikaSeries::kA;
  return (flags & 0x40) ? MagikaSeries::kA : MagikaSeries::kUnknown;
}

std::string MagikaSeriesText(MagikaSeries series) {
  switch (series) {
    case MagikaSeries::kA: return "серия A";
    // The escape is the Cyrillic letter Е, so a comparison with a Latin E will not match.
    case MagikaSeries::kE: return "серия \u0415";
    default: return "серия ?";
  }
}

// There is no third text: flags of 0, whose series is unknown, also read as the old generation.
std::string MagikaGenerationText(uint32_t flags) {
  return MagikaIsNewModel(flags) ? "новый (после 2013 года)" : "старый (до 2013 года)";
}

std::vector<uint8_t> MagikaCommandFrame(uint8_t command, std::span<const uint8_t> data) {
  std::vector<uint8_t> frame{kMagikaFrameStart, command};
  for (const uint8_t byte : data) frame.push_back(byte);
  return frame;
}

std::string MagikaQ(double value) { return MagikaPattern("#,###0.000", value); }

std::string MagikaD(double value) { return MagikaPattern("#,##0.00", value); }

// The series changes only the heat rows at the end; an unknown series gets none of them.
MagikaRows MagikaCurrentRows(std::span<const uint8_t> a, MagikaSeries series) {
  MagikaRows rows;
  // Only G1 and G2 are divided by this value. A raw 0.001 is multiplied by 3515625 in MagikaRate,
  // giving 3515.625, and a divisor of 1000 makes it about 3.516. In an answer too short to hold
  // any of it the division is 0/0 and the row shows "NAN".
  const double divisor = MagikaFloat(a, 22);
  rows.emplace_back("G1, м3/ч", MagikaQ(MagikaRate(MagikaFloat(a, 2)) / divisor));
  rows.emplace_back("G2, м3/ч", MagikaQ(MagikaRate(MagikaFloat(a, 6)) / divisor));
  rows.emplace_back("M1, т/ч", MagikaQ(MagikaRate(MagikaFloat(a, 10))));
  rows.emplace_back("M2, т/ч", MagikaQ(MagikaRate(MagikaFloat(a, 14))));
  rows.emplace_back("t1, °C", MagikaD(MagikaFloat(a, 26)));
  rows.emplace_back("t2, °C", MagikaD(MagikaFloat(a, 30)));
  rows.emplace_back("t3, °C", MagikaD(MagikaFloat(a, 34)));
  rows.emplace_back("t4, °C", MagikaD(MagikaFloat(a, 38)));
  rows.emplace_back("P1, атм", MagikaD(MagikaFloat(a, 42)));
  rows.emplace_back("P2, атм", MagikaD(MagikaFloat(a, 46)));
  rows.emplace_back("Текущий объемный расход импульсный вход 1", MagikaQ(MagikaRate(MagikaFloat(a, 50))));
  rows.emplace_back("Текущий объемный расход импульсный вход 2", MagikaQ(MagikaRate(MagikaFloat(a, 54))));
  rows.emplace_back("Текущий массовый расход импульсный вход 1", MagikaQ(MagikaRate(MagikaFloat(a, 58))));
  rows.emplace_back("Текущий массовый расход импульсный вход 2", MagikaQ(MagikaRate(MagikaFloat(a, 62))));
  // Series A and E read the same float at 18; only the label differs, and E adds a second heat
  // value from 70.
  if (series == MagikaSeries::kA) rows.emplace_back("Q, Гкал/ч полная", MagikaQ(MagikaRate(MagikaFloat(a, 18))));
  if (series == MagikaSeries::kE) {
    rows.emplace_back("Q, Гкал/ч отопление", MagikaQ(MagikaRate(MagikaFloat(a, 18))));
    rows.emplace_back("Q, Гкал/ч ГВС", MagikaQ(MagikaRate(MagikaFloat(a, 70))));
  }
  return rows;
}

MagikaRows MagikaIntegratorRows(std::span<const uint8_t> a, MagikaSeries series) {
  MagikaRows rows;
  rows.emplace_back("*** интеграторы ***", "*** интеграторы ***");
  char clock[64];
  // The clock bytes are BCD and run from seconds at 2 up to the year at 8, with byte 5 left out.
  // Fields are not padded, so BCD 05 prints as 5.
  std::snprintf(clock, sizeof clock, "%u.%u.%u %u:%u:%u", BcdToByte(MagikaByteAt(a, 6)), BcdToByte(MagikaByteAt(a, 7)),
                BcdToByte(MagikaByteAt(a, 8)), BcdToByte(MagikaByteAt(a, 4)), BcdToByte(MagikaByteAt(a, 3)),
                BcdToByte(MagikaByteAt(a, 2)));
  rows.emplace_back("Дата время", clock);
  // The integer parts follow each other every 3 bytes from 38 and the fractions every 4 bytes from
  // 10, so both offsets must move together when a row is added.
  rows.emplace_back("M1, т", MagikaQ(MagikaTotal(a, 38, 10)));
  rows.emplace_back("M2, т", MagikaQ(MagikaTotal(a, 41, 14)));
  rows.emplace_back("M1i, т", MagikaQ(MagikaTotal(a, 44, 18)));
  rows.emplace_back("M2i, т", MagikaQ(MagikaTotal(a, 47, 22)));
  rows.emplace_back("Tн, ч", MagikaHours(MagikaInt24(a, 59)));
  // In series E the hot-water counter sits at 62 and pushes Tр to 65. Any other series, the
  // unknown one included, takes Tр from 62.
  if (series == MagikaSeries::kE) {
    rows.emplace_back("Tн, ч (ГВС)", MagikaHours(MagikaInt24(a, 62)));
    rows.emplace_back("Tр, ч", MagikaHours(MagikaInt24(a, 65)));
  } else {
    rows.emplace_back("Tр, ч", MagikaHours(MagikaInt24(a, 62)));
  }
  if (series == MagikaSeries::kA) rows.emplace_back("E, Гкал", MagikaQ(MagikaTotal(a, 50, 26)));
  if (series == MagikaSeries::kE) {
    rows.emplace_back("E, Гкал (отопление)", MagikaQ(MagikaTotal(a, 50, 26)));
    rows.emplace_back("E, Гкал (ГВС)", MagikaQ(MagikaTotal(a, 53, 30)));
  }
  return rows;
}

// Joins the names of all set bits, lowest first: 0x05 gives "G > Gmax; dT < min", and 0 gives an
// empty text.
std::string MagikaErrorText(uint8_t bits) {
  static const char* const kMagikaErrorNames[8] = {"G > Gmax", "G < Gmin", "dT < min", "измер. T",
                                                   "измер. P", "измер. M", "ошибка",   "выкл.пит."};
  std::string text;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(bits & (1u << bit))) continue;
    if (!text.empty()) text += "; ";
    text += kMagikaErrorNames[bit];
  }
  return text;
}

// The lowest set bit alone picks the formula: 0x24 has bits 2 and 5 and yields the entry for bit
// 2. A zero byte gives an empty text.
std::string MagikaFormulaText(uint8_t bits) {
  static const char* const kMagikaFormulas[8] = {"Q=(M1-M2)(h1-hхв)+M2(h1-h2)",
                                                 "Q=M1(h1-hхв)+(-)M2(h2-hхв)",
                                                 "Q=M1(h1-hхв)",
                                                 "Q=(-)M2(h2-hхв)",
                                                 "Q=((-)M2-(-)M1)(h2-hхв)+(-)M1(h2-h1)",
                                                 "Q=M1(h1-h2)",
                                                 "?",
                                                 "Q=0"};
  for (int bit = 0; bit < 8; ++bit)
    if (bits & (1u << bit)) return kMagikaFormulas[bit];
  return std::string();
}

namespace {

// The part both archive records begin with: the date (day, month, year at
// 0, 1 and 3), the eight time counters and the error and formula bytes.
void DecodeMagikaRecordHead(TMagikaArchiveRecord& r, std::span<const uint8_t> b) {
  // The date bytes are BCD; byte 2 is skipped, which is why the year comes from 3.
  r.day = BcdToByte(MagikaByteAt(b, 0));
  r.month = BcdToByte(MagikaByteAt(b, 1));
  r.year = BcdToByte(MagikaByteAt(b, 3));
  r.t_normal = MagikaInt16(b, 4);
  r.t_min = MagikaInt16(b, 6);
  r.t_max = MagikaInt16(b, 8);
  r.t_temp = MagikaInt16(b, 10);
  r.t_work = MagikaInt16(b, 12);
  r.t_dry = MagikaInt16(b, 14);
  r.t_fail = MagikaInt16(b, 16);
  r.t_badflow = MagikaInt16(b, 18);
  r.errors = MagikaByteAt(b, 20);
  r.formula = MagikaByteAt(b, 21);
}

}  // namespace

// The last counter starts at 118 and takes 3 bytes, so the layout ends exactly at
// kMagikaRecordLength, 121.
void TMagikaArchiveRecord::Decode(std::span<const uint8_t> b) {
  DecodeMagikaRecordHead(*this, b);
  E = MagikaFloat(b, 22);
  M1 = MagikaFloat(b, 26);
  M2 = MagikaFloat(b, 30);
  Mis = MagikaFloat(b, 34);
  t1 = MagikaFloat(b, 38);
  t2 = MagikaFloat(b, 42);
  t3 = MagikaFloat(b, 46);
  P1 = MagikaFloat(b, 50);
  P2 = MagikaFloat(b, 54);
  Mleak = MagikaFloat(b, 58);
  Mmakeup = MagikaFloat(b, 62);
  // Seven fractions fill bytes 66 to 93 and seven integer parts 94 to 114. For k = 2 the total
  // joins the integer at 100 with the fraction at 74.
  for (size_t k = 0; k < totals.size(); ++k) totals[k] = MagikaTotal(b, 94 + 3 * k, 66 + 4 * k);
  total_normal = MagikaInt24(b, 115);
  total_work = MagikaInt24(b, 118);
}

// Shares only the record head with the base class, since the hot-water fields shift every later
// offset; the base Decode would misread this record. The layout has no Mis, which keeps its
// initial 0 so that the inherited cells stay in their columns.
void TMagikaArchiveRecordSeriaE::Decode(std::span<const uint8_t> b) {
  DecodeMagikaRecordHead(*this, b);
  hw_errors = MagikaByteAt(b, 22);
  hw_normal = MagikaInt16(b, 23);
  hw_fail = MagikaInt16(b, 25);
  hw_temp = MagikaInt16(b, 27);
  E = MagikaFloat(b, 29);
  hw_E = MagikaFloat(b, 33);
  M1 = MagikaFloat(b, 37);
  M2 = MagikaFloat(b, 41);
  hw_M1 = MagikaFloat(b, 45);
  hw_M2 = MagikaFloat(b, 49);
  t1 = MagikaFloat(b, 53);
  t2 = MagikaFloat(b, 57);
  t3 = MagikaFloat(b, 61);
  t4 = MagikaFloat(b, 65);
  P1 = MagikaFloat(b, 69);
  P2 = MagikaFloat(b, 73);
  Mleak = MagikaFloat(b, 77);
  hw_leak = MagikaFloat(b, 81);
  Mmakeup = MagikaFloat(b, 85);
  hw_makeup = MagikaFloat(b, 89);
  // Same scheme as in the base record, with the fractions at 93 to 120 and the integer parts at
  // 121 to 141.
  for (size_t k = 0; k < totals.size(); ++k) totals[k] = MagikaTotal(b, 121 + 3 * k, 93 + 4 * k);
  total_normal = MagikaInt24(b, 142);
  hw_total_normal = MagikaInt24(b, 145);
  total_work = MagikaInt24(b, 148);
}

// Yields 31 cells in the order of the first 31 titles; changing the order here means changing the
// titles too.
std::vector<std::string> TMagikaArchiveRecord::Cells() const {
  char date[32];
  std::snprintf(date, sizeof date, "%u.%u.%u", day, month, year);
  // The raw formula byte follows the text, so a byte with several bits or none can still be told
  // apart: 4 shows as "Q=M1(h1-hхв) [4]".
  std::vector<std::string> cells{date, MagikaErrorText(errors),
                                 MagikaFormulaText(formula) + " [" + std::to_string(formula) + "]"};
  for (const int16_t minutes : {t_normal, t_min, t_max, t_temp, t_work, t_dry, t_fail, t_badflow})
    cells.push_back(MagikaHours(minutes));
  for (const double value : {E, M1, M2, Mis}) cells.push_back(MagikaQ(value));
  for (const double value : {t1, t2, t3, P1, P2}) cells.push_back(MagikaD(value));
  for (const double value : {Mleak, Mmakeup}) cells.push_back(MagikaQ(value));
  for (const double value : totals) cells.push_back(MagikaQ(value));
  cells.push_back(MagikaHours(total_normal));
  cells.push_back(MagikaHours(total_work));
  return cells;
}

// Appends 11 hot-water cells to the 31 inherited ones. hw_temp goes before hw_fail to follow the
// titles, although the record stores them the other way round.
std::vector<std::string> TMagikaArchiveRecordSeriaE::Cells() const {
  std::vector<std::string> cells = TMagikaArchiveRecord::Cells();
  cells.push_back(MagikaErrorText(hw_errors));
  cells.push_back(MagikaHours(hw_normal));
  cells.push_back(MagikaHours(hw_temp));
  cells.push_back(MagikaHours(hw_fail));
  for (const double value : {hw_E, hw_M1, hw_M2}) cells.push_back(MagikaQ(value));
  cells.push_back(MagikaD(t4));
  for (const double value : {hw_leak, hw_makeup}) cells.push_back(MagikaQ(value));
  cells.push_back(MagikaHours(hw_total_normal));
  return cells;
}

// Base records fill the first 31 columns and series E all 42. Some titles repeat: the later M1 and
// M2 without a unit are running totals, not the amounts of the record.
std::vector<std::string> MagikaArchiveTitles() {
  return {"Дата", "Ошибки", "Формула", "Тнр, ч", "Tmin, ч", "Tmax, ч", "Tтмпр, ч", "Тр, ч", "Tсух, ч",
          "Tавар, ч", "Tbadflow", "E, Гкал", "M1, т", "M2, т", "Mis, т", "t1, °C", "t2, °C", "t3, °C",
          "P1, атм", "P2, атм", "Mут, т", "Mпод, т", "M1", "M2", "Mi1", "Mi2", "Q1", "Q2", "Q3",
          "Тнр, ч", "Тр, ч", "Ошибки ГВС", "Тнр ГВС, ч", "Tтмпр ГВС, ч", "Tавар ГВС, ч", "E ГВС, Гкал",
          "M1 ГВС, т", "M2 ГВС, т", "t4, °C", "Mут ГВС, т", "Mпод ГВС, т", "Тнр ГВС, ч"};
}

}  // namespace heat
