/*
 * Converts between numbers and text with control over the decimal separator. Reading goes through
 * one shared "C" locale, where a point is the separator; the FormatFloat functions share one
 * rounding routine and show the user's separator. UseCNumericLocale notes that separator, so it
 * must run while the user's locale is still in force. The remaining functions swap separators in
 * existing text or pick leading numbers and words out of it.
 */
#include "foundation/number_text.h"

#include <QLocale>
#include <QString>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

#include "foundation/text_file_functions.h"

namespace {

constexpr size_t kTextToFloatLimit = 127;

// The "C" locale for reading numbers with a point whatever LC_NUMERIC the
// program runs with (Qt sets the user's locale at start).
locale_t CLocale() {
  // Made once and never freed, since every CNumericScope and number conversion uses the same
  // handle.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c_locale;
}

// The user's separator as UseCNumericLocale found it; 0 before.
std::atomic<char> kept_separator{0};

char CurrentDecimalSeparator() {
  const lconv* lc = std::localeconv();
  // A separator of more than one byte (not met in the program's locales)
  // is taken as a point.
  if (lc && lc->decimal_point && lc->decimal_point[0] && !lc->decimal_point[1]) return lc->decimal_point[0];
  return '.';
}

// Fixed-point text with `decimals` places. The value is first taken to 18
// significant digits, then the digit string is rounded at the last place,
// a 5 rounding away from zero.
std::string FormatFixed(float value, int decimals) {
  const long double v = value;
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  const bool negative = std::signbit(v);

  char sci[64];
  std::snprintf(sci, sizeof sci, "%.17Le", std::fabs(v));
  // sci: "d.ddddddddddddddddde+XX"
  char digits[18];
  int count = 0;
  const char* p = sci;
  // Only digits are collected, so it does not matter which separator the current locale put after
  // the first one.
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && count < 18) digits[count++] = *p;
  const int exponent = (*p == 'e') ? std::atoi(p + 1) : 0;

  // Digits for the powers of ten from `top` down to one below the last
  // place; digit k of `digits` has the power exponent - k.
  const int top = exponent > 0 ? exponent : 0;
  const int bottom = -decimals - 1;
  std::string d;
  // For 0.25 with one decimal the digits are "25000..." and the exponent is -1. Powers 0, -1 and
  // -2 give "025"; the last 5 is cut off and raises "02" to "03", which is shown as 0.3 with the
  // user's separator.
  for (int power = top; power >= bottom; --power) {
    // Positions outside the 18 digits become '0': leading zeros for values below 1, trailing zeros
    // for very large ones.
    const int k = exponent - power;
    d.push_back(k >= 0 && k < count ? digits[k] : '0');
  }
  const bool round_up = d.back() >= '5';
  d.pop_back();
  if (round_up) {
    size_t i = d.size();
    while (i > 0) {
      --i;
      if (d[i] == '9') {
        d[i] = '0';
        // A carry out of the first digit makes the string longer: 9.96 with one decimal goes from
        // "99" to "100", shown as 10.0. The length of the whole part must therefore be taken after
        // the rounding.
        if (i == 0) d.insert(d.begin(), '1');
      } else {
        ++d[i];
        break;
      }
    }
  }
  const size_t int_len = d.size() - static_cast<size_t>(decimals);
  std::string int_part = d.substr(0, int_len);
  const size_t first = int_part.find_first_not_of('0');
  int_part = first == std::string::npos ? "0" : int_part.substr(first);
  // Tested on the rounded digits, so -0.04 with one decimal loses its sign.
  const bool zero = d.find_first_not_of('0') == std::string::npos;

  std::string out;
  if (negative && !zero) out.push_back('-');
  out += int_part;
  if (decimals > 0) {
    out.push_back(foundation::SystemDecimalSeparator());
    out.append(d, int_len, std::string::npos);
  }
  return out;
}

}  // namespace

long double TextToFloat(const char* text) {
  if (!text) return 0;
  char buffer[kTextToFloatLimit + 1];
  size_t n = 0;
  while (n < kTextToFloatLimit && text[n]) {
    buffer[n] = text[n];
    ++n;
  }
  buffer[n] = '\0';
  // Only the first separator can change. "1,234.5" becomes "1.234.5" and reads as 1.234, because
  // the conversion stops at the second point.
  for (size_t i = 0; i < n; ++i) {
    if (buffer[i] == '.') break;
    if (buffer[i] == ',') {
      buffer[i] = '.';
      break;
    }
  }
  return strtod_l(buffer, nullptr, CLocale());
}

