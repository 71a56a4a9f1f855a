#pragma once
// The small fixed records that travel between the program and a main
// controller, and the configuration checksums built from the site's files.
//
// Every record is packed and keeps the controller's byte layout exactly;
// multi-byte numbers are little-endian (the program runs on little-endian
// machines only; static_asserts below keep the sizes). A date-time is a
// double counting days since 30 December 1899, the fraction being the time of
// day, as the site settings file stores it.
//
// Records are copied from outside bytes only through RecordFromBytes, which
// checks the length.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/number_text.h"

// ---- Date-time values ----

namespace site {

// Days since 1899-12-30 for a calendar date and time; false (and 0) when the
// date or time does not exist.
bool EncodeDateTime(int year, int month, int day, int hour, int minute, int second, double* value);
// Calendar date and time of a date-time value (seconds rounded to the
// nearest millisecond, then truncated).
void DecodeDateTime(double value, int* year, int* month, int* day, int* hour, int* minute, int* second);
// The current local date and time.
double NowDateTime();

}  // namespace site

// ---- BCD stamps: yy mm dd hh mi ss, year 2000 + yy ----

// A stamp that makes no valid date or time gives 0.
double BcdToDateTime(const uint8_t* stamp);
// The year modulo 100, month, day, hour, minute and second as BCD.
void DateTimeToBcd(uint8_t* stamp, double value);

// ---- Records ----

namespace foundation {
class SavedFileCheck;
}

#pragma pack(push, 1)

// Six configuration checksums with their change date-times (60 bytes).
// 0 table ADDR/TYPE, 1 table STATE/LEFT/RIGHT, 2 legends, 3 control program,
// 4 links, 5 poll parameters.
struct SFnvChecksums {
  uint16_t checksums[6];
  double changed[6];
  SFnvChecksums() { std::memset(this, 0, sizeof *this); }
};

// A 16-bit value with its date-time (10 bytes): the zone checksum.
struct SFnvStamp {
  uint16_t value;
  double changed;
  SFnvStamp() { std::memset(this, 0, sizeof *this); }
};

// One journal record (10 bytes).
struct SJurRecord {
  uint8_t stamp[6];  // BCD yy mm dd hh mi ss
  uint8_t type;      // device type, or an event code from 200 up
  uint8_t address;   // line address or channel
  uint8_t flags;     // 0x20 polling off, 0x40 faulty, 0x80 alarm
  uint8_t value;
  SJurRecord() { std::memset(this, 0, sizeof *this); }
  // The controller sends type, address, flags, value, hh, mi, ss, yy, mm, dd.
  static SJurRecord FromControllerBytes(const uint8_t* bytes10);
};

// Link statistics of one equipment-table row (12 bytes), as the controller
// answers it (bytes 8..11) and as "zvd.dat" stores it.
struct SLinkStatRecord {
  double time;        // date-time of the reading
  uint8_t row;        // the row number as the controller echoes it
  uint8_t quality;    // 0..255
  uint16_t failures;  // failed exchanges
  // The current date and time, the rest zero.
  SLinkStatRecord();
};

// The controller's poll-parameter block (16 bytes) with a CRC over its first
// 14 bytes.
struct SFnvParams {
  uint8_t bytes[16];
  SFnvParams() { SetDefaults(); }
  void SetDefaults();
  // Crc16Step from 0 over byte 0 with bit 7 cleared, then bytes 1..13.
  uint16_t Crc() const;
};

// The controller's identification record (12 bytes).
struct SFnvVersion {
  uint16_t journal_records;  // records of the journal
  uint16_t link_count;       // links the controller can hold
  uint16_t program_length;   // control-program commands; links follow them
  uint16_t legend_bytes;     // bytes of legend memory
  uint16_t memory_size;      // kilobytes below 1024, else bytes
  uint16_t version_number;   // firmware version number
  SFnvVersion();
};

// A version record of zeros with only the version number set, so that the
// class and number functions apply to a stored version number.
SFnvVersion MakeFnvVersion(uint16_t version_number);

// The controller clock as it is read and set (12 bytes): the date-time, set
// to the current time at construction, then 4 further bytes.
struct SFnvTime {
  double time;
  uint8_t extra[4];
  SFnvTime();
};

// Version record of the line interface unit (TYPE 9), 13 bytes.
struct SOmvrVersion {
  uint8_t bytes[13];
  SOmvrVersion() { std::memset(this, 0, sizeof *this); }
};

