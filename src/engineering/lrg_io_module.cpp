/*
 * Reads an LRG-DIN module's registers over Modbus, turns them into a two-column grid and writes
 * settings back. Poll drives the display: it opens the port if needed, reads the base block, lets
 * the version in register 8 and the input type in register 19 decide which further blocks to read,
 * and rebuilds the grid after each. The text functions work only on the register values given to
 * them, where the second set repeats the layout of the first 100 registers higher. Floats and the
 * pulse counters take two registers, high word first.
 */
#include "engineering/lrg_io_module.h"

#include <bit>
#include <cstdio>

#include "devkit/pointer_transfer.h"
#include "foundation/float_pattern.h"
#include "foundation/typed_number.h"
#include "foundation/text_hex.h"
#include "link/controller_connection.h"
#include "link/serial_modbus.h"
#include "services/current_connection.h"

namespace engineering {

namespace {

std::string LrgHex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

std::string LrgTrim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Indexed by grid row; entry 0 is unused because row 0 holds the column heads. Entries 22..37 keep
// the order of 6..21, which lets the fill functions serve both sets with only a different `base`
// and `at`.
constexpr const char* kLrgCaptions[38] = {
    "",
    "Сетевой адрес",
    "Серийный номер",
    "Версия ПО",
    "Контрольная сумма ПО",
    "Версия платы",
    "Температура 1",
    "Давление P1",
    "Давление P2",
    "Диапазон давления P1",
    "Диапазон давления P2",
    "Тип датчика P1",
    "Тип датчика P2",
    "Показания АЦП канал P1",
    "Показания АЦП канал P2",
    "Тип датчика T1",
    "Счётчик импульсов 1",
    "Время от посл. импульса",
    "Длительность посл. импульса",
    "Вес импульса",
    "Показания",
    "Расход",
    "Температура 2",
    "Давление P3",
    "Давление P4",
    "Диапазон давления P3",
    "Диапазон давления P4",
    "Тип датчика P3",
    "Тип датчика P4",
    "Показания АЦП канал P3",
    "Показания АЦП канал P4",
    "Тип датчика T2",
    "Счётчик импульсов 2",
    "Время от посл. импульса",
    "Длительность посл. импульса",
    "Вес импульса",
    "Показания",
    "Расход",
};

// Rows 6..15 of a set (base 0 or 100) into rows `at`..`at` + 9.
void LrgFillSet(std::vector<std::array<std::string, 2>>& g, const std::array<uint16_t, kLrgRegisters>& r, int base,
                int at) {
  // Takes register numbers relative to the set: with base 100, f(4) joins registers 104 and 105.
  const auto f = [&](int reg) { return LrgFloat(r[static_cast<size_t>(base + reg)], r[static_cast<size_t>(base + reg + 1)]); };
  // A range takes four registers, the lower bound at `reg` and the upper at `reg` + 2, the layout
  // WriteRange sends.
  const auto range = [&](int reg) {
    return foundation::FormatFloatPattern("0.0", f(reg)) + "..." + foundation::FormatFloatPattern("0.0", f(reg + 2)) +
           " бар";
  };
  // Zero stands for 4...20 mA, matching what WriteRange writes.
  const auto type = [&](int reg) { return r[static_cast<size_t>(base + reg)] != 0 ? "0...20 мА" : "4...20 мА"; };
  g[static_cast<size_t>(at)][1] = LrgTempText(r[static_cast<size_t>(base + 3)]);
  g[static_cast<size_t>(at + 1)][1] = foundation::FormatFloatPattern("0.00000", f(4)) + " бар";
  g[static_cast<size_t>(at + 2)][1] = foundation::FormatFloatPattern("0.00000", f(6)) + " бар";
  g[static_cast<size_t>(at + 3)][1] = range(20);
  g[static_cast<size_t>(at + 4)][1] = range(24);
  g[static_cast<size_t>(at + 5)][1] = type(17);
  g[static_cast<size_t>(at + 6)][1] = type(18);
  g[static_cast<size_t>(at + 7)][1] = std::to_string(r[static_cast<size_t>(base + 11)]);
  g[static_cast<size_t>(at + 8)][1] = std::to_string(r[static_cast<size_t>(base + 12)]);
  const uint16_t t = r[static_cast<size_t>(base + 19)];
  // Values other than 1 and 2 are shown as DS1820. Type 2 is also what makes LrgGrid fill the
  // counter rows.
  g[static_cast<size_t>(at + 9)][1] = t == 1 ? "DS18B20" : t == 2 ? "Счетный вход" : "DS1820";
}

// Rows 16..21 of a set (the counting input) into rows `at`..`at` + 5.
void LrgFillCounter(std::vector<std::array<std::string, 2>>& g, const std::array<uint16_t, kLrgRegisters>& r, int base,
                    int at) {
  const auto reg = [&](int n) { return r[static_cast<size_t>(base + n)]; };
  // The high word is in the lower register: 1 in register 28 and 2 in 29 make 65538.
  const uint32_t counter = (static_cast<uint32_t>(reg(28)) << 16) | reg(29);
  const float weight = LrgFloat(reg(32), reg(33));
  // The raw count is followed by its time at 0.05 a unit, so 30 is shown with 1.50.
  const auto pulse = [](uint16_t v) {
    return std::to_string(v) + " (" + foundation::FormatFloatPattern("0.00", v * 0.05) + " c)";
  };
  g[static_cast<size_t>(at)][1] = std::to_string(counter);
  g[static_cast<size_t>(at + 1)][1] = pulse(reg(30));
  g[static_cast<size_t>(at + 2)][1] = pulse(reg(31));
  g[static_cast<size_t>(at + 3)][1] = foundation::FormatFloatPattern("0.00000", weight);
  // Multiplied in double, since a float cannot hold every 32-bit count exactly.
  g[static_cast<size_t>(at + 4)][1] = foundation::FormatFloatPattern("0.00000", static_cast<double>(counter) * weight);
  g[static_cast<size_t>(at + 5)][1] = foundation::FormatFloatPattern("0.00000", LrgFloat(reg(34), reg(35)));
}

std::vector<std::array<std::string, 2>> LrgEmptyGrid() {
  // Row 0 is the heading, rows 1..37 carry captions and row 38 stays blank.
  std::vector<std::array<std::string, 2>> g(39);
  g[0] = {" Параметр", " Значение"};
  for (int row = 1; row <= 37; ++row) g[static_cast<size_t>(row)][0] = kLrgCaptions[row];
  return g;
}

}  // namespace

// Only these exact codes are errors; an empty result tells LrgTempText to treat the register as a
// temperature.
std::string LrgTempErrorText(uint16_t reg) {
  switch (reg) {
    case 0x8000: return "Ещё не прочитан";
    case 0x9000: return "Датчик закорочен";
    case 0xA000: return "Нет датчика";
    case 0xB000: return "Ошибка CRC";
    case 0xC000: return "Ошибка 85 градусов";
    default: return {};
  }
}

// The error codes are tested before scaling, which would turn 0x8000 into a plausible-looking
// 2048.00. Otherwise a unit is 0.0625 degrees, so 400 gives 25.00.
std::string LrgTempText(uint16_t reg) {
  const std::string error = LrgTempErrorText(reg);
  if (!error.empty()) return "Ошибка: " + error;
  return foundation::FormatFloatPattern("0.00", reg * 0.0625) + " °C";
}

float LrgFloat(uint16_t high, uint16_t low) {
  // Two 0xFFFF words would form a NaN, so they are replaced by 0. An ordinary pair such as 0x3F80,
  // 0x0000 gives 1.0.
  if (high == 0xFFFF && low == 0xFFFF) return 0.0f;
  return std::bit_cast<float>((static_cast<uint32_t>(high) << 16) | low);
}

// Prints the word in hexadecimal without leading zeros and puts a dash after the first two digits
// kept: 0x12345678 gives 12-345678 and 0x00123456 gives 12-3456.
std::string LrgSerialText(uint16_t reg1, uint16_t reg2) {
  const uint32_t word = (static_cast<uint32_t>(reg2) << 16) | reg1;
  std::string text;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const unsigned nibble = (word >> shift) & 0x0F;
    if (text.empty() && nibble == 0) continue;
    text += NibbleToHexChar(nibble);
    if (text.size() == 2) text += '-';
  }
  return text.empty() ? "0" : text;
}

