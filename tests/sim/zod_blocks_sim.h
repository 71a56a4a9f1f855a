#pragma once
// The emergency-call blocks for the line-bus model, written from their
// line commands.
//
// ЗОД (ID 118 by default, version low byte 3): memory 9 volume, 10 the
// receiver threshold code and 11 its complement, 15 video power mode,
// 16 key-input mode. Command 5 sets the volume (memory 9), 245 the
// threshold (10 and 11), 17 the video mode (15), 18 the relay (kept in
// `relay`); 10 with data 1 answers the line-voltage count; 16 answers the
// state byte and bit 0 while a key waits; 20 with part n answers key
// bytes 2n and 2n + 1, 19 takes the key away; 8 starts a measurement (data
// 1 signal, 0 noise) and 11 answers (0, level), or (255, 0) before any;
// 240 answers the capability code (12: video power); 3 plays a phrase.
//
// The controller's line power at address 0 (ControllerPower): command 10
// with data 0 the voltage count, with data 3 the current count, low byte
// first.
//
// ЗОД-В (ID 7, version 6.1): one block answering at its line address and at
// line address 1. Own commands: 2 the output byte in answer 1 (and the
// temperature in answer 2, for address 1's command 2), 3 uptime days (low,
// high), 4 (minutes, hours), 5 (seconds) -- and, at address 1, 5 with the
// volume; 7 sets the outputs; memory 224 the volume. Address 1: 1 answers
// (state: bit 3 case opened, bit 0 of answer 2 the call button), 8 starts
// a measurement (0 silence, 1 self test), 13 answers (255, 0) for
// `busy_results` reads after each start (-1: for ever), then (0, level),
// 57 plays the phrase.

#include <array>
#include <cstdint>
#include <memory>

#include "sim/line_blocks_sim.h"

namespace sim {

struct ZodModel {
  uint8_t state = 0x00;
  bool key_waiting = false;
  std::array<uint8_t, 8> key{};
  uint8_t voltage = 116;
  uint8_t capability = 12;
  uint8_t signal = 60;
  uint8_t noise = 20;
  uint8_t relay = 0;
  // The latest measurement started (-1: none).
  int measuring = -1;
};
std::shared_ptr<BlockState> ZodBlock(uint8_t address, std::shared_ptr<ZodModel> model, uint8_t id = 118,
                                     uint16_t version = 0x0103);
std::shared_ptr<BlockState> ControllerPower(uint8_t voltage, uint16_t current);

struct ZodvModel {
  uint8_t outputs = 0x00;
  uint8_t state1 = 0x00;  // bit 3 case opened
  uint8_t state2 = 0x00;  // bit 0 call button
  uint8_t temperature = 0x17;
  std::array<uint8_t, 2> days{0x02, 0x01};
  uint8_t hours = 3, minutes = 45, seconds = 6;
  uint8_t silence = 10;
  uint8_t result = 70;
  int busy_results = 2;
  int busy_left = 0;
  int measuring = -1;
  int volume = -1;  // the latest volume sent (-1: none)
};
std::shared_ptr<BlockState> ZodvBlock(uint8_t address, std::shared_ptr<ZodvModel> model, uint8_t id = 7,
                                      uint16_t version = 0x0601);

}  // namespace sim
