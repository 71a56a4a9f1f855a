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
    if (RtuCrc(answer.data(), answer.size() - 2) == static_cast<uint16_t>(answer[answer.size() - 2] | answer.back() << 8))
      answer.back() ^= 0x5A;
  }
  return answer;
}

}  // namespace sim
