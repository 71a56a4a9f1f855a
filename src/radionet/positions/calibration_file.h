#pragma once
// The level-distance calibration as the settings dialogs of both position
// windows edit it: up to 100 points (level byte, distance, near zone and
// far zone in metres), the list ending at the first level 0, and the
// calibration file (".tdve"): one ini section per point, named by its index
// from "0", with the keys L (level), D, N and F ("%f", metres).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "radio/levels.h"

namespace radionet_positions {

struct CalibrationPoint {
  uint8_t level = 0;
  float distance = 0;
  float near_zone = 0;
  float far_zone = 0;
  bool operator==(const CalibrationPoint&) const = default;
};

inline constexpr int kCalibrationPoints = 100;
// The largest calibration file read; a whole one of 100 points is a few
// kilobytes.
inline constexpr size_t kMaxCalibrationFileBytes = 1 << 20;

// Entries 128.. of a window's table, up to the first level 0.
std::vector<CalibrationPoint> CalibrationPointsOf(const radio::LevelDistanceTable& table);
// Puts the points into entries 128.. (at most 100, up to the first level
// 0), clears the entries after them and rebuilds the per-level entries.
void SetCalibrationPoints(radio::LevelDistanceTable& table, const std::vector<CalibrationPoint>& points);

// The file's text (points up to, not including, the first level 0).
std::string TdveFileBytes(const std::vector<CalibrationPoint>& points);
// Writes the file whole or not at all; false with the system's error text.
bool SaveTdveFile(const std::string& path, const std::vector<CalibrationPoint>& points, std::string* error);
// The points of a file's text: sections "0".."99" while L is not 0. A
// number that is damaged or outside its field (L 0..255, the distances
// within a million metres) is never read as 0: nothing, with the text naming
// `path` and the line in `error`.
std::optional<std::vector<CalibrationPoint>> ParseTdveBytes(std::string_view bytes, const std::string& path,
                                                            std::string* error);
// The same, none for a refused text.
std::vector<CalibrationPoint> ParseTdveBytes(std::string_view bytes);
// Nothing (and the reason) when the file cannot be read, is too large or is
// refused.
std::optional<std::vector<CalibrationPoint>> LoadTdveFile(const std::string& path, std::string* error);

}  // namespace radionet_positions
