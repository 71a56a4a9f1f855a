#pragma once
// The УО level-electrode block's test window without its widgets: the
// electrodes and rods, the level states and the temperature after each
// tick, over the line-block frame (link lamp, serial-number block).

#include <array>
#include <cstdint>
#include <string>

#include "lines/line_block_frame.h"

namespace lines {

class UoTest {
 public:
  static constexpr int kTimerMs = 500;

  explicit UoTest(uint8_t address);
  // The identity read of the opening; the caption ("УО" without an ID).
  std::string Open();
  // One poll tick.
  void Tick();

  LineBlockFrame& frame() { return frame_; }
  const LineBlockFrame& frame() const { return frame_; }
  // Labels e1..e6, rods s1..s7, levels u1..u4.
  const std::array<Colour, 6>& electrodes() const { return electrodes_; }
  const std::array<Colour, 7>& rods() const { return rods_; }
  const std::array<Colour, 4>& levels() const { return levels_; }
  const std::string& temperature_text() const { return temperature_text_; }
  Colour temperature_colour() const { return temperature_colour_; }

 private:
  LineBlockFrame frame_;
  std::array<Colour, 6> electrodes_;
  std::array<Colour, 7> rods_;
  std::array<Colour, 4> levels_;
  std::string temperature_text_ = "TMPR";
  Colour temperature_colour_ = Colour::kButtonFace;
};

}  // namespace lines
