#pragma once
// The ЗСФ temperature hub's window without its widgets: the accounting
// data (serial number, electronic serial number with its production date),
// the eight inputs' states and ADC codes, the line voltage, one input's
// temperature per tick, the link quality over every exchange, and the
// settings write (temperature filter, input modes, line-receiver
// threshold). Every exchange is counted, successful or failed.

#include <array>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "devkit/poll_counters.h"
#include "lines/line_block_frame.h"

namespace lines {

class ZsfTest {
 public:
  static constexpr int kTimerMs = 300;
  static constexpr int kThresholdItems = 30;
  enum class Led { kOff, kOn, kWhite, kShort, kError };

  explicit ZsfTest(uint8_t address);
  // The opening's reads; the caption (the design caption without an ID).
  std::string Open();
  void Tick();
  // "Записать настройки"; `modes` bit i = the mode box of input i + 1 is
  // ticked (greyed counts as clear). The settings are read again just
  // before: only what the operator changed from what the window shows goes
  // over them, the rest stays as the hub holds it. A read that fails writes
  // nothing; a write the hub stops answering part-way leaves every change
  // to be sent again. Returns the text to show then, empty when written.
  std::string WriteSettings(bool filter, uint8_t modes, int threshold_index);

  // The threshold list's texts, a code's item and an item's code.
  static std::vector<std::string> ThresholdItems();
  static int ThresholdIndex(uint8_t code);
  static uint8_t ThresholdCode(int index);
  // "T= 25.5°C" or the error text of a temperature answer, and its LED.
  static std::string TemperatureText(uint8_t a1, uint8_t a2, char decimal_separator, Led* led);

  char decimal_separator = '.';
  static int sensor_index();  // kept from one opening to the next

  LineBlockFrame& frame() { return frame_; }
  uint32_t exchanges() const { return counters_.exchanges(); }
  uint32_t errors() const { return counters_.errors(); }
  const std::string& status_text() const { return counters_.status_text(); }
  // 100 at 99 % and above.
  int quality() const;
  const std::string& serial_number_text() const { return serial_number_text_; }
  const std::string& date_text() const { return date_text_; }
  const std::string& eser_text() const { return eser_text_; }
  bool filter() const { return filter_; }
  bool modes_visible() const { return modes_visible_; }
  bool modes_enabled() const { return modes_enabled_; }
  uint8_t modes() const { return modes_; }
  const std::string& modes_status() const { return modes_status_; }
  int threshold_index() const { return threshold_index_; }
  const std::array<std::string, 8>& input_texts() const { return input_texts_; }
  const std::array<Led, 8>& input_leds() const { return input_leds_; }
  const std::array<std::string, 8>& adc_texts() const { return adc_texts_; }
  const std::string& voltage_text() const { return voltage_text_; }
  const std::array<std::string, 8>& temperature_texts() const { return temperature_texts_; }
  const std::array<Led, 8>& temperature_leds() const { return temperature_leds_; }
  bool pulse() const { return pulse_; }
  // Waits inside a tick (40 ms after a temperature) keep the window alive.
  std::function<void(int ms)> wait;

 private:
  bool Exchange(uint8_t data, uint8_t command, int32_t attempts = 0);
  bool WriteMemory(uint8_t at, uint8_t byte, int32_t select_attempts, int32_t write_attempts);
  void UpdateStatus(uint64_t t0);
  bool IsModeVersion() const;

  LineBlockFrame frame_;
  devkit::PollCounters counters_{devkit::CountBy::Exchange};
  uint8_t a1_ = 0, a2_ = 0;
  std::string serial_number_text_;
  std::string date_text_;
  std::string eser_text_;
  bool filter_ = false;
  bool modes_visible_ = false;
  bool modes_enabled_ = false;
  uint8_t modes_ = 0;
  std::string modes_status_;
  int threshold_index_ = 0;
  std::array<std::string, 8> input_texts_;
  std::array<Led, 8> input_leds_{};
  std::array<std::string, 8> adc_texts_;
  std::string voltage_text_;
  std::array<std::string, 8> temperature_texts_;
  std::array<Led, 8> temperature_leds_{};
  bool pulse_ = false;
};

}  // namespace lines