std::string LrgVersionText(uint16_t reg8) { return std::to_string(reg8 >> 8) + "." + std::to_string(reg8 & 0xFF); }

const char* LrgRowCaption(int row) { return row >= 1 && row <= 37 ? kLrgCaptions[row] : ""; }

// The version sets the length: 16 rows below minor 4, 22 below major 2, otherwise all 39. The
// minor byte is tested first, so version 2.3 also stops at 16 rows. The two flags say whether the
// extra registers were really fetched; without them the rows keep their captions and have empty
// values.
std::vector<std::array<std::string, 2>> LrgGrid(const std::array<uint16_t, kLrgRegisters>& r, bool counters_read,
                                                bool second_read) {
  auto g = LrgEmptyGrid();
  g[1][1] = std::to_string(r[0] & 0xFF);
  g[2][1] = LrgSerialText(r[1], r[2]);
  g[3][1] = LrgVersionText(r[8]);
  g[4][1] = LrgHex4(r[9]);
  g[5][1] = "HWID: A" + LrgHex4(r[10]);
  LrgFillSet(g, r, 0, 6);
  const int minor = r[8] & 0xFF;
  const int major = r[8] >> 8;
  if (minor < 4) {
    g.resize(16);
    return g;
  }
  if (counters_read && r[19] == 2) LrgFillCounter(g, r, 0, 16);
  if (major < 2) {
    g.resize(22);
    return g;
  }
  if (second_read) {
    LrgFillSet(g, r, 100, 22);
    if (r[119] == 2) LrgFillCounter(g, r, 100, 32);
  }
  return g;
}

