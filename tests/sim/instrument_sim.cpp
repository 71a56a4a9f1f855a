#include "sim/instrument_sim.h"

#include <cstring>
#include <memory>

namespace sim {

std::vector<uint8_t> LbneAnswer(const std::vector<uint8_t>& request, InstrumentFault fault) {
  if (fault == InstrumentFault::kSilent || request.size() != 16 || std::memcmp(request.data(), "VORTAN_FIND_2", 13)) {
    return {};
  }
  std::vector<uint8_t> state(136, 0);
  state[0] = 'I';
  state[2] = 0x84;
  for (size_t i = 3; i < 135; ++i) state[i] = static_cast<uint8_t>(i);
  uint8_t sum = 0;
  for (size_t i = 0; i < 135; ++i) sum = static_cast<uint8_t>(sum + state[i]);
  state[135] = static_cast<uint8_t>(-sum);  // the whole record sums to 0
  if (fault == InstrumentFault::kBadChecksum) state[135] ^= 1;
  if (fault == InstrumentFault::kShort) state.resize(100);
  return state;
}

std::vector<uint8_t> Tem106Answer(const std::vector<uint8_t>& request, uint8_t address, uint32_t serial,
                                  InstrumentFault fault) {
  if (fault == InstrumentFault::kSilent || request.size() < 7 || request[0] != 0x55 || request[1] != address) {
    return {};
  }
  if (request.size() == 7) {
    std::vector<uint8_t> answer(14, 0);
    std::memcpy(answer.data() + 6, fault == InstrumentFault::kBadChecksum ? "XXX-" : "TEM-", 4);
    return answer;
  }
  std::vector<uint8_t> answer(19, 0);
  answer[6] = static_cast<uint8_t>(serial >> 24);
  answer[7] = static_cast<uint8_t>(serial >> 16);
  answer[8] = static_cast<uint8_t>(serial >> 8);
  answer[9] = static_cast<uint8_t>(serial);
  return answer;
}

std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> Tem106Line(std::set<uint8_t> addresses) {
  auto pending = std::make_shared<std::vector<uint8_t>>();
  return [pending, addresses](const std::vector<uint8_t>& chunk) {
    pending->insert(pending->end(), chunk.begin(), chunk.end());
    if (pending->size() < 7) return std::vector<uint8_t>{};
    const std::vector<uint8_t> request(pending->begin(), pending->begin() + 7);
    pending->clear();
    for (uint8_t a : addresses) {
      std::vector<uint8_t> answer = Tem106Answer(request, a, 1000u + a, InstrumentFault::kNone);
      if (!answer.empty()) return answer;
    }
    return std::vector<uint8_t>{};
  };
}

}  // namespace sim
