#pragma once
// The parts of the trip-log transfer from the house recorder that need no
// connection: which listed names are trip logs the viewer takes, the remote
// path of a file, and the archive's day folder.

#include <string>
#include <vector>

namespace lift {

// The recorder's log folders.
inline constexpr const char* kRecorderLogFolder = "/mnt/dos/log/";
inline constexpr const char* kFnvLogFolder = "/mnt/flash/log/";
// The folder that is listed whatever the log folder setting says.
inline constexpr const char* kListedLogFolder = "/mnt/dos/log";

// A name the server listed that may become a local file name: not empty,
// no folder separators, not "." or "..", no control characters.
bool IsSafeRemoteName(const std::string& name);
// The names kept from a listing: safe ones whose extension is exactly
// ".ig2" or ".ifg"; `refused` gets the unsafe ones.
std::vector<std::string> FilterTripListing(const std::vector<std::string>& names,
                                           std::vector<std::string>* refused = nullptr);
// The folder and the name joined with nothing between.
inline std::string RemoteTripPath(const std::string& folder, const std::string& name) { return folder + name; }
// "2024_03_07".
std::string ArchiveDayName(int year, int month, int day);

}  // namespace lift
