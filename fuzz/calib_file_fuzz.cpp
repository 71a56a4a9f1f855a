// Fuzz target: the stand's calibration file (".rmp"). Any bytes read back
// into the run's settings, the grids and the run meters without a crash;
// every run meter with a serial holds 26-byte packets only, and the text
// fields keep their bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "gasstand/calib_file.h"
#include "gasstand/meter_table.h"

namespace {

class FuzzGrid final : public TGridCells {
 public:
  explicit FuzzGrid(int cols) : cols_(cols), rows_(8) {}
  int ColCount() const override { return cols_; }
  int RowCount() const override { return rows_; }
  void SetRowCount(int rows) override { rows_ = rows; }
  std::string Cell(int, int) const override { return {}; }
  void SetCell(int col, int row, const std::string&) override {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) std::abort();
  }

 private:
  int cols_;
  int rows_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFastIniFile ini("/nonexistent/fuzz.rmp", true);
  ini.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  gasstand::METER_TABLE table;
  gasstand::ClearMeterTable(table);
  gasstand::StandPlaces places(table, gasstand::StandPlaces::Hooks{});
  gasstand::STAND_SETTINGS run;
  gasstand::CalibrationHead head;
  std::vector<FuzzGrid> grids;
  for (int g = 0; g < 6; ++g) grids.emplace_back(g < 2 ? 7 : 18);
  gasstand::CalibrationGridsIn in{};
  for (size_t g = 0; g < 6; ++g) in[g] = &grids[g];
  gasstand::ReadCalibration(ini, run, head, in, places, [](const std::string&) {});
  if (run.GetOperator().size() >= sizeof run.Operator.bytes) std::abort();
  for (int k = 0; k < 8; ++k) {
    const gasstand::RUN_METER& m = places.Run(k);
    if (m.Serial > 0xFFFFFF) std::abort();
    for (const auto& p : m.QmaxPackets)
      if (p[0] != gasstand::kPacketHeadSize) std::abort();
    if (m.LastPacket[0] != 0 && m.LastPacket[0] != gasstand::kPacketHeadSize) std::abort();
  }
  ini.LoadFromBytes({});  // nothing written back
  return 0;
}
