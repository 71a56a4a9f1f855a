#pragma once
// The ЗМИ panel block's window without its widgets: seven buttons, seven
// lamps and a buzzer, each lamp and the buzzer in one of four modes set by
// an on bit and a blink bit (bit i of the on and blink bytes for lamp
// i + 1, bit 7 for the buzzer), and the built-in temperature sensor. A
// click steps a lamp (or the buzzer) off -> blink only -> on only -> on and
// blink -> off; the next poll cycle writes both bytes and reads them back.
// A display step every 50 ms blinks the lamps on the screen as the block
// blinks its own. Poll cycles are counted one each, and the window keeps
// no busy flag.

#include <array>
#include <cstdint>
#include <string>

#include "lines/block_colours.h"
#include "lines/line_block_frame.h"

namespace lines {

class ZmiTest {
 public:
  static constexpr int kTimerMs = 500;
  static constexpr int kDisplayMs = 50;
  static constexpr int kLamps = 7;
  static constexpr uint8_t kBuzzerBit = 0x80;

  explicit ZmiTest(uint8_t address);

  // The identity read; the caption ("ЗМИ без ID" when the ID did not come).
  std::string Open();
  // One poll cycle.
  void Tick();
  // One display step (every 50 ms).
  void DisplayTick();
  // A click on lamp `index` (0..6) or on the buzzer button: refused (the
  // hint says so) while the lamps were never read; written at the next
  // cycle over the bytes read again just before.
  void ClickLamp(int index);
  void ClickBuzzer();

  // The next (on, blink) pair of a click on the lamp of bit `m`.
  static void Step(uint8_t m, uint8_t* on, uint8_t* blink);
  // "Выключен", "Редкий бип", "Включен" or "Частый бип" of bit 7.
  static const char* BuzzerText(uint8_t on, uint8_t blink);
  // "T= %d °C" of a signed temperature byte.
  static std::string TemperatureText(uint8_t a2);

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  uint8_t on_byte() const { return on_; }
  uint8_t blink_byte() const { return blink_; }
  bool write_pending() const { return pending_; }
  const std::array<bool, kLamps>& buttons() const { return buttons_; }
  // The lamp's colour on the screen: red or the scroll-bar colour.
  const std::array<Colour, kLamps>& lamps() const { return lamps_; }
  const std::string& temperature_text() const { return temperature_text_; }
  const std::string& buzzer_text() const { return buzzer_text_; }

 private:
  LineBlockFrame frame_;
  void Click(uint8_t m);

  uint8_t on_ = 0;
  uint8_t blink_ = 0;
  bool pending_ = false;
  // The lamps were read in this visit; the bits clicked since the last write.
  bool lamps_read_ = false;
  uint8_t changed_ = 0;
  std::array<int, kLamps> counters_{};
  std::array<bool, kLamps> buttons_{};
  std::array<Colour, kLamps> lamps_{};
  std::string temperature_text_;
  std::string buzzer_text_;
};

}  // namespace lines