// Computed in double, so a reading below `a` gives a negative current: adc 1000, a 200 and k 40
// give 20.000. A zero `k` is answered before the division.
std::string LrgCurrentText(uint16_t adc, uint16_t a, uint16_t k) {
  if (k == 0) return "Ошибка";
  return foundation::FormatFloatPattern("0.000", (static_cast<double>(adc) - a) / k);
}

// Finds the K with which LrgCurrentText would show the measured current: adc 1000, A 200 and
// current 20 give 800 / 20 = 40, any fraction being cut off. An empty text means there is no
// usable current (blank, unreadable or at most 0.01), while nullopt means that A is blank or
// unreadable. A blank current is settled before A is looked at.
std::optional<std::string> LrgCalibrateK(uint16_t adc, const std::string& new_a, const std::string& current) {
  const std::string typed = LrgTrim(current);
  if (typed.empty()) return std::string();
  if (LrgTrim(new_a).empty()) return std::nullopt;
  const auto a = foundation::ReadFieldInteger(LrgTrim(new_a), 0, 65535);
  if (!a) return std::nullopt;
  const auto i = foundation::ReadFieldDecimal(typed, -1e9, 1e9);
  if (!i || *i <= 0.01) return std::string();
  const uint16_t diff = static_cast<uint16_t>(adc - static_cast<uint16_t>(*a));
  return std::to_string(static_cast<long long>(diff / *i));
}

// These settings only fill the constructor; Aim replaces them before a request goes out.
LrgSession::LrgSession() : master_(std::make_unique<COM_MODBUS>(0, 100, nullptr)) {}
LrgSession::~LrgSession() = default;

// A connection set on the session takes precedence over the program's current one.
TZVDConnection* LrgSession::link() const { return connection ? connection : CurrentConnection; }

void LrgSession::Status(int panel, const std::string& text) {
  if (on_status) on_status(panel, text);
}

void LrgSession::Log(const std::string& text) {
  if (journal) journal->write_text(text);
}

// Status panel 2 gets the text in any case, the message callback only while `message_panel` is on.
void LrgSession::Show(const std::string& text) {
  Status(2, text);
  if (message_panel && on_message) on_message(text);
}

// Copies the session's fields to the master, so a changed address or timeout takes effect with the
// next request.
void LrgSession::Aim() {
  master_->slave_address = address;
  master_->timeout = timeout;
  master_->connection = connection;
  master_->journal = journal;
}

