// The settings sections of the two position windows read from a damaged
// "params.ini": the receivers ("MAPTDVELIST"), the devices
// ("MAPRADIOBLOCKLIST"), the window settings and calibration points
// ("RadioPos", "BrPos"), then one estimation of each window over what was
// read. Nothing may crash, overflow or run away with memory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/fast_ini_file.h"
#include "radionet/positions/object_positions.h"
#include "radionet/positions/position_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace radionet_positions;
  TFastIniFile ini("", true);
  ini.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  MAP_TDVE_LIST receivers;
  for (auto& r : MAP_TDVE_LIST::Load(ini, kReceiversSection)) receivers.Add(std::move(r));
  MAP_BLOCK_LIST blocks;
  for (auto& b : MAP_BLOCK_LIST::Load(ini, kBlocksSection)) blocks.Add(std::move(b));
  RadioPosSettings settings;
  LoadRadioPosSettings(ini, kRadioPosSection, settings);
  radio::LevelDistanceTable calibration{};
  LoadCalibrationPoints(ini, kRadioPosSection, calibration);
  // Every receiver hears every device once, at a level the data gives.
  const uint8_t level = size > 0 ? data[0] : 0;
  for (int i = 0; i < receivers.Count() && i < 8; ++i)
    for (int j = 0; j < blocks.Count() && j < 8; ++j) {
      RADIOPOINT& p = receivers.Get(i)->points.FindOrAdd(blocks.Get(j)->id.Value(), 1.0);
      p.level = level;
      p.fresh = 1;
    }
  EstimationSettings s;
  s.scale = settings.scale;
  s.cell = settings.cell;
  s.width = 64;
  s.height = 48;
  s.selected = 0;
  EstimatePositions(receivers, blocks, calibration, s, 1.0);

  ObjectSettings object;
  TDVE_LIST tdves;
  radio::LevelDistanceTable object_calibration{};
  LoadObjectSettings(ini, kObjectSection, object, tdves, object_calibration);
  if (tdves.Count() > TDVE_LIST::kMaxReceivers) std::abort();
  for (int i = 0; i < tdves.Count(); ++i) tdves.Get(i)->fob_level = level;
  ObjectEstimator estimator;
  int scale = object.scale, cell = object.cell;
  estimator.Estimate(tdves, object_calibration, 64, 48, scale, cell, object.velocity, true);
  estimator.Estimate(tdves, object_calibration, 64, 48, scale, cell, object.velocity, true);
  ini.LoadFromBytes({});
  return 0;
}
