#pragma once
// Walking UTF-8 text one character at a time. The text helpers that work on
// "characters" (sets of characters, case changes, placeholders) treat a whole
// UTF-8 sequence as one character, so a Cyrillic letter is never split into
// its bytes. A byte that does not start a well-formed sequence counts as a
// character of its own, so malformed text never stops a walk.

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

// Number of bytes of the character that starts at `pos` (1..4; 0 at the end).
inline size_t CharLength(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  const unsigned char lead = static_cast<unsigned char>(s[pos]);
  size_t len = 1;
  if (lead >= 0xC2 && lead <= 0xDF) len = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) len = 4;
  if (len == 1 || pos + len > s.size()) return 1;
  // Second-byte limits that exclude overlong forms, surrogates and code
  // points above U+10FFFF.
  const unsigned char second = static_cast<unsigned char>(s[pos + 1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 1;
  }
  for (size_t i = 1; i < len; ++i) {
    if ((static_cast<unsigned char>(s[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return len;
}

// The character that starts at `pos` as a view of its bytes.
inline std::string_view CharAt(std::string_view s, size_t pos) {
  return s.substr(pos, CharLength(s, pos));
}

// Code point of a character returned by CharAt. A stray byte 0x80..0xFF
// gives 0xDC00 + the byte (a lone surrogate), which no letter rule touches.
inline char32_t CodePoint(std::string_view ch) {
  if (ch.empty()) return 0;
  const unsigned char lead = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) return lead < 0x80 ? lead : 0xDC00u + lead;
  char32_t cp = ch.size() == 2 ? (lead & 0x1F) : ch.size() == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t i = 1; i < ch.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(ch[i]) & 0x3F);
  return cp;
}

inline void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// True when `ch` (one character) is one of the characters of `set`.
inline bool SetContains(std::string_view set, std::string_view ch) {
  for (size_t i = 0; i < set.size();) {
    const std::string_view c = CharAt(set, i);
    if (c == ch) return true;
    i += c.size();
  }
  return false;
}

}  // namespace utf8
