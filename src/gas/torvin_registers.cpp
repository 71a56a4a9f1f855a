/*
 * Converts ТОРВИН-Д register words to serial numbers, state texts and measured values, and queues
 * the register work for the sensors. A serial number lives in eight cells, one digit each, with
 * cell 0 the lowest; texts are therefore built from cell 7 down. The measuring functions first ask
 * the matching state function whether the word is a code instead of a reading. The queue functions
 * fill a task and put it on a list guarded by a mutex.
 */
#include "gas/torvin_registers.h"

#include <cstdio>

#include "foundation/typed_number.h"
#include "foundation/text_hex.h"

namespace gas {

namespace {

char HexDigit(uint8_t cell) { return NibbleToHexChar(cell); }

}  // namespace

// The low half of each byte goes to the even cell: 0x78 in byte 0 gives cell 0 = 8 and cell 1 = 7.
TorvinSerial UnpackNibbles(const std::array<uint8_t, 4>& bytes) {
  TorvinSerial cells{};
  for (size_t i = 0; i < 4; ++i) {
    cells[2 * i] = bytes[i] & 0x0F;
    cells[2 * i + 1] = static_cast<uint8_t>(bytes[i] >> 4);
  }
  return cells;
}

TorvinSerial SerialOfWords(uint16_t low_word, uint16_t high_word) {
  return UnpackNibbles({static_cast<uint8_t>(low_word & 0xFF), static_cast<uint8_t>(low_word >> 8),
                        static_cast<uint8_t>(high_word & 0xFF), static_cast<uint8_t>(high_word >> 8)});
}

std::string NibblesToHexText(const TorvinSerial& cells) {
  std::string text;
  for (size_t i = 8; i-- > 0;) text += HexDigit(cells[i]);
  return text;
}

std::string NibblesToSerialText(const TorvinSerial& cells) {
  std::string text;
  for (size_t i = 8; i-- > 0;) {
    // Only leading zeros are skipped; once a digit is out, later zeros stay. Cells reading
    // 12345678 give "12-345678", and all zeros give "0".
    if (text.empty() && (cells[i] & 0x0F) == 0) continue;
    text += HexDigit(cells[i]);
    if (text.size() == 2) text += '-';
  }
  return text.empty() ? "0" : text;
}

TorvinSerial NumberToNibbles(uint64_t number) {
  TorvinSerial cells{};
  // Only the low eight digits are kept: 123456789 becomes 23456789, with 9 in cell 0.
  number %= 100000000u;
  for (size_t i = 0; i < 8; ++i) {
    cells[i] = static_cast<uint8_t>(number % 10);
    number /= 10;
  }
  return cells;
}

TorvinSerial SerialTextToNibbles(std::string_view text) {
  // A serial number is never negative: a sign reads as no number (0). The
  // number is taken modulo 2^64 before it is cut to eight digits.
  foundation::NumberRules rules;
  rules.blanks = " \t";
  rules.sign = false;
  rules.bits = 64;
  const foundation::TypedNumber number = foundation::ParseTypedNumber(text, rules);
  return NumberToNibbles(number.digits ? static_cast<uint64_t>(number.value) : 0);
}

// Inverse of SerialOfWords for cells 0 to 3: 8, 7, 6, 5 pack to 0x5678. The masks keep a cell's
// upper bits out of its neighbour.
uint16_t NibblesLowWord(const TorvinSerial& cells) {
  return static_cast<uint16_t>((cells[0] & 0x0F) | (cells[1] & 0x0F) << 4 | (cells[2] & 0x0F) << 8 |
                               (cells[3] & 0x0F) << 12);
}

uint16_t NibblesHighWord(const TorvinSerial& cells) {
  return static_cast<uint16_t>((cells[4] & 0x0F) | (cells[5] & 0x0F) << 4 | (cells[6] & 0x0F) << 8 |
                               (cells[7] & 0x0F) << 12);
}

bool NibblesEqual(const TorvinSerial& a, const TorvinSerial& b) { return a == b; }

// No text means that the word is a reading, and Ds18b20Celsius relies on this.
std::optional<std::string> Ds18b20StateText(uint16_t word) {
  switch (word) {
    case 0x8000: return "Ещё не прочитан";
    case 0x9000: return "Датчик закорочен";
    case 0xA000: return "Нет датчика";
    case 0xB000: return "Ошибка CRC";
    case 0xC000: return "Ошибка 85 градусов";
    case 0xD000: return "Плата неисправна";
    default: return std::nullopt;
  }
}

std::optional<std::string> Ms5540cStateText(uint16_t word) {
  switch (word) {
    case 0xFFFF: return "Ещё не прочитан";
    case 0xFFFE: return "Датчик отключён";
    case 0xFFFD: return "Нет микр. датчика";
    case 0xFFFC: return "Датчик закорочен";
    case 0xFFFB: return "Ошибка в интерфейсе";
    case 0xFFFA: return "Ошибка в работе";
    case 0xFFF9: return "Нет готовности";
    case 0xFFF8: return "Обновите ПО";
    default: return std::nullopt;
  }
}

std::optional<std::string> Cc2d23sStateText(uint16_t word) {
  switch (word) {
    case 0xFFFF: return "Ещё не прочитан";
    case 0xFFFE: return "Датчик отключён";
    case 0xFFFD: return "Нет датчика";
    case 0xFFFC: return "Датчик закорочен";
    case 0xFFFB: return "Нет готовности";
    case 0xFFFA: return "Нет подтверждения ACK";
    default: return std::nullopt;
  }
}

// A state word gives 0.0, the same as a true zero, so callers must ask Ds18b20StateText to tell
// them apart. Word 400 gives 25.0.
double Ds18b20Celsius(uint16_t word) { return Ds18b20StateText(word) ? 0.0 : word * 0.0625; }

double PressureMbar(uint16_t word) { return Ms5540cStateText(word) ? 0.0 : word * 0.1; }

// Any unit other than 1 or 2, 0 included, takes the last factor: 1000 mbar gives 1000, 100 or
// about 750.06.
double PressureInUnit(uint16_t word, int unit) {
  const double mbar = PressureMbar(word);
  if (unit == 1) return mbar;
  if (unit == 2) return mbar * 0.1;
  return mbar * 0.75006375541921;
}

// Validity comes from the pressure word; the temperature word itself is not checked for state
// codes.
double PressureChipCelsius(uint16_t pressure_word, uint16_t word) {
  return Ms5540cStateText(pressure_word) ? 0.0 : word * 0.1;
}

double HumidityPercent(uint16_t word) { return Cc2d23sStateText(word) ? 0.0 : word * 100.0 / 16384.0; }

// As with pressure, the humidity word decides validity. Word 8192 gives 82.5 − 40 = 42.5.
double HumidityChipCelsius(uint16_t humidity_word, uint16_t word) {
  return Cc2d23sStateText(humidity_word) ? 0.0 : word * 165.0 / 16384.0 - 40.0;
}

// High byte, dot, low byte, both decimal and unpadded: 0x0105 gives "1.5".
std::string TorvinVersionText(uint16_t word) {
  return std::to_string(word >> 8) + "." + std::to_string(word & 0xFF);
}

void TORVIND_TASK_LIST::Add(const TorvinDTask& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(task);
}

// The emptiness test and the removal share one lock, so two threads cannot take the same task. On
// an empty list the caller's task is left untouched.
bool TORVIND_TASK_LIST::TakeFirst(TorvinDTask& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  task = tasks_.front();
  tasks_.pop_front();
  return true;
}

void TORVIND_TASK_LIST::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
}

