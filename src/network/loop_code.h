#pragma once
// The resistance a loop threshold code of an Ethernet loop block stands
// for, as the loop threshold dialog shows it.

#include <cstdint>

namespace network {

// x = code x 20.346 / 255 volts in single precision; 65535 from 20 V up,
// else 1000 x / (20.346 - x) ohms, truncated.
int32_t LoopCodeToOhms(uint8_t code);

}  // namespace network
