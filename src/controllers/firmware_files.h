#pragma once
// Firmware files of the controller family and the devices behind it: Intel
// HEX images (the lift controllers' fixed-capacity HEXFILE and the general
// LoadHexImage), Motorola S-records for ".s19" files, the file chooser
// SelectFirmwareFile, the header step the engineering-module updates apply
// after loading, firmware file names ("name_<type>_<version>.hex") and hex
// digit pairs typed by the operator.
//
// The parsers work on bytes in memory; the file functions read the whole
// file once (at most kMaxFirmwareFileSize bytes) and parse that copy, so a
// file that changes while it is read is parsed as one snapshot and a file
// cut short ends before its end record and is refused.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Largest firmware file read; a bigger one is refused before parsing.
inline constexpr uint64_t kMaxFirmwareFileSize = 64ull * 1024 * 1024;
// Size of the configuration area beside an image.
inline constexpr uint32_t kHexConfigSize = 32;

// Converts text two characters at a time into at most `maximum` bytes; the
// first character is the high digit. 0-9, A-F and a-f count as their values,
// any other character as 0; an odd last character is paired with 0. Returns
// the number of bytes made.
int HexPairsToBytes(const char* text, uint8_t* buffer, int maximum);

// The two decimal numbers that follow the first and the second underscore
// of a file name without folder ("lzi_119_23.hex" gives 119 and 23). False
// unless both are there; `version` is left alone then.
bool ParseFirmwareFileName(const std::string& file_name, int32_t& identity, int32_t& version);

// The lift controllers' firmware image of a fixed capacity.
class HEXFILE {
 public:
  // Capacity in bytes; 0 means 8192.
  explicit HEXFILE(uint32_t capacity);
  ~HEXFILE();

  // Reads an Intel HEX file whose records each end in CR LF. See LoadBytes;
  // a refused file leaves a WARNING line with the file name and Error in the
  // program log.
  bool Load(const std::string& file_name);
  // Parses the file's bytes: fills min(capacity, 0x8000) image bytes with
  // the pairs 0xFF, 0x3F and clears Length, then stores each data byte at
  // its address (0x4000..0x401F go to ConfigArea instead). The address is
  // the record's offset plus the base of the last extended address record:
  // type 04 gives value x 64 KiB, type 02 value x 16 with the offset
  // wrapping inside its 64 KiB segment, as the Intel HEX format has it. True
  // at the end record with Length = highest image address + 1. False, with
  // the reason in Error, on a bad digit or checksum, a missing ':' or CR LF,
  // an address at or above 0x8000 or the capacity (data of an extended
  // address such as 0x10010 never lands at 0x0010), or the end of the bytes
  // before the end record.
  bool LoadBytes(std::span<const uint8_t> bytes);

  // Image bytes 2n (low) and 2n + 1 (high); 0xFFFF past the capacity.
  uint16_t Word(uint32_t n) const;
  uint32_t Capacity() const { return static_cast<uint32_t>(Image.size()); }

  std::vector<uint8_t> Image;
  std::array<uint8_t, kHexConfigSize> ConfigArea{};
  uint16_t Length = 0;
  // Why the last load failed ("" after a good one).
  std::string Error;
};

// Outcome of parsing an image file into a buffer.
struct FirmwareLoad {
  bool ok = false;
  // Highest data address + 1, also when it lies beyond the buffer (then
  // `ok` is false and `oversized` true, and nothing past the buffer is
  // written).
  uint64_t length = 0;
  bool oversized = false;
  // Two records gave one address different data (`ok` is false).
  bool conflict = false;
};

namespace controllers {

// Intel HEX into `image` (limit bytes, filled with 0xFF first) and the
// 32-byte configuration area (cleared first): type 00 data at base +
// address; type 04 sets the base to its value x 64 KiB (0x0001 adds
// 0x10000) except 0x0030, which sends the following data records into the
// configuration area at their address (which must be under 32); type 02
// sets the base to its value x 16, and a record's offset then wraps inside
// its 64 KiB segment (0xFFFE with four bytes fills base + 0xFFFE, 0xFFFF, 0,
// 1). Data beyond the limit, two records with different data at one
// address (image or configuration area; the same data again is accepted),
// a bad digit or checksum, a short record and the end of the bytes before
// the end record are refused. A record line may end in CR LF or LF.
FirmwareLoad ParseHexImage(std::span<const uint8_t> bytes, uint8_t* image, uint8_t* config, uint32_t limit);

// Motorola S-records (S1/S2/S3 data, S0 skipped) into `image` filled with
// 0xFF first. The file ends at an S7/S8/S9 record, or at its end right after
// an S5/S6 count record that matches the data records read; the same
// refusals as ParseHexImage (different data at one address among them).
FirmwareLoad ParseSRecordImage(std::span<const uint8_t> bytes, uint8_t* image, uint32_t limit);

}  // namespace controllers

// Reads the file and parses it with ParseHexImage. Returns the image length
// (highest data address + 1) at the end record, 0 when the file cannot be
// read, a record is bad or data lies beyond the limit.
int32_t LoadHexImage(uint8_t* image, uint8_t* config, const std::string& path, uint32_t limit);

namespace controllers {

// The same for an ".s19" S-record file.
int32_t LoadSRecordImage(uint8_t* image, const std::string& path, uint32_t limit);

// Reads a whole file of at most kMaxFirmwareFileSize bytes. False when it
// cannot be opened or read or is bigger.
bool ReadFirmwareFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Folder of the firmware files: DataFolder + "firmware/".
std::string FirmwareFolder();

// The files of `folder` whose names carry `type` (ParseFirmwareFileName's
// first number), sorted by name.
std::vector<std::string> FirmwareFilesOfType(const std::string& folder, int32_t type);

}  // namespace controllers

// Chooses and loads the firmware for a device type. With `use_given` and an
// existing `path` that file is loaded; otherwise the operator picks one of
// the firmware folder's files of that type or browses for any file (a
// warning first when there are none). `length` in: the buffer's room; the
// buffer is filled with 0xFF, ".hex" is read as Intel HEX, ".s19" as
// S-records and any other file byte for byte. Refuses an image larger than
// the room ("Слишком большой размер файла прошивки: %lu !") or an empty or
// unreadable one ("Выбранный файл не содержит прошивки !"). True with
// `path` and `length` set; false on cancel or refusal (after its box).
bool SelectFirmwareFile(int32_t type, std::string& path, uint8_t* image, uint32_t& length, bool use_given);

namespace controllers {

// The header step of the engineering-module firmware, applied by its
// callers after SelectFirmwareFile: a length under 516 is refused with
// "Выбранный файл не содержит прошивки !". Else with E = length rounded up
// to a multiple of 64, minus 1, bytes 512..515 become the 16-bit sum of
// bytes 516..E and E (each low byte first), bytes 512..E move to the start
// and the length becomes E - 511. `room` is the buffer's size; an E at or
// beyond it is refused as too big.
bool ApplyFirmwareHeader(uint8_t* image, uint32_t room, uint32_t& length);

}  // namespace controllers

// The box texts.
inline constexpr const char* kFirmwareTooBigText = "Слишком большой размер файла прошивки: %lu !";
inline constexpr const char* kFirmwareEmptyText = "Выбранный файл не содержит прошивки !";
