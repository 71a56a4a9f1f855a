/*
 * Sends one three-byte master command and sorts the outcome: Exchange does the port work, and
 * Command turns its result into a connection error code. Neither repeats a failed command, so
 * repeats belong to the caller.
 */
#include "link/master_protocol.h"

#include "link/controller_connection.h"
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
      // A byte that came leads straight back to Read without a look at the clock, so a second one
      // already queued is still taken.
      continue;
    }
    if (line::LineNow() - start >= answer_ms) break;
    // A port that reports "nothing" at once must not spin the processor.
    line::LineSleep(1);
  }
  // One byte alone counts as silence.
  if (got < 2) return Result::kSilent;
  if (port.HasLineErrors()) return Result::kLineErrors;
  return Result::kAnswered;
}

int32_t Command(COM& port, uint8_t address, uint8_t data, uint8_t command, int32_t garbled_code,
                uint16_t* answer1, uint16_t* answer2) {
  *answer1 = 0xFFFF;
  *answer2 = 0xFFFF;
  uint8_t answers[2] = {0, 0};
  switch (Exchange(port, address, data, command, answers)) {
    case Result::kAnswered:
      *answer1 = answers[0];
      *answer2 = answers[1];
      return zvderr::kOk;
    case Result::kWriteFailed: return zvderr::kNoRs232Exchange;
    case Result::kSilent: return zvderr::kMasterSilent;
    // The received bytes are dropped here: both answers stay 0xFFFF, a value no byte can have.
    case Result::kLineErrors: return garbled_code;
  }
  return zvderr::kUndefined;
}

}  // namespace master
