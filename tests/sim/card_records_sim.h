#pragma once
// The SDHC card behind a classic controller, as the talk-recordings window
// reads it: the controller's write block of command 225 (5 data bytes: what,
// 32-bit value) is acknowledged as any write block, and the card's answer
// follows straight on the line:
//   1 s        ->  1, 2, s, the sector's 512 bytes, sum of the 516 bytes from s
//   254 0...   ->  254, the card's size in sectors, sum of its 4 bytes
//   3 0...     ->  3, the record count, sum of its 4 bytes
// Slots of 9375 sectors; a slot holds a record when one was put there.
//
// Faults (the shared words): silent (no answer after the acknowledgement),
// wrong-checksum, wrong-address (another sector's echo), short (the last
// byte missing), garbled (another marker byte); for the first `count`
// answers (-1: all).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/controller_sim.h"

namespace sim {

class CardRecordsSim {
 public:
  enum class Fault { kNone, kSilent, kWrongChecksum, kWrongAddress, kShort, kGarbled };

  explicit CardRecordsSim(uint32_t size_sectors = 937500) : size_(size_sectors) {}

  // Makes `controller` take command 225 and hand its answers here.
  void Install(ControllerSim& controller);
  // What the line carries back for these bytes: the controller's answers
  // and, after an acknowledged card request, the card's answer.
  std::vector<uint8_t> Feed(ControllerSim& controller, const std::vector<uint8_t>& bytes);

  void SetFault(Fault fault, int count = -1);
  void SetSize(uint32_t sectors);
  void SetCount(uint32_t count);
  // A record in `slot`: its header and `sectors` talk sectors of mu-law
  // bytes (byte i of the talk is (i * 7) & 0xFF).
  void PutRecord(uint32_t slot, uint16_t sectors, uint32_t start_seconds, const std::string& subscriber,
                 const std::string& panel);
  std::vector<uint8_t> Sector(uint32_t sector);
  // The card's answer to a request's 5 data bytes.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  int Requests();

 private:
  std::mutex mutex_;
  uint32_t size_;
  uint32_t count_ = 0;
  std::map<uint32_t, std::vector<uint8_t>> headers_;  // by slot
  std::vector<uint8_t> pending_;
  Fault fault_ = Fault::kNone;
  int fault_count_ = 0;
  int requests_ = 0;
};

}  // namespace sim
