#pragma once
// The ЗОД emergency-call block's window without its widgets: the block's
// state lamps and line voltage, the controller's line voltage and current
// (asked of line address 0), the microphone signal and noise test, the
// "wait for an answer" phrase, and the settings the operator picks
// (receiver sensitivity, volume, video power, relay, key-input mode). A pick
// only marks its group; the next poll cycle sends it (and reads the
// sensitivity and volume back). The extended model (ID 118) also reads
// i-Button keys. Every exchange has one attempt; cycles are counted one
// each, with the link quality.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "lines/block_colours.h"
#include "lines/line_block_frame.h"

namespace lines {

class ZodTest {
 public:
  static constexpr int kTimerMs = 600;
  static constexpr int kMeasureWaitMs = 600;
  static constexpr uint8_t kExtendedId = 118;  // 'v'
  static constexpr int kLamps = 7;

  // The lamps in the window's order: guard inputs 1 and 2, noise detector,
  // speech mode, the call button, guard inputs TM and LED.
  enum Lamp { kGuard1, kGuard2, kNoise, kSpeech, kCall, kGuardTm, kGuardLed };

  explicit ZodTest(uint8_t address);

  // The opening's reads; the caption (empty when the ID did not come: the
  // window keeps its design caption).
  std::string Open();
  // One poll cycle (nothing while another window of the kind polls).
  void Tick();

  // The operator's picks: each marks its group for the next cycle.
  void ChooseSensitivity(int item);
  void ChooseVolume(int item);
  void ChooseVideo(int item);
  void ChooseRelay(int item);
  void ChooseMode(int item);

  // "Выполнить...": the microphone signal and noise measurement.
  void RunMicrophoneTest();
  // 'Фраза "Ждите ответа"'.
  void PlayWaitPhrase();

  // The texts and colours of a block line-voltage count, a controller
  // current count and a microphone level.
  static std::string BlockVoltageText(uint8_t count);
  static Colour BlockVoltageColour(uint8_t count);
  static std::string ControllerVoltageText(uint8_t count);
  static double CurrentMilliamperes(uint16_t count);
  static std::string CurrentText(uint16_t count);
  static Colour CurrentColour(uint16_t count);
  static Colour SignalColour(uint8_t level);
  static Colour NoiseColour(uint8_t level);
  // "Cчитан ключ " and the eight key bytes, 7, "-", 6..1, "-", 0.
  static std::string KeyText(const std::array<uint8_t, 8>& key);
  // The threshold code the block gets for a sensitivity item.
  static uint8_t ThresholdCode(uint8_t id, int item);

  // Waits of the microphone test (the window keeps itself alive meanwhile).
  std::function<void(int ms)> wait;
  // The clock of the key's time label.
  std::function<std::time_t()> now = [] { return std::time(nullptr); };

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  uint8_t id() const { return frame_.identity().id; }
  uint8_t version_low() const { return version_low_; }
  bool extended() const { return extended_; }
  bool identified() const { return frame_.identified(); }
  bool modes_enabled() const { return modes_enabled_; }

  // The choice groups: the selected item (-1: none) and the marks.
  int sensitivity_item() const { return sensitivity_item_; }
  bool sensitivity_starred() const { return sensitivity_starred_; }
  bool sensitivity_enabled() const { return sensitivity_enabled_; }
  int volume_item() const { return volume_item_; }
  bool volume_starred() const { return volume_starred_; }
  int video_item() const { return video_item_; }
  bool video_visible() const { return video_visible_; }
  int relay_item() const { return relay_item_; }
  int mode_item() const { return mode_item_; }
  bool sensitivity_marked() const { return sensitivity_mark_; }
  bool volume_marked() const { return volume_mark_; }
  bool video_marked() const { return video_mark_; }
  bool relay_marked() const { return relay_mark_; }
  bool mode_marked() const { return mode_mark_; }

  const std::array<Colour, kLamps>& lamps() const { return lamps_; }
  const std::string& voltage_text() const { return voltage_text_; }
  Colour voltage_colour() const { return voltage_colour_; }
  const std::string& controller_voltage_text() const { return controller_voltage_text_; }
  const std::string& current_text() const { return current_text_; }
  Colour current_colour() const { return current_colour_; }
  bool keys_visible() const { return keys_visible_; }
  const std::string& key_text() const { return key_text_; }
  const std::string& key_time_text() const { return key_time_text_; }
  // The microphone test's bars and labels.
  int signal_bar() const { return signal_bar_; }
  const std::string& signal_text() const { return signal_text_; }
  Colour signal_colour() const { return signal_colour_; }
  int noise_bar() const { return noise_bar_; }
  const std::string& noise_text() const { return noise_text_; }
  Colour noise_colour() const { return noise_colour_; }
  std::string status_text() const { return frame_.status_text_with_quality(); }
  uint32_t quality() const { return frame_.quality(); }

 private:
  bool Ask(uint8_t data, uint8_t command, uint8_t* a1, uint8_t* a2);
  void ReadSensitivity();
  void ReadVolume();
  void ReadWaitingKey();
  void Wait(int ms) {
    if (wait) wait(ms);
  }

  LineBlockFrame frame_;
  uint8_t version_low_ = 0;
  bool extended_ = false;
  bool modes_enabled_ = true;

  int sensitivity_item_ = -1;
  bool sensitivity_starred_ = false;
  bool sensitivity_enabled_ = false;
  int volume_item_ = -1;
  bool volume_starred_ = false;
  int video_item_ = -1;
  bool video_visible_ = true;
  int relay_item_ = -1;
  int mode_item_ = -1;
  bool sensitivity_mark_ = false;
  bool volume_mark_ = false;
  bool video_mark_ = false;
  bool relay_mark_ = false;
  bool mode_mark_ = false;

  std::array<Colour, kLamps> lamps_{};
  std::string voltage_text_;
  Colour voltage_colour_ = Colour::kButtonFace;
  std::string controller_voltage_text_;
  std::string current_text_;
  Colour current_colour_ = Colour::kButtonFace;
  bool keys_visible_ = true;  // the design shows the group until a state read says
  std::string key_text_;
  std::string key_time_text_;
  int signal_bar_ = 0;
  std::string signal_text_;
  Colour signal_colour_ = Colour::kButtonFace;
  int noise_bar_ = 0;
  std::string noise_text_;
  Colour noise_colour_ = Colour::kButtonFace;
};

}  // namespace lines
