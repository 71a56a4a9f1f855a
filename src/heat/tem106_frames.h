#pragma once
// The TEM-106 heat meter's byte protocol and memory map. Every exchange is a
// memory read: command group 0x0F, command 1 reads the timer-2K memory,
// 2 the timer-128 memory, 3 the flash that holds the archives. A request is
// 55 A ~A 0F CMD LEN data... SUM and an answer AA A ~A 0F CMD LEN data...
// SUM, the sum byte being 0xFF minus the 8-bit sum of the bytes before it.
// Numbers in the meter's memory are big-endian; totals are a float plus an
// integer divided by a power of ten chosen by the system's decimal code.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace heat {

inline constexpr uint8_t kTem106RequestStart = 0x55;
inline constexpr uint8_t kTem106AnswerStart = 0xAA;
inline constexpr uint8_t kTem106Group = 0x0F;
inline constexpr uint8_t kTem106ReadMem2K = 1;
inline constexpr uint8_t kTem106ReadMem128 = 2;
inline constexpr uint8_t kTem106ReadFlash = 3;
// The most data bytes an answer carries, and the most the program asks.
inline constexpr size_t kTem106MaxData = 64;
inline constexpr size_t kTem106FrameOverhead = 7;
inline constexpr int kTem106Systems = 6;
inline constexpr int kTem106Channels = 7;
// The software variant of a meter with 1 MB of flash.
inline constexpr uint16_t kTem106Variant1M = 7973;
// Archive pointers are flash addresses offset by this.
inline constexpr uint32_t kTem106PointerBase = 0x200000;
inline constexpr size_t kTem106RecordSize = 384;
inline constexpr int kTem106DayRecords = 368;
// Memory sizes of the dumps.
inline constexpr size_t kTem106Mem128Size = 128;
inline constexpr size_t kTem106Mem2KSize = 2048;
inline constexpr size_t kTem106Flash512K = 524288;
inline constexpr size_t kTem106Flash1M = 1048576;

// The request frame of a command (LEN + 7 bytes; the data cut to 64 bytes).
std::vector<uint8_t> Tem106Request(uint8_t address, uint8_t command, std::span<const uint8_t> data);
// The data bytes of the three read commands: 2K address high and low and
// count; 128 offset and count; flash count, then the address big-endian.
std::array<uint8_t, 3> Tem106Mem2KData(uint16_t address, uint8_t count);
std::array<uint8_t, 2> Tem106Mem128Data(uint8_t offset, uint8_t count);
std::array<uint8_t, 5> Tem106FlashData(uint32_t offset, uint8_t count);

// The whole length of an answer whose LEN byte is `len` (LEN above 64 taken
// as 64).
size_t Tem106AnswerLength(uint8_t len);
enum class Tem106AnswerCheck { kOk, kShort, kBadSignature, kBadSum };
// Checks a whole answer: its length against its LEN (cut to 64), the start
// byte 0xAA and the 8-bit sum 0xFF. The echoed address, group and command
// are not compared.
Tem106AnswerCheck Tem106CheckAnswer(std::span<const uint8_t> answer);
// The data bytes of a checked answer (empty when it is too short).
std::span<const uint8_t> Tem106AnswerData(std::span<const uint8_t> answer);

// Big-endian numbers of the meter's memory; 0 when the bytes are not there.
float BeFloat(std::span<const uint8_t> bytes, size_t offset);
int32_t BeInt32(std::span<const uint8_t> bytes, size_t offset);
int16_t BeInt16(std::span<const uint8_t> bytes, size_t offset);
// System i's total from a block of six floats and six int32 (0 outside).
double Tem106Total(std::span<const uint8_t> block, int system);
double Tem106VolumeDivisor(uint8_t decimal_code);
double Tem106EnergyDivisor(uint8_t decimal_code);

