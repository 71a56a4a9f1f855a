// Arbitrary radio packets taken in by a meter tile of the counters window
// with the workbench behind it, while its hourly archive and its daily
// selection are read: the first byte arms the reads (the days chosen and
// their count), then every packet of the input (a byte n and n bytes from
// the area's byte 1 on, all under the tile's meter number) goes to the
// tile. Each further read the tile queues asks for the next chunk of the
// hourly archive (36 bytes, 13 the last) or the next chosen day; an
// archive is shown only whole (192 bytes, one record of 8 bytes a day);
// every parameter text is made from the 128-byte area alone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "radio/counters/counter_list.h"
#include "radio/counters/counter_workbench.h"
#include "radio/counters/meter_tile.h"

namespace {

void Expect(bool condition) {
  if (!condition) std::abort();
}

class FakeWorkbench final : public radio_counters::CounterWorkbench {
 public:
  bool QueueRamRead(const TTDVE&, uint32_t, uint16_t address, uint8_t count, const radio::RETRANS_ADDR&) override {
    Expect(address >= 1022 + 36 && address <= 1022 + 5 * 36 && (count == 36 || count == 13));
    Expect((count == 13) == (address == 1022 + 5 * 36));
    ++ram_reads;
    return true;
  }
  bool QueueFlashRead(const TTDVE&, uint32_t, uint16_t address, uint8_t count, const radio::RETRANS_ADDR&) override {
    Expect(count == 8 && address >= 0x8000);
    bool chosen = false;
    for (const uint16_t day : days) chosen = chosen || address == 0x8000 + day;
    Expect(chosen);
    return true;
  }
  void SendNextRamRead(uint32_t) override {}
  void SendNextFlashRead(uint32_t) override {}
  void DeleteFlashReadTasks(uint32_t) override {}
  std::optional<radio::RETRANS_ADDR> AskRoute(uint32_t) override { return radio::RETRANS_ADDR{}; }
  void ShowHourlyArchive(const radio_counters::MeterTile& tile) override {
    Expect(tile.HourArchBuf.size() == radio_counters::MeterTile::kHourArchSize);
  }
  void ShowDailySelection(const radio_counters::MeterTile& tile) override {
    Expect(!tile.DaySelRecords.empty() && tile.DaySelRecords.size() % 8 == 0 &&
           tile.DaySelRecords.size() / 8 <= tile.DaySelDays.size());
  }
  std::string PacketStorePath() const override { return {}; }
  std::string RadioPassword() const override { return "12345678"; }
  std::vector<std::string> SiteNames() const override { return {"A", "B"}; }
  void CountersClosed() override {}
  bool CreateObjectShortcut(const std::string&, const std::string&) override { return true; }

  std::vector<uint16_t> days;
  int ram_reads = 0;
};

BUFFER_PACKET Packet(const uint8_t* bytes, size_t n) {
  BUFFER_PACKET p;
  p.Packet[0] = static_cast<uint8_t>(n + 1);
  for (size_t i = 0; i < n && 1 + i < BUFFER_PACKET::kAreaSize; ++i) p.Packet[1 + i] = bytes[i];
  // Every packet is the same meter's (30-300), so the tile sees them all.
  p.Packet[2] = 0x2C;
  p.Packet[3] = 0x01;
  p.Packet[4] = 21;
  p.Info.Source = 1;
  p.Info.Level = 90;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  FakeWorkbench bench;
  radio_counters::CounterList list;
  // The tile is made by a meter's status packet of firmware 30 (with an
  // archive) or 21 (without).
  const uint8_t status[] = {'G', 0x2C, 0x01, 21, static_cast<uint8_t>(pick & 1 ? 21 : 30), 0, 0, 0, 0,
                            1,   0,    0,    0,  0,                                     20, 36, 4, 0};
  radio_counters::MeterTile* tile = list.ProcessPacket(Packet(status, sizeof status), 1, &bench, false).tile;
  if (!tile) return 0;
  for (uint16_t d = 0; d < (pick >> 1) % 6; ++d) bench.days.push_back(static_cast<uint16_t>(d * 3 + (pick >> 4)));
  tile->DaySelDays = bench.days;
  tile->DaySelCount = static_cast<uint16_t>(pick >> 5);
  tile->HourArchStep = 1;
  tile->DaySelStep = 1;

  size_t at = 1;
  double now = 2;
  while (at < size) {
    const size_t n = std::min<size_t>(data[at], size - at - 1);
    const BUFFER_PACKET p = Packet(data + at + 1, n);
    at += 1 + n;
    const auto taken = list.ProcessPacket(p, now, &bench, (n & 1) != 0);
    now += 0.001;
    for (radio_counters::MeterTile* t : {taken.tile, tile}) {
      if (!t) continue;
      Expect(t->HourArchStep >= 0 && t->HourArchStep <= 6);
      Expect(t->HourArchBuf.empty() || t->HourArchBuf.size() == radio_counters::MeterTile::kHourArchSize);
      Expect(t->DaySelRecords.size() % 8 == 0);
      for (int i = -1; i <= 50; ++i) {
        (void)t->ParamText(i);
        Expect(t->ParamAlarmLevel(i) <= 2);
      }
    }
  }
  Expect(bench.ram_reads <= 5);
  return 0;
}
