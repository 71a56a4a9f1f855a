/*
 * Computes the Modbus RTU checksum and makes the answers a healthy single device would not give.
 * RtuCollidedAnswer returns a whole frame with its checksum, while PlayEchoFault works on function
 * and data alone and keeps the last write's echo in the caller's buffer between calls.
 */
#include "sim/sim_rtu_answer.h"

namespace sim {

uint16_t RtuCrc(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> RtuCollidedAnswer(const std::vector<std::vector<uint8_t>>& answers) {
  std::vector<uint8_t> answer = answers[0];
  const uint16_t crc = RtuCrc(answer.data(), answer.size());
  answer.push_back(static_cast<uint8_t>(crc & 0xFF));
  answer.push_back(static_cast<uint8_t>(crc >> 8));
  if (answers.size() > 1) {
    // A collision: the line carries the bits of every answer at once.
    for (size_t k = 1; k < answers.size(); ++k)
      for (size_t i = 0; i < answers[k].size() && i < answer.size() - 2; ++i) answer[i] |= answers[k][i];
    // Identical answers ORed together leave the first unchanged and its CRC still right, so the
    // last byte is altered to make the collision show.
    if (RtuCrc(answer.data(), answer.size() - 2) == static_cast<uint16_t>(answer[answer.size() - 2] | answer.back() << 8))
      answer.back() ^= 0x5A;
  }
  return answer;
}

void PlayEchoFault(EchoFault fault, std::vector<uint8_t>& pdu, std::vector<uint8_t>& before) {
  if (pdu.size() != 5 || (pdu[0] != 5 && pdu[0] != 6 && pdu[0] != 16)) return;
  // Copied before the fault is played, so the next write finds the true echo; the first write has
  // none before it and goes out unchanged.
  const std::vector<uint8_t> own = pdu;
  const auto put = [&pdu](size_t at, uint16_t value) {
    pdu[at] = static_cast<uint8_t>(value >> 8);
    pdu[at + 1] = static_cast<uint8_t>(value);
  };
  const uint16_t address = static_cast<uint16_t>(pdu[1] << 8 | pdu[2]);
  const uint16_t value = static_cast<uint16_t>(pdu[3] << 8 | pdu[4]);
  switch (fault) {
    case EchoFault::kOtherRegister: put(1, static_cast<uint16_t>(address + 1)); break;
    // Function 16 echoes a count, so 3 becomes 2; a coil's 0xFF00 becomes 0, and a register's
    // 0x1234 becomes 0xED34.
    case EchoFault::kOtherValue: put(3, pdu[0] == 16 ? static_cast<uint16_t>(value - 1) : value ^ 0xFF00); break;
    case EchoFault::kOfWriteBefore:
      if (!before.empty()) pdu = before;
      break;
    default: break;
  }
  before = own;
}

}  // namespace sim
