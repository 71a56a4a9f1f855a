#pragma once
// Text is UTF-8 inside the program; files and devices that the original
// system wrote in the Windows Cyrillic (1251) or OEM Cyrillic (866) code
// pages are converted at the file or device boundary.

#include <string>
#include <string_view>

namespace cp {

// Characters that have no place in the target code page become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
// Invalid input bytes never fail: every 1251 byte has a character.
std::string Cp1251ToUtf8(std::string_view bytes);
std::string Utf8ToCp866(std::string_view utf8);
std::string Cp866ToUtf8(std::string_view bytes);

// The UTF-8 text cut to what a field of `width` bytes in code page 1251
// holds: the first `width` characters (every character takes one byte
// there), never half a letter.
std::string CutToCp1251Width(std::string_view utf8, size_t width);

// True when the bytes form valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace cp
