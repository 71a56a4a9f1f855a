#pragma once
// The ТЭМ-104 heat meter as a registry instrument (type 28): its frames (the
// ТЭМ-106 framing with the group as a parameter), the reads of its 2K
// memory, flash and RAM through the instrument's transceiver, the value
// texts of its parameter tables and the daily archive ring in flash.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "heat/decimal_address_meter.h"

class device_transceiver;

namespace heat {

inline constexpr uint32_t kTem104InstrumentType = 28;

// Reads: group and command as one 16-bit code.
inline constexpr uint16_t kTem104ReadMem2K = 0x0F01;
inline constexpr uint16_t kTem104ReadFlash = 0x0F03;
inline constexpr uint16_t kTem104ReadRam = 0x0C01;

// The daily archive: a ring of 368 records of 64 bytes in flash.
inline constexpr int kTem104ArchiveRecords = 368;
inline constexpr int kTem104RecordSize = 64;
inline constexpr uint32_t kTem104ArchiveBase = 0x18000;
// The 2K cell of the flash address of the next daily record.
inline constexpr uint16_t kTem104NextDailyCell = 444;

// Request: 55, address, complemented address, group, command, LEN, data,
// checksum (0xFF minus the 8-bit sum of the bytes before it). Empty for
// LEN >= 255.
std::vector<uint8_t> Tem104Request(uint8_t address, uint16_t code, std::span<const uint8_t> data);
// True when n >= 6 bytes and n >= byte 5 + 7.
bool Tem104AnswerComplete(std::span<const uint8_t> answer);

enum class Tem104AnswerFault { kNone, kWrongAnswer, kWrongChecksum };
// The answer's head (AA, address, complemented address, group, command) and
// the 8-bit sum of its LEN + 7 bytes (0xFF); `data` gets the LEN data bytes.
Tem104AnswerFault Tem104CheckAnswer(std::span<const uint8_t> answer, uint8_t address, uint16_t code,
                                    std::span<const uint8_t>* data);

// One parameter row of a table.
struct TEM104_PARAM {
  uint32_t address = 0;  // 0x10000 and above: RAM address + 0x10000
  char type = 0;
  const char* name = "";
  const char* units = "";
  double scale = 0;  // 0 means 1
};

// Bytes a value of the type takes.
int Tem104TypeSize(char type);
// The value text of the bytes at the start of `bytes` (most significant byte
// first); "<!!!>" for an unknown type, an empty text when the bytes are too
// few.
std::string Tem104FormatValue(std::span<const uint8_t> bytes, char type, double scale);

std::span<const TEM104_PARAM> Tem104CurrentParams();   // 44 rows
std::span<const TEM104_PARAM> Tem104ArchiveParams();   // 16 rows
// (address + size of the type) / 64.
int Tem104Block(const TEM104_PARAM& row);

// The index of the next daily record from its flash address, 0..368; -1
// when the address lies outside the ring. The newest record is the one
// before it in the ring (Tem104StepIndex(next, -1)).
int Tem104NextIndex(uint32_t flash_address);
// The index `step` records on in the ring (negative: back), 0..367.
int Tem104StepIndex(int index, int step);

}  // namespace heat

class device_TEM104 : public decimal_address_meter {
 public:
  device_TEM104();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

  // 0 on success, 1 with error_text set. Up to `*count` data bytes go into
  // `answer` (when given) and `*count` becomes the number copied.
  int exchange(device_transceiver* t, uint16_t code, std::span<const uint8_t> data, uint8_t* answer,
               int* count);
  int read_mem2k(device_transceiver* t, uint32_t at, int count, uint8_t* buffer);
  int read_flash(device_transceiver* t, uint32_t at, int count, uint8_t* buffer);
  int read_ram(device_transceiver* t, uint32_t at, int count, uint8_t* buffer);

 private:
  int read_block(device_transceiver* t, uint16_t code, std::span<const uint8_t> head, int count,
                 uint8_t* buffer);
};
