/*
 * Compares the edited frame with a copy of what was last sent and turns the first difference into
 * one write step. The caller gets the step from NextLiveWrite, sends the LiveWriteValues and, on
 * success, calls MarkLiveWriteSent, so the next comparison finds what remains.
 */
#include "lighting/dmx_live_write.h"

#include <algorithm>
#include <cstdlib>

namespace lighting {

namespace {
constexpr int kLiveRunLimit = 200;
}

DmxLiveWrite NextLiveWrite(const DMX512FRAME& frame, const DMX512FRAME& sent) {
  DmxLiveWrite step;
  if (frame.Len != sent.Len) {
    // Carries no registers, so MarkLiveWriteSent copies nothing for it; this answer repeats until
    // the caller brings `sent` up to date.
    step.kind = DmxLiveWrite::kWholeFrame;
    return step;
  }
  const int len = std::min<int>(frame.Len, kDmxChannels);
  int a = 0;
  while (a < len && frame.Value[static_cast<size_t>(a)] == sent.Value[static_cast<size_t>(a)]) ++a;
  if (a >= len) return step;
  int b = a;
  while (b + 1 < len && frame.Value[static_cast<size_t>(b + 1)] != sent.Value[static_cast<size_t>(b + 1)]) ++b;
  const int c = std::min(b - a + 1, kLiveRunLimit);
  step.first_register = static_cast<uint16_t>(a / 2);
  if (c == 1) {
    step.kind = DmxLiveWrite::kOneRegister;
    step.registers = 1;
  } else {
    step.kind = DmxLiveWrite::kRegisters;
    // Rounded down: changes in channels 5..9 give c = 5, first register 2 and two registers,
    // channels 4..7; channels 8 and 9 follow next time.
    step.registers = static_cast<uint16_t>(c / 2);
  }
  return step;
}

std::vector<uint16_t> LiveWriteValues(const DMX512FRAME& frame, const DmxLiveWrite& step) {
  std::vector<uint16_t> values;
  for (int r = 0; r < step.registers; ++r) {
    const size_t low = 2u * (step.first_register + static_cast<size_t>(r));
    if (low + 1 >= static_cast<size_t>(kDmxChannels)) break;  // 256 registers at most
    values.push_back(static_cast<uint16_t>(frame.Value[low] | frame.Value[low + 1] << 8));
  }
  return values;
}

void MarkLiveWriteSent(const DMX512FRAME& frame, const DmxLiveWrite& step, DMX512FRAME& sent) {
  const size_t from = 2u * step.first_register;
  const size_t to = std::min<size_t>(from + 2u * step.registers, kDmxChannels);
  for (size_t i = from; i < to; ++i) sent.Value[i] = frame.Value[i];
}

std::string DmxFileNameWithExtension(const std::string& name, const std::string& extension) {
  // The size test comes first because the unsigned subtraction would wrap for a short name.
  if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    return name;
  return name + extension;
}

}  // namespace lighting
