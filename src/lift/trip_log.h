#pragma once
// Trip logs of the lift safety device ИГ and the speed-control device ИФГЗ.
// Two layouts: the house recorder's file (a 20-byte header with the trip's
// time and the device's settings block, then 96 two-byte samples 0.1 s
// apart ending 0.1 s before the trip) and the live-record file the
// commissioning window's live view writes (for ИГ an optional "IGH" header
// with the settings block, then 16-byte time-stamped records). All numbers
// are little-endian; date-times are days since 1899-12-30 (local time).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lift {

// The five bytes s0 .. s4 of a device's settings block.
using TripSettings = std::array<uint8_t, 5>;

inline constexpr size_t kTripHeaderSize = 20;
inline constexpr size_t kTripSampleCount = 96;
inline constexpr size_t kTripRecorderSize = kTripHeaderSize + 2 * kTripSampleCount;  // 212
inline constexpr size_t kTripRecordSize = 16;
inline constexpr uint8_t kTripAlarmState = 3;

// One record of a live-record file.
struct TripLogRecord {
  double Time = 0;
  uint8_t Value = 0;   // ИГ resistance code; ИФГЗ frequency in Hz
  uint8_t State = 0;   // kTripAlarmState: an alarm sample
  uint8_t Flags = 0;   // ИГ bit 2 РТО, bit 3 РОД, bits 4..7 mode; ИФГЗ bit 0 low, bit 1 high speed
};

// Zeroes the record and stamps it with the present local date-time.
void InitTripRecord(TripLogRecord& record);
// The 16 bytes the record takes in a file.
std::array<uint8_t, kTripRecordSize> TripRecordBytes(const TripLogRecord& record);
// Local time now as a date-time value.
double TripNow();

// 16 bytes: a day of live records holds 1,728,000 of them.
struct TripSample {
  double time = 0;
  int16_t value = 0;      // ИГ code 0..255; ИФГЗ frequency 0..510 Hz
  bool alarm = false;
  bool signal_a = false;  // ИГ РТО; ИФГЗ low speed
  bool signal_b = false;  // ИГ РОД; ИФГЗ high speed
  uint8_t mode_code = 0;  // ИГ only, 0..15
};

TripSample DecodeRecorderSample(bool ig, uint8_t raw, uint8_t flags, double time);
TripSample DecodeTripRecord(bool ig, const TripLogRecord& record);

// Whether the block's sum matches; for ИГ s0..s2 become R0, R4L and R4H
// (their complements) whatever the result. `text` gets the result text
// (empty when the block is invalid).
bool CheckTripSettings(bool ig, TripSettings& settings, std::string* text);

// The file's layout and device by its name, letter case counting: ".ig"
// and ".ifgz" are live records, ".ifg" and ".ifgz" belong to ИФГЗ.
bool IsLiveRecordName(const std::string& path);
bool IsIfgzName(const std::string& path);

struct TripLog {
  bool live = false;
  bool has_settings = false;   // false only for ИФГЗ live records
  TripSettings settings{};     // after CheckTripSettings
  bool settings_valid = false;
  std::string settings_text;
  double trip_time = 0;        // recorder files: the trip's time stamp
  std::vector<TripSample> samples;
};

// Reads the bytes in the layout given; false only for a recorder file too
// short for its header or its 96 samples (nothing delivered then).
bool ReadTripLog(std::span<const uint8_t> bytes, bool live, bool ig, TripLog& log);
// The live-record file's records in `bytes` (whole records only) added to
// the log's samples.
void AppendTripRecords(std::span<const uint8_t> bytes, bool ig, TripLog& log);

enum class TripLoadResult { kLoaded, kNoFile, kTooShort };
// Reads the file, its layout chosen by its name.
TripLoadResult LoadTripLogFile(const std::string& path, bool ig, TripLog& log);

}  // namespace lift
