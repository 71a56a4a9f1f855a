#pragma once
// The architectural lighting cabinet ("Шкаф АХП") without its window: the
// register image, the fixed parameter table and its display kinds, the
// Modbus TCP (MBAP) requests carried over the current raw serial
// connection whatever line carries them, the poll that reads the
// parameters, the signal-module links, the scenario block and the
// contactors into table rows, and the writes of the clock, scenario and
// contactor dialogs. The port object is closed at the end of every poll and
// every write and opened again at the start of the next. Every failure goes
// through ReportError (the window stops its automatic update and shows the
// text; a box only once the port has been opened at least once).
// Main thread; one request at a time.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SERIAL_LOG;
class TZVDConnection;

namespace lighting {

inline constexpr size_t kAhpRegisters = 9016;
inline constexpr int kAhpMaxContactors = 32;
inline constexpr uint16_t kAhpUnlockValue = 1;  // register 9002: scenario registers writable
inline constexpr uint16_t kAhpLockValue = 0;

struct AhpParam {
  uint16_t reg;
  const char* name;
  int kind;
};
// The 41 rows of the parameter table.
std::span<const AhpParam> AhpParamTable();

// The value text of a table row of `kind` at register `reg`.
std::string AhpFormatValue(std::span<const uint16_t> image, int kind, uint16_t reg);

// The slave address of the opener's address text: a decimal number
// 0..255, or none for anything else (never slave 0, the broadcast).
std::optional<uint8_t> AhpSlaveOfText(const std::string& text);
// Why the address text is no slave address ("Адрес шкафа АХП: " and the
// range), or "" when it is one.
std::string AhpSlaveRefusal(const std::string& text);

struct AhpRow {
  std::string reg, name, value, note;
  bool read = false;   // filled by the current poll
  bool meter = false;  // a table row of kind 11 (meter value)
};

struct AhpDateTime {
  int year = 2019, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

struct AhpScenario {
  int current = 0;   // 0..15
  int delayed = 0;   // 0..15
  bool active = false;
  AhpDateTime at;    // seconds not used
};

// Register value of a year and month: (year - 2000) * 256 + month for the
// years 2000..2099, formed as the cabinet's firmware expects it.
uint16_t AhpYearMonthWord(int year, int month);

class AhpSession {
 public:
  uint8_t slave = 0;
  // Not empty: the address the window was opened with is no slave address;
  // nothing is polled or written, and this is what the window says.
  std::string slave_refusal;
  uint8_t port = 1;
  int32_t timeout = 200;                 // ms, at least 5
  TZVDConnection* connection = nullptr;  // null: the current connection
  SERIAL_LOG* journal = nullptr;         // written while it is on
  // ReportError's text, whether a box is due (the message-box flag).
  std::function<void(const std::string& text, bool box)> on_error;
  // Status panels 0..2.
  std::function<void(int panel, const std::string& text)> on_status;
  // The port's name once it is open (the window's caption).
  std::function<void(const std::string& port_text)> on_port_open;

  std::vector<uint16_t> image = std::vector<uint16_t>(kAhpRegisters, 0);
  bool port_ready = false;
  bool message_box = false;
  bool data_valid = false;
  uint32_t polls = 0;
  int contactors = 0;  // the items of the menu "Контактор"
  std::vector<AhpRow> rows;

  TZVDConnection* link() const;

  // The grid as the window is created: the table's rows, empty values.
  void ResetRows();
  // Closes the port object of the connection (the next InitPort opens it).
  void ClosePortObject();
  bool InitPort();
  void ReportError(const std::string& text);

  bool Exchange(std::span<const uint8_t> request, std::span<uint8_t> answer, size_t expected);
  bool ReadRegisters(uint16_t start, uint16_t count);
  bool WriteRegister(uint16_t reg, uint16_t value);
  bool WriteRegisters(uint16_t start, std::span<const uint16_t> values);

  enum class PollResult { kPortFailed, kFailed, kOk };
  PollResult Poll();

  // The dialogs' writes (the image takes the values first).
  // The cabinet's clock when the image holds one (high byte of 4 not 0).
  bool ClockInImage(AhpDateTime* out) const;
  bool WriteClock(const AhpDateTime& t);
  // The delayed scenario as read when 9005 holds a year byte.
  bool ScenarioInImage(AhpScenario* out) const;
  // The scenario dialog's OK: the block 9003..9008 is read again just
  // before the write; what the operator changed from `shown` (the number
  // of the current scenario, of the delayed one, its activation, its date
  // and time) goes over what the cabinet holds now, the rest stays as read.
  // A failed read writes nothing.
  bool WriteScenario(const AhpScenario& shown, const AhpScenario& edited);
  // Mode 1..4 of contactor index i (0: none of them).
  int ContactorMode(int index) const;
  // `selected`: the item index 0..3, -1 for none (written as 3).
  bool WriteContactor(int index, int selected);

 private:
  void Status(int panel, const std::string& text);
  void Log(const std::string& text);
  void AddRow(const std::string& reg, const std::string& name, const std::string& value, const std::string& note);
  bool ReopenAndInit();
};

}  // namespace lighting
