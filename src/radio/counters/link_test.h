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
// An acknowledgement of the test command: `tx` (byte 7, the level at which
// the block heard the command) and `rx` stored at index Count under the same
// rules.
bool StoreLevels(BLOCKTEST& test, uint8_t tx, uint8_t rx, int max, bool use_max, double now);

// The battery voltage the block-reported levels are converted with: 3.6 V
// for one below 2 V or above 6 V.
double LinkTestBattery(const BLOCKTEST& test);
// The energy means of the results file: 10 x log10 of the mean of
// 10^(0.1 x dB) over the levels, "0.000"; empty for a block without answers.
std::string LinkTestRxMeanLogText(const BLOCKTEST& test);
std::string LinkTestTxMeanLogText(const BLOCKTEST& test);

// One line of "TestRes.csv" (UTF-8, CR LF): run number, "hh:nn", "№ " and
// the block, the comment, the two mean texts, the battery, the count, every
// reception and transmission level, the two energy means; every field
// followed by ";".
std::string LinkTestResultLine(int run, const std::string& time_hhnn, const BLOCKTEST& test,
                               const std::string& comment, bool db, bool fnvpk = false);
// Appends the lines in CP1251 to the file (created when missing); false
// when they could not be written whole.
bool AppendLinkTestResults(const std::string& path, const std::string& lines);

// The mean reception level (empty for a mean of 0): the integer part in
// units, else dB with two decimals; every reception level ";"-separated
// (units, or dB with one decimal).
// With `fnvpk` the reception levels in dB follow the ФНВ-ПК-RF receiver's
// curve (two decimals).
std::string LinkTestMeanRxText(const BLOCKTEST& test, bool db, bool fnvpk = false);
std::string LinkTestRxListText(const BLOCKTEST& test, bool db, bool fnvpk = false);
std::string LinkTestMeanTxText(const BLOCKTEST& test, bool db);
std::string LinkTestTxListText(const BLOCKTEST& test, bool db);

}  // namespace radio_counters
