#pragma once
// The protocol file of a methane alarm channel's verification: an ini file
// with one section [Data] holding the report page's seventeen texts under
// their keys, in this order. Written whole through a temporary file.

#include <array>
#include <string>

namespace gas {

inline constexpr int kKioProtocolFields = 17;
inline constexpr std::array<const char*, kKioProtocolFields> kKioProtocolKeys = {
    "Date", "Temperature", "Hum", "Pressure", "View", "Oprob", "R", "Mix", "Kio",
    "Zut", "Value", "Error", "T1", "T2", "T90", "PorogValue", "Porog"};
using KioProtocolTexts = std::array<std::string, kKioProtocolFields>;

// False when the file could not be written whole; an older file of that
// name is then left as it was.
bool SaveKioProtocol(const std::string& path, const KioProtocolTexts& texts);
// The file's texts, an empty one for every missing key; false (all texts
// empty) when there is no such file.
bool LoadKioProtocol(const std::string& path, KioProtocolTexts& texts);

}  // namespace gas
