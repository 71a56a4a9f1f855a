#include "radionet/positions/calibration_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/fast_ini_file.h"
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
  for (; i < kCalibrationPoints; ++i) table[128 + i] = {};
  radio::BuildLevelDistanceTable(table);
}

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
  if (error) *error = std::strerror(code != 0 ? code : EIO);
  return false;
}

std::vector<CalibrationPoint> ParseTdveBytes(std::string_view bytes) {
  auto ini = DetachedIni();
  ini->LoadFromBytes(bytes);
  std::vector<CalibrationPoint> points;
  for (int i = 0; i < kCalibrationPoints; ++i) {
    const std::string section = std::to_string(i);
    const int level = ini->ReadInteger(section, "L", 0);
    if (level == 0) break;
    CalibrationPoint p;
    // The level byte of the table; a level that is not a byte ends the list
    // as 0 does rather than standing for another level.
    if (level < 0 || level > 255) break;
    p.level = static_cast<uint8_t>(level);
    // A damaged value ("nan", "1e40") reads as 0, as an absent one does.
    const auto metres = [&](const char* key) {
      const double v = ini->ReadFloat(section, key, 0);
      return std::isfinite(v) && std::fabs(v) <= 1.0e6 ? static_cast<float>(v) : 0.0f;
    };
    p.distance = metres("D");
    p.near_zone = metres("N");
    p.far_zone = metres("F");
    points.push_back(p);
  }
  return points;
}

std::optional<std::vector<CalibrationPoint>> LoadTdveFile(const std::string& path, std::string* error) {
  std::error_code size_error;
  const auto size = std::filesystem::file_size(path, size_error);
  if (!size_error && size > kMaxCalibrationFileBytes) {
    if (error) *error = "файл слишком велик для файла калибровки";
    return std::nullopt;
  }
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, bytes, &code)) {
    if (error) *error = std::strerror(code != 0 ? code : EIO);
    return std::nullopt;
  }
  if (bytes.size() > kMaxCalibrationFileBytes) {
    if (error) *error = "файл слишком велик для файла калибровки";
    return std::nullopt;
  }
  return ParseTdveBytes(bytes);
}

}  // namespace radionet_positions
