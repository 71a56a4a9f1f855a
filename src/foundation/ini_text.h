#pragma once
// Text helpers shared by the two ini-file classes and the window-placement
// store: name comparison, the C-library style leading-number reads and the
// printf-style number texts, all independent of the process locale (Qt sets
// LC_ALL from the environment, which would turn the decimal point into a
// comma for a Russian user).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace initext {

// Case-insensitive comparison in the manner of the user's locale: Latin,
// Latin-1 and Cyrillic letters (Ё and the Ukrainian and Belarusian letters
// included) compare equal to their other case. Texts are UTF-8.
bool SameTextLocale(std::string_view a, std::string_view b);

// Case-insensitive comparison that folds only the letters A-Z; every other
// byte, Cyrillic letters included, must match exactly.
bool SameTextAscii(std::string_view a, std::string_view b);

// The whole text as a 32-bit integer in the manner of the platform's integer
// parse: leading blanks, optional sign, decimal digits or "$"/"0x"
// hexadecimal (up to 8 digits, taken as 32-bit two's complement). False when
// anything else is present or a decimal value does not fit.
bool TryParseInt(std::string_view text, int& value);

// The whole text (blanks around it allowed) as a floating number with a point.
bool TryParseFloat(std::string_view text, double& value);

// "%g" and "%f" with a point as decimal mark.
std::string FormatG(double value);
std::string FormatF(double value);

// The first `max_chars` characters of a UTF-8 text (a character is a whole
// UTF-8 sequence).
std::string TruncateChars(std::string_view text, size_t max_chars);

// Converts many texts with one conversion (one iconv set-up for a whole
// file): the texts hold no line feed, so they are joined with line feeds,
// converted and split again. The conversion must keep ASCII as it is (every
// code page conversion of platform/codepage.h does): texts of ASCII alone
// are left out.
void ConvertEach(std::vector<std::string*>& texts, std::string (*convert)(std::string_view));

}  // namespace initext
