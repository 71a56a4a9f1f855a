#pragma once
// Millisecond clock and sleep in the form the exchange code was written for.

#include <cstdint>

namespace sys {

// Milliseconds of a monotonic clock, wrapping at 2^32 like GetTickCount;
// differences are taken as unsigned 32-bit values.
uint32_t GetTickCount();

// Monotonic milliseconds without the wrap, for measuring durations.
uint64_t GetTickCount64();

void Sleep(uint32_t ms);

// A pause between requests as Sleep makes it, but cut short once the
// window whose waits are pumped has ended (platform/wait_pump.h): false
// then, and the caller sends nothing more.
bool PauseUnlessStopped(uint32_t ms);

}  // namespace sys
