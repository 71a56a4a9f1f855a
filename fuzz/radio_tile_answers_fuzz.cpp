// Arbitrary bytes as the answers to the meter tiles' commands: EPROM
// answers ('O'), LOBUS register answers ('B') and daily archive records
// ('H'), on tiles of every kind with any awaited-answer marks set. The
// answers read within the packet's 128-byte area, their follow-up requests
// go into a real task queue, and an EPROM answer lists exactly the data
// bytes the packet holds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "radio/counters/counter_json.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"
#include "radio/counters/tile_answers.h"
#include "radio/counters/tile_commands.h"
#include "radio/task_queue.h"

namespace {

// Stands in for the workbench behind a tile, and works with the operator below to let packets
// drive the tile with no screen or radio. RAM and flash read requests land in a real task queue,
// so the queue's own handling of their block, address and length runs too. The calls that would
// send the next read do nothing, so queued tasks are not sent from here.
class FuzzBench final : public radio_counters::CounterWorkbench {
 public:
  radio::RadioTaskQueue queue;
  bool QueueRamRead(const TTDVE& i, uint32_t id, uint16_t a, uint8_t n, const radio::RETRANS_ADDR& r) override {
    // The queue hands back a task pointer; null becomes false, which tells the caller that nothing
    // was queued.
    return queue.QueueRamRead(i, id, a, n, r) != nullptr;
  }
  bool QueueFlashRead(const TTDVE& i, uint32_t id, uint16_t a, uint8_t n, const radio::RETRANS_ADDR& r) override {
    return queue.QueueFlashRead(i, id, a, n, r) != nullptr;
  }
  void SendNextRamRead(uint32_t) override {}
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t id) override { queue.DeleteFlashReadTasks(id); }
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const radio_counters::MeterTile&) override {}
  void ShowDailySelection(const radio_counters::MeterTile&) override {}
  std::string PacketStorePath() const override { return {}; }
  std::string RadioPassword() const override { return "58302947"; }
  std::vector<std::string> SiteNames() const override { return {}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return false; }
  radio::RadioTaskQueue* Tasks() override { return &queue; }
};

// Answers the tile's questions without a person: value, date and access prompts are declined,
// while a route request gets a default address and a radio set-up comes back unchanged, so the
// code after those two can run.
class FuzzOperator final : public radio_counters::TileOperator {
 public:
  size_t rows = 0;
  std::optional<std::string> AskValue(const std::string&, const std::string&, int, bool, bool) override {
    return std::nullopt;
  }
  std::optional<radio::RETRANS_ADDR> AskRoute() override { return radio::RETRANS_ADDR{}; }
  using TileOperator::Message;
  void Message(const std::string&, const std::string& text, radio_counters::TileBoxIcon) override {
    // The comparison adds 1 for a message with text and 0 for an empty one.
    rows += text.size() > 0;
  }
  bool Question(const std::string&, const std::string&) override { return false; }
  bool CheckAccess() override { return false; }
  std::optional<double> AskPressureCorrection() override { return std::nullopt; }
  std::optional<std::pair<double, double>> AskDateInterval(double, double) override { return std::nullopt; }
  std::optional<std::array<uint16_t, 6>> AskDateTime() override { return std::nullopt; }
  std::optional<radio_counters::RadioSetupValues> EditRadioSetup(const radio_counters::RadioSetupValues& p) override {
    return p;
  }
  void ShowParamValues(const radio_counters::MeterTile&, const std::string&,
                       const std::vector<radio_counters::ParValRow>& r) override {
    rows += r.size();
  }
  bool AddParamValues(const radio_counters::MeterTile&, const std::vector<radio_counters::ParValRow>& r) override {
    rows += r.size();
    return true;
  }
  void ShowPressureCorrection(const std::string&, const std::string&) override {}
};

}  // namespace

// One tile takes all packets of an input in turn, so marks and state left by one answer meet the
// next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  FuzzBench bench;
  FuzzOperator op;
  radio_counters::MeterTile tile;
  tile.SetKind(static_cast<uint8_t>(data[0] % 10));
  // The tile keeps a plain pointer, so the operator is declared before it and outlives it.
  tile.Operator = &op;
  size_t at = 1;
  static const uint8_t kTypes[] = {'O', 'B', 'H'};
  while (at < size) {
    // The chunk's first byte sets its length, 1 to 128 and cut to what is left, so the loop always
    // advances. It also picks the type and stays as packet byte 0: 200 gives 73 bytes and type
    // 'H'.
    const size_t n = std::min<size_t>(size - at, 1 + data[at] % 128);
    BUFFER_PACKET p;
    std::memcpy(p.Packet, data + at, n);
    // Must follow the copy, which would otherwise overwrite the type.
    p.Packet[1] = kTypes[data[at] % 3];
    // Marks from the input, so that every answer row can be reached.
    if (n > 3) std::memcpy(tile.WaitFlags.data(), data + at + n - 3, 3);
    p.Info.Level = static_cast<uint8_t>(n);
    p.Info.Source = 1;
    at += n;
    tile.ProcessPacket(p, 45000.0, &bench);
    if (p.Packet[1] == 'O') {
      // Byte 7 is the count and the data starts at byte 8, so a count of 200 is held to the 120
      // bytes that fit a 128-byte area.
      const size_t held = std::min<size_t>(p.Packet[7], BUFFER_PACKET::kAreaSize - 8);
      size_t dumps = 0;
      // Searching from position 0 only makes this a prefix test. Lines kept from an earlier answer
      // would be counted too and break the equality below.
      for (const std::string& line : tile.InfoLines) dumps += line.rfind("[0x", 0) == 0;
      if (dumps != held) std::abort();
    }
    (void)radio_counters::ModbusErrorText(p.Area());
    (void)radio_counters::PacketVolumeText(p.Area());
    (void)radio_counters::PacketPressureText(p.Area());
  }
  (void)radio_counters::CounterToJson(tile, (size & 1) != 0, (size & 2) != 0);
  return 0;
}