// Repeats the write until one succeeds or the attempts run out. A failure is reported in any case,
// a success only with `message_panel` on.
bool LrgSession::WriteRegister(uint16_t reg, uint16_t value) {
  Aim();
  const std::string what = "REG[" + std::to_string(reg) + "]=" + std::to_string(value);
  for (int32_t t = 0; t < Attempts(); ++t) {
    if (master_->write_single_register(reg, value)) {
      if (message_panel) Show("Запись " + what);
      return true;
    }
  }
  Show("Ошибка записи " + what);
  return false;
}

// `into` must have room for `count` words. A try count outside 1..50 is replaced by 5.
bool LrgSession::ReadRegisters(uint16_t first, uint16_t count, uint16_t* into, int32_t tries) {
  if (tries < 1 || tries > 50) tries = 5;
  Aim();
  for (int32_t t = 0; t < tries; ++t) {
    if (master_->read_holding_registers(first, count, into)) {
      if (message_panel)
        for (uint16_t k = 0; k < count; ++k)
          Show("REG[" + std::to_string(first + k) + "]=" + std::to_string(into[k]));
      return true;
    }
  }
  Show("Не удалось прочитать регистры адрес " + std::to_string(first));
  return false;
}

bool LrgSession::ReadBaseBlock() { return ReadRegisters(0, 28, regs.data(), Attempts()); }

// The flags and the grid are reset first, so a poll that fails midway leaves `data_valid` false
// and never shows values from an earlier poll.
bool LrgSession::Poll() {
  data_valid = false;
  counters_read = false;
  second_read = false;
  grid = LrgEmptyGrid();
  if (!link_layer::AdapterPortHeld(port_open, link())) {
    TZVDConnection* c = link();
    if (!c || !c->AdapterOpen(port, kLrgBaudIndex, 0, 0, 0)) {
      const std::string failure = link_layer::PortOpenFailureText(c);
      Status(0, failure);
      Log(failure);
      return false;
    }
    Status(0, "Порт подключения: открыт...");
    Log("Порт подключения: открыт...");
    port_open = true;
  }
  const std::string caption = "Модуль \"LRG-DIN\" адр:" + std::to_string(address) + "  [" +
                              (link() ? link()->AdapterDescribe(100) : std::string()) + "]";
  if (on_caption) on_caption(caption);
  Log(caption);
  if (link()) link()->AdapterPurge();
  ++polls;
  Status(0, "Чтение номер " + std::to_string(polls));
  Status(1, "Запрос параметров ...");
  const auto failed = [this] {
    Status(1, "Не удалось прочитать регистры");
    Log("Не удалось прочитать регистры");
    return false;
  };
  if (!ReadBaseBlock()) return failed();
  // Building the grid after each block keeps the rows already read on show when a later block
  // fails.
  grid = LrgGrid(regs, false, false);
  const int minor = regs[8] & 0xFF;
  const int major = regs[8] >> 8;
  // These version limits mirror the ones in LrgGrid and must change together with them, or rows
  // and registers read no longer agree.
  if (minor >= 4) {
    if (regs[19] == 2) {
      if (!ReadRegisters(28, 9, regs.data() + 28, Attempts())) return failed();
      counters_read = true;
      grid = LrgGrid(regs, true, false);
    }
    if (major >= 2) {
      // One request covers registers 100..135, the second set together with its counter registers.
      if (!ReadRegisters(100, 36, regs.data() + 100, Attempts())) return failed();
      second_read = true;
      grid = LrgGrid(regs, counters_read, true);
    }
  }
  data_valid = true;
  Status(1, "Данные получены...");
  Log("Данные получены...");
  return true;
}

// Reads the registers again but leaves the grid and the flags alone. Unlike Poll, it reads
// registers 28..36 whatever the input type in register 19, and the second set depends on the major
// version alone.
bool LrgSession::Refresh() {
  if (!ReadBaseBlock()) return false;
  if ((regs[8] & 0xFF) >= 4 && !ReadRegisters(28, 9, regs.data() + 28, Attempts())) return false;
  if ((regs[8] >> 8) >= 2 && !ReadRegisters(100, 36, regs.data() + 100, Attempts())) return false;
  return true;
}

