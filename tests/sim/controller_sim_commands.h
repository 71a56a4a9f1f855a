#pragma once
// Journal entries and the faults of single controller commands for the
// classic controller simulator (controller_sim.h): what the block-level
// faults of the simulator cannot express because they hit one kind of answer
// or one device only.

#include <array>
#include <cstdint>

#include "sim/controller_sim.h"

namespace sim {

// A journal entry in the order the controller sends it: type, address,
// flags, value, then the stamp hh mi ss yy mm dd as BCD. The stamp is given
// as plain numbers (year 0..99).
std::array<uint8_t, 10> JournalEntry(uint8_t type, uint8_t address, uint8_t flags, uint8_t value, int yy,
                                     int mm, int dd, int hh, int mi, int ss);
// An entry whose six stamp bytes are all 0xFF (a radio controller that has
// not got the time yet).
std::array<uint8_t, 10> JournalEntryWithoutTime(uint8_t type, uint8_t address, uint8_t flags, uint8_t value);

// After `after` record answers that go out right, the next `count` (-1: all)
// are sent with a first answer byte that is neither 255 nor the command
// byte; the data and their sum stay right. With the alternating command the
// record is not acknowledged, so the program's repeat gets the same record.
void SetJournalAnswerFault(ControllerSim& sim, int count, int after = 0);

// Commands to the device in `row` (block 65) are refused: the row byte is
// answered with itself instead of its complement and the block ends there.
// Commands to other rows are kept in ControllerState::device_commands.
void RefuseDeviceCommandsFor(ControllerSim& sim, uint8_t row);

}  // namespace sim
