/*
 * Turns a finished scan grid into ini text and back, and converts between local date-times and
 * fractional day numbers. Reading is lenient in ParseScanFile, which falls back to defaults, while
 * LoadScanFile passes it a checker and drops the whole result if anything was refused. Saving goes
 * the other way: existing keys are loaded first, then overwritten, then the file is saved. The day
 * numbers written by one path are the ones the other hands to DaysToDateTime.
 */
#include "radionet/scanner/scan_file.h"

#include <QLocale>

#include <cerrno>
#include <cmath>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/saved_file_check.h"
#include "foundation/typed_number.h"
#include "platform/safe_file.h"

namespace radionet_scanner {

namespace {

constexpr const char* kScanData = "Data";
constexpr const char* kScanGrid = "StringGrid1";
// Days from 30 December 1899 to the epoch.
constexpr double kScanEpochDays = 25569.0;
// Times outside the years 100..9999 are no times of a scan.
constexpr double kScanFirstDay = -657434.0;
constexpr double kScanLastDay = 2958465.0;

// Zero stands for "no time". An unmoved end pointer means no number was found, and the finiteness
// test is needed because strtod-style parsing accepts words such as "inf" and "nan".
double ScanDays(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const double v = foundation::CStrtod(text.c_str(), &end);
  if (end == text.c_str() || !std::isfinite(v) || v < kScanFirstDay || v > kScanLastDay) return 0;
  return v;
}

// Since the loop ends once the position reaches the line's end, the closing ';' of a saved row
// adds no cell: "1;97;" fills two cells and leaves six empty. An empty cell between two semicolons
// still takes up its column, so later values stay in place.
ScanRow ScanCells(const std::string& line) {
  ScanRow row;
  size_t column = 0, at = 0;
  while (column < row.size() && at < line.size()) {
    const size_t semicolon = line.find(';', at);
    const size_t stop = semicolon == std::string::npos ? line.size() : semicolon;
    row[column++] = line.substr(at, std::min(stop - at, kMaxScanCell));
    if (semicolon == std::string::npos) break;
    at = semicolon + 1;
  }
  return row;
}

}  // namespace

ScanFileData ParseScanFile(std::string_view bytes, foundation::SavedFileCheck* check) {
  TFastIniFile ini("", true);
  ini.LoadFromBytes(bytes);
  ScanFileData data;
  data.id = ini.ReadString(kScanData, "Id", "");
  data.start = ScanDays(ini.ReadString(kScanData, "Start", ""));
  data.end = ScanDays(ini.ReadString(kScanData, "End", ""));
  // For keys that are present, the checker's strict result replaces the lenient one above, and a
  // refused value becomes 0.
  if (check) {
    // The time taken is the one checked ("45356,5" reads whole too).
    for (const auto& [key, days] : {std::pair<const char*, double*>{"Start", &data.start}, {"End", &data.end}}) {
      if (!ini.ValueExists(kScanData, key)) continue;
      const std::optional<double> checked =
          check->IniDecimal(kScanData, key, ini.ReadString(kScanData, key, ""), kScanFirstDay, kScanLastDay);
      *days = checked.value_or(0);
    }
    if (ini.ValueExists(kScanData, "Id")) {
      const std::string& id = data.id;
      // "7-1234" is split at the first dash into 7 and 1234, and each part must pass its own
      // range.
      const size_t dash = id.find('-');
      if (dash == std::string::npos || !foundation::ReadFieldInteger(std::string_view(id).substr(0, dash), 0, 255) ||
          !foundation::ReadFieldInteger(std::string_view(id).substr(dash + 1), 0, 65535))
        check->RefuseIni(kScanData, "Id");
    }
  }
  const TIniSection* grid = ini.FindSection(kScanGrid);
  if (!grid) return data;
  // Reading stops at the first gap: with keys "1", "2" and "4", only two rows are returned.
  for (int r = 1; r <= kMaxScanFileRows; ++r) {
    const TIniParam* line = grid->Find(std::to_string(r));
    if (!line) break;
    data.rows.emplace_back(r, ScanCells(line->AsString()));
  }
  return data;
}

std::optional<ScanFileData> LoadScanFile(const std::string& path, std::string* error) {
  // Cleared first so that a caller getting nothing can tell an unreadable file (empty text) from a
  // damaged one (text set).
  if (error) error->clear();
  std::string bytes;
  if (!foundation::ReadSavedFile(path, sys::kSettingsFileLimit, bytes, nullptr)) return std::nullopt;
  foundation::SavedFileCheck check(path, bytes);
  ScanFileData data = ParseScanFile(bytes, &check);
  if (!check.ok()) {
    if (error) *error = check.error();
    return std::nullopt;
  }
  return data;
}

bool SaveScanFile(const std::string& path, const std::string& id, double start, double end,
                  const std::vector<ScanRow>& grid) {
  // The other keys of an existing file stay; a missing file is not made
  // before the whole new one is written.
  TFastIniFile ini(path, true);
  std::string kept;
  int code = 0;
  if (sys::ReadWholeFile(path, sys::kSettingsFileLimit, kept, &code))
    ini.LoadFromBytes(kept);
  else if (code != ENOENT)
    return false;  // a file that is there but cannot be read is not written over
  ini.WriteString(kScanData, "Id", id);
  // Six decimals of a day are steps of 0.0864 s, fine enough for the seconds shown in the results.
  ini.WriteString(kScanData, "Start", foundation::CFormat("%f", start));
  ini.WriteString(kScanData, "End", foundation::CFormat("%f", end));
  // Row 0 holds the column titles and is not stored, so keys match grid row numbers.
  for (size_t r = 1; r < grid.size(); ++r) {
    std::string line;
    for (const std::string& cell : grid[r]) line += cell + ";";
    ini.WriteString(kScanGrid, std::to_string(r), line);
  }
  return ini.Save();
}

// The wall-clock date and time are relabelled as UTC before counting, so time zone and daylight
// saving shifts do not enter the number. Noon on 1 January 1970 gives 25569.5 in any zone.
double DateTimeToDays(const QDateTime& time) {
  if (!time.isValid()) return 0;
  // Local wall-clock time, as the program shows it.
  const QDateTime wall(time.date(), time.time(), Qt::UTC);
  return kScanEpochDays + static_cast<double>(wall.toMSecsSinceEpoch()) / 86400000.0;
}

// The range test comes before the multiplication, keeping the millisecond count within 64 bits; a
// bad value becomes 30 December 1899, 00:00. Rounding absorbs the tiny error of a binary day
// fraction. For example, 45356.5 is 19787.5 days after the epoch, which is noon on 5 March 2024.
QDateTime DaysToDateTime(double days) {
  if (!std::isfinite(days) || days < kScanFirstDay || days > kScanLastDay) days = 0;
  const auto ms = static_cast<qint64>(std::llround((days - kScanEpochDays) * 86400000.0));
  const QDateTime wall = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  return QDateTime(wall.date(), wall.time());
}

std::string ScanDateText(const QDateTime& time) {
  return QLocale::system().toString(time.date(), QLocale::ShortFormat).toStdString();
}

std::string ScanTimeText(const QDateTime& time) { return time.time().toString("hh:mm:ss").toStdString(); }

std::string ScanDateTimeText(const QDateTime& time) { return ScanDateText(time) + " " + ScanTimeText(time); }

// Only the date-time text is cleaned, before the extension is added, so the dot of ".scan"
// survives. With a dotted short date, "05.03.2024 12:30:00" becomes "Auto_05_03_2024
// 12_30_00.scan".
std::string AutoSaveName(const QDateTime& start) {
  std::string text = ScanDateTimeText(start);
  for (char& c : text)
    if (c == '\\' || c == ':' || c == '/' || c == '.') c = '_';
  return "Auto_" + text + ".scan";
}

}  // namespace radionet_scanner
