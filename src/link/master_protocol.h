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

// One master command as the connections make it: the two answers (0xFFFF
// each when none came) and the connection error code the command ends with:
// 0, 19 when the write failed, 29 when the master was silent, or
// `garbled_code` when the answer bytes came with line errors.
int32_t Command(COM& port, uint8_t address, uint8_t data, uint8_t command, int32_t garbled_code,
                uint16_t* answer1, uint16_t* answer2);

}  // namespace master
