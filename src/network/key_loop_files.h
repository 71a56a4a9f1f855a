#pragma once
// The files of the settings window's key and loop pages, written and read
// through the named parameter store: key files (".key", section "Keys",
// keys "0".."99" with the 16-digit code, owners not stored) and loop files
// (".shl", sections "OhrMask", "SkMask", "ShType" and "ShName").
//
// A save replaces an existing file only once the new one is whole; a load
// reads into a copy and hands over nothing unless the whole file read well.
// `error` (when given) receives the operator's text of a failure: the file
// and, for a damaged file, the line that could not be read.

#include <array>
#include <string>

#include "network/drbf_settings.h"

namespace network {

// A saved file replaces an existing one completely. False when it could
// not be written (the earlier file stays as it was).
bool SaveKeyFile(const std::string& file_name, const std::array<SDs1990Key, kKeyCount>& keys,
                 std::string* error = nullptr);
// Reads indexes 0, 1, .. while they exist (an empty value skips its index);
// a code that differs from the present one replaces it and marks it. False,
// with nothing changed, when the file is missing or unreadable or a value
// is not a code of 16 hexadecimal digits whose check byte is right (or an
// empty place: all zeros, all 0xFF).
bool LoadKeyFile(const std::string& file_name, std::array<SDs1990Key, kKeyCount>& keys,
                 std::array<uint8_t, kKeyCount>& changed, std::string* error = nullptr);

bool SaveLoopFile(const std::string& file_name, const LoopRecord& loops, const std::array<std::string, 8>& names,
                  std::string* error = nullptr);
// Missing keys keep the present values; all three loop markers are set. A
// loop with a value outside 0..255 keeps all its present values (never a
// value cut to 8 bits) and `refused` (when given) receives, for that loop,
// the keys and the range; the other loops load. False, with nothing
// changed, when the file is missing or unreadable or a value is not a
// number.
bool LoadLoopFile(const std::string& file_name, LoopRecord& loops, std::array<std::string, 8>& names,
                  std::string* error = nullptr, std::array<std::string, 8>* refused = nullptr);

}  // namespace network
