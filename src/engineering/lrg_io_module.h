#pragma once
// The LRG-DIN module's exchange without its window: the register image
// (holding registers 0..135) read in three blocks at 19200 baud, the 37
// parameter rows of the grid (15, 21 or 37 by firmware version), the register
// reads and writes with their attempts and message-list texts, the firmware
// update's checks and its register port, the current of a calibration frame,
// the coefficient worked out from a reference current, and the writes of a
// channel's range. Texts for the status panels and the message list go out
// through callbacks.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devkit/fw4087_update.h"

class COM_MODBUS;
class SERIAL_LOG;
class TZVDConnection;

namespace engineering {

inline constexpr int kLrgRegisters = 136;
inline constexpr int kLrgBaudIndex = 7;  // 19200 baud
// The keys written to register 4095 before serial registers 1 and 2.
inline constexpr uint16_t kLrgSerialKeyLow = 0x5E51;
inline constexpr uint16_t kLrgSerialKeyHigh = 0x5E52;

// Value texts of the grid.
std::string LrgTempErrorText(uint16_t reg);  // empty when the register holds a temperature
std::string LrgTempText(uint16_t reg);       // "Ошибка: ..." or "25.00 °C"
float LrgFloat(uint16_t high, uint16_t low);  // 0 for FFFF/FFFF
std::string LrgSerialText(uint16_t reg1, uint16_t reg2);
std::string LrgVersionText(uint16_t reg8);
// The 37 row captions.
const char* LrgRowCaption(int row);
// The grid (row 0 the titles) for the image as the poll fills it: 16 rows for
// firmware minor 0..3, 22 for major 1, 39 from major 2 on.
std::vector<std::array<std::string, 2>> LrgGrid(const std::array<uint16_t, kLrgRegisters>& regs, bool counters_read,
                                                bool second_read);

// Calibration frame: (ADC − A) / K with three decimals, "Ошибка" for K 0.
std::string LrgCurrentText(uint16_t adc, uint16_t a, uint16_t k);
// "Калибровка": K = ((ADC − A) mod 65536) / I truncated; empty when the
// current is not above 0.01 or cannot be read; nullopt when nothing happens
// (the new-A text is empty or not a number).
std::optional<std::string> LrgCalibrateK(uint16_t adc, const std::string& new_a, const std::string& current);

class LrgSession {
 public:
  LrgSession();
  ~LrgSession();

  TZVDConnection* connection = nullptr;  // null: the current connection
  uint8_t port = 1;
  uint8_t address = 0;
  int32_t timeout = 100;
  int32_t attempts = 5;
  bool message_panel = false;
  SERIAL_LOG* journal = nullptr;

  bool port_open = false;
  bool data_valid = false;
  bool counters_read = false;
  bool second_read = false;
  int polls = 0;
  std::array<uint16_t, kLrgRegisters> regs{};
  std::vector<std::array<std::string, 2>> grid;

  std::function<void(int panel, const std::string& text)> on_status;
  std::function<void(const std::string& text)> on_message;
  std::function<void(const std::string& text)> on_caption;

  int32_t Attempts() const { return attempts < 1 || attempts > 50 ? 5 : attempts; }
  bool WriteRegister(uint16_t reg, uint16_t value);
  bool ReadRegisters(uint16_t first, uint16_t count, uint16_t* into, int32_t tries);
  bool ReadRegister(uint16_t reg, uint16_t* value) { return ReadRegisters(reg, 1, value, Attempts()); }
  bool ReadBaseBlock();
  // One poll; false when the port did not open or a read failed.
  bool Poll();
  // The refresh of the graphs and setup windows: false when a read failed.
  bool Refresh();

  // Writes of the setup window. Channel 1..4: the type register, then the
  // range as two floats (high word first); all five writes are made. False
  // with the refusal text when a number is not one.
  bool WriteRange(int channel, bool four_to_twenty, const std::string& min_text, const std::string& max_text,
                  std::string* refusal);

  // "Смена адреса MODBUS" with the typed text: refused with the text of
  // the refusal (a number outside 1..247, the current address, not a
  // number), or register 0 written with it; the window then takes the new
  // address and opens the port again at the next poll.
  enum class AddressChange { kRefused, kFailed, kOk };
  AddressChange ChangeAddress(const std::string& typed, std::string* text);
  // "Изменить серийный номер" with the typed decimal number (at most eight
  // digits): the first serial key to 4095, register 1, the second key to
  // 4095, register 2, stopping at the first failed write. kRefused with
  // the refusal text when the text is not such a number.
  AddressChange WriteSerial(const std::string& typed, std::string* text);

  // "Записать" of "Настройка T1" / "Настройка T2" (input 1 or 2): the type
  // register gets the list's item, the counter (a 32-bit decimal number)
  // its two registers (high word first), the pulse weight its float; all
  // writes are made. False with the refusal text, nothing written, when a
  // number is not one.
  bool WriteTemperatureInput(int input, int type_item, const std::string& counter_text,
                             const std::string& weight_text, std::string* refusal);

  // The update's checks against the last poll: the length text, the
  // identifiers and the version question.
  devkit::Fw4087Verdict CheckImage(const devkit::Fw4087Image& image, int32_t length) const;
  devkit::Fw4087Port UpdatePort();

 private:
  void Status(int panel, const std::string& text);
  // A line of the exchange journal (while it is on).
  void Log(const std::string& text);
  void Show(const std::string& text);
  void Aim();
  TZVDConnection* link() const;

  std::unique_ptr<COM_MODBUS> master_;
};

}  // namespace engineering
