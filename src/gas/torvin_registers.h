#pragma once
// ТОРВИН-Д sensors: the line settings, the special slave addresses, the
// holding registers the program reads and writes with their scaling and
// state codes, the serial-number digits and their conversions, and the
// queue of register tasks the window hands to the worker thread.
//
// A sensor carries a DS18B20 thermometer, an MS5540C pressure chip with its
// own thermometer and a CC2D23S humidity chip with its own thermometer; it
// is a Modbus RTU slave at 19200 baud, 8N1, answering functions 3 and 6.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace gas {

// ---- line and addresses ----
inline constexpr int kTorvinBaudIndex = 7;  // 19200 baud
inline constexpr int kTorvinLowestAddress = 1;
inline constexpr int kTorvinHighestAddress = 247;
inline constexpr uint8_t kTorvinUnaddressed = 248;  // probed once a cycle
inline constexpr uint8_t kTorvinMatched = 253;      // the sensor matching the search mask
inline constexpr uint8_t kTorvinBroadcast = 255;    // mask writes, never answered

// ---- registers ----
inline constexpr size_t kTorvinStatusCount = 13;  // registers 0..12, read together
using TorvinStatusBlock = std::array<uint16_t, kTorvinStatusCount>;

inline constexpr uint16_t kTorvinRegAddress = 0;
inline constexpr uint16_t kTorvinRegSerialLow = 1;
inline constexpr uint16_t kTorvinRegSerialHigh = 2;
inline constexpr uint16_t kTorvinRegDs18b20 = 3;
inline constexpr uint16_t kTorvinRegPressure = 4;
inline constexpr uint16_t kTorvinRegPressureTemp = 5;
inline constexpr uint16_t kTorvinRegHumidity = 6;
inline constexpr uint16_t kTorvinRegHumidityTemp = 7;
inline constexpr uint16_t kTorvinRegVersion = 8;
inline constexpr uint16_t kTorvinRegHardwareId = 10;
inline constexpr uint16_t kTorvinRegErrorIndication = 13;
inline constexpr uint16_t kTorvinRegAttention = 14;
inline constexpr uint16_t kTorvinRegMaskLow = 1024;
inline constexpr uint16_t kTorvinRegMaskHigh = 1025;
inline constexpr uint16_t kTorvinRegTempPeriod = 1026;
inline constexpr uint16_t kTorvinRegPressurePeriod = 1027;
inline constexpr uint16_t kTorvinRegHumidityPeriod = 1028;
inline constexpr uint16_t kTorvinRegTempCorrection = 1029;
inline constexpr uint16_t kTorvinRegPressureCorrection = 1030;
inline constexpr uint16_t kTorvinRegHumidityCorrection = 1031;
inline constexpr uint16_t kTorvinRegFirmwarePointer = 4087;
inline constexpr uint16_t kTorvinRegFirmwareData1 = 4088;
inline constexpr uint16_t kTorvinRegFirmwareData2 = 4089;
inline constexpr uint16_t kTorvinRegCheck = 4092;
inline constexpr uint16_t kTorvinRegRestartForUpdate = 4093;
inline constexpr uint16_t kTorvinRegRestart = 4094;
inline constexpr uint16_t kTorvinRegUnlock = 4095;

// The high byte of register 0 that asks for the address to be written back.
inline constexpr uint8_t kTorvinAddressUnconfirmed = 0xF8;
// Writing this to register 14 switches the "Внимание" light on.
inline constexpr uint16_t kTorvinAttentionOn = 60;

// The unlock and command words of the sensor's firmware.
inline constexpr uint16_t TORVIND_UNLOCK_FIRMWARE = 0xA55A;
inline constexpr uint16_t TORVIND_UNLOCK_CHECK = 0x3CC3;
inline constexpr uint16_t TORVIND_CHECK_COMMAND = 0x0F0F;
inline constexpr uint16_t TORVIND_UNLOCK_RESTART = 0x5AA5;
inline constexpr uint16_t TORVIND_RESTART_COMMAND = 0xB00B;
inline constexpr uint16_t TORVIND_UNLOCK_SERIAL_LOW = 0x1E51;
inline constexpr uint16_t TORVIND_UNLOCK_SERIAL_HIGH = 0x1E52;

// ---- serial-number digits ----
// Eight cells, cell 0 the units digit, cell 7 the most significant; a cell
// holds 0..9, or 15 (any digit) in a search mask.
using TorvinSerial = std::array<uint8_t, 8>;

