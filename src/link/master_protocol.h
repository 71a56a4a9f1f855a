#pragma once
// The line master's protocol on a byte port: three bytes (line address,
// data, command) in one write, two answer bytes back within 100 ms. Shared by
// the connections that talk to a line master directly (FNV-T, the MZR kinds
// and the FNV-M family).

#include <cstdint>

#include "foundation/serial_port.h"

namespace master {

enum class Result { kAnswered, kWriteFailed, kSilent, kLineErrors };

inline constexpr uint32_t kAnswerMs = 100;

// Empties the port's queues, writes the triple and reads the two answers,
// asking again until they come or `answer_ms` have passed. The wait runs
// on the line clock (link/line_exchange.h).
Result Exchange(COM& port, uint8_t address, uint8_t data, uint8_t command, uint8_t answers[2],
                uint32_t answer_ms = kAnswerMs);

}  // namespace master
