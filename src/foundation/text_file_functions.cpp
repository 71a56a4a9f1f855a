/*
 * Formats, splits, joins and filters texts, reads and writes text files and converts a colour.
 * Texts are UTF-8 in memory and code page 1251 on disk; ReadFileText and WriteFileText convert
 * between the two and adjust the line ends. The case and set functions walk a text by the pieces
 * that utf8::CharAt returns, so a multi-byte letter is not split. NormalizeHexText and
 * FormatMacAddress are chains of these smaller steps. Nothing is kept between calls.
 */
#include "foundation/text_file_functions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/utf8_chars.h"
#include "platform/codepage.h"
#include "platform/safe_file.h"

// Formats twice: the first pass only measures, the second writes. vsnprintf uses up the va_list it
// is given, so each pass works on its own copy of args.
std::string foundation::FormatTextV(const char* format, va_list args) {
  if (format == nullptr) return {};
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string out;
  // A negative count is a formatting error and 0 an empty result; both return an empty text.
  if (needed > 0) {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    va_list write;
    va_copy(write, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, write);
    va_end(write);
    out.assign(buffer.data(), static_cast<size_t>(needed));
  }
  return out;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = foundation::FormatTextV(format, args);
  va_end(args);
  return out;
}

// Picks the Russian plural form. 21 ends in 1 and takes the form for one, 22 takes few, 25 takes
// many; 11 and 112 take many because their tens digit is 1.
std::string SelectPluralForm(long long n, std::string_view one, std::string_view few,
                             std::string_view many) {
  // C remainders keep the sign of n, so for a negative n the tens test never
  // holds and a non-zero last digit falls through to the form for one.
  if ((n % 100) / 10 == 1) return std::string(many);
  const long long last = n % 10;
  if (last == 0 || last >= 5) return std::string(many);
  if (last >= 2) return std::string(few);
  return std::string(one);
}

std::string JoinStringList(std::string_view separator, const TStringList& list) {
  std::string out;
  for (int i = 0; i < list.Count(); ++i) {
    if (i > 0) out.append(separator);
    out.append(list.Strings(i));
  }
  return out;
}

// Pieces are added after whatever the list already holds. Empty pieces are kept: "a,,b" split at
// "," gives "a", "" and "b", and an empty text gives one empty string.
void SplitTextToStrings(std::string_view separator, std::string_view text, TStringList& list) {
  // An empty separator would be found at every start without moving it forward, so the loop below
  // would not end.
  if (separator.empty()) {
    list.Add(std::string(text));
    return;
  }
  size_t start = 0;
  for (;;) {
    const size_t found = text.find(separator, start);
    if (found == std::string_view::npos) break;
    list.Add(std::string(text.substr(start, found - start)));
    start = found + separator.size();
  }
  list.Add(std::string(text.substr(start)));
}

std::unique_ptr<TStringList> SplitTextToList(std::string_view separator, std::string_view text) {
  auto list = std::make_unique<TStringList>();
  SplitTextToStrings(separator, text, *list);
  return list;
}

// Each row shows the offset, 16 bytes in hex and the same bytes as text.
std::string HexDumpText(const uint8_t* bytes, size_t length) {
  std::string out;
  if (bytes == nullptr || length == 0) return out;
  char cell[32];
  for (size_t offset = 0; offset < length; offset += 16) {
    std::snprintf(cell, sizeof cell, "%08zx | ", offset);
    out.append(cell);
    for (size_t i = offset; i < offset + 16; ++i) {
      if (i < length) {
        std::snprintf(cell, sizeof cell, "%02x ", bytes[i]);
        out.append(cell);
      } else {
        // Three spaces match the width of one "%02x " cell, so the text column of a short last row
        // stays in line.
        out.append("   ");
      }
    }
    out.append("| ");
    for (size_t i = offset; i < offset + 16; ++i) {
      // Bytes outside printable ASCII appear as dots, so a line feed in the data cannot break the
      // row.
      if (i >= length)
        out.push_back(' ');
      else if (bytes[i] >= 32 && bytes[i] <= 126)
        out.push_back(static_cast<char>(bytes[i]));
      else
        out.push_back('.');
    }
    out.append("\r\n");
  }
  return out;
}

// In both alphabets the small letters lie 32 code points above the capitals. Ё lies outside the
// range А to Я and is returned unchanged, as ё is in UpperChar.
char32_t LowerChar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= U'А' && c <= U'Я') return c + 32;
  return c;
}

char32_t UpperChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= U'а' && c <= U'я') return c - 32;
  return c;
}

namespace {

// Appends one character, re-encoded only when the rule changed it so that
// malformed bytes pass through untouched.
void AppendMapped(std::string& out, std::string_view ch, char32_t (*rule)(char32_t)) {
  const char32_t cp = utf8::CodePoint(ch);
  const char32_t mapped = rule(cp);
  if (mapped == cp)
    out.append(ch);
  else
    utf8::AppendCodePoint(out, mapped);
}

// Keeps the characters found in the set, or with keep false those not in it. The loop relies on
// CharAt returning at least one byte, otherwise i would not advance.
std::string FilterBySet(std::string_view set, std::string_view text, bool keep) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const std::string_view ch = utf8::CharAt(text, i);
    if (utf8::SetContains(set, ch) == keep) out.append(ch);
    i += ch.size();
  }
  return out;
}

}  // namespace

