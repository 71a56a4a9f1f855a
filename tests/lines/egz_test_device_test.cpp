// The ЕГЗ windows' core against simulated detectors: the spacing of the
// pair detector's ticks, thresholds confirmed by the echo of the line
// address (and sent again after a wrong echo), the chart series, the
// two-channel sensor's trigger counts, poll log, event history and gain
// write.

#include "lines/egz_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "link/link_settings.h"
#include "platform/ticks.h"
#include "services/current_connection.h"
#include "sim/line_blocks_sim.h"
#include "support/ask_flag.h"
#include "support/scoped_locale.h"

namespace {

constexpr uint8_t kEgz = 40;

size_t Count(const std::vector<std::pair<uint8_t, uint8_t>>& taken, uint8_t command) {
  size_t n = 0;
  for (auto [c, d] : taken) n += c == command;
  return n;
}

class Egz : public blocktest::BlockCore {
 protected:
  // The texts with a decimal point keep it on a Russian desktop.
  testsupport::ScopedLocale russian_numbers{LC_NUMERIC, testsupport::kRussianLocale};
  void Place(uint16_t version) { blocktest::BlockCore::Place(kEgz, sim::EgzBlock(kEgz, version)); }
  // Waits out the pair detector's spacing.
  static void Space() { sys::Sleep(lines::EgzTest::kSpacingMs + 60); }
};

// The DC offsets are exact binary numbers with halves at the third decimal,
// negative ones too: they round away from zero (-0.625 V as -0.63).
TEST(EgzTexts, DcOffsetHalvesRoundAwayFromZero) {
  const struct {
    uint16_t word;  // the two answer bytes
    const char* text;
  } kCases[] = {{384 << 4, "Sпк= -0.63 В"}, {640 << 4, "Sпк= 0.63 В"}, {128 << 4, "Sпк= -1.88 В"},
                {896 << 4, "Sпк= 1.88 В"},  {512 << 4, "Sпк= 0.00 В"}, {0, "Sпк= -2.50 В"}};
  for (const auto& c : kCases)
    EXPECT_EQ(lines::EgzTest::DcOffsetText("Sпк= ", static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word & 0xFF)),
              c.text)
        << c.word;
}

TEST_F(Egz, TicksCloserThanTheSpacingMakeNoExchange) {
  Place(0x0050);
  lines::EgzTest egz(kEgz, false);
  const std::string caption = egz.Open();
  EXPECT_EQ(caption.rfind("ЕГЗ ID=15 VER=80 [", 0), 0u) << caption;
  EXPECT_EQ(egz.left_threshold(), 40);
  EXPECT_EQ(egz.right_threshold(), 60);
  for (int s = 0; s < lines::EgzTest::kSeries; ++s) EXPECT_EQ(egz.series(s).size(), 20u);
  EXPECT_EQ(egz.series(1).back().y, 60);
  Space();
  egz.Tick();
  EXPECT_EQ(egz.frame().exchanges(), 1u);
  const std::string status = egz.frame().status_text();
  block->ClearTaken();
  egz.Tick();  // at once: nothing
  egz.Tick();
  EXPECT_TRUE(block->Taken().empty());
  EXPECT_EQ(egz.frame().exchanges(), 1u);
  EXPECT_EQ(egz.frame().status_text(), status);
  EXPECT_EQ(egz.temperature_text(), "T= 21 °C");
  EXPECT_EQ(egz.voltage_text(), "U= 24.7 В");
  EXPECT_EQ(egz.series(2).back().y, 50);
  EXPECT_EQ(egz.series(2).back().label, "12");
  EXPECT_EQ(egz.series(0).back().y, 60);
  EXPECT_EQ(egz.series(0).size(), 20u) << "the charts keep their length";
  EXPECT_EQ(egz.series(0).back().x, 20) << "each point one further";
}

TEST_F(Egz, WrongEchoAddressKeepsTheChangeForTheNextTick) {
  Place(0x0050);
  lines::EgzTest egz(kEgz, false);
  egz.Open();
  block->Set(2, 0xF6, 0x01);
  egz.SetLeftThreshold(77);
  block->SetFault(sim::BlockState::Fault::kWrongEcho);
  Space();
  block->ClearTaken();
  egz.Tick();
  EXPECT_EQ(egz.frame().hint(), "Ошибка установки левого порога датчика (ком.5)");
  EXPECT_TRUE(egz.thresholds_changed());
  EXPECT_EQ(egz.frame().errors(), 1u);
  EXPECT_EQ(Count(block->Taken(), 1), 1u) << "the measurement starts even after a failed threshold";
  EXPECT_EQ(egz.temperature_text(), "T= -10 °C");
  EXPECT_EQ(egz.right_trigger(), lines::Colour::kRed);
  EXPECT_EQ(egz.left_trigger(), lines::Colour::kWhite);
  block->SetFault(sim::BlockState::Fault::kNone);
  Space();
  block->ClearTaken();
  egz.Tick();
  const auto taken = block->Taken();
  EXPECT_EQ(Count(taken, 5), 1u);
  EXPECT_EQ(Count(taken, 6), 1u);
  // The thresholds are read once, just before they are sent, and the
  // right one goes back as the detector holds it.
  EXPECT_EQ(Count(taken, 7), 1u);
  const auto at = [&taken](uint8_t command) {
    return std::find_if(taken.begin(), taken.end(), [command](auto t) { return t.first == command; }) - taken.begin();
  };
  EXPECT_LT(at(7), at(5));
  EXPECT_FALSE(egz.thresholds_changed());
  EXPECT_EQ(egz.left_threshold(), 77);
  EXPECT_EQ(egz.frame().errors(), 1u);
}

