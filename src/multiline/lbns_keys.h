#pragma once
// The ЛБН-С block's Touch Memory key table: the keys' texts, the list's
// rows, and the key list file.
//
// A key is eight bytes in 1-Wire ROM order: byte 0 the family code, bytes
// 1..6 the serial number, byte 7 the Dallas CRC-8 of bytes 0..6. Its text
// puts the check byte first and the family code last: CC-SSSSSSSSSSSS-FF.
// The block keeps 255 slots: 0..23 in its memory (slot s at 64 + 8s), 24..254
// in its flash, written in blocks of eight keys.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {
class SavedFileCheck;
}

namespace multiline {

using LbnsKey = std::array<uint8_t, 8>;

inline constexpr int kLbnsKeySlots = 255;
inline constexpr int kLbnsMemorySlots = 24;
inline constexpr int kLbnsFlashKeys = 231;
// The text that stands for an empty slot.
inline constexpr const char* kLbnsEmptyKeyText = "FF-FFFFFFFFFFFF-FF";

// A slot whose byte 0 is 0x00 or 0xFF holds no key.
bool IsEmptyLbnsKey(const LbnsKey& key);
LbnsKey ErasedLbnsKey();
// CC-SSSSSSSSSSSS-FF in upper-case hexadecimal.
std::string LbnsKeyText(const LbnsKey& key);
// The list's row of `slot`: "%2d CC-SSSSSSSSSSSS-FF" with slot + 1, or
// "%2d " for an empty slot.
std::string LbnsKeyRowText(int slot, const LbnsKey& key);
// The first text in `text` shaped CC-SSSSSSSSSSSS-FF (hexadecimal digits of
// either case): true and the key, else false and the key unchanged.
bool ParseLbnsKeyText(std::string_view text, LbnsKey* key);
// The first key-shaped text of a row, or kLbnsEmptyKeyText.
std::string LbnsKeyTextOfRow(std::string_view row);

// The key list file: one line "%2d. %s\n" per row, numbered from 1, with the
// key text found in the row (kLbnsEmptyKeyText when there is none).
std::string LbnsKeyFileText(const std::vector<std::string>& rows);
// The keys of a key list file, line n (from 1) for slot n - 1, as the list
// writes it: "<n>. CC-SSSSSSSSSSSS-FF" (the number and its point may be left
// out; blanks around are let be), where the key is the empty slot's text
// FF-FFFFFFFFFFFF-FF (an erased slot) or a key whose check byte is the CRC-8
// of its other seven bytes, as a typed key must be. A line that is anything
// else (no key, a damaged number "7x.", another slot's number, a wrong check
// byte, text after the key) refuses the whole file in `check` naming its
// line, and `keys` is left as it was. Lines past the last slot are not taken.
bool ReadLbnsKeyFile(std::string_view text, foundation::SavedFileCheck& check, std::vector<LbnsKey>* keys);

}  // namespace multiline
