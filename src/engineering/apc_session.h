#pragma once
// The APC Smart-UPS on its RS-232 smart protocol of one-letter commands,
// without the window: a UPS on a serial port of the computer or behind a
// line adapter (the adapter's serial pass-through at 2400 baud). Answers
// end with CR LF; the UPS's alert characters may arrive at any time, also
// inside an answer, and are told apart from it. The identity and settings
// are read once, the voltages, load and transfer reason every poll, the
// slow values (battery, frequency, temperature, run time, charge) on every
// sixth successful poll. Main thread; one command at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

class TZVDConnection;

namespace engineering {

// The alert line of an alert character; null when the character is none.
const char* ApcAlertText(uint8_t c);
// The sensitivity of an "s" answer by its first character ("Авто",
// "Высокая", "Низкая", "Средняя", else "?").
std::string ApcSensitivityText(const std::string& answer);
// The transfer reason of a "G" answer.
const char* ApcTransferReason(const std::string& answer);
// The battery test result of an "X" answer; nothing when the answer leaves
// the label as it is.
std::optional<std::string> ApcBatteryResultText(const std::string& answer);

// Bytes of an answer as they arrive: alert characters go to `alert`,
// carriage returns are skipped, the rest is appended to `answer` up to the
// line feed; true once the line feed came (what follows it is left).
bool ApcTakeAnswerBytes(std::span<const uint8_t> bytes, std::string* answer,
                        const std::function<void(uint8_t)>& alert);

// What the window shows.
struct ApcValues {
  std::string adapter_label;
  std::string model, serial;
  std::string min_line, max_line;
  std::string sensitivity, low_transfer, high_transfer, battery_output, self_test_interval;
  std::string input, output;
  int load = 0;
  std::string battery_volts, frequency, temperature, runtime;
  int charge = 0;
  std::string transfer;  // the "G" answer
};

class ApcSession {
 public:
  uint8_t port = 1;  // the serial port number or the adapter's line address
  TZVDConnection* connection = nullptr;  // null: the current connection
  int32_t timeout_ms = 3000;
  // The window's side: a line of the alert list, the beep of an alert,
  // the status bar's hint and text, pending messages run during a poll.
  std::function<void(const std::string&)> on_list_line;
  std::function<void()> on_beep;
  std::function<void(const std::string&)> on_hint;
  std::function<void(const std::string&)> on_status;
  std::function<void()> process_events;
  // The port was opened (the caption names it from then on).
  std::function<void()> on_port_opened;
  // Hour and minute of the alert lines; milliseconds of a steady clock.
  std::function<void(int* hour, int* minute)> clock;
  std::function<uint64_t()> now_ms;

  ApcValues values;
  bool need_identity = true;
  int poll_counter = 0;
  uint32_t exchanges = 0;
  uint32_t errors = 0;
  bool ticking = false;

  ApcSession();
  TZVDConnection* link() const;

  // One command and its answer up to the line feed (CR and alert
  // characters taken out); false after telling the failure.
  bool Exchange(const std::string& command, std::string* answer);
  void HandleAlert(uint8_t c);
  bool ReadInfo();
  bool Poll();

  // The timer's tick: nothing within 2000 ms of the last tick's end or of a
  // test, or while a tick runs; true when it ran. `identity_read` is set
  // when this tick read the identity.
  bool Tick(bool* identity_read = nullptr);
  // A test button ran: the next poll waits two seconds.
  void MarkExchange() { last_mark_ = now_ms(); }

  // The test and setting buttons: the result label's new text (nothing:
  // unchanged).
  std::optional<std::string> FrontPanelTest();
  std::optional<std::string> PowerFailTest();
  std::optional<std::string> BatteryTest();
  std::optional<std::string> BatteryResult();
  std::optional<std::string> Calibration();
  // "s", "+", "s" (and the like for "l" and "u"): the last answer, nothing
  // when an exchange failed.
  std::optional<std::string> StepSetting(char command);

 private:
  std::optional<uint64_t> last_mark_;
};

}  // namespace engineering