// Byte 0 low nibble, byte 0 high nibble, byte 1 low nibble, ...
TorvinSerial UnpackNibbles(const std::array<uint8_t, 4>& bytes);
// The cells of registers 1 and 2 (each word's low byte first).
TorvinSerial SerialOfWords(uint16_t low_word, uint16_t high_word);
// Eight upper-case hexadecimal digits, cell 7 first ("00000123").
std::string NibblesToHexText(const TorvinSerial& cells);
// Leading zero cells skipped, a "-" after the second digit written
// ("12-345678", "5", "12-"); "0" when every cell is 0.
std::string NibblesToSerialText(const TorvinSerial& cells);
// The largest serial number the eight digit cells hold.
inline constexpr int64_t kTorvinLargestSerial = 99999999;
// The decimal digits of the number modulo 100000000.
TorvinSerial NumberToNibbles(uint64_t number);
// The text's leading decimal number (blanks in front allowed; reading stops
// at the first non-digit; no number, or a sign, gives 0) as cells.
TorvinSerial SerialTextToNibbles(std::string_view text);
// cell0 + 16 cell1 + 256 cell2 + 4096 cell3 (register 1); each cell masked
// to 4 bits.
uint16_t NibblesLowWord(const TorvinSerial& cells);
// The same of cells 4..7 (register 2).
uint16_t NibblesHighWord(const TorvinSerial& cells);
bool NibblesEqual(const TorvinSerial& a, const TorvinSerial& b);

// ---- readings ----
// The state text of a chip's main register, or nullopt when it holds a
// measured value.
std::optional<std::string> Ds18b20StateText(uint16_t word);
std::optional<std::string> Ms5540cStateText(uint16_t word);
std::optional<std::string> Cc2d23sStateText(uint16_t word);

// Numbers of the registers; a state code reads as 0.
double Ds18b20Celsius(uint16_t word);                     // x 0.0625, unsigned
double PressureMbar(uint16_t word);                       // x 0.1
// Unit codes: 1 mbar, 2 kPa, anything else mm Hg.
double PressureInUnit(uint16_t word, int unit);
double PressureChipCelsius(uint16_t pressure_word, uint16_t word);  // x 0.1, 0 when the pressure is a state
double HumidityPercent(uint16_t word);                    // x 100 / 16384
double HumidityChipCelsius(uint16_t humidity_word, uint16_t word);  // x 165 / 16384 - 40
// "major.minor" of register 8.
std::string TorvinVersionText(uint16_t word);

// The status block's parts.
inline uint8_t TorvinAddressOf(const TorvinStatusBlock& block) { return block[0] & 0xFF; }
inline TorvinSerial TorvinSerialOf(const TorvinStatusBlock& block) {
  return SerialOfWords(block[kTorvinRegSerialLow], block[kTorvinRegSerialHigh]);
}

// ---- register tasks of the window ----
struct TorvinDTask {
  int32_t slave = 0;  // only the low byte is used
  uint8_t kind = 0;   // 0 read, 1 write
  uint16_t first = 0;
  uint8_t count = 0;
  std::array<uint16_t, 5> values{};
};

inline constexpr uint8_t kTorvinTaskRead = 0;
inline constexpr uint8_t kTorvinTaskWrite = 1;
// Reads the register just before the write and writes it back with the
// bits of values[1] set as in values[0], the others as read; a failed read
// writes nothing.
inline constexpr uint8_t kTorvinTaskWriteBits = 2;

// The locked queue of tasks: the window adds, the worker thread takes.
class TORVIND_TASK_LIST {
 public:
  void Add(const TorvinDTask& task);
  // The oldest task, removed; false when there is none.
  bool TakeFirst(TorvinDTask& task);
  void Clear();
  size_t Count();

 private:
  std::mutex mutex_;
  std::deque<TorvinDTask> tasks_;
};

void QueueWriteTask(TORVIND_TASK_LIST& list, int slave, uint16_t reg, uint16_t value);
void QueueReadTask(TORVIND_TASK_LIST& list, int slave, uint16_t first, uint8_t count);
// Register `reg` with the bits of `mask` set as in `bits`, the others as
// the sensor holds them when the write goes.
void QueueWriteBitsTask(TORVIND_TASK_LIST& list, int slave, uint16_t reg, uint16_t bits, uint16_t mask);
// The new serial number: the unlock word and register 1, the unlock word
// and register 2. Queues nothing and answers false when every cell is 0.
bool QueueSerialNumberWrite(TORVIND_TASK_LIST& list, int slave, const TorvinSerial& cells);

}  // namespace gas