// The meter's data as the current-values read fills it.
struct TEM106_DATA {
  uint8_t systems = 0;
  std::array<uint8_t, 6> system_types{};
  uint32_t serial = 0;
  std::array<uint8_t, 4> date_code{};  // BCD day, month, century, year
  uint32_t software_version = 0;
  uint8_t type_q = 0;
  std::array<uint8_t, 6> sys_g{}, sys_t{}, sys_p{};
  std::array<uint8_t, 6> comma{};
  std::array<float, 7> temperatures{}, pressures{};
  std::array<float, 6> volume_flows{}, mass_flows{}, powers{};
  std::array<double, 6> volumes{}, masses{}, energies{};
  uint32_t time_wrkall = 0;
  std::array<int32_t, 6> time_wrk{}, time_e1{}, time_e2{}, time_e3{}, time_e4{};
  std::array<uint8_t, 6> rtc{};  // BCD second, minute, hour, day, month, year
  int32_t adr_hour = 0, adr_day = 0, adr_month = 0;
  std::array<float, 6> Gmin{}, Gmax{};
  std::array<uint8_t, 6> g_pcnt_min{}, g_pcnt_max{};
  std::array<int16_t, 6> diam{};
};

// One step of the current-values read: a timer-2K area, the texts it
// reports and where its bytes go.
struct Tem106ReadStep {
  uint16_t address;
  uint8_t length;
  const char* success;
  const char* failure;
  void (*apply)(TEM106_DATA& data, uint16_t& variant, std::span<const uint8_t> bytes);
};
// The 31 steps in order; the first kTem106ConfigSteps read the configuration.
std::span<const Tem106ReadStep> Tem106ReadSteps();
inline constexpr size_t kTem106ConfigSteps = 8;

// Flash offsets of the daily and monthly archives for a variant.
uint32_t Tem106DayArchiveBase(uint16_t variant);
uint32_t Tem106MonthArchiveBase(uint16_t variant);
// A pointer's flash offset (the pointer less 0x200000).
int64_t Tem106PointerOffset(int32_t pointer);
// The ring step: -1 when |d| >= 368 or n is outside 0..367, else
// (n + d) modulo 368.
int Tem106StepRecord(int n, int d);

// Texts of the current-values grid and of the error bytes.
std::string Tem106SystemTypeText(uint8_t code);
std::string Tem106EnergyUnitText(uint8_t code);
std::string Tem106ChannelList(uint8_t mask);
std::string Tem106ErrorText(uint8_t bits);
// Whether channel k (1..7) is in the mask of any of the six systems.
bool Tem106ChannelUsed(const std::array<uint8_t, 6>& masks, int k);

// The cells of the current-values grid (rows 1..32 by 8 columns; row 0 of
// the result is the header).
std::vector<std::vector<std::string>> Tem106CurrentCells(const TEM106_DATA& data, uint16_t variant);

// An archive record of 384 bytes.
using TEM106_ARCH_RECORD = std::array<uint8_t, kTem106RecordSize>;
double Tem106RecordVolume(const TEM106_ARCH_RECORD& record, int system);
double Tem106RecordMass(const TEM106_ARCH_RECORD& record, int system);
double Tem106RecordEnergy(const TEM106_ARCH_RECORD& record, int system);
double Tem106RecordTotalEnergy(const TEM106_ARCH_RECORD& record);
bool Tem106RecordSumOk(const TEM106_ARCH_RECORD& record);
std::string Tem106RecordFlagsText(uint8_t flags);
// The date value (days since 30 December 1899) of a record time's four BCD
// bytes hour, day, month, year: 0 for a time out of range or a day that
// names no calendar date.
int Tem106RecordDate(std::span<const uint8_t> time);
// A date value as "dd.mm.yyyy" (0 gives "30.12.1899").
std::string Tem106DateText(int date);
// The date value of a calendar date; 0 when it names no date.
int Tem106CalendarDate(int year, int month, int day);

// One cell of the archive grid.
struct Tem106Cell {
  int row;
  int column;
  std::string text;
};
// The cells of record n (rows 7n + 1 .. 7n + 7); error counts of 0 write
// no cell. Channel tests take the masks of `data`.
std::vector<Tem106Cell> Tem106ArchiveCells(int n, const TEM106_ARCH_RECORD& record, const TEM106_DATA& data);
// The header row of the archive grid (19 columns) of a meter read or a
// file read.
std::vector<std::string> Tem106ArchiveHeader(bool from_file);

}  // namespace heat
