#pragma once
// The UV700 lift controller board on its serial line, written from the Host
// Link "RR" read: a request "@", node (two decimal digits), "RR", first
// word and count (four decimal digits each), FCS (XOR of the bytes before
// it, two hex digits), "*", CR is answered "@", node, "RR", the completion
// code (two characters), the words as four hex digits each, FCS, "*", CR.
// A request for another node, or with a wrong FCS, gets no answer.
// Faults: silent, late (late_ms), short (the first ten bytes only),
// garbled (the words' digits replaced by "G"), wrong-checksum (the FCS one
// off), wrong-address (the answer names another node), and on the line:
// lost-byte (a digit of the first word lost after the FCS was made),
// lost-two-bytes (two digits of it lost: as long as an answer without FCS),
// gained-byte (a digit of the first word doubled), other-command (a whole,
// checked answer of the "RD" command).

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace sim {

class Uv700BoardSim {
 public:
  enum class Fault {
    kNone,
    kSilent,
    kLate,
    kShort,
    kGarbled,
    kWrongChecksum,
    kWrongAddress,
    kLostByte,
    kLostTwoBytes,
    kGainedByte,
    kOtherCommand
  };

  std::vector<uint8_t> Feed(std::span<const uint8_t> bytes);

  std::mutex mutex;
  uint8_t node = 0;
  std::string completion = "00";
  // Input registers by number (IR226.. answered from here).
  std::array<uint16_t, 512> registers{};
  Fault fault = Fault::kNone;
  int fault_count = -1;
  int late_ms = 1500;
  std::vector<std::string> requests;

 private:
  std::vector<uint8_t> Answer(const std::string& request);
  std::string pending_;
};

}  // namespace sim
