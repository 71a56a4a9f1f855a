// What the verification window makes of its runs: the live detail numbers
// (counter wraps, the frequency only over more than a second), the
// reference volumes at 20 °C, the place error's sign per run, "Расчёт" of
// Qmin, the verdicts in both modes, the meter model and the up-down steps.

#include "gasverify/verify_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "gasverify/verify_bench.h"

namespace gasverify {
namespace {

// A 'g' packet: volume in whole litres, impulse time in 1/64 s, counter.
std::vector<uint8_t> Packet(uint32_t serial, uint32_t litres, uint16_t ticks, uint16_t counter) {
  std::vector<uint8_t> p(27, 0);
  p[0] = 27;
  p[1] = 'g';
  p[2] = serial & 0xFF;
  p[3] = (serial >> 8) & 0xFF;
  p[4] = (serial >> 16) & 0xFF;
  p[5] = 20;
  p[10] = litres & 0xFF;
  p[11] = (litres >> 8) & 0xFF;
  p[16] = ticks & 0xFF;
  p[17] = ticks >> 8;
  p[18] = counter & 0xFF;
  p[19] = counter >> 8;
  return p;
}

std::string L(std::string text) {
  for (char& c : text)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return text;
}

TEST(VerifyResultsTest, CounterSpansWrapAndTheFrequencyNeedsMoreThanASecond) {
  EXPECT_EQ(CounterSpan(65530, 4), 10);
  EXPECT_EQ(CounterSpan(4, 4), 0);
  EXPECT_EQ(CounterSpan(100, 110), 10);
  struct Case {
    uint16_t t0, t1;
    bool shown;
    double hz;
  } cases[] = {
      {0, 64, false, 0},                          // exactly 1.0 s: nothing
      {100, 100, false, 0},                       // the same stamp
      {0, 65, true, 10.0 * 64 / 65},              // just over a second
      {65500, static_cast<uint16_t>(65500 + 128), true, 5.0},  // the time stamp wraps too
  };
  for (const Case& c : cases) {
    const auto hz = ImpulseFrequency(65530, 4, c.t0, c.t1);
    ASSERT_EQ(hz.has_value(), c.shown) << c.t0 << " " << c.t1;
    if (c.shown) EXPECT_NEAR(*hz, c.hz, 1e-9);
  }
}

TEST(VerifyResultsTest, ReferenceVolumesAt20CEqualTheNominalOnes) {
  const auto at20 = ReducedVolumes("20,0", {"100", "100", "10"});
  ASSERT_TRUE(at20[0] && at20[1] && at20[2]);
  EXPECT_DOUBLE_EQ(*at20[0], 100.0);
  EXPECT_DOUBLE_EQ(*at20[2], 10.0);
  EXPECT_DOUBLE_EQ(VolumeFactorTo20C(20.0), 1.0);
  const auto at25 = ReducedVolumes("25.0", {"100", "abc", "10"});
  EXPECT_NEAR(*at25[0], 100 * 293.15 / 298.15, 1e-12);
  EXPECT_FALSE(at25[1].has_value());  // no number: no reference
  EXPECT_FALSE(ReducedVolumes("x", {"100", "100", "10"})[0].has_value());
  EXPECT_EQ(ReferenceUnitText(20.0), L("л, при 20.0 °C"));
}

class BenchResults : public ::testing::Test {
 protected:
  VerifyBench MakeBench() {
    VerifyBench::Hooks hooks;
    hooks.now = [this] { return now; };
    hooks.play = [](const std::string&) {};
    hooks.time_text = [](double) { return std::string("t"); };
    VerifyBench bench(hooks);
    bench.SetPlaceErrors(&places);
    return bench;
  }
  double now = 1000;
  BenchPlaceErrors places{};
  TTDVE route{};
};

// A Qmax or middle-flow run: the detail row's impulses over a counter wrap,
// the frequency kept while packets come a second or less apart, and the
// place error added; at Qmin the place error is subtracted.
TEST_F(BenchResults, DetailRowsCountOverWrapsAndAddOrSubtractThePlaceError) {
  for (FlowPoint flow : {kQmax, kMid}) {
    places.values[flow][1] = 0.5f;
    VerifyBench bench = MakeBench();
    bench.SetReferenceVolumes(10, 10, 10);
    ASSERT_TRUE(bench.PutMeter(1, 0xA0001, Packet(0xA0001, 100, 0, 65530), route));
    ASSERT_TRUE(bench.Start(flow));
    bench.HandlePacket(1, Packet(0xA0001, 100, 0, 65530), route);
    bench.Tick();
    ASSERT_EQ(bench.State(), 2 + 3 * flow);
    bench.HandlePacket(1, Packet(0xA0001, 104, 3 * 64, 65534), route);
    bench.HandlePacket(1, Packet(0xA0001, 110, 5 * 64, 4), route);
    const auto& d = bench.Row(1).detail[flow];
    EXPECT_EQ(d[6], "10");                 // 65530 -> 4
    EXPECT_EQ(d[7], L("3.00"));            // 6 impulses in 2 s
    bench.HandlePacket(1, Packet(0xA0001, 110, 5 * 64 + 32, 6), route);  // half a second later
    EXPECT_EQ(d[6], "12");
    EXPECT_EQ(d[7], L("3.00"));            // kept
    EXPECT_EQ(d[8], L("10.00"));
    EXPECT_EQ(d[10], L("0.50"));           // 0 % + 0.5
    places.values[flow][1] = 0;
  }
  places.values[kQmin][1] = 0.5f;
  VerifyBench bench = MakeBench();
  bench.SetReferenceVolumes(10, 10, 10);
  ASSERT_TRUE(bench.PutMeter(1, 0xA0001, Packet(0xA0001, 100, 0, 0), route));
  bench.Row(1).result[kQmin][1] = "0,10000";
  bench.Row(1).result[kQmin][3] = L("10.00");
  EXPECT_TRUE(bench.RecomputeQminErrors());
  EXPECT_EQ(bench.Row(1).result[kQmin][4], L("-0.50"));
  EXPECT_FALSE(bench.RecomputeQminErrors());  // the same text again: nothing changed
  bench.SetReferenceVolumes(10, 10, 0);
  bench.RecomputeQminErrors();
  EXPECT_EQ(bench.Row(1).result[kQmin][4], "");  // no reference: emptied
}

TEST(VerifyResultsTest, VerdictsInBothModes) {
  Tolerances tolerances;
  struct Case {
    std::array<std::string, 3> errors;  // Qmax, middle, Qmin
    bool verification, calibration;
  } cases[] = {
      {{L("-1.50"), L("1.50"), L("3.00")}, true, true},
      {{L("-1.51"), L("1.50"), L("3.00")}, false, false},
      {{L("-1.50"), L("1.50"), ""}, false, false},
      {{"", L("0.00"), L("0.00")}, false, false},
      // A damaged results file's error cell is no passed point.
      {{L("0.00"), "abc", L("0.00")}, false, false},
      {{L("0.00"), L("0.00"), "-"}, false, false},
      {{L("1.30"), L("0.20"), L("-2.50")}, true, false},  // the calibration set below is tighter
  };
  tolerances.calibration = {2.2, 1.5, 1.2};  // Qmin, middle, Qmax
  // The first two cases use the defaults in both modes.
  for (const Case& c : cases) {
    Tolerances t = tolerances;
    if (c.errors[0] == L("-1.50") || c.errors[0] == L("-1.51")) t.calibration = ToleranceSet{};
    EXPECT_EQ(IsMeterPassed(c.errors, t.Of(true)), c.verification) << c.errors[0];
    EXPECT_EQ(IsMeterPassed(c.errors, t.Of(false)), c.calibration) << c.errors[0];
  }
  EXPECT_DOUBLE_EQ(ToleranceSet{}.qmin, 3.0);
  EXPECT_DOUBLE_EQ(ToleranceSet{}.At(kMid), 1.5);
}

TEST(VerifyResultsTest, TolerancesAreKeptPerModeInTheSettings) {
  TFastIniFile ini("", true);
  Tolerances t;
  t.calibration.qmax = 1.2;
  WriteTolerances(ini, "Kalib", t);
  ini.WriteString("Kalib", "PovDopuskMid", "abc");  // refused: keeps the value
  Tolerances back;
  back.verification.mid = 1.7;
  ReadTolerances(ini, "Kalib", back);
  EXPECT_DOUBLE_EQ(back.calibration.qmax, 1.2);
  EXPECT_DOUBLE_EQ(back.verification.mid, 1.7);
  EXPECT_DOUBLE_EQ(back.verification.qmin, 3.0);
}

TEST(VerifyResultsTest, ModelsFlowPointsAndSteps) {
  struct Case {
    double qmax;
    int item;
    double mid, qmin;
  } cases[] = {{6.0, 2, 1.2, 0.04}, {4.0, 1, 0.8, 0.025}, {2.5, 0, 0.5, 0.016}, {4.01, 2, 1.2, 0.04}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModelItemOfQmax(c.qmax), c.item) << c.qmax;
    EXPECT_DOUBLE_EQ(MidFlowRate(c.qmax), c.mid);
    EXPECT_DOUBLE_EQ(MinFlowRate(c.qmax), c.qmin);
  }
  EXPECT_DOUBLE_EQ(QmaxOfModelItem(1), 4.0);
  EXPECT_DOUBLE_EQ(QmaxOfModelItem(2), 6.0);
  EXPECT_DOUBLE_EQ(QmaxOfModelItem(-1), 2.5);
  EXPECT_EQ(MidFlowCaption(true), "0.1 Qmax");
  EXPECT_EQ(MidFlowDetailCaption(false), "Подробно 0.2 Qmax");
  EXPECT_EQ(StepTemperature("20", true), "20.1");
  EXPECT_EQ(StepTemperature("20,0", false), "19.9");
  // A step that lands on a half of the shown tenth rounds away from zero.
  const struct {
    const char* typed;
    bool up;
    const char* stepped;
  } kHalves[] = {{"2.15", true, "2.3"}, {"20,15", true, "20.3"}, {"-2.35", true, "-2.3"}, {"0.15", true, "0.3"}};
  for (const auto& c : kHalves) EXPECT_EQ(StepTemperature(c.typed, c.up), c.stepped) << c.typed;
  EXPECT_EQ(StepPressure("740", false), "739");
  EXPECT_EQ(StepHumidity("100", true), "100");
  EXPECT_EQ(StepHumidity("0", false), "0");
  EXPECT_EQ(StepHumidity("55", true), "56");
}

}  // namespace
}  // namespace gasverify

