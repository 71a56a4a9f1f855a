#pragma once
// The fire and guard panel's line test without its widgets: the panel sits
// behind an МЗР line adapter on its current loop. In link mode each poll
// sends the next of the test bytes 0x00, 0x80, 0x55, 0xFF through the
// adapter and checks the echo of the byte before (a one-step pipeline),
// counting requests, missing and wrong answers and keeping a quality per
// test byte; in state mode it asks the panel for its status (0x14) and
// shows its eight status bits. Poll cycles are counted one each.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devkit/poll_counters.h"
#include "lines/block_colours.h"
#include "lines/line_block_frame.h"

namespace lines {

class UvlTest {
 public:
  static constexpr int kLinkMs = 200;
  static constexpr int kStateMs = 1000;
  static constexpr std::array<uint8_t, 4> kTestBytes{0x00, 0x80, 0x55, 0xFF};

  explicit UvlTest(uint8_t address);

  // The identity read and the first byte into the loop; the caption ("Пульт"
  // when the ID did not come).
  std::string Open();
  void Tick();
  // "Состояние пульта" (true) or "Связь с пультом" (false).
  void SetStateMode(bool state);
  bool state_mode() const { return state_mode_; }
  int interval_ms() const { return state_mode_ ? kStateMs : kLinkMs; }

  // The status bits of a status answer (4 bytes: 0x14, bits, a second byte,
  // the sum of the two); none for a wrong one.
  static std::optional<uint8_t> StatusBits(std::span<const uint8_t> answer);
  // The next quality of a test byte after a request.
  static double NextQuality(double quality, bool failed);

  const std::string& identity_text() const { return identity_text_; }
  const std::string& hint() const { return hint_; }
  const std::string& status_text() const { return counters_.status_text(); }
  uint32_t exchanges() const { return counters_.exchanges(); }
  uint32_t errors() const { return counters_.errors(); }
  uint32_t requests() const { return requests_; }
  uint32_t no_answers() const { return no_answers_; }
  uint32_t wrong_answers() const { return wrong_answers_; }
  uint8_t expected() const { return expected_; }
  const std::string& link_text() const { return link_text_; }
  const std::array<double, 4>& qualities() const { return qualities_; }
  // Lamp i: red for a 0 bit (active), grey for a 1 bit.
  const std::array<Colour, 8>& lamps() const { return lamps_; }

 private:
  void Fail(const char* text);
  void LinkCycle();
  void StateCycle();
  void FillLoop();

  LineBlockFrame frame_;
  devkit::PollCounters counters_{devkit::CountBy::Cycle};
  std::string identity_text_;
  std::string hint_;
  bool state_mode_ = false;
  uint32_t requests_ = 0;
  uint32_t no_answers_ = 0;
  uint32_t wrong_answers_ = 0;
  uint8_t expected_ = 0;
  std::string link_text_;
  std::array<double, 4> qualities_{};
  std::array<Colour, 8> lamps_{};
};

}  // namespace lines
