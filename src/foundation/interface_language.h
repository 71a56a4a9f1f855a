#pragma once
// The interface language. The program's texts are Russian; on a system whose
// locale is not Russian the flag EnglishUi is set at start and the windows
// that support it (main menu, direct connection dialog, instrument list,
// Modbus tool) take their captions from the built-in English table.

#include <atomic>
#include <string>
#include <string_view>

// False at program start; set once by DetectEnglishUi before any window that
// reads it builds its captions.
extern std::atomic<bool> EnglishUi;

// Number of entries of the English table (indexes 0..160).
inline constexpr int EnglishStringCount = 161;

// The English table, indexed from 0: 0..17 program name and main menu,
// 18..28 direct connection dialog, 143..152 instrument list, the others the
// Modbus tool.
extern const char* const EnglishStrings[EnglishStringCount];

namespace foundation {

// True when a locale name ("ru_RU.UTF-8", "ru") names the Russian language.
bool IsRussianLocaleName(std::string_view locale_name);

// The locale name the process runs in for its messages: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty; "C" otherwise.
std::string SystemLocaleName();

}  // namespace foundation

// Sets EnglishUi when the system locale is not Russian, clears it otherwise.
void DetectEnglishUi();

// The table entry of `index` into `text`; an index outside 0..160 (never
// requested by the callers) gives an empty text.
void LoadEnglishString(std::string& text, int index);
