#pragma once
// The ОКВ line unit's set-up window without its widgets: the unit's
// variant by its ID, the operator's requests (switches, current-meter zero,
// output noise, thresholds, reflection scan, channel noise, crosstalk,
// output options) carried out by the next poll tick, and every text,
// colour and picture the window shows, over the line-block frame.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "lines/line_block_frame.h"

namespace lines {

struct OkvText {
  std::string text;
  Colour colour = Colour::kButtonFace;
};

class OkvSetup {
 public:
  static constexpr int kTimerMs = 1000;
  static constexpr int kFullUnitId = 184;

  explicit OkvSetup(uint8_t address);
  // The identity read and the opening reads; the caption ("ОКВ" without an
  // ID).
  std::string Open();
  // One poll tick; the first-page work only while that page is shown.
  void Tick(bool first_page_shown);

  // Variant.
  uint8_t id() const { return frame_.identity().id; }
  bool full() const { return frame_.identified() && id() >= kFullUnitId; }
  float threshold_scale() const;
  bool hi_amp_shown() const { return id() == 187 || id() == 188; }
  bool term_shown() const { return id() == 188; }

  // The operator's requests.
  void RequestZero() { zero_request_ = true; }
  // The switches as the boxes show them: transmission off, output powers on.
  // Only the boxes that differ from the switches last read are written, at
  // the next tick, over the switches read just before.
  void RequestSwitch(bool transmission_off, bool power1, bool power2);
  void RequestNoise();
  // A threshold track bar moved (output 1 or 2): its label at once.
  void ThresholdMoved(int output, int position);
  void RequestReflection(int output) { reflection_state_ = output == 1 ? 11 : 12; }
  void RequestChannelNoise() { channel_noise_countdown_ = 4; }
  void RequestCrosstalk() { crosstalk_countdown_ = 4; }
  // An output option box clicked: writes the options at once (the boxes
  // changed since the last read over the options read just before) and
  // reads them back; false, writing nothing when the options were never
  // read or cannot be read, or when the write failed.
  bool ApplyOptions(bool hi_amp1, bool hi_amp2, bool term);

  // What the window shows.
  std::array<OkvText, 2> noise, threshold, channel_noise, crosstalk;
  std::array<int, 2> threshold_position{1, 1};
  int yellow_width = 25;
  int lime_offset = 25;
  std::array<OkvText, 5> measurement;  // AD0..AD4
  std::array<std::string, 2> current_hint;
  OkvText mains;                        // L220
  std::array<Colour, 8> indicator{};    // S0..S7
  std::array<std::string, 8> indicator_text;
  std::array<std::string, 2> group_caption{"Выход №1", "Выход №2"};
  char direction_picture = 'L';         // I_DIR1, I_DIR2
  char transmission_picture = 'L';      // I_TRANS
  bool transmission_off = false;        // TRANS
  std::array<bool, 2> power{true, true};
  std::array<OkvText, 2> power_box;     // caption and colour of POWER1/2
  bool power_enabled = true;
  bool basic_rows_hidden = false;       // AD4, L220, S3..S7 of a basic unit
  bool hi_amp1 = false, hi_amp2 = false, term = true;
  bool options_read = false;
  OkvText scan_state;                   // SCAN_PR
  std::string debug_text;               // DBG
  std::string channel_noise_button = "Измерить", crosstalk_button = "Измерить";
  Colour pilot = Colour::kYellow;
  std::string pilot_hint = "Связь с ФНВ";
  std::string status_text;
  std::array<uint8_t, 256> samples{};
  int reflection_state() const { return reflection_state_; }
  // Called before the samples of a scan are read, with scan_state saying
  // so: the window shows it at once.
  std::function<void()> reflection_reading;
  // Called once the samples of a scan are read, with the scan's state still
  // set (1 or 2): the window repaints the graph at once.
  std::function<void(int state)> reflection_done;
  uint32_t tick_spacing() const { return tick_spacing_; }
  // A tick closer than tick_spacing() to the last one does nothing; a test
  // or a fuzz run that drives the ticks itself turns that off.
  void set_paced(bool paced) { paced_ = paced; }
  uint32_t wdt_failures() const { return wdt_failures_; }
  uint32_t rst_failures() const { return rst_failures_; }

  // "%.2f [B] (%i)" of a threshold byte, and the cursor readings of the
  // reflection graph.
  std::string ThresholdText(int value) const;
  static std::string CursorTime(int x);
  static std::string CursorDistance(int x);
  std::string CursorLevel(int y) const;

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }

 private:
  bool Do(uint8_t data, uint8_t command, uint8_t* a1 = nullptr, uint8_t* a2 = nullptr, int32_t attempts = 10);
  void ReadThresholds();
  void ShowNoise(uint8_t b1, uint8_t b2);
  void FirstPage();
  void Status();
  void Measurements();
  void Reflection();
  void NoiseAndCrosstalk();

  LineBlockFrame frame_;
  bool zero_request_ = false;
  bool switch_request_ = false;
  uint8_t switch_changed_ = 0;  // the switch bits the operator changed
  uint8_t switch_bits_ = 0;     // their values
  int noise_countdown_ = 0;
  std::array<int, 2> threshold_countdown_{};
  int reflection_state_ = 0;
  int channel_noise_countdown_ = 0;
  int crosstalk_countdown_ = 0;
  bool lamp_phase_ = false;
  uint32_t tick_spacing_ = 100;
  bool paced_ = true;
  uint32_t wdt_failures_ = 0;
  uint32_t rst_failures_ = 0;
};

}  // namespace lines
