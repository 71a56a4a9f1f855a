#pragma once
// The logger's field and service work that needs no window: the trial
// Modbus read of a channel through the logger's RS port (the request, the
// checks of what came back and the texts of the value as the logger reads
// it and as it would send it), the RS-232 loop test's verdict, the lines of
// a memory dump, the firmware file's head and blocks, and the analog
// calibration's divider. Every answer and file is read through
// wire::ByteReader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logger/kvf_config.h"

namespace logger {

// The trial read of a channel record.
struct KvfModbusTrial {
  std::vector<uint8_t> request;  // 8 bytes, CRC low byte first
  uint8_t function = 0;
  size_t expected = 0;           // the answer length
};
KvfModbusTrial KvfModbusTrialRequest(uint8_t slave, const KVF_CHANNEL& channel);

// What the answer gave: `status` the text of status panel 1 ("ОК" when
// good), `reg_text` the register label, `chan_text` the channel label.
struct KvfModbusResult {
  bool ok = false;
  std::string status;
  std::string reg_text;
  std::string chan_text;
};
KvfModbusResult KvfModbusTrialDecode(std::span<const uint8_t> answer, uint8_t slave, const KVF_CHANNEL& channel,
                                     char point = '.');

// The loop test's bytes and the verdict of what came back (empty: the same
// four bytes, the test passed).
inline constexpr uint8_t kKvfLoopBytes[4] = {0x5A, 0xFF, 0x00, 0x55};
std::string KvfLoopVerdict(std::span<const uint8_t> back);

// The H command's request and the memo lines of its 262-byte answer: an
// empty line, the header, an empty line and 16 lines of 16 bytes; `next`
// gets the address after the last byte. None when the answer is short or
// not an H answer.
std::vector<uint8_t> KvfDumpRequest(uint32_t address);
std::optional<std::vector<std::string>> KvfDumpLines(std::span<const uint8_t> answer, uint32_t* next);
// "%8X" of an address.
std::string KvfDumpAddressText(uint32_t address);
// The address field read whole as hexadecimal (ReadHexField: 1 to 8
// digits, blanks around and "0x" allowed, as "%8X" writes it back); none
// for any other text, which reads no memory.
std::optional<uint32_t> KvfHexFieldValue(const std::string& text);

// The firmware file ".kvf": "KVF_FILE", the image length (4096..59392),
// the check value, the image.
inline constexpr uint32_t kKvfFirmwareMin = 4096;
inline constexpr uint32_t kKvfFirmwareMax = 59392;
inline constexpr size_t kKvfFirmwareBlock = 128;
enum class KvfFirmwareHead { kGood, kUnreadable, kNotFirmware, kBadLength };
struct KvfFirmware {
  KvfFirmwareHead head = KvfFirmwareHead::kUnreadable;
  uint32_t length = 0;
  uint32_t check = 0;
};
// The head of the file's bytes (the first 16).
KvfFirmware KvfReadFirmwareHead(std::span<const uint8_t> file);
// Whether the file holds the whole image its head announces: a cut file is
// refused before the first block, so the logger is never left with a part.
bool KvfFirmwareImageWhole(std::span<const uint8_t> file, const KvfFirmware& firmware);
// The A request of the block at `offset`: the image bytes there (fewer at
// the end, the rest FFh); none when the file does not hold them.
std::optional<std::vector<uint8_t>> KvfFirmwareBlockRequest(std::span<const uint8_t> file, uint32_t length,
                                                            uint32_t offset);
std::vector<uint8_t> KvfFirmwareFinishRequest(uint32_t length, uint32_t check);
// The box text of a head that is not good.
std::string KvfFirmwareHeadText(KvfFirmwareHead head);

// "Готово" of the calibration: the divider (code - zero) / reference, none
// when the zero is not below the code or the reference is not above 0.
std::optional<float> KvfCalibrationDivider(int16_t zero, int32_t code, double reference);
// The live value (code - zero) / divider in single precision; the
// difference itself when the divider is 0.
float KvfCalibratedValue(int32_t code, int16_t zero, float divider);

}  // namespace logger
