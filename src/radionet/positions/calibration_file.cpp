/*
 * Converts calibration points between three forms: entries 128 to 227 of a level-distance table, a
 * vector of points, and ini text. Level 0 ends the list in each of them. Saving formats the whole
 * text in memory before the file is touched, and loading checks the size before parsing. The
 * reason for a failure goes to an optional string, so callers may pass null when they need only
 * the result.
 */
#include "radionet/positions/calibration_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "platform/safe_file.h"

namespace radionet_positions {

namespace {

// An ini object that only parses and formats text: it is never read from
// or written to its name.
std::unique_ptr<TFastIniFile> DetachedIni() { return std::make_unique<TFastIniFile>(std::string(), true); }

}  // namespace

std::vector<CalibrationPoint> CalibrationPointsOf(const radio::LevelDistanceTable& table) {
  std::vector<CalibrationPoint> points;
  for (size_t i = 0; i < kCalibrationPoints; ++i) {
    // Points sit behind the 128 per-level entries: point 0 is entry 128 and point 99 is entry 227.
    // A full list has no end mark and stops by the count.
    const radio::LevelDistance& e = table[128 + i];
    if (e.Level == 0) break;
    points.push_back({e.Level, e.Distance, e.Near, e.Far});
  }
  return points;
}

void SetCalibrationPoints(radio::LevelDistanceTable& table, const std::vector<CalibrationPoint>& points) {
  size_t i = 0;
  for (; i < points.size() && i < kCalibrationPoints && points[i].level != 0; ++i)
    table[128 + i] = {points[i].level, points[i].distance, points[i].near_zone, points[i].far_zone};
  // Here i carries on from the copying loop: after 3 points, entries 131 to 227 are zeroed.
  // Otherwise the tail of a longer earlier list would be read back as points.
  for (; i < kCalibrationPoints; ++i) table[128 + i] = {};
  // The per-level entries are derived from the points, so this must follow both loops.
  radio::BuildLevelDistanceTable(table);
}

namespace {
// The longest distance of a calibration point, metres.
constexpr double kMostMetres = 1.0e6;
}  // namespace

std::string TdveFileBytes(const std::vector<CalibrationPoint>& points) {
  auto ini = DetachedIni();
  for (size_t i = 0; i < points.size() && i < kCalibrationPoints; ++i) {
    if (points[i].level == 0) break;
    const std::string section = std::to_string(i);
    ini->WriteInteger(section, "L", points[i].level);
    ini->WriteFloat(section, "D", points[i].distance);
    ini->WriteFloat(section, "N", points[i].near_zone);
    ini->WriteFloat(section, "F", points[i].far_zone);
  }
  std::string bytes = ini->ToFileBytes();
  ini->LoadFromBytes({});  // nothing left to save on destruction
  return bytes;
}

bool SaveTdveFile(const std::string& path, const std::vector<CalibrationPoint>& points, std::string* error) {
  int code = 0;
  if (sys::WriteFileAtomically(path, TdveFileBytes(points), &code)) return true;
  // A failure that left no error number is reported as an I/O error, so the text is never that of
  // success.
  if (error) *error = std::strerror(code != 0 ? code : EIO);
  return false;
}

std::optional<std::vector<CalibrationPoint>> ParseTdveBytes(std::string_view bytes, const std::string& path,
                                                            std::string* error) {
  auto ini = DetachedIni();
  ini->LoadFromBytes(bytes);
  foundation::SavedFileCheck check(path, bytes);
  std::vector<CalibrationPoint> points;
  // A refusal inside the body ends the loop at the next test. The point pushed in that pass does
  // no harm, because the whole list is dropped below.
  for (int i = 0; i < kCalibrationPoints && check.ok(); ++i) {
    const std::string section = std::to_string(i);
    // A missing level ends the list as 0 does; a present one is the level
    // byte of the table, never another level.
    if (!ini->ValueExists(section, "L")) break;
    const std::optional<int64_t> level = check.IniInteger(section, "L", ini->ReadString(section, "L", ""), 0, 255);
    if (!level || *level == 0) break;
    CalibrationPoint p;
    p.level = static_cast<uint8_t>(*level);
    // A missing distance reads as 0; a damaged one ("nan", "1e40", "5x")
    // refuses the file.
    const auto metres = [&](const char* key) {
      if (!ini->ValueExists(section, key)) return 0.0f;
      return static_cast<float>(
          check.IniDecimal(section, key, ini->ReadString(section, key, ""), -kMostMetres, kMostMetres).value_or(0));
    };
    p.distance = metres("D");
    p.near_zone = metres("N");
    p.far_zone = metres("F");
    points.push_back(p);
  }
  ini->LoadFromBytes({});
  if (!check.ok()) {
    if (error) *error = check.error();
    return std::nullopt;
  }
  return points;
}

std::vector<CalibrationPoint> ParseTdveBytes(std::string_view bytes) {
  // An empty list may mean a refused text as well as one without points; the overload with an
  // error tells them apart.
  return ParseTdveBytes(bytes, std::string(), nullptr).value_or(std::vector<CalibrationPoint>{});
}

std::optional<std::vector<CalibrationPoint>> LoadTdveFile(const std::string& path, std::string* error) {
  std::error_code size_error;
  const auto size = std::filesystem::file_size(path, size_error);
  // Refuses a huge file before reading it. When the size cannot be found, the read below still
  // runs and gives the reason.
  if (!size_error && size > kMaxCalibrationFileBytes) {
    if (error) *error = "файл слишком велик для файла калибровки";
    return std::nullopt;
  }
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, kMaxCalibrationFileBytes, bytes, &code)) {
    if (error) *error = sys::WholeFileReadReason(kMaxCalibrationFileBytes, code != 0 ? code : EIO);
    return std::nullopt;
  }
  // Tested again because the first test is skipped when the size is unknown, and the file may grow
  // between the two steps.
  if (bytes.size() > kMaxCalibrationFileBytes) {
    if (error) *error = "файл слишком велик для файла калибровки";
    return std::nullopt;
  }
  return ParseTdveBytes(bytes, path, error);
}

}  // namespace radionet_positions