TEST_F(Egz, TwoChannelTriggersLogHistoryAndGain) {
  Place(107);
  lines::EgzTest egz(kEgz, true);
  egz.Open();
  EXPECT_TRUE(egz.gain_enabled());
  EXPECT_EQ(egz.gain_index(), 1);
  EXPECT_TRUE(egz.alarm_by_both());
  EXPECT_EQ(egz.series(0).size(), 24u);
  EXPECT_EQ(egz.series(1).back().y, -60);
  EXPECT_EQ(egz.series(3).back().y, 40);
  int beeps = 0;
  egz.beep = [&] { ++beeps; };
  block->Set(2, 1, 21, 0x25);
  egz.SetRightThreshold(60);
  egz.Tick();
  EXPECT_EQ(egz.right_trigger(), lines::Colour::kRed);
  EXPECT_EQ(egz.right_trigger_text(), " 1 ");
  EXPECT_EQ(egz.left_trigger(), lines::Colour::kYellow);
  EXPECT_EQ(egz.left_trigger_text(), " 1 ");
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(egz.series(0).back().y, -60);
  EXPECT_EQ(egz.series(0).back().label, "-14");
  EXPECT_EQ(egz.series(1).back().y, -60);
  EXPECT_EQ(egz.right_threshold(), 60);
  ASSERT_EQ(egz.log().size(), 1u);
  EXPECT_EQ(egz.log()[0], "ST=01 A1=50 A2=60 V1=12 V2=14   ALARM=9");
  EXPECT_EQ(egz.right_dc_text(), "Sпк= 0.00 В");
  EXPECT_EQ(egz.frame().errors(), 0u);

  // STOP: no exchange, the status line written, nothing counted.
  egz.stopped = true;
  block->ClearTaken();
  egz.Tick();
  EXPECT_TRUE(block->Taken().empty());
  EXPECT_EQ(egz.frame().exchanges(), 1u);
  egz.stopped = false;

  egz.ReadHistory();
  ASSERT_EQ(egz.log().size(), 18u);
  EXPECT_EQ(egz.log()[1], "i=0  ST=00 A1=10 A2=20 V1=30 V2=40");
  EXPECT_EQ(egz.log()[3], "i=2  ST=02 A1=12 A2=22 V1=32 V2=42");
  EXPECT_EQ(egz.log()[17], " T=3   Z=14Z+T=1");

  egz.WriteGain(2, true);
  EXPECT_EQ(block->Memory(36), 0x24);
  EXPECT_EQ(block->Memory(37), 0xDB);
  EXPECT_TRUE(egz.gain_enabled());
  EXPECT_EQ(egz.gain_index(), 2);
  EXPECT_FALSE(egz.gain_writing());
}

TEST_F(Egz, OldTwoChannelSensorHasNoGainAndBadValuesCrashNothing) {
  Place(106);
  lines::EgzTest egz(kEgz, true);
  egz.Open();
  EXPECT_FALSE(egz.gain_enabled());
  EXPECT_EQ(egz.gain_index(), -1);
  block->SetFault(sim::BlockState::Fault::kBadValues);
  block->ClearTaken();
  for (int i = 0; i < 100; ++i) egz.Tick();
  EXPECT_EQ(Count(block->Taken(), 101), 0u) << "no write the operator did not ask for";
  EXPECT_EQ(egz.log().size(), 100u);
}

// A sensor left polling for a shift keeps only the last lines of its log:
// the oldest drop out, the count of lines written goes on, the newest line
// is the last tick's.
TEST_F(Egz, PollLogKeepsItsLastLinesOnly) {
  Place(120);
  lines::EgzTest egz(kEgz, true);
  egz.Open();
  const uint64_t ticks = lines::EgzTest::kLogLimit + 25;
  for (uint64_t i = 0; i < ticks; ++i) egz.Tick();
  EXPECT_EQ(egz.log().size(), lines::EgzTest::kLogLimit);
  EXPECT_EQ(egz.log_written(), ticks);
  EXPECT_EQ(egz.log().back().rfind("ST=", 0), 0u) << egz.log().back();
  egz.ReadHistory();
  EXPECT_EQ(egz.log().size(), lines::EgzTest::kLogLimit);
  EXPECT_EQ(egz.log_written(), ticks + 17);
  EXPECT_EQ(egz.log().back().rfind(" T=", 0), 0u) << egz.log().back();
}

}  // namespace
