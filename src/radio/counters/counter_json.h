#pragma once
// The meter's current state as one JSON object, for the cloud upload of a
// gas meter's archive (the archive records follow it).

#include <string>

namespace radio_counters {

class MeterTile;

// The fragment, or the empty text while the tile knows no volume.
// `line_breaks`: every member and both braces end with CR LF.
// `serial_form`: "id" is the 8-digit serial number, else the 2-digit year
// and the 5-digit number.
std::string CounterToJson(const MeterTile& tile, bool line_breaks, bool serial_form);

// "name":"value" and "name":value; a ',' in the value becomes '.'.
std::string JsonStringPair(const std::string& name, const std::string& value);
std::string JsonNumberPair(const std::string& name, const std::string& value);

}  // namespace radio_counters
