#pragma once
// The tables of the Mercury 230 window's commands: its 36 event journals
// (menu order, with the groups that begin after a separator) and the rows of
// its accumulated-energy table.

#include <cstdint>
#include <vector>

namespace electricity {

struct Merc230Journal {
  const char* action;    // the menu item's object name
  uint8_t number;        // j of request 04 j FE
  uint8_t record_size;   // 6 or 12 bytes
  const char* title;     // row 1, column 0
  const char* heading;   // row 1, column 1
  bool separator_before;
};
inline constexpr int kMerc230JournalCount = 36;
extern const Merc230Journal kMerc230Journals[kMerc230JournalCount];

struct EnergyRow {
  const char* name;
  uint8_t array;
  uint8_t month;
  uint8_t tariff;
  // The name is written before the row's read (else after it).
  bool name_first;
};
// The rows of the energy table: 27, or 2 for a meter without a clock.
std::vector<EnergyRow> Merc230EnergyRows(bool no_clock);

// The heads of the energy table's columns.
inline constexpr const char* kEnergyColumnHeads[5] = {"Параметр", "Активная +", "Активная -", "Реактивная +",
                                                      "Реактивная -"};

}  // namespace electricity
