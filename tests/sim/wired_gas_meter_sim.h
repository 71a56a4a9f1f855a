#pragma once
// IRBAS-UV gas meters on the wire of their M-BUS interface: each request
// is [0] its length L, [1] a command letter, [2..5] the meter address
// little-endian (address = serial number + prefix x 65536, 0 broadcast),
// parameters and a checksum that makes the 8-bit sum of the frame 0; the
// search probe is four bytes (4, '1', 8-bit address, checksum). A meter
// whose address is the request's (the first meter for the broadcast)
// answers: [0] length, [1] 0xFF, [2..5] the request's address, [6] the
// command letter (data instead for 'S'), data, checksum. A probe is
// answered with one byte by the meter whose address is the probe's low
// byte. Written from the meter's protocol, independent of the program's
// frame code.
//
// Faults: silent, wrong-checksum (the checksum plus one), short (the first
// three bytes only), garbled (byte 1 changed, checksum kept), wrong-address
// (bytes 2..5 another address, checksum right); `fault_after` lets that
// many answers through first (a write that fails part-way). With `echo`
// the line returns each request before the answer, as an echoing interface
// does.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

struct WiredGasMeter {
  enum class Fault { kNone, kSilent, kWrongChecksum, kShort, kGarbled, kWrongAddress };

  struct Meter {
    std::array<uint8_t, 256> eprom{};
    std::array<std::array<uint8_t, 256>, 4> ram{};
    uint8_t bank = 0;
    std::array<uint8_t, 5> reading{0x78, 0x56, 0x34, 0x12, 0x00};  // 001234.5678
    int8_t temperature = 21;
    bool half_degree = true;
    uint8_t battery_tenths = 36;
    uint32_t run_hours = 10000;
    uint32_t sabotage_hours = 3;
    uint8_t version = 7;
    uint32_t clock = 0;  // last 't' value
    bool valve_closed = false;
    int initialised = 0;
  };

  std::map<uint32_t, Meter> meters;  // by address
  bool echo = false;
  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers left to spoil; -1 for ever
  int fault_after = 0;   // answers given whole before the fault begins
  int requests = 0;      // requests heard whole with a right checksum

  // A meter with serial PP-NNNN at its address, its three address records set.
  Meter& AddMeter(uint8_t prefix, uint16_t number);
  // Takes the complete requests in `pending` and returns what the line
  // sends back; the rest stays.
  std::vector<uint8_t> Take(std::string& pending);
  // The same for a chunk as it arrives, kept with what came before.
  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk) {
    pending_.append(chunk.begin(), chunk.end());
    return Take(pending_);
  }

 private:
  std::string pending_;
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
};

}  // namespace sim
