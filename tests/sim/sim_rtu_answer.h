#pragma once
// What the simulated Modbus RTU lines of several devices share: the CRC,
// the collision of answers given at once, and the faults played on an
// answer, among them those of a write's answer (over TCP too).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// CRC-16/Modbus of count bytes.
uint16_t RtuCrc(const uint8_t* bytes, size_t count);

// The frame the line carries when every device of `answers` (each without
// its CRC, at least one) answers at once: the first answer with its CRC and,
// when there are more, the bytes of all ORed together within the first's
// length, the CRC made not to match.
std::vector<uint8_t> RtuCollidedAnswer(const std::vector<std::vector<uint8_t>>& answers);

// Plays `fault` on a whole answer (with its CRC) while fault_count is not 0,
// counting a positive fault_count down (-1: for ever): silent empties it,
// late waits late_ms first, wrong-checksum spoils the CRC, short drops the
// last byte, wrong-address and garbled change the address or the function
// under a fresh CRC. Fault is an enum with those members and kNone.
template <class Fault>
void PlayRtuFault(Fault fault, int& fault_count, int late_ms, std::vector<uint8_t>& answer) {
  const bool faulty = fault != Fault::kNone && fault_count != 0;
  if (faulty && fault_count > 0) --fault_count;
  if (!faulty) return;
  const auto recrc = [&] {
    const uint16_t c = RtuCrc(answer.data(), answer.size() - 2);
    answer[answer.size() - 2] = static_cast<uint8_t>(c & 0xFF);
    answer.back() = static_cast<uint8_t>(c >> 8);
  };
  switch (fault) {
    case Fault::kSilent: answer.clear(); break;
    case Fault::kLate: ::usleep(static_cast<useconds_t>(late_ms) * 1000); break;
    case Fault::kWrongChecksum: answer.back() ^= 1; break;
    case Fault::kShort: answer.pop_back(); break;
    case Fault::kWrongAddress: answer[0] = static_cast<uint8_t>(answer[0] + 1); recrc(); break;
    case Fault::kGarbled: answer[1] = static_cast<uint8_t>(answer[1] ^ 0x01); recrc(); break;
    default: break;
  }
}

// Faults of the answer to a write (functions 5, 6 and 16), which is carried
// out all the same: the echo names the next register (or start), another
// value (the other coil state, the register value with its high byte
// inverted) or one register less (function 16); or the answer of the write
// before comes in this one's place, as a late answer would.
enum class EchoFault { kNone, kOtherRegister, kOtherValue, kOfWriteBefore };

// `pdu` is an answer's function and data. When it is the echo of a write
// (function 5, 6 or 16 and four data bytes) it is kept in `before` for the
// next write, and `fault` is played on it; other answers are left alone.
void PlayEchoFault(EchoFault fault, std::vector<uint8_t>& pdu, std::vector<uint8_t>& before);

}  // namespace sim
