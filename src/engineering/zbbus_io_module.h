#pragma once
// The exchange of the ZB-BUS and ZB-DO3-DIH6-DI6 expansion modules without
// their windows, one implementation for both register maps: the port opened
// at the chosen speed, the poll (32 or 9 holding registers, and for the
// ZB-DO3 the two input registers) with its grid rows and lamp colours, the
// outputs switched over the outputs word read just before, the device
// identification (function 43), the firmware update's checks and its
// register port with the attempts. Texts go out through callbacks.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/fw4087_update.h"

class COM_MODBUS;
class SERIAL_LOG;
class TZVDConnection;

namespace engineering {

struct ZbMap {
  const char* title;      // "ZB-БУС", "ZB-DO3-DIH6-DI6"
  bool inputs;            // the DI/DIH inputs (input registers 0 and 1)
  uint16_t read_count;    // holding registers read from 0
  uint16_t address_reg, speed_reg, version_reg, serial_number_reg, serial_year_reg, date_low_reg, date_high_reg,
      hwid_reg, outputs_reg, restart_reg;
  const devkit::Fw4087Profile& (*profile)();
};
const ZbMap& ZbBusMap();
const ZbMap& ZbDo3Map();

// Lamp colours (0x00BBGGRR).
inline constexpr uint32_t kZbLampOn = 0x00FF00;
inline constexpr uint32_t kZbLampOff = 0xC0C0C0;
inline constexpr uint32_t kZbLampWait = 0x00FFFF;

// "dd/mm/yyyy" of a day number from 30 December 1899; "Не задана" for
// 0xFFFFFFFF.
std::string ZbDateText(uint16_t low, uint16_t high);
// Baud rate of a speed code 1..7; 0 for another code.
int32_t ZbSpeedBaud(uint16_t code);
// Baud rate of a port speed index (4..8, 10, 11).
int32_t ZbIndexBaud(int32_t index);

class ZbSession {
 public:
  explicit ZbSession(const ZbMap& map);
  ~ZbSession();

  const ZbMap& map;
  TZVDConnection* connection = nullptr;  // null: the current connection
  uint8_t port = 1;
  uint8_t address = 1;
  int32_t timeout = 200;
  int32_t attempts = 5;
  int32_t baud_index = 7;
  bool message_panel = false;
  bool auto_poll = false;
  SERIAL_LOG* journal = nullptr;

  bool port_open = false;
  bool data_valid = false;
  uint16_t version = 0;
  uint16_t hwid = 0;
  uint16_t outputs = 0;
  // Rows 0 (titles) .. 21; DO1..DO3, DIH1..DIH6, DI1..DI6.
  std::vector<std::array<std::string, 2>> grid;
  std::array<uint32_t, 15> lamps{};

  std::function<void(int panel, const std::string& text)> on_status;
  std::function<void(const std::string& text)> on_message;
  // A failure the window shows in a box titled "ВНИМАНИЕ" (ShowError).
  std::function<void(const std::string& text)> on_error;
  std::function<void(const std::string& text)> on_caption;

  int32_t Attempts() const { return attempts < 1 || attempts > 50 ? 5 : attempts; }
  bool OpenPort();
  bool ReadModule();
  // "Включить"/"Выключить" of output 1..3 (the ZB-DO3's output menu).
  bool SwitchOutput(int output, bool on);
  bool WriteRegisterRetry(uint16_t reg, uint16_t value);
  bool ReadRegisterRetry(uint16_t reg, uint16_t* value);
  // Writes of the "Управление" menu; each reports its failure through
  // on_error with its text and returns false.
  bool WriteModuleAddress(uint8_t new_address);
  bool WriteSpeedCode(uint16_t code);
  // "21-00001": the year 1..255 before the dash, the number 0..65535 after
  // it, each one whole number; the number goes to its register, then the
  // year. Anything else ("abc", "21", "300-1", "21-7x") is refused: false,
  // nothing written, `refusal` (when given) holding the message with the
  // range of the part at fault.
  static constexpr int kZbSerialLastYear = 255;
  static constexpr int kZbSerialLastNumber = 65535;
  bool WriteSerial(const std::string& text, std::string* refusal = nullptr);
  // The production date as a day number from 30 December 1899: the high
  // word first, then the low word.
  bool WriteDate(uint32_t day);
  bool Restart(uint16_t key);
  // Today's day number (the local date).
  static uint32_t Today();

  // Function 43: the report text, or empty when the module did not answer.
  std::string DeviceIdText();

  devkit::Fw4087Verdict CheckImage(const devkit::Fw4087Image& image, int32_t length) const;
  devkit::Fw4087Port UpdatePort();

 private:
  void Status(int panel, const std::string& text);
  void Show(const std::string& text);
  // A line of the exchange journal.
  void Log(const std::string& text);
  void Aim();
  TZVDConnection* link() const;
  void ClearGrid();

  std::unique_ptr<COM_MODBUS> master_;
};

}  // namespace engineering
