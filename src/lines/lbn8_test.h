#pragma once
// The ЛБН8 block's test window without its widgets: eight contacts, the
// lid, the Touch Memory contact and the line voltage, polled once a second.

#include <array>
#include <cstdint>
#include <string>

#include "lines/line_block_frame.h"

namespace lines {

class Lbn8Test {
 public:
  static constexpr int kTimerMs = 1000;

  explicit Lbn8Test(uint8_t address);
  // The identity read; the caption ("ЛБН8" without an ID).
  std::string Open();
  void Tick();

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  // Contact n (0..7) open: its picture is the off picture.
  const std::array<bool, 8>& contacts_open() const { return open_; }
  bool contacts_read() const { return contacts_read_; }
  const std::string& tamper_text() const { return tamper_text_; }
  Colour tamper_colour() const { return tamper_colour_; }
  const std::string& tm_text() const { return tm_text_; }
  Colour tm_colour() const { return tm_colour_; }
  const std::string& voltage_text() const { return voltage_text_; }

 private:
  LineBlockFrame frame_;
  std::array<bool, 8> open_{};
  bool contacts_read_ = false;
  std::string tamper_text_;
  Colour tamper_colour_ = Colour::kButtonFace;
  std::string tm_text_;
  Colour tm_colour_ = Colour::kButtonFace;
  std::string voltage_text_;
};

}  // namespace lines
