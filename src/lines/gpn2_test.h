#pragma once
// The ГПН-2 loop and counter block as the program speaks to it: its line
// commands, its memory map (serial numbers, counter copies, the NAMUR
// threshold codes of the eight loops with their complements), the loop code
// of a resistance and back, the three NAMUR thresholds of two loop
// resistors, and the composite reads and writes of counters, memory bytes,
// thresholds and serial numbers. Every exchange goes through the current
// controller connection to the block's line address.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lines/block_colours.h"
#include "lines/memory_cells.h"

namespace lines {

// The byte an operator typed for a memory cell: decimal, or hexadecimal
// after "0x"; nothing (refused) for other text or a value outside 0..255.
std::optional<uint8_t> Gpn2EpromInput(const std::string& text);

// The hint of a memory cell: its address and value (both decimal) and, on a
// second line, what the block keeps at that address (none for the others).
std::string Gpn2EpromCellHint(uint8_t address, uint8_t value);

// Loop code of a resistance in kOhm and back; the text of a code.
uint8_t Gpn2ResistanceToCode(float kohm);
double Gpn2CodeToResistance(uint8_t code);
std::string Gpn2ResistanceText(uint8_t code);
// The block's line and battery voltages as the window shows them, from the
// codes of its answers.
std::string Gpn2LineVoltageText(uint8_t code);
std::string Gpn2BatteryText(uint8_t code);
// The largest loop resistance in kOhm a resistor or threshold edit takes.
constexpr double kGpn2MaxKiloOhm = 1000;
// A loop counter typed or read from a counter file: a whole decimal number
// of 0..4294967295 (nothing for other text).
std::optional<uint32_t> Gpn2CounterValue(const std::string& text);

// Memory addresses of the threshold codes of loop 0..7 (the complement of
// each lies 8 higher).
inline uint8_t Gpn2LowAddress(int loop) { return static_cast<uint8_t>(loop - 48); }
inline uint8_t Gpn2MidAddress(int loop) { return static_cast<uint8_t>(loop - 32); }
inline uint8_t Gpn2HighAddress(int loop) { return static_cast<uint8_t>(loop - 16); }

// The three thresholds calculated from the loop's two resistors, with the
// texts of their edits.
struct Gpn2Thresholds {
  bool calculated = false;
  uint8_t low = 0, mid = 0, high = 0;
  std::string low_text, mid_text, high_text;
};
// Nothing is calculated while either resistor is 0 or does not read as a
// resistance (both ',' and '.' separate its decimals).
Gpn2Thresholds Gpn2CalculateThresholds(const std::string& rpos, const std::string& rpar);

// A counter file checked before any counter is written: the values that
// read as counters, the loops (1..8) whose "Value" key is missing or whose
// value is not a counter, and whether its "SerNum" names another block (or
// is missing).
struct Gpn2CounterFile {
  std::array<std::optional<uint32_t>, 8> values{};
  std::vector<int> missing, refused;
  std::array<std::string, 8> refused_text{};
  bool other_block = false;
  std::string file_serial;  // 16 hexadecimal digits ("?" for a byte that is missing)
  bool Clean() const { return missing.empty() && refused.empty() && !other_block; }
  // The question asked before writing a file that is not clean; empty for
  // a clean one. `block_serial` as 16 hexadecimal digits.
  std::string Question(const std::string& block_serial) const;
};
// `read` gives a key's text, nothing when the key is missing.
using Gpn2FileKey = std::function<std::optional<std::string>(const std::string& section, const std::string& key)>;
Gpn2CounterFile Gpn2ReadCounterFile(const Gpn2FileKey& read, const std::array<uint8_t, 8>& block_serial);

class Gpn2Test {
 public:
  explicit Gpn2Test(uint8_t address) : address_(address) {}

