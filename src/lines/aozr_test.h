#pragma once
// The АОЗ-Р call and fire-alarm unit's test window without its widgets:
// the unit's status (call button and LED, left and right LEDs, sounder,
// fire-alarm handle, noise detector), its outputs switched from the window's
// boxes, the line voltage, the microphone test, the microphone gain and the
// line receive threshold.

#include <cstdint>
#include <functional>
#include <string>

#include "lines/line_block_frame.h"

namespace lines {

// The unit's status as commands 1 and 2 answer it.
struct AozrStatus {
  uint8_t byte1 = 0;
  uint8_t byte2 = 0;
  bool sounder() const { return byte1 & 0x02; }
  bool call_led() const { return byte1 & 0x04; }
  bool call_button() const { return byte1 & 0x10; }
  bool noise_detector() const { return byte1 & 0x20; }
  bool right_led() const { return byte2 & 0x01; }
  bool left_led() const { return byte2 & 0x02; }
  bool alarm_handle() const { return byte2 & 0x10; }
};

// One microphone reading: a bar value and its text on its colour.
struct AozrReading {
  bool shown = false;
  int value = 0;
  std::string text;
  Colour colour = Colour::kButtonFace;
};

class AozrTest {
 public:
  static constexpr int kTimerMs = 1500;
  static constexpr int kMeasureWaitMs = 700;
  static constexpr int kSounderWaitMs = 3000;
  static constexpr int kStepWaitMs = 100;

  // The outputs the window's boxes switch.
  enum class Output { kLeftLed, kRightLed, kCallLed, kSounder };

  explicit AozrTest(uint8_t address);
  // Identity, status, receive threshold and gain off; the caption.
  std::string Open();
  // The poll: the unit's status and line voltage. It writes no output: the
  // unit's outputs are the unit's own (another operator or the controller
  // may switch them) until this operator switches one.
  void Tick();
  // A box clicked: the status is read just before (command 2) and the one
  // output goes over the outputs as the unit holds them now (command 1 for
  // the call LED, command 3 for the others). Nothing is written when that
  // read fails: false with the refusal in `refusal`; false with an empty
  // refusal when the write itself failed (its hint on the status line).
  bool SetOutput(Output output, bool on, std::string* refusal);
  // "Выполнить...": the microphone's signal and then its noise.
  void RunTestControl();
  void SetGain(bool on);
  // A threshold item chosen: written, read back with 5 attempts.
  void SetThreshold(int item);

  // The outputs as the unit reported them at opening (the boxes start
  // from these).
  bool left_led = false;   // CheckBox5
  bool right_led = false;  // CheckBox6
  bool call_led = false;   // CheckBox3
  bool sounder = false;    // CheckBox4
  // The waits of a tick and of the microphone test.
  std::function<void(int ms)> wait;

  static std::string SignalText(uint8_t value, Colour* colour);
  static std::string NoiseText(uint8_t value, Colour* colour);

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  bool status_read() const { return status_read_; }
  const AozrStatus& status() const { return status_; }
  // The receive threshold item (0..2), -1 before a read.
  int threshold_item() const { return threshold_item_; }
  const std::string& voltage_text() const { return voltage_text_; }
  const AozrReading& signal() const { return signal_; }
  const AozrReading& noise() const { return noise_; }
  // The noise-detector reading (bar and text).
  const AozrReading& detector() const { return detector_; }

 private:
  bool Ask(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2, const char* failure, int32_t attempts = 0);
  void Wait(int ms) {
    if (wait) wait(ms);
  }
  bool Measure(uint8_t kind, AozrReading* reading, bool signal);

  LineBlockFrame frame_;
  bool status_read_ = false;
  AozrStatus status_;
  int threshold_item_ = -1;
  std::string voltage_text_ = "?";
  AozrReading signal_;
  AozrReading noise_;
  AozrReading detector_;
};

}  // namespace lines
