#pragma once
// The control-program generator without its window: the values of the "%"
// parameters of one macro, their expansion in a macro program, the macro
// file's place, the device texts of a macro, and the generation of the
// site's "object.src" from the macro list (replacing it, or appended after
// its last END).

#include <array>
#include <cstdint>
#include <string>

#include "site/equipment_table.h"
#include "site/legend_list.h"
#include "site/program_templates.h"

namespace editors {

// The sixteen named values, in the order their names are compared.
inline constexpr int kMacroValueCount = 16;
extern const std::array<const char*, kMacroValueCount> kMacroNames;  // "%TML" ... "%KZA3"
using MacroValues = std::array<uint8_t, kMacroValueCount>;

// The first eleven values from one macro at `position` in the list.
void SetMacroValues(const TProgTemplate& macro, int position, MacroValues* values);
// %OMVR, %UVL, %KZA1..3 from the table (0 for each that is missing).
void SetTableValues(const TZVDList& table, MacroValues* values);

// Appends the expanded source to `out`. A division by 0 in a parameter
// stops the expansion: false, with the parameter's text in `bad`.
bool ExpandMacros(const std::string& source, const MacroValues& values, std::string* out, std::string* bad = nullptr);

// The path of a macro file: a full path as it is, else the file in the site
// folder, else in "program/" beside the program, when it exists; else the
// name unchanged.
std::string ResolveMacroFile(int site_index, const std::string& name);

// "нет" for row 255, else "номер: %u  канал: %u".
std::string ChannelHint(int row, int channel);
std::string ChannelCaption(const TZVDList& table, const TLegendList& legends, int row, int channel);

// Builds and writes the site's "object.src"; false after the error box of
// the failure (nothing written before the roll-back copies).
bool GenerateProgram(int site_index, const TZVDList& table, const TProgTemplateList& macros, bool append);

}  // namespace editors
