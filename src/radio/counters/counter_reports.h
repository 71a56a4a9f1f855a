#pragma once
// The counters window's reports without their dialogs: the report by meter
// numbers and the link-quality report (tiles in identifier order), and the
// full report of every tile parameter as a text or CSV file.

#include <optional>
#include <string>
#include <vector>

namespace radio_counters {

class MeterTile;

// Places 0, 1, 2 ... in ascending order of the 24-bit identifier (equal
// identifiers in list order) into every tile's ReportOrder.
void NumberCountersById(const std::vector<MeterTile*>& tiles);

// The text (UTF-8, TAB-separated, CR LF) of the report by numbers (kind 0)
// or the link-quality report (kind 1): the period from `start` to `now`
// (TDateTime), then one line per tile in ReportOrder order. Numbers the
// tiles first.
std::string CounterReportText(int kind, const std::vector<MeterTile*>& tiles, double start, double now);

// Where the full report's heading comes from.
struct FullReportHeading {
  double now = 0;                    // TDateTime
  std::string version;               // the controller's version text
  std::string connection;            // the connection's parameter text
  std::optional<long> tdve_address;  // the workbench's TDV-E address, when it exists
};
// The full report (UTF-8, CR LF): the heading, the 49 parameter titles and
// one line per tile in list order; every parameter but the last-packet date
// (8) has its first '.' made ','. ';' separates for CSV, TAB otherwise.
std::string FullReportText(const std::vector<MeterTile*>& tiles, bool csv, const FullReportHeading& heading);
// A parameter text as the full reports give it.
std::string FullReportCell(const MeterTile& tile, int parameter);

// Writes the report text to `path` in CP1251, whole or not at all; false
// (errno set) when it failed.
bool SaveCounterReport(const std::string& path, const std::string& text);

}  // namespace radio_counters
