#pragma once
// Temperature test files (".tpr", and "AutoSave.tpr" between two openings
// of the window): ini layout, one section per meter under test named by its
// position from 0 ("Id", "T", "Time", "V"), then "DATA" with the test
// temperature, the interval and the date texts.

#include <string>
#include <string_view>

#include "gasverify/temperature_test.h"

namespace gasverify {

// The file bytes of the test (code page 1251, CR LF).
std::string TemperatureFileBytes(const TemperatureTest& test);
// Writes the whole file in place of any older one; false (the old file
// untouched) when it cannot be written.
bool SaveTemperatureFile(const TemperatureTest& test, const std::string& path);
// Reads the meters and the test texts from file bytes: reception stops,
// the test list is replaced (the available list stays), sections are read
// from "0" up while they follow each other. A damaged number (a meter's
// "year-number", "T", "V") refuses the file: false with the text naming
// `path` and the line in `error`, and the test unchanged.
bool ReadTemperatureFileBytes(TemperatureTest& test, std::string_view bytes, const std::string& path = {},
                              std::string* error = nullptr);
// False, the test unchanged, when the file does not exist, cannot be read
// or is refused (the reason in `error`).
bool LoadTemperatureFile(TemperatureTest& test, const std::string& path, std::string* error = nullptr);

}  // namespace gasverify
