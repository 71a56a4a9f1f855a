#pragma once
// The ТУО-Р relay unit's test window without its widgets: four relays the
// operator switches, four contact inputs, the lid, the temperature and the
// line voltage once a second, the serial number of the temperature sensor
// and the link quality counted per exchange.

#include <array>
#include <cstdint>
#include <string>

#include "lines/line_block_frame.h"

namespace multiline {

// What one relay's button and picture show.
struct TuorRelayView {
  enum Picture { kNone, kOn, kOff };
  std::string caption;
  bool down = false;
  Picture picture = kNone;
};

// A text on its background colour.
struct TuorField {
  std::string text;
  lines::Colour colour = lines::Colour::kButtonFace;
};

class TuorTest {
 public:
  static constexpr int kTimerMs = 1050;
  static constexpr int kSerialExchanges = 16;

  explicit TuorTest(uint8_t address);
  // The identity and the serial number; the caption.
  std::string Open();
  void Tick();
  // The button of relay k (1..4) clicked to `down` (switch on); false when
  // the exchange failed and the button goes back.
  bool RelayClick(int k, bool down);

  static std::string TemperatureText(uint8_t byte, lines::Colour* colour);
  static std::string VoltageText(uint8_t code);
  // success x 100 / total, 100 from 99 on; 0 before an exchange.
  static int Quality(uint32_t successes, uint32_t errors);

  const std::array<TuorRelayView, 4>& relays() const { return relays_; }
  const std::array<TuorField, 4>& inputs() const { return inputs_; }
  const TuorField& lid() const { return lid_; }
  const TuorField& temperature() const { return temperature_; }
  const TuorField& voltage() const { return voltage_; }
  const TuorField& serial() const { return serial_; }
  int quality() const { return Quality(successes_, errors_); }
  const std::string& panel0() const { return panel0_; }
  const std::string& panel1() const { return panel1_; }
  bool bar_yellow() const { return bar_yellow_; }
  uint32_t successes() const { return successes_; }
  uint32_t errors() const { return errors_; }

 private:
  bool Exchange(uint8_t data, uint8_t command);
  void Failed(const char* panel_text);
  void ShowRelays(uint8_t state);

  lines::LineBlockFrame frame_;
  uint8_t answer1_ = 0;
  uint8_t answer2_ = 0;
  uint32_t shown_ = 0;
  bool shown_once_ = false;
  bool refresh_ = false;
  uint32_t successes_ = 0;
  uint32_t errors_ = 0;
  std::array<TuorRelayView, 4> relays_{};
  std::array<TuorField, 4> inputs_{};
  TuorField lid_;
  TuorField temperature_;
  TuorField voltage_;
  TuorField serial_;
  std::string panel0_;
  std::string panel1_;
  bool bar_yellow_ = false;
};

}  // namespace multiline