// Both bounds are parsed before anything is sent, so an unreadable one leaves the module
// unchanged. After that the five writes are all tried, and the result is true only if each
// succeeded.
bool LrgSession::WriteRange(int channel, bool four_to_twenty, const std::string& min_text,
                            const std::string& max_text, std::string* refusal) {
  // Channels 3 and 4 are the second set's pair, 100 registers above channels 1 and 2.
  static constexpr uint16_t kType[4] = {17, 18, 117, 118};
  static constexpr uint16_t kRange[4] = {20, 24, 120, 124};
  if (channel < 1 || channel > 4) return false;
  // Stays under the largest float, about 3.4e38, so the narrowing to float cannot overflow.
  constexpr double kLimit = 3.0e38;
  const auto lo = foundation::ReadFieldDecimal(min_text, -kLimit, kLimit);
  const auto hi = foundation::ReadFieldDecimal(max_text, -kLimit, kLimit);
  if (!lo || !hi) {
    if (refusal) *refusal = foundation::FieldRangeMessage(!lo ? min_text : max_text, -kLimit, kLimit);
    return false;
  }
  const size_t c = static_cast<size_t>(channel - 1);
  bool all = WriteRegister(kType[c], four_to_twenty ? 0 : 1);
  const auto put = [&](uint16_t reg, double value) {
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
    all = WriteRegister(reg, static_cast<uint16_t>(bits >> 16)) && all;
    all = WriteRegister(static_cast<uint16_t>(reg + 1), static_cast<uint16_t>(bits)) && all;
  };
  put(kRange[c], *lo);
  put(static_cast<uint16_t>(kRange[c] + 2), *hi);
  return all;
}

LrgSession::AddressChange LrgSession::ChangeAddress(const std::string& typed, std::string* text) {
  const std::string entered = LrgTrim(typed);
  // The wide limits let a number such as 300 through, so that the checks below can refuse it with
  // a message naming it.
  const auto number = foundation::ReadFieldInteger(entered, -99999, 99999);
  if (!number) {
    if (text) *text = foundation::FieldRangeMessage(entered, 1, 247);
    return AddressChange::kRefused;
  }
  char message[160];
  if (*number == address) {
    std::snprintf(message, sizeof message, "Новый адрес %d должен отличаться от старого %d !", static_cast<int>(*number),
                  static_cast<int>(address));
    if (text) *text = message;
    return AddressChange::kRefused;
  }
  if (*number < 1 || *number > 247) {
    std::snprintf(message, sizeof message, "Задан неверный адрес %d. Адрес должен быть от 1 до 247 !",
                  static_cast<int>(*number));
    if (text) *text = message;
    return AddressChange::kRefused;
  }
  const uint8_t old = address;
  // WriteRegister sends to `address`, so the field may change only after the module has accepted
  // the new number at the old one.
  if (!WriteRegister(0, static_cast<uint16_t>(*number))) {
    if (text) *text = "Не удалось изменить адрес...";
    return AddressChange::kFailed;
  }
  address = static_cast<uint8_t>(*number);
  // Poll passes this flag to AdapterPortHeld when it decides whether the port must be opened
  // again.
  port_open = false;
  if (text) *text = "Адрес упешно изменен с " + std::to_string(old) + " на " + std::to_string(address);
  return AddressChange::kOk;
}

// On success `text` is left as it was; only refusals and failures fill it.
LrgSession::AddressChange LrgSession::WriteSerial(const std::string& typed, std::string* text) {
  const std::string entered = LrgTrim(typed);
  const auto number = foundation::ReadFieldInteger(entered, 0, 99999999);
  if (!number) {
    if (text) *text = foundation::FieldRangeMessage(entered, 0, 99999999);
    return AddressChange::kRefused;
  }
  // Eight decimal digits, one a nibble, the least significant lowest.
  uint32_t nibbles = 0;
  int64_t rest = *number;
  // 12345678 becomes 0x12345678, so register 1 gets 0x5678, register 2 gets 0x1234, and
  // LrgSerialText shows 12-345678.
  for (int k = 0; k < 8; ++k, rest /= 10) nibbles |= static_cast<uint32_t>(rest % 10) << (4 * k);
  // Each half is preceded by its own key, and && stops at the first failure, so no half is sent
  // after a failed key write. A failure at the third or fourth write leaves the low half already
  // changed.
  const bool ok = WriteRegister(devkit::kFw4087Command, kLrgSerialKeyLow) &&
                  WriteRegister(1, static_cast<uint16_t>(nibbles)) &&
                  WriteRegister(devkit::kFw4087Command, kLrgSerialKeyHigh) &&
                  WriteRegister(2, static_cast<uint16_t>(nibbles >> 16));
  if (!ok) {
    if (text) *text = "Не удалось записать серийный номер...";
    return AddressChange::kFailed;
  }
  return AddressChange::kOk;
}

