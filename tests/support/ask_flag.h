#pragma once
// Program-wide settings that a test changes and gives back: Setting for any
// of them, AskFlag for the retry question of the block exchanges
// (AskOnRetryExhausted).

#include <cstdint>

#include "link/controller_connection.h"

namespace testsupport {

// Sets `ref` to `value` for the lifetime of the object.
template <typename T>
struct Setting {
  Setting(T& ref, T value) : ref(ref), saved(ref) { ref = value; }
  ~Setting() { ref = saved; }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;
  T& ref;
  T saved;
};

struct AskFlag : Setting<uint8_t> {
  explicit AskFlag(uint8_t v) : Setting(AskOnRetryExhausted, v) {}
};

}  // namespace testsupport
