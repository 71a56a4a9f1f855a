#pragma once
// The files of the settings window's key and loop pages, written and read
// through the named parameter store: key files (".key", section "Keys",
// keys "0".."99" with the 16-digit code, owners not stored) and loop files
// (".shl", sections "OhrMask", "SkMask", "ShType" and "ShName").

#include <array>
#include <string>

#include "network/drbf_settings.h"

namespace network {

// A saved file replaces an existing one completely.
void SaveKeyFile(const std::string& file_name, const std::array<SDs1990Key, kKeyCount>& keys);
// Reads indexes 0, 1, .. while they exist (an empty value skips its index);
// a code that differs from the present one replaces it and marks it.
// False when the file does not exist.
bool LoadKeyFile(const std::string& file_name, std::array<SDs1990Key, kKeyCount>& keys,
                 std::array<uint8_t, kKeyCount>& changed);

void SaveLoopFile(const std::string& file_name, const LoopRecord& loops, const std::array<std::string, 8>& names);
// Missing keys keep the present values; values keep their low 8 bits; all
// three loop markers are set. False when the file does not exist.
bool LoadLoopFile(const std::string& file_name, LoopRecord& loops, std::array<std::string, 8>& names);

}  // namespace network