// `type_item` goes to the register as it is, with the meaning LrgFillSet shows: 0 DS1820, 1
// DS18B20, 2 the counting input. Counter and weight are both parsed before the first write.
bool LrgSession::WriteTemperatureInput(int input, int type_item, const std::string& counter_text,
                                       const std::string& weight_text, std::string* refusal) {
  if (input < 1 || input > 2 || type_item < 0 || type_item > 2) return false;
  constexpr double kLimit = 3.0e38;
  const auto counter = foundation::ReadFieldInteger(LrgTrim(counter_text), 0, 0xFFFFFFFFll);
  const auto weight = foundation::ReadFieldDecimal(weight_text, -kLimit, kLimit);
  if (!counter || !weight) {
    if (refusal)
      *refusal = !counter ? foundation::FieldRangeMessage(counter_text, 0, 4294967295.0)
                          : foundation::FieldRangeMessage(weight_text, -kLimit, kLimit);
    return false;
  }
  const uint16_t base = input == 1 ? 0 : 100;
  const uint32_t count = static_cast<uint32_t>(*counter);
  const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(*weight));
  bool all = WriteRegister(static_cast<uint16_t>(base + 19), static_cast<uint16_t>(type_item));
  // The counter is split the way LrgFillCounter joins it: 65538 is sent as 1, then 2. As in
  // WriteRange, a failed write does not stop the later ones.
  all = WriteRegister(static_cast<uint16_t>(base + 28), static_cast<uint16_t>(count >> 16)) && all;
  all = WriteRegister(static_cast<uint16_t>(base + 29), static_cast<uint16_t>(count)) && all;
  all = WriteRegister(static_cast<uint16_t>(base + 32), static_cast<uint16_t>(bits >> 16)) && all;
  all = WriteRegister(static_cast<uint16_t>(base + 33), static_cast<uint16_t>(bits)) && all;
  return all;
}

// Registers 10 and 8 hold the module's board and software versions, and `data_valid` goes with
// them because they are current only after a completed Poll.
devkit::Fw4087Verdict LrgSession::CheckImage(const devkit::Fw4087Image& image, int32_t length) const {
  return devkit::CheckFw4087Image(devkit::LrgDinFw4087Profile(), image, length, data_valid, regs[10], regs[8],
                                  "Ошибочная длина (4096...32768): " + std::to_string(length) +
                                      "\nОбновление невозможно...!",
                                  "модуля");
}

// The functions capture `this`, so the session must outlive the returned port.
devkit::Fw4087Port LrgSession::UpdatePort() {
  devkit::Fw4087Port p;
  // The keys, the pointer and the data words go to a module busy with its
  // flash, which may answer late; the reads (the second half's start, the
  // search after the restart) do not wait for late answers.
  p.write = [this](uint16_t reg, uint16_t value) {
    const devkit::LateAnswers late(*master_);
    return WriteRegister(reg, value);
  };
  p.read = [this](uint16_t reg, uint16_t* value) { return ReadRegister(reg, value); };
  // A single request without WriteRegister's repeats and status texts, which is why it calls Aim
  // itself.
  p.write_once = [this](uint16_t reg, uint16_t value) {
    Aim();
    const devkit::LateAnswers late(*master_);
    return master_->write_single_register(reg, value);
  };
  p.quiet = [this] {
    Aim();
    const devkit::LateAnswers late(*master_);
    devkit::LetLineFallQuiet(*master_);
  };
  // Taken once here, so a port already handed out keeps this count.
  p.tries = Attempts();
  return p;
}

}  // namespace engineering
