#pragma once
// Stateless text helpers used by windows and protocol code across the
// program: formatted texts, Russian plural forms, splitting and joining,
// hex dumps, case changes of Cyrillic text, MAC address texts, whole-file
// text reads and writes and a colour conversion.
//
// Texts are UTF-8 in memory. Whole-file texts are kept on disk in the Windows
// Cyrillic code page (1251) with CR LF line ends, as the files that travel
// between installations have always been. Where a rule speaks of
// "characters", a whole UTF-8 sequence counts as one character.
//
// The helpers that need widgets or the font database (`MarkInvalidInput`,
// `FontExists`) are in foundation/ui/widget_functions.h.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/string_list.h"

// A new text formatted by the C printf rules, of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace foundation {
// FormatText with the arguments in a va_list (left as it was given).
std::string FormatTextV(const char* format, va_list args);
}  // namespace foundation

// Russian plural form for n: 11..19 (modulo 100) take `many`; otherwise a
// last digit of 1 takes `one`, 2..4 `few`, 0 and 5..9 `many`. A negative
// number whose last digit is not 0 takes `one`.
std::string SelectPluralForm(long long n, std::string_view one, std::string_view few,
                             std::string_view many);

// The items in order with the separator between each two; "" for none.
std::string JoinStringList(std::string_view separator, const TStringList& list);

// Appends to `list` the pieces of `text` between occurrences of `separator`;
// the rest after the last separator is the final piece, so "" gives one empty
// piece and a trailing separator a final empty piece. An empty separator
// (which callers never pass) gives the whole text as one piece.
void SplitTextToStrings(std::string_view separator, std::string_view text, TStringList& list);
// A new list filled by SplitTextToStrings.
std::unique_ptr<TStringList> SplitTextToList(std::string_view separator, std::string_view text);

// Lines of 16 bytes: "%08x | ", sixteen "%02x " columns (three blanks past
// the data), "| ", sixteen characters (the byte when 32..126, '.' for other
// bytes, a blank past the data) and CR LF. "" for length 0.
std::string HexDumpText(const uint8_t* bytes, size_t length);

// Letter rules of the Windows Cyrillic code page, on code points: A..Z and
// А..Я become a..z and а..я (and back); everything else, Ё and ё included,
// is unchanged.
char32_t LowerChar(char32_t c);
char32_t UpperChar(char32_t c);

// A copy with every capital letter made small by LowerChar.
std::string ToLowerText(std::string_view text);
std::string LowerCaseText(std::string_view text);
// A copy whose first character is made capital by UpperChar.
std::string UpperFirstChar(std::string_view text);

// Removes the trailing CR and LF characters.
void TrimTrailingNewlines(std::string& text);

// The characters of the text that occur (do not occur) in the set, in order.
std::string KeepCharsInSet(std::string_view set, std::string_view text);
std::string RemoveCharsInSet(std::string_view set, std::string_view text);

// The template with each placeholder replaced by the next of `chars`. When a
// placeholder finds no character left, the result ends after the last
// character placed (with no character placed it is empty).
std::string FillPlaceholders(char placeholder, std::string_view pattern, std::string_view chars);

// Small hexadecimal digits of the text, everything else dropped.
std::string NormalizeHexText(std::string_view text);
// A MAC address in any notation as "aa-bb-cc-dd-ee-ff" (the first 12 digits).
std::string FormatMacAddress(std::string_view text);

namespace foundation {

// Text-mode line ends: every CR LF pair becomes LF; a lone CR or LF stays.
std::string CrLfToLf(std::string_view text);

}  // namespace foundation

// The whole file as text (1251 on disk, CR LF read as LF); "" when the name
// is empty or the file cannot be read.
std::string ReadFileText(const std::string& file_name);
// Writes the text as the whole new content of the file (1251 on disk, every
// LF written as CR LF). The old file is replaced only once the new content is
// completely written; false (and the old file untouched) when it cannot be.
bool WriteFileText(const std::string& file_name, std::string_view text);

// Hue, saturation and lightness (each 0..1) of a colour 0x00BBGGRR; any out
// pointer may be null.
void ColorToHSL(uint32_t color, double* hue, double* saturation, double* lightness);