// One guard-zone member (5 bytes): 16-bit index, device row, channel, zone;
// a device of 255 ends the list. The bytes are the fields as the controller
// holds them (the compiler lays the union's fields over them, index
// little-endian).
struct SOhrZoneItem {
  union {
    uint8_t bytes[5];
    struct {
      uint16_t index;   // position in the controller's member table
      uint8_t device;   // equipment-table row ("LADDR"); 255 = end member
      uint8_t channel;
      uint8_t zone;
    };
  };
  SOhrZoneItem() { std::memset(bytes, 0, sizeof bytes); }
  uint16_t Index() const { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
  bool IsEnd() const { return bytes[2] == 255; }
  bool operator==(const SOhrZoneItem& o) const { return std::memcmp(bytes, o.bytes, 5) == 0; }
};

// One link between channels (5 bytes): length in minutes (0 = empty link,
// which ends the links), channel and row of the first device, channel and
// row of the second; a channel of 100 or more is switched off.
struct STrace {
  union {
    uint8_t bytes[5];
    struct {
      uint8_t length;
      uint8_t channel1;
      uint8_t device1;
      uint8_t channel2;
      uint8_t device2;
    };
  };
  STrace() { std::memset(bytes, 0, sizeof bytes); }
  bool operator==(const STrace& o) const { return std::memcmp(bytes, o.bytes, 5) == 0; }
  // The "object.trs" line without its line end (site/trace_list.cpp).
  std::string Format() const;
  // At least 4 characters (of the first 199); the five numbers in the file's
  // order, each after the next ','; the numbers after the last ',' are
  // absent and read as 0; one that is there is a whole number of 0..255, and
  // a damaged one is refused on line `line_number` in `check` (when given).
  bool Parse(std::string_view line, foundation::SavedFileCheck* check = nullptr, int line_number = 0);
};

// One compiled control-program command (5 bytes); a first byte 0xFF is the
// end command. Its two 16-bit operands (bytes 1-2, 3-4) travel high byte
// first to and from the controller.
struct SProgCommand {
  uint8_t bytes[5];
  SProgCommand() { std::memset(bytes, 0, sizeof bytes); }
};

#pragma pack(pop)

static_assert(sizeof(SFnvChecksums) == 60);
static_assert(sizeof(SFnvStamp) == 10);
static_assert(sizeof(SJurRecord) == 10);
static_assert(sizeof(SLinkStatRecord) == 12);
static_assert(sizeof(SFnvParams) == 16);
static_assert(sizeof(SFnvVersion) == 12);
static_assert(sizeof(SFnvTime) == 12);
static_assert(sizeof(SOmvrVersion) == 13);
static_assert(sizeof(SOhrZoneItem) == 5);
static_assert(sizeof(STrace) == 5);
static_assert(sizeof(SProgCommand) == 5);

namespace site {

// Copies outside bytes into a record; false (record unchanged) unless exactly
// sizeof(R) bytes are given.
template <typename R>
bool RecordFromBytes(const uint8_t* data, size_t size, R* record) {
  static_assert(std::is_trivially_copyable_v<R>);
  if (!data || !record || size != sizeof(R)) return false;
  std::memcpy(static_cast<void*>(record), data, sizeof(R));
  return true;
}

}  // namespace site

// ---- Checksums ----

// Sum of the five bytes of each command, in order, stopping before the first
// end command (byte 0 = 0xFF) or after `count` commands.
uint16_t SumProgramCommands(const SProgCommand* commands, int count);
// Crc16Step over the bytes 0, 2, 1, 4, 3 of each command, same walk.
uint16_t CrcProgramCommands(const SProgCommand* commands, int count);

// Journal stamp repair by controller class: class 2 with an all-0xFF stamp
// gets the current date-time; class 4 with a year byte 0 gets the current
// year; otherwise nothing changes.
void FixJournalTimeStamp(SJurRecord* record, int controller_class);

// Eight letters of a flag byte, bit 7 first (С Н В О М Т К П), '-' for a
// clear bit; cut to a buffer of `size` characters.
std::string FormatFlagLetters(uint8_t flags, size_t size = 9);

// Records as hexadecimal text (upper case, high nibble first) and back. The
// readers leave the bytes untouched when the text is too short; a character
// that is not a hexadecimal digit counts as 0 for its nibble.
std::string BytesToHex6(const uint8_t* bytes);
std::string BytesToHex10(const uint8_t* bytes);
std::string BytesToHex12(const uint8_t* bytes);
void HexToBytes6(uint8_t* bytes, const std::string& text);
void HexToBytes10(uint8_t* bytes, const std::string& text);
void HexToBytes12(uint8_t* bytes, const std::string& text);
