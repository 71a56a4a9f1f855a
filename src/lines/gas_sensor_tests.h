#pragma once
// The windows of the three gas-sensing blocks without their widgets: the
// НЗТ1 methane alarm (status bits, temperature and the two control bits),
// the РВК methane analyser (concentration, four converter channels,
// temperature and state, the sensor switch) and the CO sensor (six
// measuring channels and the link check with the controller on every
// tick).

#include <array>
#include <cstdint>
#include <string>

#include "lines/block_colours.h"
#include "lines/line_block_frame.h"

namespace lines {

class NztTest {
 public:
  static constexpr int kTimerMs = 1000;
  // "ГАЗ", "< 75 mA", "> 150 mA", "Авария питания", the test button and
  // "Питание", in the order of their status bits 0..5.
  static constexpr int kIndicators = 6;

  explicit NztTest(uint8_t address);

  // The identity read; the caption ("НЗТ1 без ID" when the ID did not come).
  std::string Open();
  // One poll round with the state of "Тест датчика" and "Питание датчика".
  void Tick(bool sensor_test, bool sensor_power);

  // The data byte of command 1: bit 1 the test, bit 0 the power switched off.
  static uint8_t ControlData(bool sensor_test, bool sensor_power);
  // The indicator colours of a status byte.
  static std::array<Colour, kIndicators> IndicatorColours(uint8_t status);

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  const std::array<Colour, kIndicators>& indicators() const { return indicators_; }
  const std::string& state_text() const { return state_text_; }
  const std::string& temperature_text() const { return temperature_text_; }

 private:
  LineBlockFrame frame_;
  std::array<Colour, kIndicators> indicators_;
  std::string state_text_;
  std::string temperature_text_;
};

class RvkTest {
 public:
  static constexpr int kTimerMs = 1000;
  static constexpr uint32_t kSpacingMs = 999;
  static constexpr int kChannels = 4;

  explicit RvkTest(uint8_t address);

  // The identity read and, after it, the sensor's switch state (command 4);
  // the caption ("РВК без ID" when the ID did not come).
  std::string Open();
  // One poll round; stops at the first failure.
  void Tick();

  // "Включить датчик": the operator's choice, sent with commands 1 and 2;
  // the opening and the first state read set it from the block.
  bool sensor_on() const { return sensor_on_; }
  void SetSensorOn(bool on) { sensor_on_ = on; }

  // " %НКПР=%.1f" of the two concentration bytes (signed, tenths).
  static std::string ConcentrationText(uint8_t high, uint8_t low);
  // The value text of converter channel 0..3 for its 16-bit code.
  static std::string ChannelText(int channel, uint16_t code);

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  const std::string& concentration_text() const { return concentration_text_; }
  const std::array<std::string, kChannels>& channel_texts() const { return channel_texts_; }
  const std::string& temperature_text() const { return temperature_text_; }
  const std::string& state_text() const { return state_text_; }

 private:
  bool ReadChannel(int channel);

  LineBlockFrame frame_;
  bool sensor_on_ = false;
  bool state_seen_ = false;
  std::string concentration_text_;
  std::array<std::string, kChannels> channel_texts_;
  std::string temperature_text_;
  std::string state_text_;
};

class CoTest {
 public:
  static constexpr int kTimerMs = 1000;
  static constexpr uint32_t kSpacingMs = 99;
  static constexpr int kChannels = 6;
  static constexpr int kSliderDefault = 30;

  explicit CoTest(uint8_t address);

  // The identity read; the caption ("датчик СО" when the ID did not come).
  std::string Open();
  // One timer tick: the link check, then the measurement cycle unless one
  // runs or the last ended 99 ms ago or less.
  void Tick();

  // "%.1f mV" of a channel code, its hint "0x %X ".
  static std::string ChannelText(uint16_t code);
  static std::string ChannelHint(uint16_t code);
  // "%.2f В  (%i)" of the threshold slider's position.
  static std::string SliderText(int position);

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  Colour link_colour() const { return link_colour_; }
  const std::string& link_hint() const { return link_hint_; }
  const std::array<std::string, kChannels>& channel_texts() const { return channel_texts_; }
  const std::array<std::string, kChannels>& channel_hints() const { return channel_hints_; }

 private:
  void CheckLink();

  LineBlockFrame frame_;
  bool link_phase_ = false;
  Colour link_colour_ = Colour::kLime;
  std::string link_hint_ = "Связь с ФНВ";
  std::array<std::string, kChannels> channel_texts_;
  std::array<std::string, kChannels> channel_hints_;
};

}  // namespace lines
