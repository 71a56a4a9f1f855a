#include "link/master_protocol.h"

#include "platform/ticks.h"

namespace master {

Result Exchange(COM& port, uint8_t address, uint8_t data, uint8_t command, uint8_t answers[2], uint32_t answer_ms) {
  port.PurgeAll();
  const uint8_t triple[3] = {address, data, command};
  if (!port.Write(triple, 3)) return Result::kWriteFailed;
  int got = 0;
  const uint32_t start = sys::GetTickCount();
  for (;;) {
    if (port.Read(answers + got, 1)) {
      if (++got == 2) break;
      continue;
    }
    if (sys::GetTickCount() - start >= answer_ms) break;
    // A port that reports "nothing" at once must not spin the processor.
    sys::Sleep(1);
  }
  if (got < 2) return Result::kSilent;
  if (port.HasLineErrors()) return Result::kLineErrors;
  return Result::kAnswered;
}

}  // namespace master
