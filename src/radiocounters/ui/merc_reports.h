#pragma once
// The Mercury meters' reports of a tile: the Excel sheets of a Mercury
// 203 (206) behind its retransmitter and of a Mercury 230, and the text
// file of the Mercury 230 parameters received.

#include <string>

class TExcel;

namespace radio_counters {

class MeterTile;

// Fills an open workbook's first sheet; `date` and `time` the current
// ones as the system writes them. The caller closes the workbook.
void ReportMerc203(const MeterTile& tile, TExcel& excel, const std::string& date, const std::string& time);
void ReportMerc230(const MeterTile& tile, TExcel& excel, const std::string& date, const std::string& time);

// "Merc230.txt": the heading and one line per parameter in the order
// received, CR LF after each.
std::string Merc230ParamsText(const MeterTile& tile);
// Written whole to `path` or not at all; false (errno set) when it could
// not be written.
bool WriteMerc230Params(const MeterTile& tile, const std::string& path);

}  // namespace radio_counters
