#pragma once
// The ТУО actuator block's window without its widgets: up to eight relay
// outputs, up to eight mains control inputs (the zero duration of each
// input's phase signal and the voltage estimated from it), the built-in
// temperature sensor, the line and mains voltages of the two variants that
// measure them, the power-supply variant (ID 44, version 111) with its
// fixed input texts and water level, the serial and electronic numbers and
// their writes. Every exchange is counted on its own (a good one as an
// exchange, a failed one as an error) except the relay switching, the
// count question and the water level; a poll cycle runs at most once in
// 100 ms for all windows of the kind.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "devkit/poll_counters.h"
#include "lines/line_block_frame.h"
#include "lines/memory_cells.h"

namespace lines {

class TuoTest {
 public:
  static constexpr int kTimerMs = 500;
  static constexpr uint32_t kSpacingMs = 100;
  static constexpr int kChannels = 8;

  explicit TuoTest(uint8_t address);

  // The opening's reads; the caption ("ТУО без ID" when the ID did not
  // come).
  std::string Open();
  // One poll cycle (nothing while another window's cycle runs or within
  // 100 ms of the last one's end).
  void Tick();
  // A relay button: its state flips and the block gets the mask of the
  // relays that are off (command 3, uncounted, result ignored), the other
  // relays as command 2 reads them just before; nothing when that read
  // fails.
  void ClickRelay(int index);

  enum class SerialWrite { kWritten, kBadNumber, kFailed };
  // "Записать" of the serial number with the text the operator typed, into
  // 32..35 whole or not at all; serial_write() tells how a failed one ended.
  SerialWrite WriteSerialNumber(const std::string& text);
  CellsWrite serial_write() const { return serial_write_; }
  // "Записать" of the electronic number: a new one for now, whole or not at
  // all (LineBlockFrame::WriteESerNumBlock); false, the number shown kept,
  // when the block did not take it.
  bool WriteNewESerNum();

  // The relay mask command 3 carries: bit i set for relay i + 1 off.
  uint8_t RelayMask() const;
  // Link quality 0..100 (100 from 99 on).
  int quality() const { return Quality(counters_.exchanges(), counters_.errors()); }
  static int Quality(uint32_t exchanges, uint32_t errors);
  // The voltage label of an input whose zero duration is `a`, by the ID.
  static std::string InputVoltageText(uint8_t id, uint8_t a);
  // The two voltage labels' values before truncation.
  static double LineVoltage(uint8_t id, uint16_t version, int input_count, uint8_t a);
  static double MainsVoltage(uint8_t id, int input_count, uint8_t a);

  // Waits inside a cycle (40 and 20 ms) keep the window alive.
  std::function<void(int ms)> wait;
  // Spacing of the cycles of the kind (100 ms; a benchmark sets 0).
  uint32_t spacing_ms = kSpacingMs;

  LineBlockFrame& frame() { return frame_; }
  const SRufDevice& identity() const { return frame_.identity(); }
  bool identified() const { return identified_; }
  uint32_t exchanges() const { return counters_.exchanges(); }
  uint32_t errors() const { return counters_.errors(); }
  const std::string& status_text() const { return counters_.status_text(); }
  int input_count() const { return input_count_; }
  int input_index() const { return input_index_; }
  const std::array<bool, kChannels>& input_on() const { return input_on_; }
  const std::array<bool, kChannels>& input_visible() const { return input_visible_; }
  const std::array<std::string, kChannels>& value_texts() const { return value_texts_; }
  const std::array<std::string, kChannels>& voltage_texts() const { return voltage_texts_; }
  const std::array<bool, kChannels>& relay_on() const { return relay_on_; }
  const std::array<bool, kChannels>& relay_visible() const { return relay_visible_; }
  const std::string& temperature_text() const { return temperature_text_; }
  bool temperature_visible() const { return temperature_visible_; }
  const std::string& line_voltage_text() const { return line_voltage_text_; }
  bool line_voltage_visible() const { return line_voltage_visible_; }
  const std::string& mains_voltage_text() const { return mains_voltage_text_; }
  const std::string& serial_text() const { return serial_text_; }
  const std::string& date_text() const { return date_text_; }
  const std::string& eser_text() const { return eser_text_; }
  const uint8_t* eser() const { return eser_; }
  bool pulse() const { return pulse_; }

 private:
  bool Exchange(uint8_t data, uint8_t command, int32_t attempts = 0);
  void SetInputs(uint8_t bits);
  void ShowESerNum();
  bool WriteESerNum(std::span<const uint8_t, 8> number);
  void PowerSupplyCycle();
  void OtherCycle();
  void InputStep();
  void Wait(int ms) {
    if (wait) wait(ms);
  }

  LineBlockFrame frame_;
  CellsWrite serial_write_ = CellsWrite::kWritten;
  devkit::PollCounters counters_{devkit::CountBy::Exchange};
  uint8_t a1_ = 0, a2_ = 0;
  bool identified_ = false;
  int input_count_ = kChannels;
  int input_index_ = 0;
  std::array<bool, kChannels> input_on_{};
  std::array<bool, kChannels> input_visible_{};
  std::array<std::string, kChannels> value_texts_;
  std::array<std::string, kChannels> voltage_texts_;
  std::array<bool, kChannels> relay_on_{};
  std::array<bool, kChannels> relay_visible_{};
  std::string temperature_text_;
  bool temperature_visible_ = true;
  std::string line_voltage_text_;
  bool line_voltage_visible_ = true;
  std::string mains_voltage_text_;
  std::string serial_text_;
  std::string date_text_;
  std::string eser_text_;
  uint8_t eser_[8] = {};
  bool pulse_ = false;
};

}  // namespace lines
