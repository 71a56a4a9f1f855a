// Fuzz target: radio packets taken by the calibration stand. The first two
// bytes choose the sequence state and the meter's place; the rest is the
// packet area (any length byte). Whatever the bytes, the grids get cells
// only inside their size, a run meter's lists never grow past the packets
// given, and a result, when one is shown, is a finite number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gasstand/stand_run.h"

namespace {

struct FuzzView final : gasstand::StandRunView {
  void SetCell(gasstand::StandGrid grid, int column, int row, const std::string&) override {
    const int columns = grid == gasstand::StandGrid::Corr ? 18 : 14;
    if (column < 0 || column >= columns || row < 0 || row >= 8) std::abort();
  }
  std::string Cell(gasstand::StandGrid, int, int) const override { return {}; }
  void ShowPlace(int ramp, int n) override {
    if (ramp < 1 || ramp > 2 || n < 0 || n > 7) std::abort();
  }
  std::string ShownFrom() const override { return "0-0"; }
  std::string ShownTo() const override { return "255-65535"; }
  void MeterListChanged() override {}
  bool KeyFobTargetEnabled() const override { return true; }
  void ClickKeyFobTarget() override {}
  void DebugLine(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int kStates[] = {0, 9, 12, 15, 17};
  auto table = std::make_unique<gasstand::METER_TABLE>();
  gasstand::StandPlaces::Hooks hooks;
  hooks.editable = [](int) { return true; };
  hooks.now = [] { return 1000u; };
  gasstand::StandPlaces places(*table, hooks);
  FuzzView view;
  gasstand::StandRun run(places, *table, view);
  run.state = kStates[data[0] % 5];
  run.settings.UseBrelok = 1;
  int packets = 0;
  for (size_t at = 2; at < size; at += BUFFER_PACKET::kAreaSize) {
    BUFFER_PACKET packet;
    std::memcpy(packet.Packet, data + at, std::min<size_t>(BUFFER_PACKET::kAreaSize, size - at));
    const uint32_t serial = packet.Packet[2] | packet.Packet[3] << 8 | packet.Packet[4] << 16;
    if (serial != 0 && places.FindPlace(1, serial) < 0) {
      places.AssignPlace(1, serial, data[1] % 8);
      places.Run(data[1] % 8).Serial = serial;
    }
    run.HandleMeterPacket(packet);
    ++packets;
  }
  for (int n = 0; n < 8; ++n) {
    const gasstand::RUN_METER& m = places.Run(n);
    if (static_cast<int>(m.QmaxPackets.size() + m.Q02maxPackets.size() + m.QminPackets.size()) > packets) std::abort();
    if (m.QmaxValid && !std::isfinite(m.QmaxError)) std::abort();
    if (m.QminValid && !std::isfinite(m.QminError)) std::abort();
  }
  return 0;
}
