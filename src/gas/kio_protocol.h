#pragma once
// The protocol file of a methane alarm channel's verification: an ini file
// with one section [Data] holding the report page's seventeen texts under
// their keys, in this order. Written whole through a temporary file.

#include <array>
#include <string>

class TMYIniFile;
namespace foundation {
class SavedFileCheck;
}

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

// The verification mixture, percent, that the verification window keeps
// beside its placement ("MixValue" of its section in the window settings
// file): the readings' error is worked out against it. A missing key gives
// the usual mixture; a stored one that is no decimal number of 0..100
// ("abc", empty, "7x", -1) gives it too and is refused in `check` naming
// the file's line, never read as 0 or as its leading digits.
inline constexpr double kKioMixMin = 0.0;
inline constexpr double kKioMixMax = 100.0;
inline constexpr double kKioDefaultMix = 2.11;
double KioStoredMixValue(TMYIniFile& ini, const std::string& section, foundation::SavedFileCheck* check);
// Writes it so that KioStoredMixValue reads the same number back.
void StoreKioMixValue(TMYIniFile& ini, const std::string& section, double value);

}  // namespace gas
