/*
 * Converts Touch Memory keys between their eight bytes, their printed text, list rows and the
 * lines of a key list file. Bytes are reversed both when text is made and when it is parsed, so a
 * key printed by LbnsKeyText parses back to the same bytes. LbnsKeyFileText takes the key text out
 * of list rows, and ReadLbnsKeyFile reads such lines back into a separate list that replaces the
 * caller's only when no line was refused.
 */
#include "multiline/lbns_keys.h"

#include <cstdio>
#include <utility>

#include "devkit/eser_num.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "foundation/regex_layer.h"

namespace multiline {

namespace {

// Eight parenthesised pairs in the shape CC-SSSSSSSSSSSS-FF.
constexpr const char* kLbnsKeyPattern =
    "([[:xdigit:]]{2})-([[:xdigit:]]{2})([[:xdigit:]]{2})([[:xdigit:]]{2})([[:xdigit:]]{2})([[:xdigit:]]{2})"
    "([[:xdigit:]]{2})-([[:xdigit:]]{2})";
constexpr const char* kLbnsWholeKeyPattern =
    "[[:xdigit:]]{2}-[[:xdigit:]]{12}-[[:xdigit:]]{2}";

}  // namespace

bool IsEmptyLbnsKey(const LbnsKey& key) { return key[0] == 0x00 || key[0] == 0xFF; }

LbnsKey ErasedLbnsKey() {
  LbnsKey key;
  key.fill(0xFF);
  return key;
}

std::string LbnsKeyText(const LbnsKey& k) {
  return foundation::CFormat("%02X-%02X%02X%02X%02X%02X%02X-%02X", k[7], k[6], k[5], k[4], k[3], k[2], k[1], k[0]);
}

std::string LbnsKeyRowText(int slot, const LbnsKey& key) {
  if (IsEmptyLbnsKey(key)) return foundation::CFormat("%2d ", slot + 1);
  return foundation::CFormat("%2d ", slot + 1) + LbnsKeyText(key);
}

bool ParseLbnsKeyText(std::string_view text, LbnsKey* key) {
  const std::string line(text);
  unsigned b[8] = {};
  // The underscore takes no pointer; the eight x's fill b in text order. With text starting "A1-",
  // b[0] is 0xA1 and ends up in byte 7.
  if (!RegexScan(line.c_str(), kLbnsKeyPattern, "_xxxxxxxx", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]))
    return false;
  // The check byte comes first in the text, the family code last.
  for (int i = 0; i < 8; ++i) (*key)[7 - i] = static_cast<uint8_t>(b[i]);
  return true;
}

std::string LbnsKeyTextOfRow(std::string_view row) {
  const std::string line(row);
  const char* found = nullptr;
  if (RegexScan(line.c_str(), kLbnsWholeKeyPattern, "s", &found) && found) return found;
  return kLbnsEmptyKeyText;
}

std::string LbnsKeyFileText(const std::vector<std::string>& rows) {
  std::string text;
  // A row without a key still gives a line, so line n keeps standing for slot n - 1 when the file
  // is read back.
  for (size_t r = 0; r < rows.size(); ++r)
    text += foundation::CFormat("%2d. %s\n", static_cast<int>(r + 1), LbnsKeyTextOfRow(rows[r]).c_str());
  return text;
}

bool ReadLbnsKeyFile(std::string_view text, foundation::SavedFileCheck& check, std::vector<LbnsKey>* keys) {
  std::vector<LbnsKey> read;
  size_t at = 0;
  while (at < text.size() && read.size() < static_cast<size_t>(kLbnsKeySlots)) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const int line = static_cast<int>(read.size()) + 1;
    std::string_view row = foundation::TrimField(text.substr(at, end - at));
    // Stepping past the newline means a final one ends the loop without adding an empty line; a
    // blank line before the end is refused.
    at = end + 1;
    // The slot's number and its point, when there.
    const size_t point = row.find('.');
    if (point != std::string_view::npos) {
      if (!check.LineInteger(line, row.substr(0, point), line, line)) return false;
      row = foundation::TrimField(row.substr(point + 1));
    }
    LbnsKey key = ErasedLbnsKey();
    // ParseLbnsKeyText finds a key anywhere in its text, so the length test (18 characters) is
    // what refuses extra text around it.
    const bool shaped = row.size() == std::string_view(kLbnsEmptyKeyText).size() && ParseLbnsKeyText(row, &key);
    if (!shaped || (key != ErasedLbnsKey() && !IsValidESerNum(key))) {
      check.RefuseLine(line);
      return false;
    }
    read.push_back(key);
  }
  *keys = std::move(read);
  return true;
}

}  // namespace multiline
