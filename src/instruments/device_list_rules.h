#pragma once
// The rules of the instrument list that do not need a window: the name of a
// clone, the question before removing instruments, the operator log line of
// a removal, the ordering of the list's rows and the text of an instrument
// window that no family registered.

#include <functional>
#include <string>
#include <vector>

#include "foundation/window_placement.h"

namespace instruments {

// The name of a clone of an instrument named `name`: "<base> #<k>" with the
// next number that `taken` does not report, where a name "<base> #<n>"
// counts on from n and any other name is the base and counts on from 1
// (so "Meter" gives "Meter #2", "Pump #9" gives "Pump #10" or the next free).
std::string CloneDeviceName(const std::string& name, const std::function<bool(const std::string&)>& taken);

// The question before removing `count` instruments; `first_name` is the
// name of the only one when count is 1.
std::string RemoveDevicesQuestion(size_t count, const std::string& first_name);

// The operator log line of a removed instrument.
std::string RemovedDeviceLogText(const std::string& name);

// Order of two rows of the list by column `column` (0 the name, 1..7 the
// other texts; a row without that text compares by name); negative, zero or
// positive, negated when `ascending` is false. Texts compare in the
// system's locale.
int CompareDeviceRows(const std::vector<std::string>& a, const std::vector<std::string>& b, int column,
                      bool ascending);

// The list's kept sort, PARAM1 and PARAM2 of its section of "position.ini":
// the direction (1 ascending, 0 descending) and the column of its eight
// (-1 unsorted). A missing or damaged one reads as 0.
inline constexpr int kDeviceListColumns = 8;
inline constexpr int kDeviceListWindowParams = 2;
inline constexpr foundation::WindowParamRange kDeviceListWindowParamRanges[kDeviceListWindowParams] = {
    {0, 1}, {-1, kDeviceListColumns - 1}};

// The direction after a click on a sort column header (1 becomes 0, any
// other value 1).
inline int ToggledSortDirection(int direction) { return direction == 1 ? 0 : 1; }

// The message of an instrument whose window no family registered (the
// program registers every family, so only a build without that family's
// windows shows it).
std::string UnregisteredWindowText(const std::string& type_name);

}  // namespace instruments