  // One line exchange (attempts 0 counts as 1; block tries TestOpros); the
  // answer bytes keep the last successful answer.
  bool Exchange(uint8_t data, uint8_t command, int32_t attempts);
  uint8_t answer1() const { return answer1_; }
  uint8_t answer2() const { return answer2_; }

  bool ReadMemoryByte(uint8_t address, uint8_t* byte);
  // Verified write; a byte that holds the value already is only read.
  bool WriteMemoryByte(uint8_t address, uint8_t byte);
  bool ReadCounter(int loop, uint32_t* value);
  // False with last_error "Не удалось записать в счетчик....".
  bool WriteCounter(int loop, uint32_t value);
  // The edits' texts converted into CodeL/M/H; false with last_error
  // naming the text and the range when an edit does not read as a
  // resistance, or "Недопустимые значения порогов..." unless L < M < H.
  bool ValidateThresholds(const std::string& low, const std::string& mid, const std::string& high);
  bool WriteNamur(int loop);
  bool ClearNamur(int loop);
  // A loop is a NAMUR loop when all three thresholds are set (their
  // complements match); the codes then in `codes`.
  bool ReadNamur(int loop, bool* namur, std::array<uint8_t, 3>* codes = nullptr);
  // Decimal serial number at 32..35: false when a read failed; `valid`
  // when the bytes sum to 0.
  bool ReadSerialNumber(int* first, int* second, bool* valid);
  // The decimal number into 32..35 with its check byte, whole or not at all
  // (WriteCellsWhole over WriteMemoryByte); false when the block did not
  // take all of it, cells_write() then tells how it ended.
  bool WriteSerialNumber(int first, int second);
  // Electronic serial number at 24..31.
  bool ReadESerNum();
  // A new electronic number, whole or not at all, then read back into
  // SerialBytes; false when the block did not take all of it.
  bool WriteNewESerNum();
  // How the latest serial-number write ended.
  CellsWrite cells_write() const { return cells_write_; }
  bool ESerNumValid() const;

  // The window's opening reads: ID and version (the caption, "ГПН-2" when
  // they fail), the serial numbers.
  std::string Open();
  // One poll tick on the page shown (0 "Каналы", 1 "Настройка", other).
  void Tick(int page);
  // The link quality of the last (at most 32) ticks in percent.
  int LinkQuality() const;
  void MarkTick(bool good);
  // Reads the threshold bytes 208..255 into the settings grid's texts;
  // false (the texts as they were) when a read failed.
  bool ReadSettings(bool show_codes);
  // The serial-number labels after ReadESerNum (empty name: no file name).
  std::string SerialLabel() const;
  std::string SerialDateText() const;
  std::string CounterFileName() const;
  // The 8 bytes of SerialBytes as 16 hexadecimal digits.
  std::string SerialHex() const;

  uint16_t VersionWord = 0;
  uint32_t LinkHistory = 0;
  int TickCount = 0;
  bool show_eprom = false;
  // "Каналы": counter, R, Изм., Шлейф, Состояние, Tимп.Т, Tимп.П of each loop.
  std::array<std::array<std::string, 7>, 8> channels{};
  // "Настройка": Порог L, М, H, Текущее состояние, Канал of each loop.
  std::array<std::array<std::string, 5>, 8> settings{};
  std::array<bool, 8> namur{};
  std::string tamper, tm, line_voltage, battery, charge, temperature;
  Colour tamper_colour = Colour::kButtonFace, tm_colour = Colour::kButtonFace, charge_colour = Colour::kButtonFace,
         temperature_colour = Colour::kButtonFace;

  uint8_t CodeL = 0, CodeM = 0, CodeH = 0;
  std::array<uint8_t, 8> SerialBytes{};
  std::string last_error;

 private:
  // The memory as WriteCellsWhole reaches it.
  MemoryCells Cells();

  uint8_t address_;
  uint8_t answer1_ = 0, answer2_ = 0;
  CellsWrite cells_write_ = CellsWrite::kWritten;
};

}  // namespace lines
