#pragma once
// The wired IRBAS-UV gas meter on its M-BUS interface: the meter's own byte
// frames (not EN 13757-3 telegrams), the checks of its answers and the
// readings they carry. Pure functions on byte spans; the window owns the
// port and the exchange.
//
// Request: [0] total length with the checksum, [1] command letter, [2..5]
// meter address little-endian, parameters, checksum (the 8-bit sum of the
// whole frame is 0). Answer: [0] length, [1] 0xFF, [2..5] the request's
// address, [6] echo of the command (not for 'S'), data, checksum.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gasverify {

// Command letters of the meter.
enum class GazCommand : uint8_t {
  Current = 'S',      // current data
  Serial = 'N',       // address record
  EpromRead = 'E',    // EPROM read of 8 or 32 bytes
  EpromWrite = 'e',   // EPROM write of one byte
  SetClock = 't',     // meter clock: seconds since 1970 / 4
  Initialise = 'I',   // after the address and corrections were written
  RamBank = 'B',      // select a RAM bank
  RamRead = 'R',      // RAM read of 32 bytes in the selected bank
  Valve = 'K',        // 0 = open, 'Z' = close
  Probe = '1',        // search probe with an 8-bit address
};

inline constexpr size_t kGazRequestBuffer = 64;
inline constexpr size_t kGazAnswerBuffer = 128;
inline constexpr uint8_t kGazValveClose = 'Z';
// Answer time-outs of the window: normal operations, the first search
// probe, every later probe.
inline constexpr int kGazAnswerTimeoutMs = 3000;
inline constexpr int kGazFirstProbeTimeoutMs = 500;
inline constexpr int kGazProbeTimeoutMs = 400;

// The 8-bit sum of `bytes`.
uint8_t GazByteSum(std::span<const uint8_t> bytes);
// Writes the checksum of bytes[0..n-1] into bytes[n] (the two's complement
// of their 8-bit sum). `bytes` must hold n + 1 bytes.
void SetFrameChecksum(std::span<uint8_t> bytes, size_t n);

// A whole request frame for `command` to `address` with `params` after the
// address. Refuses (empty) a frame longer than the request buffer.
std::vector<uint8_t> BuildGazRequest(GazCommand command, uint32_t address, std::span<const uint8_t> params = {});
// The four-byte search probe to an 8-bit address.
std::array<uint8_t, 4> BuildGazProbe(uint8_t address);
// The expected answer length and the number of tries of a command ('E' and
// 'R' with their byte count).
size_t GazAnswerLength(GazCommand command, uint8_t count = 0);
int GazTries(GazCommand command);

// The meter address of a serial "PP-NNNN": NNNN + PP x 65536.
uint32_t GazAddressOfSerial(uint8_t prefix, uint16_t number);

// The check of an answer to `command` sent to `address`: byte 0 the answer
// length (for 'E' and 'R' the length byte 0 states, which must lie within
// the bytes received), the 8-bit sum over those bytes 0, byte 1 0xFF,
// bytes 2..5 the address and byte 6 the echo (not for 'S').
bool CheckGazAnswer(std::span<const uint8_t> answer, GazCommand command, uint32_t address, size_t expected_length);

// The answer of 'S', read.
struct GazCurrentData {
  std::string reading;          // "DDDDDD.DDDD" (nibbles above 9 as the characters after '9')
  int temperature = 0;          // whole degrees
  bool half_degree = false;     // bit 7 of byte 13
  unsigned battery_tenths = 0;  // 0.1 V
  std::array<int8_t, 3> corrections{};  // minimum, middle, maximum rate, 1/1536
  uint32_t run_hours = 0;
  uint32_t sabotage_hours = 0;
  unsigned version = 0;
};
// Reads a checked 27-byte 'S' answer; nothing when it is shorter.
std::optional<GazCurrentData> ReadGazCurrent(std::span<const uint8_t> answer);
// The address record of an 'N' answer (bytes 7..10 little-endian).
std::optional<uint32_t> ReadGazSerial(std::span<const uint8_t> answer);
// "PP-NNNN" of an address record, both in decimal without leading zeros.
std::string GazSerialText(uint32_t record);

