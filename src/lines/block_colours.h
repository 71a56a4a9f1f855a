#pragma once
// Colours the line-block windows paint their lamps and labels with, as
// colour values with red in the low byte and blue in the high byte; the
// system colours carry the high byte 0xFF and the index of the system
// colour. The windows turn them into screen colours; the window cores and
// their tests speak only these.

#include <cstdint>

namespace lines {

enum class Colour : uint32_t {
  kBlack = 0x000000,
  kRed = 0x0000FF,
  kGreen = 0x008000,
  kLime = 0x00FF00,
  kYellow = 0x00FFFF,
  kBlue = 0xFF0000,
  kAqua = 0xFFFF00,
  kGrey = 0x808080,
  kNavy = 0x800000,
  kTeal = 0x808000,
  kSilver = 0xC0C0C0,
  kWhite = 0xFFFFFF,
  kLightBlue = 0xFFAAAA,
  kLightRed = 0xDDDDFF,
  kLightGreen = 0xD5FFD5,
  kScrollBar = 0xFF000000,
  kActiveBorder = 0xFF00000A,
  kInactiveBorder = 0xFF00000B,
  kButtonFace = 0xFF00000F,
  kButtonShadow = 0xFF000010,
  kGrayText = 0xFF000011,
  kInfoBackground = 0xFF000018,
};

}  // namespace lines
