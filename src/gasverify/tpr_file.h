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
// from "0" up while they follow each other.
void ReadTemperatureFileBytes(TemperatureTest& test, std::string_view bytes);
// Nothing happens (false) when the file does not exist or cannot be read.
bool LoadTemperatureFile(TemperatureTest& test, const std::string& path);

}  // namespace gasverify
