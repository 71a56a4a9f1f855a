#pragma once
// The user's date separator: the character that stands between day, month
// and year in the system's short date form ('.' in Russian, '/' in the C
// locale). Date patterns written with '/' show it in its place.

#include <string>

class QDate;

namespace foundation {

char SystemDateSeparator();
// `date` in a Qt date pattern whose '/' stand for the user's date separator
// ("dd/MM/yy" gives 07.03.26 in Russian).
std::string FormatDateWithSeparator(const QDate& date, const char* pattern);

}  // namespace foundation
