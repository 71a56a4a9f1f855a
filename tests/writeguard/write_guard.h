#pragma once
// The guard over every action that writes into a device, in every family.
//
// A row is one operator action of one window that sends something into a
// device: its family (the src/ folder), the window, the action as the
// operator sees it and the request it sends. Each row runs against the
// family's simulator in each of its cases:
//
//   kNeverAnswered      the device has not answered a read in this visit:
//                       the action sends nothing the operator did not type
//                       in that action, or is refused (with a box where
//                       the window shows one);
//   kChangedThenSilent  the device answered, then its state was changed
//                       behind the window's back (as another operator or
//                       the controller would change it) and the next read
//                       fails: the write carries the device's present state
//                       or nothing;
//   kTwoInARow          two actions within one poll interval: the second
//                       does not undo the first (only where the window
//                       lets a second action follow so soon).
//
// A family adds its rows in its own file of this folder, named
// <family>_rows_device_test.cpp:
//
//   WRITE_GUARD_FAMILY(heat) {
//     return {writeguard::Row{"wehrle1_counters", "Энергоучет-1", "Записать показания в счетчики",
//                             "0x82 counters 1..8", writeguard::kBothCases, &RunWehrleCounters}};
//   }
//
// `run` is called once a case, inside the test of that row and case: it
// builds the simulator and the session (or window) itself and states its
// expectations with the GoogleTest macros. The files of this folder are
// compiled together in batches: names at file scope must differ between
// the files (prefix them with the family).

#include <functional>
#include <string>
#include <vector>

namespace writeguard {

enum class Case { kNeverAnswered, kChangedThenSilent, kTwoInARow };

struct Row {
  const char* id;       // letters, digits and '_': the test's name
  const char* window;   // the window's caption
  const char* action;   // the menu item, button or field as the operator sees it
  const char* request;  // what goes to the device
  std::vector<Case> cases;
  std::function<void(Case)> run;
};

// A row with the family that added it.
struct TableRow {
  std::string family;
  Row row;
};

inline const std::vector<Case> kBothCases{Case::kNeverAnswered, Case::kChangedThenSilent};
inline const std::vector<Case> kAllCases{Case::kNeverAnswered, Case::kChangedThenSilent, Case::kTwoInARow};

using FamilyRows = std::vector<Row> (*)();

// Adds a family's rows to the table (at start-up, through the macro).
int AddFamily(const char* family, FamilyRows rows);
// Every row of every family, in the order the families were added.
std::vector<TableRow> AllRows();

}  // namespace writeguard

#define WRITE_GUARD_FAMILY(name)                                                                 \
  static std::vector<writeguard::Row> WriteGuardRowsOf_##name();                                 \
  [[maybe_unused]] static const int write_guard_family_##name =                                  \
      writeguard::AddFamily(#name, &WriteGuardRowsOf_##name);                                    \
  static std::vector<writeguard::Row> WriteGuardRowsOf_##name()