std::string ToLowerText(std::string_view text) {
  std::string out;
  // The size is exact for letters that change: Latin ones stay one byte long and Russian ones two.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::string_view ch = utf8::CharAt(text, i);
    AppendMapped(out, ch, LowerChar);
    i += ch.size();
  }
  return out;
}

std::string LowerCaseText(std::string_view text) { return ToLowerText(text); }

// Only the first character can change; the rest is copied byte for byte.
std::string UpperFirstChar(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  const std::string_view first = utf8::CharAt(text, 0);
  AppendMapped(out, first, UpperChar);
  out.append(text.substr(first.size()));
  return out;
}

void TrimTrailingNewlines(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

std::string KeepCharsInSet(std::string_view set, std::string_view text) {
  return FilterBySet(set, text, true);
}

std::string RemoveCharsInSet(std::string_view set, std::string_view text) {
  return FilterBySet(set, text, false);
}

// Stops at the first placeholder that has no character left and cuts back to the last one placed,
// so no separator is left dangling: "**-**" with "a1" gives "a1", not "a1-". Once all placeholders
// are filled, the rest of the pattern is copied and surplus characters are ignored.
std::string FillPlaceholders(char placeholder, std::string_view pattern, std::string_view chars) {
  std::string out;
  size_t end_of_last_placed = 0;
  size_t next = 0;  // next character of `chars` to place
  for (const char c : pattern) {
    if (c != placeholder) {
      out.push_back(c);
      continue;
    }
    if (next >= chars.size()) {
      out.resize(end_of_last_placed);
      return out;
    }
    const std::string_view ch = utf8::CharAt(chars, next);
    next += ch.size();
    out.append(ch);
    end_of_last_placed = out.size();
  }
  return out;
}

// Lower case comes first because the set lists only small letters; a capital A to F would
// otherwise be dropped.
std::string NormalizeHexText(std::string_view text) {
  return KeepCharsInSet("0123456789abcdef", LowerCaseText(text));
}

// "00:1A:2B:3C:4D:5E" becomes "00-1a-2b-3c-4d-5e", and an incomplete "001a2" becomes "00-1a-2".
// Digits after the twelfth are ignored.
std::string FormatMacAddress(std::string_view text) {
  return FillPlaceholders('*', "**-**-**-**-**-**", NormalizeHexText(text));
}

std::string foundation::CrLfToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Whole runs up to each CR at once; a CR right before a LF is dropped.
  size_t start = 0;
  for (;;) {
    const size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) break;
    const bool pair = cr + 1 < text.size() && text[cr + 1] == '\n';
    // For "a\r\nb" this appends "a", and the LF opens the next run. A lone CR is copied together
    // with its run.
    out.append(text.substr(start, pair ? cr - start : cr + 1 - start));
    start = cr + 1;
  }
  out.append(text.substr(start));
  return out;
}

// An unreadable file gives the same empty text as an empty one, so callers cannot tell them apart.
std::string ReadFileText(const std::string& file_name) {
  if (file_name.empty()) return {};
  std::string bytes;
  if (!sys::ReadWholeFile(file_name, sys::kSettingsFileLimit, bytes)) return {};
  return cp::Cp1251ToUtf8(foundation::CrLfToLf(bytes));
}

bool WriteFileText(const std::string& file_name, std::string_view text) {
  if (file_name.empty()) return false;
  const std::string encoded = cp::Utf8ToCp1251(text);
  // Text mode: every LF goes out as CR LF.
  std::string bytes;
  bytes.reserve(encoded.size() + encoded.size() / 16);
  for (const char c : encoded) {
    // Each LF gets a CR even if one already stands before it, so the text passed in should use
    // bare LF.
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return sys::WriteFileAtomically(file_name, bytes);
}

// Red is the lowest byte of the colour. The three results run from 0 to 1: 0xFF0000 is pure blue,
// with hue 4/6, saturation 1 and lightness 0.5.
void ColorToHSL(uint32_t color, double* hue, double* saturation, double* lightness) {
  const double r = static_cast<double>(color & 0xFF) / 255.0;
  const double g = static_cast<double>((color >> 8) & 0xFF) / 255.0;
  const double b = static_cast<double>((color >> 16) & 0xFF) / 255.0;
  const double max = std::max({r, g, b});
  const double min = std::min({r, g, b});
  const double l = (max + min) / 2;
  double h = 0;
  double s = 0;
  // A grey has no spread between its channels; hue and saturation stay 0 and the divisions by d
  // are skipped.
  if (max != min) {
    const double d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    // Adding 6 when green is below blue keeps the hue from going negative: r 1, g 0, b 0.5 gives
    // -0.5 + 6 = 5.5, then about 0.917 after the division by 6.
    if (max == r)
      h = (g - b) / d + (g < b ? 6 : 0);
    else if (max == g)
      h = (b - r) / d + 2;
    else
      h = (r - g) / d + 4;
    h /= 6;
  }
  // A caller passes null for a value it does not need.
  if (hue) *hue = h;
  if (saturation) *saturation = s;
  if (lightness) *lightness = l;
}
