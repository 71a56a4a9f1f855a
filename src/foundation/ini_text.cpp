/*
 * Compares, parses, formats and converts the short texts of ini files without consulting the
 * process locale. Name comparison folds characters through one table of code point ranges, so both
 * sides are folded alike. The two parsers set their output only on success, which lets a caller
 * put a default there first. Apart from one C locale object made on first use, nothing is kept
 * between calls.
 */
#include "foundation/ini_text.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#include "foundation/text_hex.h"
#include "foundation/utf8_chars.h"

namespace initext {
namespace {

// Lower-case partner of a letter for the comparison of names. Covers the
// letters that the ANSI Cyrillic code page holds (Latin A-Z and Cyrillic,
// Ё Ђ Ѓ Є Ѕ І Ї Ј Љ Њ Ћ Ќ Ў Џ Ґ included) and Latin-1, since names may
// also come from the keyboard.
char32_t FoldCodePoint(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
  // 0xD7 is the multiplication sign; adding 0x20 would make it equal to the division sign 0xF7.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // This row lies 0x50 below its small letters: Ё 0x401 becomes 0x451. The main alphabet in the
  // next range is only 0x20 away.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x460 && c <= 0x4FF) {
    // This letter's small form stands apart at 0x4CF, which shifts the pairs up to 0x4CE: there
    // the capitals are odd, while in the ranges below they are even (Ґ 0x490 becomes 0x491).
    if (c == 0x4C0) return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE) return (c % 2 == 1) ? c + 1 : c;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
      return (c % 2 == 0) ? c + 1 : c;
  }
  return c;
}

locale_t CLocale() {
  // Initialised once even when several threads arrive together, and kept until the process ends.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool SameTextLocale(std::string_view a, std::string_view b) {
  // Names are mostly Latin: compare byte by byte while both sides are ASCII,
  // and decode characters only from the first byte that is not.
  size_t i = 0;
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    // All bytes before this one were ASCII on both sides, so position `i` starts a character in
    // each text and decoding can begin there.
    if ((x | y) & 0x80) break;
    if (x != y && FoldCodePoint(x) != FoldCodePoint(y)) return false;
  }
  // The shorter text matched to its end, so the two are equal only if neither has more.
  if (i == common) return a.size() == b.size();
  size_t j = i;
  while (i < a.size() && j < b.size()) {
    const std::string_view ca = utf8::CharAt(a, i);
    const std::string_view cb = utf8::CharAt(b, j);
    if (ca != cb && FoldCodePoint(utf8::CodePoint(ca)) != FoldCodePoint(utf8::CodePoint(cb)))
      return false;
    i += ca.size();
    j += cb.size();
  }
  return i == a.size() && j == b.size();
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 0x20);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 0x20);
    if (x != y) return false;
  }
  return true;
}

bool TryParseInt(std::string_view text, int& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or a hexadecimal prefix with no digit after it, such as "-" or "0x", is not a number.
  if (i >= text.size()) return false;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (hex ? !IsHexDigit(c) : (c < '0' || c > '9')) return false;
    const int digit = HexCharToNibble(c);
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    // Checked after each digit, so `v` cannot overflow its 64 bits however long the text is. The
    // decimal bound is one above INT_MAX to let "-2147483648" through; without the minus sign that
    // value is refused below.
    if (hex ? v > 0xFFFFFFFFull : v > 0x80000000ull) return false;
  }
  int64_t result;
  if (hex) {
    // Hexadecimal is a bit pattern: "$FFFFFFFF" gives -1, and a minus sign in front then turns it
    // into 1.
    result = static_cast<int32_t>(static_cast<uint32_t>(v));
  } else {
    if (!negative && v > static_cast<uint64_t>(INT_MAX)) return false;
    result = static_cast<int64_t>(v);
  }
  if (negative) result = -result;
  // Going through uint32_t wraps the one result that does not fit: "-$80000000" negates to
  // 2147483648 and comes back as -2147483648.
  value = static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(result))));
  return true;
}

bool TryParseFloat(std::string_view text, double& value) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  // strtod_l needs a terminating NUL, which a view does not promise.
  const std::string copy(text.substr(b, e - b));
  if (copy.find('\0') != std::string::npos) return false;
  char* end = nullptr;
  const double v = strtod_l(copy.c_str(), &end, CLocale());
  // The whole copy must be consumed: "1,5" stops at the comma and is refused, since the C locale
  // knows only the point.
  if (end != copy.c_str() + copy.size()) return false;
  value = v;
  return true;
}

std::string FormatG(double value) {
  char buf[64];
  // Six significant digits, as in 1.23457e+06 for 1234567, stay far below 64 characters, so the
  // result's error code needs no test.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

std::string FormatF(double value) {
  // The largest double has 309 digits before the point; with sign, point and six decimals that
  // makes 317 characters, which fit.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

std::string TruncateChars(std::string_view text, size_t max_chars) {
  size_t pos = 0;
  // `pos` moves by whole sequences, so the cut does not split a character: two characters of
  // "Порт" are four bytes.
  for (size_t n = 0; n < max_chars && pos < text.size(); ++n) pos += utf8::CharLength(text, pos);
  return std::string(text.substr(0, pos));
}

void ConvertEach(std::vector<std::string*>& texts, std::string (*convert)(std::string_view)) {
  // Texts of ASCII alone (most names and values) read the same in every
  // code page: only the others are converted.
  std::vector<std::string*> coded;
  for (std::string* t : texts) {
    for (const char c : *t) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        coded.push_back(t);
        break;
      }
    }
  }
  if (coded.empty()) return;
  std::string joined;
  for (size_t i = 0; i < coded.size(); ++i) {
    if (i) joined.push_back('\n');
    joined += *coded[i];
  }
  const std::string converted = convert(joined);
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t nl = converted.find('\n', start);
    if (nl == std::string::npos) {
      parts.push_back(converted.substr(start));
      break;
    }
    parts.push_back(converted.substr(start, nl - start));
    start = nl + 1;
  }
  // The counts differ if a text held a line feed itself or the conversion lost one. Parts could
  // then land in the wrong text, so each is converted alone.
  if (parts.size() == coded.size()) {
    for (size_t i = 0; i < coded.size(); ++i) *coded[i] = std::move(parts[i]);
  } else {
    for (std::string* t : coded) *t = convert(*t);
  }
}

}  // namespace initext
