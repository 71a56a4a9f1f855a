#pragma once
// What the commands on a talk unit write and whom they address: the memory
// blocks of serial number, production date, train number and slave
// settings, the units of a consist that a train number goes to, the
// controllers and units the "all" commands ask, and the result texts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "intercom/vti_tasks.h"
#include "intercom/vti_texts.h"

namespace intercom {

// The threshold in volts of a threshold byte ("3.8" for 200).
std::string VtiThresholdText(uint8_t threshold);

// The three train-number bytes of a typed field: empty gives 255, 255, 255;
// else the number (0..65535), low, high and NOT(low + high). nullopt (with
// the range message in `refusal`) for a text that is no such number.
std::optional<std::vector<uint8_t>> VtiTrainNumberBytes(const std::string& text, std::string* refusal);
// The number of three stored bytes when the check byte fits.
std::optional<uint16_t> VtiStoredTrainNumber(const uint8_t* three);

// Memory blocks for job 15.
VtiMemoryBlock VtiSerialBlock(const VTI_SERIAL& serial);
VtiMemoryBlock VtiProductionDateBlock(uint32_t stamp);
VtiMemoryBlock VtiTrainNumberBlock(const std::vector<uint8_t>& bytes, bool controller);
VtiMemoryBlock VtiSlaveSetupBlock(const uint8_t* setup39);

// The addresses a consist's train number goes to, in order: its 12
// passenger units, then its two controllers (`controller` true for those).
struct VtiTrainTarget {
  uint8_t address;
  bool controller;
};
std::vector<VtiTrainTarget> VtiConsistTargets(int consist, int controller_minor);

// Rows 1..count-1 present (bit 5 of the state flags) and, with `vti_only`,
// a controller (bit 7); address 0 first.
std::vector<uint8_t> VtiPresentAddresses(const uint8_t (*status)[5], int count, bool vti_only);

// Result texts.
std::string VtiVersionBoxText(uint8_t address, uint16_t version, uint8_t build);
std::string VtiPanelVersionLine(uint8_t address, uint16_t version, uint8_t build);
std::string VtiHwidBoxText(uint8_t hwid, uint8_t audio);

}  // namespace intercom
