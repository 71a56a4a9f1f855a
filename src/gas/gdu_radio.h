#pragma once
// The GDU-31 methane alarm by radio: the packets its ЗУТ sensor modules and
// КИО indication modules send through the floor radio block, and the module
// memory the alarm window reads and writes (identifier record, alarm
// threshold, verification-date table). The common radio frame, its CRC and
// the building and signing of requests belong to the radio workbench; this
// unit reads the GDU-31 fields of a frame the workbench has already checked
// and makes the bytes that go into its requests.
//
// Every reader takes the packet as the workbench hands it over (byte 0 the
// total length, the CRC last) and answers nothing for a packet of another
// type, a length byte that does not match the bytes, or a packet too short
// for its fields.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "radio/block_id.h"

namespace gas {

inline constexpr uint8_t kGduSensorPacket = 'Y';     // data of a ЗУТ module
inline constexpr uint8_t kGduKioStatePacket = 198;   // LED states of a КИО module
inline constexpr uint8_t kGduAckPacket = '+';        // acknowledgement of a request
inline constexpr uint8_t kGduEpromPacket = 'O';      // EPROM bytes answering a read
inline constexpr uint8_t kGduStreamPacket = 'X';     // pass-through data from a module

inline constexpr uint16_t kGduNoElement = 0xFFFF;
inline constexpr uint16_t kGduAlarmSimulation = 0xFFFE;

// Module memory.
inline constexpr uint8_t kGduIdRecordAddress = 2;
inline constexpr uint8_t kGduThresholdAddress = 33;
inline constexpr uint8_t kGduDateTableAddress = 40;
inline constexpr int kGduDateRecords = 32;
inline constexpr int kGduDateTableBytes = kGduDateRecords * 4;
// The parameter that appends a verification date.
inline constexpr uint8_t kGduDateParam = 253;

// Commands of the immediate 'y' request (the search goes to identifier 0-0).
enum class GduCommand : uint8_t { Search = 0, SimulateGas = 2, CheckSound = 3 };

// The last 'Y' packet of a ЗУТ module keeps this many of its first bytes.
inline constexpr size_t kGduSensorBytesKept = 20;

struct GduSensorData {
  BLOCK_ID id;
  uint8_t element_type = 0;      // 0 DYNAMENT, otherwise MIPEX
  uint16_t version_or_code = 0;  // DYNAMENT firmware version / MIPEX temperature code
  uint16_t state = 0;            // kGduNoElement, kGduAlarmSimulation or the element's status
  float percent = 0;             // gas reading, %
  uint8_t threshold = 0;         // hundredths of a percent
  std::array<uint8_t, kGduSensorBytesKept> kept{};
};
std::optional<GduSensorData> ReadGduSensorPacket(std::span<const uint8_t> packet);

// Twelve LED codes of a КИО module, LED 1 first, low three bits only:
// 0 and 4 off, 1 green, 2 red, 3 yellow, 5..7 the same blinking.
struct GduKioState {
  BLOCK_ID id;
  std::array<uint8_t, 12> leds{};
};
std::optional<GduKioState> ReadGduKioStatePacket(std::span<const uint8_t> packet);

struct GduAck {
  BLOCK_ID id;
  uint8_t request_type = 0;  // 'E' for an EPROM write
};
std::optional<GduAck> ReadGduAckPacket(std::span<const uint8_t> packet);

struct GduEpromBytes {
  BLOCK_ID id;
  uint8_t address = 0;
  std::vector<uint8_t> bytes;
};
// Nothing when the count at byte 7 runs past the packet's data.
std::optional<GduEpromBytes> ReadGduEpromPacket(std::span<const uint8_t> packet);

struct GduStreamData {
  BLOCK_ID id;
  uint8_t control = 0;  // low seven bits of byte 6
  bool more = false;    // bit 7 of byte 6
  std::vector<uint8_t> data;
};
std::optional<GduStreamData> ReadGduStreamPacket(std::span<const uint8_t> packet);

// "0.00 %" of the float at bytes 14..17 of a 'Y' packet, with the user's
// decimal separator; "-" for a packet too short to hold it.
std::string FormatGdPercent(std::span<const uint8_t> packet);
// "DYNAMENT" when byte 5 is 0, "MIPEX" otherwise.
std::string SensorTypeText(std::span<const uint8_t> packet);
// °C of a MIPEX temperature code (2000 is 17.3 °C).
double MipexTemperature(uint16_t code);

// The identifier record at EPROM 2..5: number low, number high, year and
// the NOT of their 8-bit sum.
std::array<uint8_t, 4> GduIdRecord(BLOCK_ID id);

// A verification-date record: day, month, year - 2000 modulo 256 and a
// check byte that makes the 8-bit sum of the four bytes zero.
std::array<uint8_t, 4> GduDateRecord(int day, int month, int year);
bool GduDateRecordValid(std::span<const uint8_t, 4> record);
// "DD/MM/YYYY" of a record (the check is not looked at).
std::string GduDateRecordText(std::span<const uint8_t, 4> record);
// The value of the date parameter: the four record bytes, day lowest.
uint32_t GduDateParamValue(std::span<const uint8_t, 4> record);
// The valid records of a read date table (any length; whole records only).
std::vector<std::array<uint8_t, 4>> GduValidDateRecords(std::span<const uint8_t> table);

// The alarm threshold the operator typed, in % with ',' or '.'.
struct GduThresholdEntry {
  enum Outcome { Write, Ignore, Refuse } outcome = Refuse;
  uint8_t byte = 0;     // hundredths of a percent, for Write
  std::string message;  // the refusal, for Refuse
};
// Below 0.1 % the entry is ignored; above 2.55 %, finer than a hundredth
// (or not a number) it is refused with its range, never cut to a byte.
GduThresholdEntry ReadGduThreshold(std::string_view text);

}  // namespace gas
