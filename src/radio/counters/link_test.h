#pragma once
// The records of the radio link-quality test: one BLOCKTEST per tested
// block with the reception levels of its answers (and the levels the block
// reports hearing the commands at; 0 for key fobs, which only transmit), at
// most 256 a direction, and the level texts of its grid row.

#include <array>
#include <cstdint>
#include <string>

#include "radio/block_id.h"

namespace radio_counters {

struct BLOCKTEST {
  BLOCK_ID Id;
  int32_t Count = 0;
  float Battery = 3.67f;
  double LastAnswer = 0;
  double LastSent = 0;
  std::array<uint8_t, 256> RxLevels{};
  std::array<uint8_t, 256> TxLevels{};
};

// A key fob's packet heard at `rx`: stored at index Count unless the test
// has `max` packets already and `use_max` is on (then false); never more
// than 256.
bool StoreKeyFobLevel(BLOCKTEST& test, uint8_t rx, int max, bool use_max, double now);

// The mean reception level (empty for a mean of 0): the integer part in
// units, else dB with two decimals; every reception level ";"-separated
// (units, or dB with one decimal).
std::string LinkTestMeanRxText(const BLOCKTEST& test, bool db);
std::string LinkTestRxListText(const BLOCKTEST& test, bool db);
std::string LinkTestMeanTxText(const BLOCKTEST& test, bool db);
std::string LinkTestTxListText(const BLOCKTEST& test, bool db);

}  // namespace radio_counters
