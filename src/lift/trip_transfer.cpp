/*
 * Sorts a server's listing into trip log names to keep and refused ones, and forms the archive's
 * day folder name.
 */
#include "lift/trip_transfer.h"

#include <cstdio>

namespace lift {

bool IsSafeRemoteName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find("..") != std::string::npos) return false;
  // The cast keeps bytes from 0x80 up from turning negative and falling below 0x20.
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

std::vector<std::string> FilterTripListing(const std::vector<std::string>& names, std::vector<std::string>* refused) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!IsSafeRemoteName(name)) {
      if (refused) refused->push_back(name);
      continue;
    }
    // The last dot counts: "a.ig2.bak" has ".bak" and is dropped without going to `refused`.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string ext = name.substr(dot);
    if (ext == ".ig2" || ext == ".ifg") kept.push_back(name);
  }
  return kept;
}

std::string ArchiveDayName(int year, int month, int day) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d_%02d_%02d", year, month, day);
  return buffer;
}

}  // namespace lift