void foundation::UseCNumericLocale() {
  // The separator must be noted before the switch. Another call while the "C" locale is in force
  // would replace the noted one with a point.
  kept_separator = CurrentDecimalSeparator();
  std::setlocale(LC_NUMERIC, "C");
}

char foundation::SystemDecimalSeparator() {
  const char kept = kept_separator;
  return kept ? kept : CurrentDecimalSeparator();
}

double foundation::CStrtod(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

std::string foundation::CFormat(const char* format, ...) {
  // Must outlive the FormatTextV call; the calling thread's own locale returns when the function
  // ends.
  const CNumericScope c_numbers;
  va_list args;
  va_start(args, format);
  std::string out = FormatTextV(format, args);
  va_end(args);
  return out;
}

// uselocale switches the calling thread alone and returns its former locale, which the destructor
// puts back. A scope must therefore end on the thread that began it, and nested scopes must end in
// reverse order.
foundation::CNumericScope::CNumericScope() : previous_(uselocale(CLocale())) {}

foundation::CNumericScope::~CNumericScope() { uselocale(static_cast<locale_t>(previous_)); }

std::string FormatFloat1(float value) { return FormatFixed(value, 1); }
std::string FormatFloat2(float value) { return FormatFixed(value, 2); }
std::string FormatFloat3(float value) { return FormatFixed(value, 3); }
std::string FormatFloat5(float value) { return FormatFixed(value, 5); }

char* CommasToPoints(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p)
    if (*p == ',') *p = '.';
  return text;
}

std::string& CommasToPoints(std::string& text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

char* PointToComma(char* text) {
  if (!text) return text;
  if (char* p = std::strchr(text, '.')) *p = ',';
  return text;
}

std::string& PointToComma(std::string& text) {
  const size_t at = text.find('.');
  if (at != std::string::npos) text[at] = ',';
  return text;
}

// Walks the cell once as sign, digits, point, digits and exponent, and changes the point only if
// the walk ends exactly at the last non-blank character. " -12.5e3 " becomes " -12,5e3 ", while
// "12" has no point and "1.2.3" stops early, so both stay as they are.
std::string ExportCellText(std::string text) {
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return text;
  const size_t end = text.find_last_not_of(" \t") + 1;
  const auto digit = [&text](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  if (text[at] == '-' || text[at] == '+') ++at;
  size_t whole = 0, fraction = 0, point = std::string::npos;
  for (; at < end && digit(at); ++at) ++whole;
  if (at < end && text[at] == '.') {
    point = at++;
    for (; at < end && digit(at); ++at) ++fraction;
  }
  // One digit on either side of the point is enough: ".5" and "5." count as numbers, a lone "."
  // does not.
  if (point == std::string::npos || whole + fraction == 0) return text;
  if (at < end && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < end && (text[at] == '-' || text[at] == '+')) ++at;
    size_t exponent = 0;
    for (; at < end && digit(at); ++at) ++exponent;
    if (exponent == 0) return text;
  }
  if (at != end) return text;
  text[point] = ',';
  return text;
}

const char* TextBeforeBlank(const char* text, char* buffer, size_t size) {
  if (!buffer || size == 0) return "";
  size_t n = 0;
  if (text)
    while (n + 1 < size && text[n]) {
      buffer[n] = text[n];
      ++n;
    }
  buffer[n] = '\0';
  // The search covers the shortened copy only: with a size of 4, "abcd ef" is copied as "abc" and
  // gives an empty text.
  char* blank = std::strchr(buffer, ' ');
  if (!blank) return "";
  *blank = '\0';
  return buffer;
}

long foundation::LeadingLong(const char* p) {
  if (!p) return 0;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long value = 0;
  while (*p >= '0' && *p <= '9') {
    // Once the value has nine significant digits, further ones are skipped without being added, so
    // it stays at or below 999999999 and cannot overflow.
    if (value < 100000000L) value = value * 10 + (*p - '0');
    ++p;
  }
  return negative ? -value : value;
}

// "1:02:03" gives 3600 + 120 + 3 = 3723. Parts that are absent add nothing, so "5" alone means
// five hours.
long TimeTextToSeconds(const char* text) {
  if (!text) return 0;
  long seconds = foundation::LeadingLong(text) * 3600;
  const char* colon = std::strchr(text, ':');
  if (!colon) return seconds;
  seconds += foundation::LeadingLong(colon + 1) * 60;
  colon = std::strchr(colon + 1, ':');
  if (!colon) return seconds;
  return seconds + foundation::LeadingLong(colon + 1);
}
