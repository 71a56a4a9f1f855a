#pragma once
// The DIMEL test device on a controller's line (device ID 43): where its
// per-stage limit tables lie in its memory cells, the colour of the mains
// voltage, and what a click on a limit graph writes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gasstand {

inline constexpr uint8_t kDimelDeviceId = 43;
inline constexpr int kDimelStages = 16;
inline constexpr const char* kDimelPassword = "kelmor";

enum class DimelTable { Pmin, Pmax, Qmin, Qmax };

// The low and high byte cells of a stage's limit (firmware below 4 keeps
// the tables 32 cells further on).
struct DimelCells {
  uint8_t low = 0;
  uint8_t high = 0;
  bool operator==(const DimelCells&) const = default;
};
DimelCells DimelLimitCells(uint8_t version, DimelTable table, int stage);

enum class DimelColour { Red, Yellow, Lime, Keep };
// The mains voltage's colour by its reading in 0.01 V: below 197 V red, up
// to 209 yellow, up to 231 lime, up to 242 yellow, above red; exactly 197 V
// keeps the colour shown before.
DimelColour DimelMainsColour(uint16_t hundredths);

// A click on a limit graph at (x, y): the stage x + 0.5 cut to an integer,
// the value y x 100 cut to an integer when y reaches 2.5 (maximum lines)
// or 4.5 (minimum lines), else 0. Nothing for a stage outside the table.
struct DimelLimitEdit {
  int stage = 0;
  uint16_t value = 0;
};
std::optional<DimelLimitEdit> DimelLimitClick(DimelTable table, double x, double y);

// The line commands (data, command) that write a stage's limit: select
// the low cell, write the low byte, select the high cell, the high byte.
struct DimelLineCommand {
  uint8_t data = 0;
  uint8_t command = 0;
  bool operator==(const DimelLineCommand&) const = default;
};
std::vector<DimelLineCommand> DimelLimitWrites(uint8_t version, DimelTable table, const DimelLimitEdit& edit);

}  // namespace gasstand
