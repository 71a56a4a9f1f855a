#pragma once
// The apartment radio block TDV-K on its serial line, written from its
// byte commands: 'S' 0xAC is answered with the status byte and its
// complement; 'E' address count check with the address, the bytes and the
// complement of the sum of both; 'W' address value check and 'R' 0xAD with
// 'Y' 0xA6; '1' high low check with the transceiver's answer word and the
// complement of its two bytes' sum. A request whose check byte is not the
// complement of the sum of its bytes gets no answer.
// Faults: silent, late (late_ms), wrong-checksum (the answer's last byte
// one off), wrong-address (an EPROM answer names the next address), short
// (the answer's first half only), garbled (every byte inverted).

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace sim {

class TdvkBlockSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  TdvkBlockSim();
  std::vector<uint8_t> Feed(std::span<const uint8_t> bytes);

  std::mutex mutex;
  uint8_t status = 0x12;
  // When set, the status answer as it stands (a broken complement).
  std::optional<std::array<uint8_t, 2>> status_answer;
  // When set, the answer to 'R' (the block's 'Y' 0xA6 otherwise).
  std::optional<std::array<uint8_t, 2>> restart_answer;
  std::array<uint8_t, 256> eprom{};
  uint16_t trc_answer = 0x0123;
  Fault fault = Fault::kNone;
  int fault_count = -1;
  // Answers given whole before the fault applies.
  int fault_skip = 0;
  int late_ms = 900;
  // Every whole request taken, and the EPROM writes (address, value).
  std::vector<std::vector<uint8_t>> requests;
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  int restarts = 0;

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> pending_;
};

// A block's EPROM as it leaves the factory: the radio bytes set up, the
// password "58302947" with its check byte, 5 s, one send, 1 hour.
std::array<uint8_t, 256> TdvkFactoryEprom();

}  // namespace sim
