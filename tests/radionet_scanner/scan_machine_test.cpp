// The scan's step machine against a block that acknowledges every write and
// request: the steps of a band, the levels per step and their trimmed
// means, the extended protocol, the end with its restore of 1568, and the
// refusals and failures on the way.

#include "radionet/scanner/scan_machine.h"

#include <gtest/gtest.h>

#include <string>

#include "radio/frames/frequency_divider.h"
#include "scan_fake_bench.h"

namespace {

using radionet_scanner::FrequencyScan;

struct ScanRun {
  scan_test::FakeBench bench;
  std::string log;
  int autosaves = 0;
  int ends_played = 0;
  FrequencyScan scan{[this] {
    auto h = bench.Hooks();
    h.AppendLog = [this](const std::string& text) { log += text; };
    h.AutoSave = [this] { ++autosaves; };
    h.PlayEnd = [this] { ++ends_played; };
    return h;
  }()};

  // Ticks until the scan is over (or `max_ticks`), answers delivered after
  // each tick.
  void RunToEnd(int max_ticks = 200000) {
    for (int i = 0; i < max_ticks && scan.Running(); ++i) {
      scan.Tick();
      bench.Deliver([this](const std::vector<uint8_t>& p, uint8_t rx) { scan.OnPacket(p, rx, false, BLOCK_ID{}); },
                    [this] { return !scan.Running(); });
    }
  }
};

radionet_scanner::ScanSetup FullBand() {
  radionet_scanner::ScanSetup s;
  s.start = 97;
  s.end = 3902;
  s.step = 25;
  s.block = BLOCK_ID{123, 9};
  s.packets = 20;
  s.discard = 3;
  return s;
}

size_t ScanLines(const std::string& text) {
  size_t n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

}  // namespace

TEST(FrequencyScan, StepCountsOfTheBand) {
  EXPECT_EQ(radionet_scanner::ScanStepCount(97, 3902, 25), 152);
  EXPECT_EQ(radionet_scanner::ScanStepCount(3902, 97, 25), 0);
  EXPECT_EQ(radionet_scanner::ScanStepCount(97, 97, 25), 0);
  EXPECT_EQ(radionet_scanner::ScanStepCount(97, 3902, 0), 0);
  ScanRun run;
  radionet_scanner::ScanSetup backwards = FullBand();
  backwards.start = 3902;
  backwards.end = 97;
  EXPECT_FALSE(run.scan.Begin(backwards));
  EXPECT_FALSE(run.scan.Running());
}

TEST(FrequencyScan, FullBandCountsEveryStepAndRestoresTheStandardFrequency) {
  ScanRun run;
  ASSERT_TRUE(run.scan.Begin(FullBand()));
  ASSERT_EQ(run.scan.StepCount(), 152);
  EXPECT_EQ(run.scan.State(), FrequencyScan::kDelayed);
  run.scan.Tick();
  EXPECT_TRUE(run.bench.writes.empty()) << "nothing moves before the delayed start";
  run.scan.StartNow();
  run.RunToEnd();
  ASSERT_FALSE(run.scan.Running());
  EXPECT_EQ(run.scan.status()[2], "Сканирование завершено...");
  EXPECT_EQ(run.autosaves, 1);
  EXPECT_EQ(run.ends_played, 1);
  EXPECT_EQ(run.bench.requests, 152 * 20);

  // Every step's divider went to the block and the TDV-E: 97, 122, ..., 3872.
  ASSERT_EQ(run.bench.writes.size(), 153u);
  EXPECT_EQ(run.bench.writes[0].divider, 97);
  EXPECT_EQ(run.bench.writes[1].divider, 122);
  EXPECT_EQ(run.bench.writes[151].divider, 3872);
  EXPECT_FALSE(run.bench.writes[151].restore);
  ASSERT_EQ(run.bench.tdve.size(), 152u);
  EXPECT_EQ(run.bench.tdve.back(), 3872);

  // The rows: all 20 answers; means of all and of the 4th..17th smallest.
  const auto& grid = run.scan.grid();
  ASSERT_EQ(grid.size(), 153u);
  const char sep = run.scan.separator;
  const auto& first = grid[1];
  EXPECT_EQ(first[0], "1");
  EXPECT_EQ(first[1], radio_frames::FrequencyText(97, sep));
  EXPECT_EQ(first[2], radio_frames::FrequencyText(97, sep));
  EXPECT_EQ(first[3], "20");
  // (3 x 1 + 14 x 100 + 3 x 250) / 20 = 107; trimmed: 100.
  EXPECT_EQ(first[4], radionet_scanner::ScanLevelText(107, sep));
  EXPECT_EQ(first[5], radionet_scanner::ScanLevelText(100, sep));
  // (3 x 2 + 14 x 50 + 3 x 200) / 20 = 65; trimmed: 50.
  EXPECT_EQ(first[6], radionet_scanner::ScanReportedLevelText(65, 3.6f, sep));
  EXPECT_EQ(first[7], radionet_scanner::ScanReportedLevelText(50, 3.6f, sep));
  EXPECT_NE(first[5], first[4]);
  EXPECT_EQ(grid[152][1], radio_frames::FrequencyText(3872, sep));

  // The protocol: three lines a step.
  EXPECT_EQ(ScanLines(run.log), 152u * 3);
  EXPECT_EQ(run.log.rfind("Частота (МГц);" + radio_frames::MHzText(radio_frames::DividerToMHz(97), sep) +
                              ";Шаг;0;ID;9-123;\r\nПрием;",
                          0),
            0u)
      << run.log.substr(0, 200);

  // The block goes back to 1568 with the restore mark; its '+' brings the
  // TDV-E back too.
  EXPECT_EQ(run.bench.deletes, 1);
  EXPECT_EQ(run.bench.writes[152].divider, radio_frames::kStandardDivider);
  EXPECT_TRUE(run.bench.writes[152].restore);
  EXPECT_EQ(run.bench.writes[152].option, radionet_scanner::kFastOption);
  EXPECT_EQ(run.scan.State(), FrequencyScan::kRestore);
  run.bench.Deliver([&](const std::vector<uint8_t>& p, uint8_t rx) { run.scan.OnPacket(p, rx, false, BLOCK_ID{}); });
  EXPECT_EQ(run.bench.tdve.back(), radio_frames::kStandardDivider);
  EXPECT_FALSE(run.scan.BlockFrequencyChanged());
  EXPECT_FALSE(run.scan.Close()) << "nothing more to restore";
}

TEST(FrequencyScan, OnlyTheTdveSteppedLeavesTheBlockAlone) {
  ScanRun run;
  auto setup = FullBand();
  setup.set_block = false;
  setup.end = 97 + 3 * 25;
  setup.discard = 0;
  ASSERT_TRUE(run.scan.Begin(setup));
  run.scan.StartNow();
  run.RunToEnd();
  EXPECT_TRUE(run.bench.writes.empty());
  EXPECT_EQ(run.bench.tdve, (std::vector<uint16_t>{97, 122, 147}));
  EXPECT_EQ(run.scan.grid()[1][2], "-");
  EXPECT_EQ(run.scan.grid()[1][5], "-") << "nothing dropped, no trimmed mean";
  EXPECT_EQ(run.scan.State(), FrequencyScan::kSendFrequency);
}

TEST(FrequencyScan, DiscardNotBelowHalfThePacketsIsIgnored) {
  ScanRun run;
  auto setup = FullBand();
  setup.packets = 10;
  setup.discard = 5;
  ASSERT_TRUE(run.scan.Begin(setup));
  EXPECT_EQ(run.scan.setup().discard, 0);
  setup.packets = 100000;
  ASSERT_TRUE(run.scan.Begin(setup));
  EXPECT_EQ(run.scan.setup().packets, radionet_scanner::kMaxPacketsPerStep);
}

TEST(FrequencyScan, RetransmittedAnswersAndTdveFailure) {
  ScanRun run;
  auto setup = FullBand();
  ASSERT_TRUE(run.scan.Begin(setup));
  run.scan.StartNow();
  run.scan.Tick();
  ASSERT_EQ(run.bench.writes.size(), 1u);
  // An answer through a retransmitter is only reported.
  run.scan.OnPacket(scan_test::FakeBench::Ack(50), 90, true, BLOCK_ID{5, 20});
  EXPECT_EQ(run.scan.status()[0], "Пакет от ретранслятора 20-5 игнорируем...");
  EXPECT_EQ(run.scan.State(), FrequencyScan::kAwaitFrequency);
  // A write that ends without its '+' goes again at the next idle tick.
  run.bench.due.clear();
  run.scan.Tick();
  EXPECT_EQ(run.bench.writes.size(), 2u);
  run.scan.OnPacket(scan_test::FakeBench::Ack(50), 90, false, BLOCK_ID{});
  EXPECT_TRUE(run.scan.BlockFrequencyChanged());
  run.bench.tdve_fails = true;
  run.scan.Tick();
  EXPECT_FALSE(run.scan.Running());
  EXPECT_EQ(run.scan.status()[2], "Не удалось установить частоту в ТДВ-Э");
  EXPECT_EQ(run.ends_played, 1);
  // Dropped with the block on another frequency: 1568 goes with the mark.
  EXPECT_TRUE(run.scan.Close());
  EXPECT_EQ(run.bench.writes.back().divider, radio_frames::kStandardDivider);
  EXPECT_TRUE(run.bench.writes.back().restore);
}

TEST(FrequencyScan, ShownFrequenciesRoundExactHalvesAwayFromZero) {
  // 430 MHz + d x 2.5 kHz: an odd divider ends on a half of the third decimal.
  struct Case {
    uint16_t divider;
    const char* text;
  };
  for (const Case& k : {Case{97, "430.243"}, Case{99, "430.248"}, Case{101, "430.253"}, Case{3, "430.008"},
                        Case{1569, "433.923"}, Case{3901, "439.753"}, Case{1568, "433.920"}}) {
    EXPECT_EQ(radio_frames::FrequencyText(k.divider, '.'), std::string(k.text) + " МГц") << k.divider;
    EXPECT_EQ(radio_frames::FrequencyText(k.divider, ','), [&] {
      std::string t = k.text;
      t[3] = ',';
      return t + " МГц";
    }()) << k.divider;
  }
  // The grid and the extended protocol show the steps the same way.
  ScanRun run;
  radionet_scanner::ScanSetup setup = FullBand();
  setup.start = 99;
  setup.end = 104;
  setup.step = 2;
  setup.packets = 2;
  setup.discard = 0;
  ASSERT_TRUE(run.scan.Begin(setup));
  ASSERT_EQ(run.scan.StepCount(), 2);
  run.scan.StartNow();
  run.RunToEnd();
  const char sep = run.scan.separator;
  const std::string point(1, sep);
  ASSERT_GE(run.scan.grid().size(), 3u);
  EXPECT_EQ(run.scan.grid()[1][1], "430" + point + "248 МГц");
  EXPECT_EQ(run.scan.grid()[1][2], "430" + point + "248 МГц");
  EXPECT_EQ(run.scan.grid()[2][1], "430" + point + "253 МГц");
  EXPECT_EQ(run.log.rfind("Частота (МГц);430" + point + "248;Шаг;0;", 0), 0u) << run.log.substr(0, 80);
  EXPECT_NE(run.log.find("Частота (МГц);430" + point + "253;Шаг;1;"), std::string::npos);
}

TEST(FrequencyScan, LevelTexts) {
  EXPECT_EQ(radionet_scanner::ScanLevelText(0, '.'), "-беск.");
  EXPECT_EQ(radionet_scanner::ScanLevelText(34, '.'), "-97.000");
  EXPECT_EQ(radionet_scanner::ScanLevelText(34, ','), "-97,000");
  // Single precision: 100 x 2 x 3.6 x 0.2 is 143.99999..., so 143.
  EXPECT_EQ(radionet_scanner::ScanReportedLevel(100, 3.6f), 143);
  EXPECT_EQ(radionet_scanner::ScanReportedLevel(100, 1.5f), 143) << "outside 2..6 V: 3.6 V";
  EXPECT_EQ(radionet_scanner::ScanReportedLevel(255, 6.0f), 255) << "kept to a byte";
}
