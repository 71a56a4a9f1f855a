#pragma once
// The scanner's result files (".scan", an ini file): [Data] "Id" (the
// block's identifier text), "Start" and "End" (days since 30 December 1899
// written with "%f"), and [StringGrid1] "1", "2", ...: the grid's rows,
// every cell followed by ';'. Also the auto-save name and the date-time
// texts of the results.

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "radionet/scanner/scan_machine.h"

namespace foundation {
class SavedFileCheck;
}

namespace radionet_scanner {

// Rows beyond this are not read (a scan has at most 3805 steps).
inline constexpr int kMaxScanFileRows = 4096;
inline constexpr size_t kMaxScanCell = 255;

struct ScanFileData {
  std::string id;
  double start = 0;
  double end = 0;
  // Grid row number (from 1) and its cells.
  std::vector<std::pair<int, ScanRow>> rows;
};

// A .scan file's bytes, whatever they hold: rows "1", "2", ... while the
// key is there (at most kMaxScanFileRows), cells split at ';' (at most 8,
// each cut to 255 characters), times that are no number or out of the
// calendar read as 0. With `check`, such a time, or an "Id" that is no
// block identifier "year-number" (year 0..255, number 0..65535), is
// refused there instead (a missing key keeps its default).
ScanFileData ParseScanFile(std::string_view bytes, foundation::SavedFileCheck* check = nullptr);
// Reads the file; nothing when it cannot be read (`error` empty) or a
// number of it is damaged (`error` the refusal naming the file and the line).
std::optional<ScanFileData> LoadScanFile(const std::string& path, std::string* error = nullptr);
// Writes the three [Data] keys and the grid's rows 1.. into the file (its
// other keys remain), the file replaced whole; false when it cannot be
// written.
bool SaveScanFile(const std::string& path, const std::string& id, double start, double end,
                  const std::vector<ScanRow>& grid);

// Days since 30 December 1899 and back (0 for a time not valid).
double DateTimeToDays(const QDateTime& time);
QDateTime DaysToDateTime(double days);
// The date and time in the system's short date format and hh:mm:ss.
std::string ScanDateTimeText(const QDateTime& time);
std::string ScanDateText(const QDateTime& time);
std::string ScanTimeText(const QDateTime& time);
// "Auto_" + ScanDateTimeText with every '\', ':', '/' and '.' made '_' +
// ".scan".
std::string AutoSaveName(const QDateTime& start);

}  // namespace radionet_scanner
