#pragma once
// The ЕГЗ detector's test windows without their widgets: the one-channel
// pair window and the later two-channel sensor window share the left and
// right channels (amplitude, frequency, threshold), the trigger lamps, the
// temperature, the line voltage, the threshold changes that the detector
// confirms with the echo of its line address, and the scrolling charts of
// both channels and thresholds. The two-channel window adds the trigger
// counts, the DC offsets, the poll log, the event history and the digital
// gain setting.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "lines/line_block_frame.h"

namespace lines {

struct ChartPoint {
  double x = 0;
  double y = 0;
  std::string label;
};

class EgzTest {
 public:
  static constexpr int kTimerMs = 100;
  static constexpr int kTwoChannelTimerMs = 1200;
  static constexpr uint32_t kSpacingMs = 1100;
  // Series: 0 "Right", 1 "Right Porog", 2 "Left", 3 "Left Porog".
  static constexpr int kSeries = 4;

  EgzTest(uint8_t address, bool two_channel);
  // The DC offset shown for a channel ("Sпк= ", "Sлк= ") from its two
  // answer bytes.
  static std::string DcOffsetText(const char* label, uint8_t a1, uint8_t a2);
  // Pause after taking the connection, identity, thresholds, charts (and
  // the gain of a two-channel sensor); the caption ("ЕГЗ без ID" without an
  // ID).
  std::string Open();
  void Tick();

  // A track bar moved: the new threshold, sent by the next tick over the
  // detector's present thresholds (command 7 read again first).
  void SetLeftThreshold(uint8_t value);
  void SetRightThreshold(uint8_t value);
  // "READ": the event history into the log.
  void ReadHistory();
  // "записать": the gain byte read again, the operator's changes laid over
  // it and written, the sensor restarted and the gain read back. False,
  // with nothing written, when the gain byte could not be read first.
  bool WriteGain(int gain_index, bool both_channels);

  // Called inside long ticks to keep the window alive; the beep of a
  // triggered channel.
  std::function<void()> process_messages;
  std::function<void()> beep;
  // The two-channel window polls only with "STOP" clear and the state page
  // shown.
  bool stopped = false;

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  bool two_channel() const { return two_channel_; }
  uint8_t left_threshold() const { return left_; }
  uint8_t right_threshold() const { return right_; }
  bool thresholds_changed() const { return changed_; }
  // Bumped whenever the detector's thresholds are taken (the track bars
  // move to them without calling back).
  uint32_t thresholds_taken() const { return thresholds_taken_; }
  Colour left_trigger() const { return left_trigger_; }
  Colour right_trigger() const { return right_trigger_; }
  const std::string& left_trigger_text() const { return left_trigger_text_; }
  const std::string& right_trigger_text() const { return right_trigger_text_; }
  const std::string& temperature_text() const { return temperature_text_; }
  const std::string& voltage_text() const { return voltage_text_; }
  const std::string& right_dc_text() const { return right_dc_text_; }
  const std::string& left_dc_text() const { return left_dc_text_; }
  uint8_t left_amplitude() const { return left_amplitude_; }
  uint8_t left_frequency() const { return left_frequency_; }
  uint8_t right_amplitude() const { return right_amplitude_; }
  uint8_t right_frequency() const { return right_frequency_; }
  const std::deque<ChartPoint>& series(int i) const { return series_[i]; }
  // The last kLogLimit lines of the test's log, and how many lines were
  // written since the test was made (a window shows the ones it has not
  // shown yet, as the oldest drop out of the front).
  static constexpr size_t kLogLimit = 1000;
  const std::deque<std::string>& log() const { return log_; }
  uint64_t log_written() const { return log_written_; }
  // The gain controls: usable once the gain byte was read.
  bool gain_enabled() const { return gain_enabled_; }
  int gain_index() const { return gain_index_; }  // -1: none selected
  bool alarm_by_both() const { return alarm_by_both_; }
  bool gain_writing() const { return gain_writing_; }

 private:
  bool ReadThresholds();
  void AddChartPoint(int series, double value, int label);
  bool SendThreshold(uint8_t command, uint8_t value, uint8_t* taken, const char* failure_text);
  void ReadGain(int32_t attempts_89, int32_t attempts_90);
  void Pump(uint64_t t0, uint64_t after_ms);
  void PollSteps(uint64_t t0);

  LineBlockFrame frame_;
  bool two_channel_;
  uint8_t left_ = 0;
  uint8_t right_ = 0;
  bool changed_ = false;
  // The thresholds the operator moved since the last change was taken.
  bool left_edited_ = false;
  bool right_edited_ = false;
  uint32_t change_generation_ = 0;
  uint32_t thresholds_taken_ = 0;
  Colour left_trigger_ = Colour::kWhite;
  Colour right_trigger_ = Colour::kWhite;
  std::string left_trigger_text_;
  std::string right_trigger_text_;
  std::string temperature_text_;
  std::string voltage_text_;
  std::string right_dc_text_;
  std::string left_dc_text_;
  uint8_t left_amplitude_ = 0, left_frequency_ = 0, right_amplitude_ = 0, right_frequency_ = 0;
  uint8_t trigger_byte_ = 0;
  std::array<std::deque<ChartPoint>, kSeries> series_;
  void AddLogLine(std::string line);

  std::deque<std::string> log_;
  uint64_t log_written_ = 0;
  bool gain_enabled_ = false;
  int gain_index_ = -1;
  bool alarm_by_both_ = false;
  bool gain_writing_ = false;
};

}  // namespace lines