// A signed 8-bit correction in percent, in the units of scale s
// (radio::GasCorrectionUnits). The window uses s = 2 (1536).
double CorrectionToPercent(int8_t value, double s);
// A typed percentage as the meter's correction byte: percent x 0.01 x 1536
// truncated toward zero; nothing when it does not fit a signed byte.
std::optional<int8_t> PercentToGazCorrection(double percent);

// One EPROM byte write of a plan.
struct GazEpromWrite {
  uint8_t address = 0;
  uint8_t value = 0;
  bool operator==(const GazEpromWrite&) const = default;
};
// The fifteen writes of a new address (three copies of the record, each
// 0, prefix, number high, number low, check byte, from the highest byte of
// the copy down), from the operator's "PP-NNNN"; nothing when the text has
// no '-', does not read as two numbers, or both are 0.
std::optional<std::vector<GazEpromWrite>> GazAddressWrites(const std::string& serial_text);
// The six writes of the three corrections, each followed by its complement.
std::vector<GazEpromWrite> GazCorrectionWrites(const std::array<int8_t, 3>& corrections);
// What a correction write that stopped part-way did: the first `confirmed`
// writes the meter acknowledged (address and byte), the rest not confirmed.
std::string GazCorrectionPartText(const std::vector<GazEpromWrite>& writes, size_t confirmed);

// The texts of grid rows 1..5, 8 and 14 from a current-data answer, with
// the system's decimal separator `separator`.
struct GazCurrentRows {
  std::string reading;      // row 1
  std::string temperature;  // row 2
  std::string battery;      // row 3
  std::string run_time;     // row 4
  std::string sabotage;     // row 5
  std::string version;      // row 8
  std::string correction;   // row 14
};
GazCurrentRows GazRowsOf(const GazCurrentData& data, char separator);

// The correction a typed percentage may ask: what a signed correction byte
// carries, in percent (trunc(percent x 0.01 x 1536) within -127..126).
inline constexpr double kGazCorrectionMinPercent = -8.33;
inline constexpr double kGazCorrectionMaxPercent = 8.26;

// The four writes of the production date: EPROM 1..4 the seconds since
// 1970 (UTC), least significant byte first.
std::vector<GazEpromWrite> GazProductionDateWrites(uint32_t seconds);
// The parameters of 't': the seconds since 1970 (UTC) divided by 4,
// little-endian.
std::array<uint8_t, 4> GazClockParams(uint64_t seconds);

// The dump window's titles for a base address: column c = 1..16 "x" and
// the hex digit of (c - 1 + base) mod 16; row r = 1..16 the two hex digits
// of ((base + 16 r - 16) / 16) mod 256 and "x".
std::string GazDumpColumnTitle(int column, uint32_t base);
std::string GazDumpRowTitle(int row, uint32_t base);
// The three status texts of dump cell `index` (0..255) of `bytes`.
std::array<std::string, 3> GazDumpCellTexts(std::span<const uint8_t, 256> bytes, uint32_t base, int index);

// The result text of a search over the addresses that answered.
std::string GazSearchResultText(std::span<const uint8_t> found);

// The search over the meters' 8-bit addresses, one probe a tick: from
// address 1 ("По всем адресам") or from a typed address N (0..255) up to
// 254; N = 0 probes 0..254, N = 255 ends at the first tick.
class GazSearch {
 public:
  static GazSearch AllAddresses() { return GazSearch(0); }
  static GazSearch From(uint8_t first) { return GazSearch(static_cast<uint8_t>(first - 1)); }
  // The address this tick probes; nothing when the search is over.
  std::optional<uint8_t> Next();
  // The probe of `address` was answered.
  void Answered(uint8_t address) { found_.push_back(address); }
  const std::vector<uint8_t>& found() const { return found_; }
  std::string ResultText() const { return GazSearchResultText(found_); }

 private:
  explicit GazSearch(uint8_t last) : last_(last) {}
  uint8_t last_;
  std::vector<uint8_t> found_;
};

}  // namespace gasverify
