/*
 * Turns a threshold code into ohms: 128 gives 1007, and 251 upward gives 65535.
 */
#include "network/loop_code.h"

namespace network {

int32_t LoopCodeToOhms(uint8_t code) {
  const float x = static_cast<float>(code) * 0.07978823529411765f;
  if (x >= 20.0f) return 65535;
  const float ohms = 1000.0f * x / (20.346f - x);
  return static_cast<int32_t>(ohms);
}

}  // namespace network
