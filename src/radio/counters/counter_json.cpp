/*
 * Renders one meter tile as a flat JSON object, member by member in a fixed order. CounterToJson
 * passes ready texts through the two pair helpers, which also turn decimal commas into points
 * because JSON numbers need a point.
 */
#include "radio/counters/counter_json.h"

#include <algorithm>

#include "radio/counters/meter_tile.h"
#include "radio/counters/tile_answers.h"
#include "radio/meter_packets.h"
#include "radio/packet_format.h"

namespace radio_counters {

namespace {

std::string PointDecimals(std::string value) {
  std::replace(value.begin(), value.end(), ',', '.');
  return value;
}

}  // namespace

std::string JsonStringPair(const std::string& name, const std::string& value) {
  return "\"" + name + "\":\"" + PointDecimals(value) + "\"";
}

std::string JsonNumberPair(const std::string& name, const std::string& value) {
  return "\"" + name + "\":" + PointDecimals(value);
}

std::string CounterToJson(const MeterTile& tile, bool line_breaks, bool serial_form) {
  if (!tile.ValueValid[0]) return {};
  const std::string end = line_breaks ? "\r\n" : "";
  const std::string id = serial_form ? radio::SerialNumber24Text(tile.IdValue()) : radio::BlockIdToDigits(tile.Id);
  std::string out = "{" + end;
  out += JsonStringPair("id", id) + "," + end;
  const auto number = [&](const std::string& name, const std::string& value, bool comma = true) {
    out += JsonNumberPair(name, value) + (comma ? "," : "") + end;
  };
  number("mf", std::to_string(tile.Model + 5));
  number("vl", TileFixedText(tile.Value[0], 3));
  number("tm", TileFixedText(static_cast<int8_t>(tile.Temp1), 1));
  number("wt", std::to_string(tile.WorkHours));
  // Read as signed, so a stored 246 is sent as -10.
  number("st", std::to_string(tile.SabotageHours));
  number("sb", "0");
  number("vv", "3");
  number("vb", "3.6");
  number("vr", std::to_string(tile.Version));
  // Capping at 128 first keeps the result at 32 or below: level 57 gives 14, level 200 gives 32.
  number("sq", std::to_string(std::min<int>(tile.Level, 128) / 4));
  number("er", "0");
  // The last member goes without a comma, which JSON does not allow before the closing brace.
  number("fl", "0", false);
  out += "}" + end;
  return out;
}

}  // namespace radio_counters