namespace gasverify {
namespace {

TEST(VerifyResultsTest, HeardMeterColoursFollowLifetimeAndPendingSerial) {
  struct Case {
    int lifetime;
    bool pending, selected;
    int background, text;
    CellPicture picture;
  } cases[] = {
      {120, false, false, 0xAEFFAE, 0x000000, CellPicture::kNone},
      {89, false, false, 0xFFFFDF, 0x000000, CellPicture::kNone},
      {59, false, false, 0x0000FF, 0x000000, CellPicture::kRadio},  // red
      {58, false, false, 0x00FFFF, 0x000000, CellPicture::kRadio},  // yellow a second later
      {59, true, false, 0x0000FF, 0x000080, CellPicture::kClock},   // dark red text on red
      {100, true, false, 0xAEFFAE, 0x0000FF, CellPicture::kClock},
      {100, false, true, 0xFF0000, 0xFFFFFF, CellPicture::kNone},   // selected
  };
  for (const Case& c : cases) {
    const CellLook look = HeardMeterLook(true, c.selected, c.lifetime, c.pending);
    EXPECT_EQ(look.background, c.background) << c.lifetime << c.pending;
    EXPECT_EQ(look.text, c.text) << c.lifetime << c.pending;
    EXPECT_EQ(look.picture, c.picture) << c.lifetime << c.pending;
  }
  EXPECT_EQ(HeardMeterLook(false, false, 10, true).background, 0xFFFFFF);
}

TEST(VerifyResultsTest, DetailAndPacketCellColours) {
  EXPECT_EQ(DetailCellLook(0, 4, true, false).background, 0xEFEFEF);
  EXPECT_EQ(DetailCellLook(3, 0, true, false).background, 0xEFEFEF);
  EXPECT_EQ(DetailCellLook(3, 2, true, false).background, 0xFFCAFF);
  EXPECT_EQ(DetailCellLook(3, 5, true, false).background, 0xFFEFDF);
  EXPECT_EQ(DetailCellLook(3, 10, true, false).background, 0xBDFFFF);
  EXPECT_EQ(DetailCellLook(3, 10, false, false).background, 0xFFFFFF);
  EXPECT_EQ(DetailCellLook(3, 10, true, true).text, 0xFFFFFF);
  EXPECT_EQ(PacketCellLook(2, "12", false).background, 0xAEFFAE);
  EXPECT_EQ(PacketCellLook(2, "Внимание!", false).background, 0x9D9DFF);
  EXPECT_EQ(PacketCellLook(2, "", false).background, 0xFFFFFF);
  EXPECT_EQ(PacketCellLook(0, "№", false).background, 0xEFEFEF);
}

}  // namespace
}  // namespace gasverify
