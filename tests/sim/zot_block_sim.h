#pragma once
// The ZOT pump control block (ID 211) for the line-bus model, written from
// its line commands: command 5 the signal bits (low byte) and set-point
// violations (high byte), command 1 the measurements by data (0..2 phase
// voltages in 0.01 V, 3..5 currents in 0.01 A, 6 active power in 0.001 kW,
// 7 reactive power in 0.001 kvar signed, 8/9 the energy's low and high
// words in 0.001 kWh), command 10 the line voltage, commands 2 and 3 the
// minimum and maximum set points read from its memory (128..143, low byte
// first; 2 with data 255 the alarm delay at 144), command 7 the starts
// (data 0/1) and running minutes (data 2/3), command 11 with data 11 the
// statistics reset, command 4 the pump (data 1 on: the "Работа" bit), command
// 8 the lamp test, 100/101 the memory writes. The block's faults are those
// of BlockState (silent, a wrong echo, bad values).

#include <cstdint>
#include <memory>

#include "sim/line_blocks_sim.h"

namespace sim {

// A running pump: 220.10/219.50/221.00 V, 5.23/5.10/5.30 A, 3.150 kW,
// -0.420 kvar, 123.456 kWh, "Авто" and "Работа", set points 187/242 V,
// 1/8 A, 1/5 kW, -1/1 kvar, 10 s, 70000 starts and 1500 minutes.
std::shared_ptr<BlockState> ZotBlock(uint8_t address);
// A measurement's answer (command 1 with `data`).
void SetZotMeasure(BlockState& block, uint8_t data, uint16_t value);
// The statistics (command 7).
void SetZotStatistics(BlockState& block, uint32_t starts, uint32_t minutes);
// A 16-bit value in the block's memory, low byte first.
uint16_t ZotMemoryWord(BlockState& block, uint8_t at);

}  // namespace sim
