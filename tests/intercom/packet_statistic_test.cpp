// Packet timing of a talk with the dispatch server: the record and the
// statistics window's snapshot, its jitter line, distribution and exports.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "intercom/packet_statistic.h"

namespace {

using intercom::BuildPackStatView;
using intercom::PACKET_STATISTIC;

// A statistic on a clock of whole milliseconds that the test moves.
struct ClockedStatistic {
  std::unique_ptr<PACKET_STATISTIC> stat = std::make_unique<PACKET_STATISTIC>();
  int64_t now_ms = 0;
  // The counter keeps a pointer to this object, so the struct must stay where it was built; a
  // moved one would still read the old object's now_ms.
  ClockedStatistic() {
    // At 1000 ticks a second one tick is one millisecond, so now_ms serves as the counter value
    // unchanged.
    stat->frequency = [] { return 1000u; };
    stat->counter = [this](int64_t& value) {
      value = now_ms;
      return true;
    };
    stat->Reset();
  }
  void At(int64_t ms, uint16_t number) {
    now_ms = ms;
    stat->Add(number);
  }
};

// The first packet only starts the clock and gets no row. Packet 6 comes 32 ms later, and packet 8
// comes 64 ms after that with 7 missing, so the rows are 6, the gap and 8.
TEST(PacketStatisticTest, GapRowDeviationsAndMean) {
  ClockedStatistic c;
  c.stat->SetPacketMs(32);
  c.At(1000, 5);
  c.At(1032, 6);
  c.At(1096, 8);
  const auto view = BuildPackStatView(*c.stat, true, '.');
  EXPECT_EQ(view.count, "3");
  // The plain average of the two intervals would be 48; the lost packet must not stretch the mean.
  EXPECT_EQ(view.mean, "32.0");
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_FALSE(view.rows[0].gap);
  EXPECT_EQ(view.rows[0].deviation, "0.0");
  EXPECT_TRUE(view.rows[1].gap);
  EXPECT_EQ(view.rows[2].number, 8);
  EXPECT_EQ(view.rows[2].interval, "64.0");
  // The deviation is taken from one packet's length even across a gap: 64 - 32 = 32.
  EXPECT_EQ(view.rows[2].deviation, "32.0");
  EXPECT_EQ(view.text[0], "  6:   32.0 - (32.0 мс)  +0.0");
  EXPECT_EQ(view.text[1], "*");
  EXPECT_TRUE(view.jitter_set);
  // The label is set, but to an empty text, as three packets are too few for a jitter figure.
  EXPECT_EQ(view.jitter, "");
  EXPECT_EQ(view.caption, "Статика приёма пакетов");
  EXPECT_EQ(BuildPackStatView(*c.stat, false, ',').mean, "32,0");
}

// Times on a clock of 1/20 ms fall on exact halves of the shown tenth:
// they round away from zero (32.25 ms showed as 32.2, -0.25 as -0.2).
TEST(PacketStatisticTest, TimesRoundExactHalvesAwayFromZero) {
  ClockedStatistic c;
  c.stat->frequency = [] { return 20000u; };
  // Reset follows the change of frequency, as it does in the constructor after the clock is put
  // in.
  c.stat->Reset();
  c.stat->SetPacketMs(32);
  c.At(0, 1);
  c.At(645, 2);   // 32.25 ms
  c.At(1280, 3);  // 64.0 ms: 31.75 after the last
  const auto view = BuildPackStatView(*c.stat, true, '.');
  EXPECT_EQ(view.mean, "32.0");
  ASSERT_EQ(view.rows.size(), 2u);
  const struct {
    const char *time, *interval, *deviation;
  } kRows[] = {{"32.3", "32.3", "0.3"}, {"64.0", "31.8", "-0.3"}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(view.rows[i].time, kRows[i].time) << i;
    EXPECT_EQ(view.rows[i].interval, kRows[i].interval) << i;
    EXPECT_EQ(view.rows[i].deviation, kRows[i].deviation) << i;
  }
  EXPECT_EQ(view.text[0], "  2:   32.3 - (32.3 мс)  +0.3");
  EXPECT_EQ(view.text[1], "  3:   64.0 - (31.8 мс)  -0.3");
}

TEST(PacketStatisticTest, JitterLineNeedsMoreThanTenPackets) {
  for (int packets : {10, 11}) {
    ClockedStatistic c;
    c.stat->SetPacketMs(32);
    // Packet 4 comes 5 ms late and packet 7 comes 3 ms early, so the intervals into and out of
    // them are 37 and 27, then 29 and 35. The widest spread, from -5 to +5, gives the 10 ms
    // buffer.
    for (int i = 0; i < packets; ++i) c.At(i * 32 + (i == 4 ? 5 : 0) - (i == 7 ? 3 : 0), static_cast<uint16_t>(i));
    const auto view = BuildPackStatView(*c.stat, true, '.');
    if (packets == 10) {
      EXPECT_EQ(view.jitter, "") << packets;
    } else {
      // Deviations: +5 then -5 around packet 4, -3 then +3 around packet 7.
      EXPECT_EQ(view.jitter, "Минимальный джитер буфер: 10 мс  (-5...+5)");
    }
  }
}

TEST(PacketStatisticTest, OnePacketLeavesTheJitterLabelAlone) {
  ClockedStatistic c;
  c.At(0, 1);
  const auto view = BuildPackStatView(*c.stat, true, '.');
  EXPECT_EQ(view.count, "1");
  EXPECT_EQ(view.mean, "");
  EXPECT_TRUE(view.rows.empty());
  // With no interval at all the label is not touched, unlike the case of a few packets, where it
  // is set to empty.
  EXPECT_FALSE(view.jitter_set);
}

TEST(PacketStatisticTest, ExactIntervalsFillThreeOverlappingBins) {
  ClockedStatistic c;
  c.stat->SetPacketMs(32);
  for (int i = 0; i < 4; ++i) c.At(i * 32, static_cast<uint16_t>(i));
  const auto view = BuildPackStatView(*c.stat, true, '.');
  std::vector<std::string> filled;
  for (const auto& bar : view.bars)
    if (bar.height) filled.push_back(bar.label);
  // A bar counts intervals beyond its own label: all three here are exactly 32 ms, yet they also
  // fill 28..30 and 30..32.
  EXPECT_EQ(filled, (std::vector<std::string>{"28..30", "30..32", "32..34"}));
  ASSERT_FALSE(view.bars.empty());
  EXPECT_EQ(view.bars.front().label, "0..2");  // always drawn
  EXPECT_EQ(view.bars.front().height, 0u);
  EXPECT_EQ(view.bars[1].color, 0xFF0000u);
  EXPECT_EQ(view.text.back(), "32...34 мс: 3");
}

TEST(PacketStatisticTest, LossShareAndTheRecordLimit) {
  ClockedStatistic c;
  for (int i = 0; i < 200; ++i) c.At(i, static_cast<uint16_t>(i));
  // The numbers run without a gap, so the loss is put in by hand: 3 against 200 received is 1.5 %.
  c.stat->LostCount = 3;
  EXPECT_EQ(BuildPackStatView(*c.stat, true, '.').lost, "3 (1.5%)");
  EXPECT_EQ(BuildPackStatView(*c.stat, true, ',').lost, "3 (1,5%)");
  for (uint32_t i = 200; i < intercom::kPacketStatisticSize; ++i) c.At(i, static_cast<uint16_t>(i));
  ASSERT_EQ(c.stat->Count, intercom::kPacketStatisticSize);
  // The record is full, so this packet is dropped; it neither grows the count nor overwrites an
  // entry.
  c.At(99999, 7);
  EXPECT_EQ(c.stat->Count, intercom::kPacketStatisticSize);
  EXPECT_EQ(c.stat->GetNumber(9999), 9999 & 0xFFFF);
  // 9999 is the last index; one past it reads as 0.
  EXPECT_EQ(c.stat->GetNumber(10000), 0);
}

TEST(PacketStatisticTest, NoCounterRecordsNothing) {
  PACKET_STATISTIC stat;
  // A frequency of 0 stands for a machine without a counter, and Add then leaves the record empty.
  stat.frequency = [] { return 0u; };
  stat.Reset();
  stat.Add(1);
  EXPECT_EQ(stat.Count, 0u);
  // An empty snapshot shows no share and no mean, and no division by zero.
  stat.LostCount = 2;
  const auto view = BuildPackStatView(stat, true, '.');
  // With no packets to compare with, the loss is shown as a bare number without its percentage.
  EXPECT_EQ(view.lost, "2");
  EXPECT_EQ(view.mean, "");
}

TEST(PacketStatisticTest, ClipboardTexts) {
  ClockedStatistic c;
  c.stat->SetPacketMs(32);
  c.At(0, 5);
  c.At(33, 6);
  // The first packet has no interval and is left out, so the export begins with packet 6.
  EXPECT_EQ(intercom::PackStatTimeText(*c.stat), "Номер;Время;\r\n6;33,0;\r\n");
  EXPECT_EQ(intercom::PackStatCsvText(*c.stat), "№;Время,мс;Интервал,мс;Отклонение,мс;\r\n6;33,0;33,0;1,0;\r\n");
  const auto view = BuildPackStatView(*c.stat, true, '.');
  // The 33 are bytes, not characters: the two Cyrillic letters take two bytes each in UTF-8.
  EXPECT_EQ(intercom::PackStatCopyText(view).substr(0, 33), "  6:   33.0 - (33.0 мс)  +1.0\r\n");
}

}  // namespace
