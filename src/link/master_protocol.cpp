#include "link/master_protocol.h"

#include "link/line_exchange.h"

namespace master {

Result Exchange(COM& port, uint8_t address, uint8_t data, uint8_t command, uint8_t answers[2], uint32_t answer_ms) {
  port.PurgeAll();
  const uint8_t triple[3] = {address, data, command};
  if (!port.Write(triple, 3)) return Result::kWriteFailed;
  int got = 0;
  const uint32_t start = line::LineNow();
  for (;;) {
    if (port.Read(answers + got, 1)) {
      if (++got == 2) break;
      continue;
    }
    if (line::LineNow() - start >= answer_ms) break;
    // A port that reports "nothing" at once must not spin the processor.
    line::LineSleep(1);
  }
  if (got < 2) return Result::kSilent;
  if (port.HasLineErrors()) return Result::kLineErrors;
  return Result::kAnswered;
}

}  // namespace master
