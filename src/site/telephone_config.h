#pragma once
// The telephone dispatch driver's configuration "P9.BCF": a 24-byte header
// text and 32 station records of 112 bytes (the station's name in the OEM
// code page first). The program reads the station names for its daily
// report and names the driver's per-station, per-site data files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kP9Stations = 32;
inline constexpr size_t kP9RecordSize = 112;
inline constexpr size_t kP9HeaderSize = 24;
inline constexpr const char* kP9Header = "P9 BINARY CONFIGURATION";
inline constexpr const char* kP9FileName = "P9.BCF";

struct SP9Station {
  static constexpr size_t kNameSize = 92;
  uint8_t bytes[kP9RecordSize] = {};
  // The name up to its 0 byte in the code page the array holds.
  std::string_view Name() const;
};
static_assert(sizeof(SP9Station) == kP9RecordSize);

// The stations as last read, indexed by station number.
extern SP9Station P9Stations[kP9Stations];

// Reads `folder` + "P9.BCF" into `stations` (P9Stations when null). False
// for a missing file, a wrong header or a short file (the stations read so
// far stay, the others as they were). With `convert` the names and the
// scrambled 7-byte field at 92 are turned from the OEM into the Windows
// code page and the field is terminated at 99.
bool ReadP9Config(const std::string& folder, bool convert, SP9Station* stations = nullptr);
namespace site {

bool ReadP9ConfigBytes(std::string_view bytes, bool convert, SP9Station* stations = nullptr);

}  // namespace site

// "%sP9%02u%02u.%s": data folder, station, site at the station, extension.
std::string MakeP9DataFileName(const std::string& folder, unsigned station, unsigned site, const std::string& extension);
