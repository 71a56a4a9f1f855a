#pragma once
// The СВ-200 flow meter (type 29) and the ВТ-200 heat calculator (type 30)
// as registry instruments: their Modbus RTU exchange through the
// instrument's transceiver (functions 4, 6 and 16 and exception answers),
// the archive record selection, and the value texts and parameter tables
// of both windows.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <QDate>

#include "heat/decimal_address_meter.h"

class device_transceiver;

namespace heat {

inline constexpr uint32_t kSv200InstrumentType = 29;
inline constexpr uint32_t kVt200InstrumentType = 30;
// The register that selects an archive record (by number or by date).
inline constexpr uint16_t kSv200ArchiveRegister = 0x1100;
// The last record number that register holds (16 bits).
inline constexpr int kSv200LastArchiveIndex = 0xFFFF;
// How many busy answers (exception 6) a record selection waits through.
inline constexpr int kSv200BusyRepeats = 50;

// address, function, data, CRC-16/Modbus low byte first.
std::vector<uint8_t> Sv200Frame(uint8_t address, uint8_t function, std::span<const uint8_t> data);
uint16_t Sv200Crc16(std::span<const uint8_t> bytes);
// Complete: an exception at 5 bytes, function 4 at byte 2 + 5, functions 6
// and 16 at 8.
bool Sv200AnswerComplete(std::span<const uint8_t> answer);
std::string Sv200ExceptionText(int code);

// The texts of the СВ-200 registers.
std::string Sv200HoursText(uint16_t a, uint16_t b);
std::string Sv200DateTimeText(uint16_t a, uint16_t b, uint16_t c);
std::string Sv200TypeText(uint8_t type);
std::string Sv200ErrorText(uint16_t errors);
// A float of two registers, the first holding the low 16 bits, as the
// general number text.
std::string Sv200FloatText(uint16_t low, uint16_t high);
// The general number text (up to 15 significant digits, a point).
std::string Sv200NumberText(double value);

// ---- ВТ-200 ----
enum class Vt200Kind { kSigned, kFloat, kType, kErrors, kHours, kDateTime, kDate };
struct VT200_PARAM {
  uint16_t reg = 0;  // the first register of the row
  Vt200Kind kind = Vt200Kind::kSigned;
  const char* name = "";
  const char* units = "";
};
std::span<const VT200_PARAM> Vt200CurrentParams();  // 43 rows
std::span<const VT200_PARAM> Vt200ArchiveParams();  // 31 rows

// The registers the window holds: 0..44 and 0x1300..0x1323 of the current
// values, 0x1100..0x113D of an archive record.
class Vt200Registers {
 public:
  void SetBlock(uint16_t first, std::span<const uint16_t> values);
  // 0 for a register not held.
  uint16_t At(uint16_t reg) const;

 private:
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> blocks_;
};

std::string Vt200TypeText(uint16_t v);
std::string Vt200ErrorText(uint16_t reg21, uint16_t reg32);
std::string Vt200HoursText(uint16_t k, uint16_t k1);
// Two decimals (an exact half rounded away from zero) without trailing zeros
// and a trailing point.
std::string FormatFloatTrimmed(double value);
// A float of two registers, the first holding the high 16 bits.
std::string Vt200FloatText(uint16_t high, uint16_t low);
std::string Vt200DateTimeText(uint16_t k, uint16_t k1, uint16_t k2);
std::string Vt200DateText(uint16_t k, uint16_t k1);
// The value text of a row (without units).
std::string Vt200ValueText(const Vt200Registers& regs, const VT200_PARAM& row);
// The data bytes of a date's record selection: day, month, year - 2000, 0.
std::array<uint8_t, 4> Vt200DateBytes(const QDate& date);
// The years the selection's year byte (year - 2000) holds.
inline constexpr int kVt200FirstYear = 2000;
inline constexpr int kVt200LastYear = 2255;
bool Vt200DateSelectable(const QDate& date);

}  // namespace heat

class device_SV200 : public decimal_address_meter {
 public:
  device_SV200();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

  // 0, -1 with error_text set, or the exception code of an exception answer.
  int exchange(device_transceiver* t, uint8_t function, std::span<const uint8_t> data, uint8_t* answer, int* count);
  // Input registers into `out` in host order; 0 or -1.
  int read_input_registers(device_transceiver* t, uint16_t start, uint16_t count, uint16_t* out);
  // Writes `data` with `function` into the selection register while the
  // meter answers busy (at most kSv200BusyRepeats times, ended early by
  // `stop`), then reads `count` registers from it. 0 or -1.
  int select_and_read(device_transceiver* t, uint8_t function, std::span<const uint8_t> data, uint16_t count,
                      uint16_t* out, const std::atomic<bool>* stop);
  int read_archive_record(device_transceiver* t, int index, uint16_t* out, const std::atomic<bool>* stop);
};

class device_VT200 : public device_SV200 {
 public:
  device_VT200() { type = heat::kVt200InstrumentType; }
  // The record of the date: 62 registers from 0x1100.
  int read_archive_date(device_transceiver* t, const QDate& date, uint16_t* out, const std::atomic<bool>* stop);
};

namespace heat {
// The instrument classes of types 28, 29 and 30 with the registry.
void RegisterRegistryHeatMeters();
}  // namespace heat
