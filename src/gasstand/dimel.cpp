/*
 * Does the arithmetic for the device's limit tables without touching the line. A click becomes a
 * stage and value in DimelLimitClick, and DimelLimitWrites turns that into four commands using the
 * cells from DimelLimitCells.
 */
#include "gasstand/dimel.h"

#include <cmath>

namespace gasstand {

DimelCells DimelLimitCells(uint8_t version, DimelTable table, int stage) {
  const int o = version < 4 ? 32 : 0;
  // Each table takes 32 cells, two per stage. Version 3, Qmax, stage 5 gives 32 + 96 + 10 = 138
  // and 139; the highest, 159, still fits a byte.
  const int base = o + 32 * static_cast<int>(table) + 2 * stage;
  return {static_cast<uint8_t>(base), static_cast<uint8_t>(base + 1)};
}

DimelColour DimelMainsColour(uint16_t hundredths) {
  if (hundredths < 19700) return DimelColour::Red;
  if (hundredths == 19700) return DimelColour::Keep;
  if (hundredths <= 20900) return DimelColour::Yellow;
  if (hundredths <= 23100) return DimelColour::Lime;
  if (hundredths <= 24200) return DimelColour::Yellow;
  return DimelColour::Red;
}

std::optional<DimelLimitEdit> DimelLimitClick(DimelTable table, double x, double y) {
  const double s = std::trunc(x + 0.5);
  // The x axis runs to 16 while the tables hold stages 0..15: a click that
  // rounds past the last stage writes nothing.
  if (!(s >= 0 && s < kDimelStages)) return std::nullopt;
  const bool maximum = table == DimelTable::Pmax || table == DimelTable::Qmax;
  const double least = maximum ? 2.5 : 4.5;
  DimelLimitEdit edit;
  edit.stage = static_cast<int>(s);
  if (y >= least) {
    const double v = std::trunc(y * 100.0);
    if (!(v <= 65535.0)) return std::nullopt;
    edit.value = static_cast<uint16_t>(v);
  }
  return edit;
}

std::vector<DimelLineCommand> DimelLimitWrites(uint8_t version, DimelTable table, const DimelLimitEdit& edit) {
  const DimelCells cells = DimelLimitCells(version, table, edit.stage);
  // Each select must directly precede its write. The value 300 goes out as 44, then 1.
  return {{cells.low, 100},
          {static_cast<uint8_t>(edit.value & 0xFF), 101},
          {cells.high, 100},
          {static_cast<uint8_t>(edit.value >> 8), 101}};
}

}  // namespace gasstand
