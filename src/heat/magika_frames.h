#pragma once
// The MAGIKA heat meter's protocol D2: no meter address and no checksum; a
// request is 0x12, the command and its data. Numbers are big-endian; the
// meter's float is an IEEE single laid out exponent byte first, its totals
// an int24 integer part plus a float fraction, its time counters minutes.
// The model flags tell the generation (before or after 2013) and the
// series (A, or E with a second, hot-water circuit), which decides the
// rows of the current values and the layout of an archive record.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace heat {

inline constexpr uint8_t kMagikaFrameStart = 0x12;
inline constexpr uint8_t kMagikaStartLink = 0x80;
inline constexpr uint8_t kMagikaEndLink = 0x81;
inline constexpr uint8_t kMagikaConfiguration = 0x10;
inline constexpr uint8_t kMagikaModelFlags = 0x11;
inline constexpr uint8_t kMagikaCurrent = 6;
inline constexpr uint8_t kMagikaIntegrators = 8;
inline constexpr uint8_t kMagikaArchive = 5;
inline constexpr size_t kMagikaCurrentLength = 78;
inline constexpr size_t kMagikaIntegratorsLength = 68;
// The record buffer: a length byte above it is refused.
inline constexpr size_t kMagikaRecordBuffer = 206;
inline constexpr size_t kMagikaRecordLength = 121;
inline constexpr size_t kMagikaRecordLengthSeriaE = 151;

// Numbers at an offset; 0 when the bytes are not there.
double MagikaFloat(std::span<const uint8_t> bytes, size_t offset);
int16_t MagikaInt16(std::span<const uint8_t> bytes, size_t offset);
int32_t MagikaInt24(std::span<const uint8_t> bytes, size_t offset);
uint32_t MagikaUInt32(std::span<const uint8_t> bytes, size_t offset);

enum class MagikaSeries { kUnknown, kA, kE };
MagikaSeries MagikaSeriesOf(uint32_t flags);
bool MagikaIsNewModel(uint32_t flags);
std::string MagikaSeriesText(MagikaSeries series);
std::string MagikaGenerationText(uint32_t flags);

// 0x12, the command and the data.
std::vector<uint8_t> MagikaCommandFrame(uint8_t command, std::span<const uint8_t> data);

// The rows (name, value) of an answer to command 6 or 8 of a good status.
using MagikaRows = std::vector<std::pair<std::string, std::string>>;
MagikaRows MagikaCurrentRows(std::span<const uint8_t> answer, MagikaSeries series);
MagikaRows MagikaIntegratorRows(std::span<const uint8_t> answer, MagikaSeries series);

std::string MagikaErrorText(uint8_t bits);
std::string MagikaFormulaText(uint8_t bits);

// An archive record; Decode reads its class's whole layout from the
// buffer (bytes beyond the buffer read as 0).
class TMagikaArchiveRecord {
 public:
  virtual ~TMagikaArchiveRecord() = default;
  virtual void Decode(std::span<const uint8_t> buffer);
  // The grid's cells of the record (31, or 42 for series E).
  virtual std::vector<std::string> Cells() const;

  uint8_t day = 0, month = 0, year = 0;
  int16_t t_normal = 0, t_min = 0, t_max = 0, t_temp = 0, t_work = 0, t_dry = 0, t_fail = 0, t_badflow = 0;
  uint8_t errors = 0, formula = 0;
  double E = 0, M1 = 0, M2 = 0, Mis = 0, t1 = 0, t2 = 0, t3 = 0, P1 = 0, P2 = 0, Mleak = 0, Mmakeup = 0;
  std::array<double, 7> totals{};
  int32_t total_normal = 0, total_work = 0;
};

class TMagikaArchiveRecordSeriaE final : public TMagikaArchiveRecord {
 public:
  void Decode(std::span<const uint8_t> buffer) override;
  std::vector<std::string> Cells() const override;

  uint8_t hw_errors = 0;
  int16_t hw_normal = 0, hw_fail = 0, hw_temp = 0;
  double hw_E = 0, hw_M1 = 0, hw_M2 = 0, t4 = 0, hw_leak = 0, hw_makeup = 0;
  int32_t hw_total_normal = 0;
};

// The archive grid's titles (42).
std::vector<std::string> MagikaArchiveTitles();

// Number texts of the meter windows: "#,###0.000" and "#,##0.00".
std::string MagikaQ(double value);
std::string MagikaD(double value);

}  // namespace heat
