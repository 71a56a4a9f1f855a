#pragma once
// The KIO control and indication modules of a ГДУ-31 alarm installation on
// an RS-485 line (Modbus RTU, 38400 baud): the block of 84 holding registers
// every poll reads and how each is decoded, the 8-byte serial number with its
// text form and check word, the module's information text (a module name and
// one name per channel) and the queue of register writes that the window
// hands to the poll thread.
//
// Register block: holding registers 0..83 in host order. Channel i is 0..11
// (shown as i+1). 0..11 state words (low byte flags, high byte bits 0..4 the
// sensor code), 12..23 concentration (signed x 0.01 %), 24..35 line voltage
// (x 0.1013 V), 36..47 current (x 500/65536 mA), 48 mask A with the relay
// block in bit 14, 49 mask B, 50 inputs, 51 relay outputs, 52..63 leakage
// and 64..75 tap currents, 76 address (low byte, high byte its complement),
// 77..80 serial, 81 firmware checksum, 82 version, 83 board identifier.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>

namespace gas {

inline constexpr size_t kKioRegisterCount = 84;
inline constexpr int kKioChannels = 12;
using KioBlock = std::array<uint16_t, kKioRegisterCount>;
using KioSerial = std::array<uint8_t, 8>;

// Register numbers.
inline constexpr uint16_t kKioRegControl = 0;
inline constexpr uint16_t kKioRegSoundReset = 1;
inline constexpr uint16_t kKioRegRestart = 8;
inline constexpr uint16_t kKioRegSerialMask = 9;
inline constexpr uint16_t kKioRegMaskA = 48;
inline constexpr uint16_t kKioRegMaskB = 49;
inline constexpr uint16_t kKioRegInputs = 50;
inline constexpr uint16_t kKioRegRelays = 51;
inline constexpr uint16_t kKioRegAddress = 76;
inline constexpr uint16_t kKioRegSerial = 77;
inline constexpr uint16_t kKioRegChecksum = 81;
inline constexpr uint16_t kKioRegVersion = 82;
inline constexpr uint16_t kKioRegBoard = 83;
inline constexpr uint16_t kKioRegNewAddress = 0x3001;
inline constexpr uint16_t kKioRegNewSerial = 0x3004;
inline constexpr uint16_t kKioRegInfo = 0x3010;
inline constexpr uint16_t kKioRegFirmware = 0x4200;

// Special addresses of the line.
inline constexpr int kKioBroadcastAddress = 0;
inline constexpr int kKioHighestAddress = 247;
inline constexpr int kKioMaskedAddress = 253;  // the module matching the serial mask
inline constexpr int kKioAllAddress = 255;     // every module, no answer

// Channel state texts.
std::string KioStateText(const KioBlock& block, int channel);
std::string KioStateLines(const KioBlock& block, int channel);
// The sensor code (high byte bits 0..4) and the flags (low byte).
int KioSensorCode(const KioBlock& block, int channel);
int KioFlags(const KioBlock& block, int channel);
bool KioChannelValid(const KioBlock& block, int channel);
double KioConcentration(const KioBlock& block, int channel);
double KioVoltage(const KioBlock& block, int channel);
double KioCurrent(const KioBlock& block, int channel);
double KioLeakCurrent(const KioBlock& block, int channel);
double KioTapCurrent(const KioBlock& block, int channel);
bool KioAddressValid(const KioBlock& block);
int KioAddressOf(const KioBlock& block);
KioSerial KioSerialOf(const KioBlock& block);
std::string KioVersionText(const KioBlock& block);
std::string KioChecksumText(const KioBlock& block);
// Bit 14 of register 48 and bit i for every channel switched off.
uint16_t KioControlWord(const KioBlock& block);
// The block as the module holds it once control word `word` is written:
// the switched-off flag of every channel and the relay block bit follow the
// word, everything else stays.
void KioApplyControlWord(KioBlock& block, uint16_t word);
bool KioRelayBlockOn(const KioBlock& block);

// Serial numbers: "PP-NNNNNN" in hexadecimal digits of the BCD bytes;
// "-------" when all eight bytes are zero.
std::string KioSerialText(const KioSerial& serial);
bool KioSerialEqual(const KioSerial& a, const KioSerial& b);
bool KioSerialZero(const KioSerial& serial);
KioSerial KioSerialPack(uint32_t prefix, uint32_t number);
// Prefix: the decimal number at the start (blanks skipped, an optional
// sign); number: the decimal number after the first "-". Missing parts
// count as 0; the text is cut to 63 characters first. A text without any
// digit ("", "-------") gives the all-zero serial.
KioSerial KioSerialParse(const std::string& text);
// The serial as registers 77..80 hold it (b1*256 + b0, ...).
std::array<uint16_t, 4> KioSerialRegisters(const KioSerial& serial);
// The serial as registers 0x3004..0x3007 take it (b0*256 + b1, ...).
std::array<uint16_t, 4> KioSerialWriteWords(const KioSerial& serial);
// The check word of registers 77..80: the complement of register 80 equals
// the 16-bit sum of registers 77, 78 and 79.
bool KioSerialCheckOk(std::span<const uint16_t> registers_77_to_80);

// The register block of a Modbus read answer's data bytes (high byte
// first); false when fewer than 168 bytes came.
bool KioBlockFromBytes(std::span<const uint8_t> data, KioBlock& block);

// ---- write tasks ----

struct KIO_WRITE_TASK {
  int32_t address = 0;
  uint16_t first = 0;
  uint8_t count = 0;
  std::array<uint16_t, 4> values{};
  // Given by the list when the task goes in: 1, 2, 3 ... in queue order.
  uint64_t sequence = 0;
};

// First in, first out; the lock is held only while a task goes in or out.
class KIO_WRITE_TASK_LIST {
 public:
  // The task's sequence number.
  uint64_t Push(const KIO_WRITE_TASK& task);
  bool Pop(KIO_WRITE_TASK& task);
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex mutex_;
  std::deque<KIO_WRITE_TASK> tasks_;
  uint64_t last_sequence_ = 0;
};

// The task's sequence number.
uint64_t KioQueueRegisterWrite(KIO_WRITE_TASK_LIST& list, int32_t address, uint16_t reg, uint16_t value);
// False, and nothing queued, for an all-zero serial.
bool KioQueueSerialWrite(KIO_WRITE_TASK_LIST& list, int32_t address, const KioSerial& serial);

// ---- information text ----

// Where the information text lies: registers 0x3010..0x31FF, 992 bytes, in
// eight parts (48 registers, then 64 each).
inline constexpr size_t kKioInfoBytes = 992;
inline constexpr size_t kKioInfoMaxText = 991;
inline constexpr int kKioInfoParts = 8;
struct KioInfoPart {
  uint16_t first = 0;
  uint16_t count = 0;
  size_t offset = 0;  // byte offset of the part in the text
};
KioInfoPart KioInfoPartOf(int k);

// The key of channel n (1..12): '1'..'9', ':', ';', '<'; '0' for n = 0
// (the module).
char KioInfoKey(int n);

// The module's names: entries "key~value" without separators, bytes in code
// page 1251.
struct KIO_INFO {
  std::array<char, kKioInfoBytes> text{};
  std::array<char, 256> value{};
  bool valid = false;

  void SetText(std::string_view text_bytes);
  std::string Text() const;
  std::string GetValue(char key);
  void Append(std::string_view text_bytes);
  void AppendValue(char key, std::string_view value_bytes);
};

}  // namespace gas
