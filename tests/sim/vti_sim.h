#pragma once
// A talk-unit controller (ВТИ) with the units of its train line behind it,
// written from the talk-unit serial protocol: requests [code, data...,
// checksum] whose bytes add up to 0 (a request with a wrong sum goes
// unanswered), answers of the command's fixed length. It answers the
// information (0xE0), clock (0xE1), mode (0xE2), panel changes (0xE3) and
// states (0xE4), amplifier (0xE6), relays (0xE8), signals (0xE9), talk
// (0xEA), debug (0xF0), test-control (0xF2), restart (0xF5) and level
// (0xD9, 0xDA) commands, the stream commands (0xDB, 0xDE, 0xDF, 0xE5) and
// SD playback (0xEB), and relays line commands (0xF1) to its units:
// identify (0xFF), version (0xF8, 0xF9), threshold (0xF4, 0xF5), HWID
// (0x4D), memory (0x64, 0x65), restart over the line (0xE5) and jumper
// update (0x1D). Lock `mutex` to change the model while it serves.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <mutex>
#include <vector>

#include "sim/vti_storage_sim.h"

namespace sim {

struct VtiLineUnit {
  uint8_t type = 0x77;  // 8 a ВТИ, 0x77 a ЛЗИ
  uint8_t major = 1;
  uint8_t minor = 5;
  uint8_t build = 3;
  uint8_t threshold = 24;
  uint8_t hwid[2] = {0x12, 0x34};
  uint8_t memory[256] = {};
  uint8_t memory_address = 0;
  bool never_done = false;  // the flags never say the sub-command was carried out
  // Sub-commands whose flags say they were not carried out (the others
  // are), e.g. the memory read 0x64 while the writes still go through.
  std::set<uint8_t> undone;
  int restarts = 0;
};

struct VtiChange {
  uint8_t row = 0xFF;  // 0xFF: no row report
  uint8_t state[5] = {};
  uint8_t event = 0;
  uint8_t value = 0;
};

class VtiSim {
 public:
  // kSurplus: a byte after the whole answer; kGained: a byte gained inside
  // the answer, after its first byte (the answer one byte longer, its frame
  // shifted).
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kWrongAddress, kShort, kGarbled, kSurplus, kGained };

  VtiSim();

  // Takes every whole request from the front of `pending` and returns the
  // answers (bytes that start no known request are dropped one by one).
  std::vector<uint8_t> Take(std::vector<uint8_t>& pending);

  std::mutex mutex;
  uint8_t info[16] = {};
  std::vector<std::vector<uint8_t>> rows;  // 5 state bytes per line address (0xE4)
  std::deque<VtiChange> changes;           // answered one by one to 0xE3
  std::map<uint8_t, VtiLineUnit> units;    // line units by address
  uint8_t signal = 0x21;
  // The four levels (0xD9, 0xDA) of each unit address, 10, 20, 30, 40 at first.
  std::array<std::array<uint8_t, 4>, 256> levels;
  int level_busy = 0;  // answers 0xFF to this many level requests first
  uint8_t test_result[57] = {};
  int test_polls_left = 0;
  uint32_t clock = 0;
  int clock_sets = 0;
  int restarts = 0;
  uint8_t mode = 0x5A;
  std::vector<std::vector<uint8_t>> heard;  // every whole request, in order
  // Streams: once 0xDF, 0xDB, 0xDE or 0xE5 is answered the line carries a
  // stream and every later byte is kept in `stream` (the test sends the
  // controller's side with the pty) until the test sets stream_command 0.
  uint8_t stream_command = 0;
  std::vector<uint8_t> stream;
  bool stream_busy = false;  // answer the stream commands as busy
  uint8_t record_address = 7;  // the panel a recording (0xE5) comes from
  // What the panel says right behind the recording's answer (0xE5), sent
  // with it as one write and then forgotten.
  std::vector<uint8_t> record_sound;
  uint8_t sd_result = 1;       // byte 1 of the SD playback answer (0xEB)
  std::vector<std::pair<uint16_t, uint8_t>> sd_plays;
  // Setup memory, panel list, line ВТИ memory and the SD card.
  VtiStorageSim storage;

  Fault fault = Fault::kNone;
  int fault_count = -1;  // answers affected; -1 for ever
  // Commands heard and not answered (the others are), e.g. the setup
  // memory read 0xEE.
  std::set<uint8_t> unanswered;
  int late_ms = 1500;

 private:
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  std::vector<uint8_t> LineCommand(uint8_t address, uint8_t sub, uint8_t data);
  void ApplyFault(std::vector<uint8_t>& answer);
};

// The request length of a command code (0: not a command).
size_t VtiRequestLength(uint8_t code, uint8_t second);

}  // namespace sim
