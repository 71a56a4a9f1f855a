#pragma once
// The program-wide keyboard state byte (ShiftState, foundation/list_text.h)
// of a key event's modifiers: the one conversion of the windows that keep it.

#include <Qt>
#include <cstdint>

#include "foundation/list_text.h"

namespace foundation {

inline uint8_t KeyboardStateBits(Qt::KeyboardModifiers modifiers) {
  uint8_t bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= kShiftBit;
  if (modifiers & Qt::AltModifier) bits |= kAltBit;
  if (modifiers & Qt::ControlModifier) bits |= kCtrlBit;
  return bits;
}

}  // namespace foundation
