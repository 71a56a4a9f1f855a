#pragma once
// The lift dispatch block (ЗФР) on a controller's line, for the line-bus
// model: its communication controller (КС) with registers (100 selects and
// answers in answer 2, 101 writes), a program memory of words (120/121
// address high and low, answered low byte in answer 1 and high in answer 2;
// 122/123 value high and low for the word selected), version (248, answer
// 1), ID (255, answer 2), a raw line-voltage sample (7, answer 1), the line
// receiver's threshold (244 reads, 245 writes), restarts (3 with 32 then 0,
// and 247), and the byte-stream firmware load of a КС of version 100 and
// above (129 with 33 starts a load or its read-back at load address
// 0x2100; each byte by 130/131 is answered with the next load address, low
// byte in answer 1; 132/133 read back two bytes from 0x200 on).
//
// The lift controller (ЛК) behind it: direct queries by command 4 (answer
// 2 bit 0 set when the ЛК answered; 65 gives 0xAA, 101 its version, 108
// its state, 109 the +110 V sample), and the byte channel (19 opens it, 20
// and 21 alternate, answer 1 the ЛК's output, answer 2 bit 0 a valid
// transfer). The ЛК reads each byte of the channel into its command
// sequences and outputs the byte it received the transfer before, with the
// data of its reads in place of that echo:
//   F1 a 41            read parameter byte a (41 outputs it)
//   F0 a F2 a F3 v 41  write v at a (F3 outputs 0)
//   F5 ah F8 al F9 FF 41  read program word (F9 outputs its low, 41 its high byte)
//   F6 l F7 h          write the word the read selected
//   F0 FA / F0 FB      restart / stop the lift;  F4 b FF b 41  outputs
//                      (the relay state query 127 answers them after)
// A ЛК that is absent leaves answer 2 bit 0 clear.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/line_bus_sim.h"

namespace sim {

struct ZfrState {
  // КС.
  uint8_t id = 24;
  uint8_t ks_version = 110;
  std::array<uint8_t, 256> registers{};
  std::map<uint16_t, uint16_t> ks_words;   // absent words read 0xFFFF
  uint8_t line_sample = 96;
  uint8_t threshold = 3;
  int ks_restarts = 0;
  int power_restarts = 0;
  // ЛК.
  bool lk_present = true;
  uint8_t lk_version = 60;
  uint8_t lk_state = 2;
  uint8_t supply_sample = 200;
  std::array<uint8_t, 256> params{};
  std::map<uint16_t, uint16_t> lk_words;   // absent words read 0xFFFF
  int lk_resets = 0;
  int lift_stops = 0;
  uint8_t outputs = 0;
  // Byte-stream load.
  std::vector<uint8_t> loaded;             // bytes taken by 130/131, in order
  uint16_t load_address = 0x2100;
  bool corrupt_read_back = false;          // the first byte read back is changed
  int wrong_load_answers = 0;              // that many byte answers carry a wrong address

  // The state poll: command 1 (inputs; answer 2 bit 1 follows lk_present),
  // command 2 (event byte, temperature), 5 (ЛК alarms and restarts), 10
  // (ИФГЗ frequency / 2 and speeds), 11 (complemented ИГ code and its
  // РТО/РОД flags); ЛК queries
  // past the fixed ones (42..44 phase counters, 54 phase order, 83 state,
  // 127 relays); control commands 9, 58, 56 and 52 are recorded.
  uint8_t inputs1 = 0x09, inputs2 = 0x41;
  uint8_t event = 0;
  int8_t temperature = 23;
  uint8_t alarms1 = 0, alarms2 = 0x02;
  uint8_t speed1 = 25, speed2 = 0x01;
  uint8_t ig_raw = 200, ig_flags = 0;
  std::map<uint8_t, uint8_t> lk_queries{{42, 25}, {43, 26}, {44, 27}, {54, 2}, {83, 0}, {127, 1}};
  std::vector<std::pair<uint8_t, uint8_t>> controls;  // (command, data)
  int busy_call_answers = 0;                           // that many 52 unanswered

  // The service pages: the УКЛ lifts (command 14 with the lift index:
  // answer bytes), the УКЛ link divisor - 1 (17 reads, 18 writes), the key
  // of the last touch (16 with 0..3: byte pairs) and the read code (16 with
  // 5..8, 4 its CRC; answer 1 of 5 is also the reader of the last touch), the door (15), the test tone
  // (8 starts a measure of kind silence 0 or tone 1; 13 answers its level,
  // or 255 in answer 1 when measure_fails), the phrase (57), the local
  // talk (22 starts a pair, 23 answers it).
  std::array<std::pair<uint8_t, uint8_t>, 6> ukl{};
  uint8_t ukl_divisor = 36;
  std::array<uint8_t, 8> touch_key{};
  std::array<uint8_t, 8> touch_code{};
  uint8_t touch_crc = 0;
  std::array<uint8_t, 2> test_levels{{20, 120}};
  uint8_t test_kind = 0;
  bool measure_fails = false;
  uint8_t talk = 0;

  // A fault: the КС stops answering after this many more commands (-1 never).
  int answers_left = -1;
  // A fault: the next that many selects (100) of a КС register go
  // unanswered (a lost answer), everything else is answered.
  std::map<uint8_t, int> lost_register_reads;

  // Channel state.
  uint8_t last_channel_command = 0;
  uint8_t last_in = 0;
  std::vector<uint8_t> sequence;
  uint16_t selected_word = 0;
  uint8_t selected_register = 0;
  uint16_t ks_selected_word = 0;
  uint8_t ks_value_high = 0;
  size_t read_back = 0;
  bool reading_back = false;
  int taken = 0;                           // commands answered

  std::mutex mutex;
};

// The block answering from `state`.
LineDevice ZfrDevice(std::shared_ptr<ZfrState> state);
// A block with the usual settings: a lift of type 1, ИГ thresholds 240, 71,
// 54 and trip time 5 with their checksum, ИФГЗ bounds 9, 62, 18, 125 with
// theirs, the КС address `address` and its complement in the ЛК, buttons
// 7, line coefficient 100, K110 140, program word 1 0x120A in both.
std::shared_ptr<ZfrState> UsualZfr(uint8_t address);

}  // namespace sim
