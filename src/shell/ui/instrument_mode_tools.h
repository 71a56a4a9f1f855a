#pragma once
// The tools of the main window's "Приборы" and "Дополнительно" menus and
// where the instrument list, which takes the main window's place in
// instrument mode, shows each of them: the list's menus of the same names,
// in groups. Every entry of those two menus of the main window is a row;
// a row whose action the main window does not have is a tool the program
// does not offer, and the list leaves it out too.

#include <span>

namespace shell {

struct InstrumentModeTool {
  // The list's menu: "&Приборы" (false) or "&Дополнительно" (true).
  bool additional = false;
  // The sub-menu of the list's menu the entry goes into; null: none.
  const char* group = nullptr;
  // The main window's action (its object name); null: a separator in the
  // list's menu.
  const char* action = nullptr;
  // The main window's action the list shows for this tool when it is
  // another action opening the same window (null: `action` itself).
  const char* list_action = nullptr;

  const char* shown_action() const { return list_action ? list_action : action; }
};

// In the order of the list's menus.
std::span<const InstrumentModeTool> InstrumentModeTools();

}  // namespace shell
