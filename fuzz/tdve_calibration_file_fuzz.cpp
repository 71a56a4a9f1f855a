// The ".tdve" level-distance calibration files of the position settings
// dialogs: any bytes give at most 100 points, none of level 0, whose
// per-level table builds; the points written back read back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "radionet/positions/calibration_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace radionet_positions;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto points = ParseTdveBytes(bytes);
  if (points.size() > static_cast<size_t>(kCalibrationPoints)) std::abort();
  for (const CalibrationPoint& p : points)
    if (p.level == 0) std::abort();
  radio::LevelDistanceTable table{};
  SetCalibrationPoints(table, points);
  if (CalibrationPointsOf(table).size() != points.size()) std::abort();
  const auto again = ParseTdveBytes(TdveFileBytes(points));
  if (again.size() != points.size()) std::abort();
  for (size_t i = 0; i < points.size(); ++i)
    if (again[i].level != points[i].level) std::abort();
  return 0;
}
