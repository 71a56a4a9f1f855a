#pragma once
// The KTF-1 lift control board on its serial line, written from the board's
// protocol: every request is three bytes (command, two parameters), with no
// framing or sum; the board answers
//   8D 5A ED   one byte (0x8D): wake-up
//   84 a b     EPROM cells a..b
//   94 c v     writes cell c := v, one byte (0x94)
//   85 FF FF   its fault codes, most recent first, then 99
//   95 40 40   erases the fault list, one byte (0x95)
//   88 FF FF   status: cell 37 + 10 bytes
//   82 3B 3B   one byte (`restart_answer`)
//   92 3B v    one byte (0x92)
// Faults: silent, late (the answer after late_ms), short (the answer cut to
// its first five bytes; a one-byte answer is lost), garbled (every answer
// byte inverted), and `overflow`: every answer padded to 200 bytes.

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace sim {

class Ktf1BoardSim {
 public:
  enum class Fault { kNone, kSilent, kLate, kShort, kGarbled, kOverflow };

  Ktf1BoardSim();

  // Takes the bytes that arrived and gives the answer to send back (the
  // answers of every request completed by them).
  std::vector<uint8_t> Feed(std::span<const uint8_t> bytes);

  // State, under the lock when a responder thread runs.
  std::mutex mutex;
  std::array<uint8_t, 100> eprom{};
  std::vector<uint8_t> status;   // the status bytes; padded or cut to cell 37 + 10
  std::vector<uint8_t> faults;   // codes, most recent first
  uint8_t restart_answer = 0x90;
  // A write of this cell is answered but not done (-1: none).
  int ignore_write_cell = -1;
  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers the fault affects (-1: all)
  int late_ms = 800;
  // Every request taken, in order.
  std::vector<std::array<uint8_t, 3>> requests;

 private:
  std::vector<uint8_t> Answer(const std::array<uint8_t, 3>& request);
  std::vector<uint8_t> pending_;
};

}  // namespace sim
