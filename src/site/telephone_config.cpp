/*
 * Loads the fixed-size station records of the telephone dispatch driver's file into a caller's
 * array or the shared P9Stations, and builds the driver's data file names. ReadP9Config fetches
 * the bytes and ReadP9ConfigBytes checks the header, copies the records and, on request, converts
 * their text in place.
 */
#include "site/telephone_config.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/safe_file.h"
#include "site/legend_list.h"

SP9Station P9Stations[kP9Stations];

namespace {
constexpr size_t kScrambledAt = 92;
constexpr size_t kScrambledEnd = 99;

void OemToWindowsInPlace(uint8_t* bytes, size_t size) {
  const size_t length = strnlen(reinterpret_cast<const char*>(bytes), size);
  const std::string converted = site::LegendTextFromOem(std::string_view(reinterpret_cast<const char*>(bytes), length));
  std::memcpy(bytes, converted.data(), converted.size());
}
}  // namespace

// The length is bounded because a name may fill all 92 bytes with no zero after it.
std::string_view SP9Station::Name() const {
  const char* text = reinterpret_cast<const char*>(bytes);
  return std::string_view(text, strnlen(text, kNameSize));
}

bool site::ReadP9ConfigBytes(std::string_view bytes, bool convert, SP9Station* stations) {
  if (!stations) stations = P9Stations;
  // Keeps the 24-byte header comparison and the substr below within the bytes.
  if (bytes.size() < kP9HeaderSize) return false;
  // The header compares as a zero-terminated text.
  if (std::strncmp(bytes.data(), kP9Header, kP9HeaderSize) != 0) return false;
  const std::string_view records = bytes.substr(kP9HeaderSize);
  const size_t whole = records.size() / kP9RecordSize;
  for (size_t i = 0; i < whole && i < kP9Stations; ++i) {
    std::memcpy(stations[i].bytes, records.data() + i * kP9RecordSize, kP9RecordSize);
  }
  // A short file also fills the part of the record it holds.
  if (whole < kP9Stations) {
    // With 250 record bytes, whole is 2 and the last 26 go to the start of station 2, whose other
    // bytes stay. Returning here skips the conversion, so these names remain in the OEM code page.
    std::memcpy(stations[whole].bytes, records.data() + whole * kP9RecordSize, records.size() % kP9RecordSize);
    return false;
  }
  if (!convert) return true;
  for (int i = 0; i < kP9Stations; ++i) {
    uint8_t* record = stations[i].bytes;
    OemToWindowsInPlace(record, SP9Station::kNameSize);
    // The driver's scrambling of this field is its own; the program never
    // shows the field, so its bytes stay as they are.
    record[kScrambledEnd] = 0;
    OemToWindowsInPlace(record + kScrambledAt, kScrambledEnd - kScrambledAt + 1);
  }
  return true;
}

bool ReadP9Config(const std::string& folder, bool convert, SP9Station* stations) {
  std::string bytes;
  if (!sys::ReadWholeFile(folder + kP9FileName, sys::kSiteTableLimit, bytes)) return false;
  return site::ReadP9ConfigBytes(bytes, convert, stations);
}

std::string MakeP9DataFileName(const std::string& folder, unsigned station, unsigned site, const std::string& extension) {
  char name[64];
  // Station 3 and site 12 give "P90312.", so the extension comes without its dot.
  std::snprintf(name, sizeof name, "P9%02u%02u.", station, site);
  return folder + name + extension;
}

