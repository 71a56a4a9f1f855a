#pragma once
// Conversions between numbers and the texts operators type and reports show.
// Operator input may use ',' or '.' as the decimal separator; numbers that go
// to spreadsheets and CSV files carry ','.

#include <cstddef>
#include <string>

// Reads a number typed with ',' or '.': of the first 127 characters, a ','
// that comes before any '.' counts as the decimal point; then the text is
// read as the C conversion reads it ('.' as separator, leading blanks
// skipped, reading stops at the first character that does not fit, 0 when
// nothing converts). Independent of the process locale. Null gives 0.
long double TextToFloat(const char* text);
inline long double TextToFloat(const std::string& text) { return TextToFloat(text.c_str()); }

// The value with one, two, three or five decimals: rounding half away from
// zero at the last place, no thousands separators, a leading '-' for a
// negative value (not for one that rounds to zero), the user's decimal
// separator (foundation::SystemDecimalSeparator: a comma on a Russian
// system). "NAN", "INF", "-INF" for values that are not finite.
std::string FormatFloat1(float value);
std::string FormatFloat2(float value);
std::string FormatFloat3(float value);
std::string FormatFloat5(float value);

// Every ',' becomes '.'; returns the same text.
char* CommasToPoints(char* text);
std::string& CommasToPoints(std::string& text);

// The first '.' becomes ','; returns the same text.
char* PointToComma(char* text);
std::string& PointToComma(std::string& text);

// A grid cell as the exports write it: a cell that holds one decimal number
// alone (blanks around it, a sign, digits with one '.' among them, an
// exponent) gets ',' for its point, the way spreadsheets of a Russian
// desktop read numbers; any other text ("Длит.,с", "1.2.3", a version, a
// date) is written as shown.
std::string ExportCellText(std::string text);

// Copies the text into the buffer (at most size - 1 characters and a NUL).
// When the copy holds a blank it is cut there and the buffer is returned;
// otherwise an empty text (not the buffer) is returned.
const char* TextBeforeBlank(const char* text, char* buffer, size_t size);

namespace foundation {

// The program keeps LC_NUMERIC at "C" so that every number written into a
// file, a device text or a library's output carries a point; Qt sets the
// user's locale for every category when the application object is made,
// so this runs right after it (in the program and in the tests). The
// user's decimal separator is noted first for the texts that show it.
void UseCNumericLocale();

// The decimal separator of the user's numbers: the one of the numeric
// locale in force when UseCNumericLocale switched it to "C", or, before
// that, of the locale in force now.
char SystemDecimalSeparator();

// strtod with a point as the decimal separator whatever the locale.
double CStrtod(const char* text, char** end);

// A text formatted by the printf rules with a point as the decimal
// separator whatever the locale (texts with a fixed decimal point, numbers
// that go into files).
std::string CFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While it lives, this thread reads and writes numbers with the C
// conventions (for libraries that print numbers into files).
class CNumericScope {
 public:
  CNumericScope();
  ~CNumericScope();
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

 private:
  void* previous_;
};

// The number at the start of a text as atol reads it (blanks, a sign,
// digits), without atol's undefined behaviour on overflow; 0 for null.
long LeadingLong(const char* text);

}  // namespace foundation

// "h:m:s" to seconds: the leading number (read like atol) times 3600, plus
// 60 times the number after the first ':', plus the number after the second.
long TimeTextToSeconds(const char* text);