// The count may be outdated once the lock is released; use TakeFirst's result to decide whether
// there is work.
size_t TORVIND_TASK_LIST::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

void QueueWriteTask(TORVIND_TASK_LIST& list, int slave, uint16_t reg, uint16_t value) {
  TorvinDTask task;
  task.slave = slave;
  task.kind = kTorvinTaskWrite;
  task.first = reg;
  task.count = 1;
  task.values[0] = value;
  list.Add(task);
}

void QueueReadTask(TORVIND_TASK_LIST& list, int slave, uint16_t first, uint8_t count) {
  TorvinDTask task;
  task.slave = slave;
  task.kind = kTorvinTaskRead;
  task.first = first;
  task.count = count;
  list.Add(task);
}

void QueueWriteBitsTask(TORVIND_TASK_LIST& list, int slave, uint16_t reg, uint16_t bits, uint16_t mask) {
  TorvinDTask task;
  task.slave = slave;
  task.kind = kTorvinTaskWriteBits;
  task.first = reg;
  task.count = 1;
  // Bits outside the mask are dropped, and the mask travels in the second value: bits 0x00FF with
  // mask 0x000F queue 0x000F and 0x000F.
  task.values[0] = static_cast<uint16_t>(bits & mask);
  task.values[1] = mask;
  list.Add(task);
}

bool QueueSerialNumberWrite(TORVIND_TASK_LIST& list, int slave, const TorvinSerial& cells) {
  bool any = false;
  for (uint8_t cell : cells) any = any || cell != 0;
  // An all-zero number is refused before anything is queued.
  if (!any) return false;
  // Each half has its own unlock value queued directly before it, so these four tasks must keep
  // their order.
  QueueWriteTask(list, slave, kTorvinRegUnlock, TORVIND_UNLOCK_SERIAL_LOW);
  QueueWriteTask(list, slave, kTorvinRegSerialLow, NibblesLowWord(cells));
  QueueWriteTask(list, slave, kTorvinRegUnlock, TORVIND_UNLOCK_SERIAL_HIGH);
  QueueWriteTask(list, slave, kTorvinRegSerialHigh, NibblesHighWord(cells));
  return true;
}

}  // namespace gas
