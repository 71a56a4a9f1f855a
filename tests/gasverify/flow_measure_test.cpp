// The flow of one meter from its impulse packets: the 1/64 s stamps across
// their wrap, the flow and its error against the reference, the report ini.

#include "gasverify/flow_measure.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_locale.h"

namespace gasverify {
namespace {

constexpr uint32_t kFlowMeter = 345 + 12 * 65536;

// A 'g' packet of the meter: `litres` whole, the time stamp in 1/64 s and the impulse counter.
std::vector<uint8_t> FlowImpulse(uint32_t litres, uint16_t stamp, uint16_t impulses, uint32_t meter = kFlowMeter) {
  std::vector<uint8_t> p(26, 0);
  p[0] = 26;
  p[1] = 'g';
  p[2] = meter & 0xFF;
  p[3] = (meter >> 8) & 0xFF;
  p[4] = (meter >> 16) & 0xFF;
  for (int i = 0; i < 4; ++i) p[10 + i] = (litres >> (8 * i)) & 0xFF;
  p[16] = stamp & 0xFF;
  p[17] = stamp >> 8;
  p[18] = impulses & 0xFF;
  p[19] = impulses >> 8;
  return p;
}

TEST(FlowMeasureTest, StampsAcrossTheWrapGiveTheMeasuredTime) {
  FlowMeasure m(kFlowMeter);
  m.Start();
  ASSERT_TRUE(m.AddPacket(FlowImpulse(100, 65000, 65530), 45000.5));
  ASSERT_TRUE(m.AddPacket(FlowImpulse(110, 200, 4), 45000.6));
  EXPECT_DOUBLE_EQ(m.Seconds(), 11.5);
  EXPECT_EQ(m.Texts().impulses, "Импульсов: 10");
  EXPECT_EQ(m.Texts().start_time, "12:00:00");
  EXPECT_EQ(m.Texts().last_time, "12:00:11");  // 11.5 s later, whole seconds
}

TEST(FlowMeasureTest, FlowAndErrorAgainstTheReferenceInBothUnits) {
  testsupport::ScopedLocale numeric(LC_NUMERIC, testsupport::kRussianLocale);
  FlowMeasure m(kFlowMeter);
  // Other meters, other types and packets before the start are not measured.
  EXPECT_FALSE(m.AddPacket(FlowImpulse(0, 0, 0, kFlowMeter + 1), 1));
  std::vector<uint8_t> other = FlowImpulse(0, 0, 0);
  other[1] = 'G';
  EXPECT_FALSE(m.AddPacket(other, 1));
  EXPECT_TRUE(m.AddPacket(FlowImpulse(5, 0, 0), 1));
  EXPECT_EQ(m.Texts().start_volume, "");
  m.Start();
  m.AddPacket(FlowImpulse(1000, 64 * 10, 0), 1);
  m.AddPacket(FlowImpulse(1040, 64 * 46, 40), 1);
  EXPECT_DOUBLE_EQ(m.Flow(), 4000);
  EXPECT_EQ(m.Texts().rashod, "4000,0 л/ч");
  EXPECT_EQ(m.Texts().volume, "40,00 л");
  EXPECT_EQ(m.Texts().measure_time, "36,00 c");
  EXPECT_EQ(m.Texts().error, "") << "no reference yet";
  m.SetReference("4000");
  EXPECT_EQ(m.Texts().error, "0,00 %");
  m.SetReference("3200");
  EXPECT_EQ(m.Texts().error, "25,00 %");
  m.SetCubicMetres(true);
  m.SetReference("4");
  EXPECT_EQ(m.Texts().rashod, "4,0000 м3/ч");
  EXPECT_EQ(m.Texts().unit, "м3/ч");
  EXPECT_EQ(m.Texts().error, "0,00 %");
  m.SetReference("");
  EXPECT_EQ(m.Texts().error, "");
  m.SetReference("abc");
  EXPECT_EQ(m.Texts().error, "");
  // After "Стоп" the values stay; the next "Старт" clears them.
  m.Stop();
  m.AddPacket(FlowImpulse(2000, 64 * 50, 0), 1);
  EXPECT_EQ(m.Texts().rashod, "4,0000 м3/ч");
  m.Start();
  EXPECT_EQ(m.Texts().rashod, "");
  EXPECT_EQ(m.Texts().start_volume, "");
}

TEST(FlowMeasureTest, ShortMeasurementGivesNoFlow) {
  FlowMeasure m(kFlowMeter);
  m.Start();
  m.AddPacket(FlowImpulse(10, 100, 0), 1);
  m.AddPacket(FlowImpulse(20, 106, 0), 1);  // 6/64 s
  EXPECT_EQ(m.Flow(), 0);
  EXPECT_EQ(m.Texts().rashod, "");
}

TEST(FlowMeasureTest, ReportIniHasElevenKeysAndMissingProgramIsNamed) {
  FlowReport r;
  r.start_time = 45000.5;  // 2023-03-15 12:00
  r.serial = "12-345";
  r.organisation = "ООО ТВЕК Вортан";
  r.reference = "4";
  r.reference_unit = " м3/ч";
  r.texts.rashod = "4,0000 м3/ч";
  r.texts.error = "0,00 %";
  const std::string text = FlowReportIniText(r);
  EXPECT_EQ(text.rfind("[DATA]\r\n", 0), 0u);
  int keys = 0;
  for (const char* k : {"Date=", "Time=", "SN=12-345", "Org=ООО ТВЕК Вортан", "StartVol=", "LastVol=", "Vol=",
                        "MeasureTime=", "Rashod=4,0000 м3/ч", "Etalon=4 м3/ч", "Error=0,00 %"}) {
    EXPECT_NE(text.find(std::string("\r\n") + k), std::string::npos) << k;
    ++keys;
  }
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 12u);
  EXPECT_NE(text.find("2023"), std::string::npos);
  EXPECT_EQ(MissingReportProgramText("/nonexistent/NTabler3.exe"),
            std::optional<std::string>("Не найдена программа отчёта:\n/nonexistent/NTabler3.exe"));
  EXPECT_EQ(MissingReportProgramText("/bin/sh"), std::nullopt);
}

}  // namespace
}  // namespace gasverify

namespace gasverify {
namespace {

// The correction bytes of the typed percentages follow the packet's scale
// (1.2 / s x 2560 per 100 %), truncated toward zero; a field left as shown
// keeps the meter's byte even where its two decimals would not give it back.
TEST(FlowMeasureTest, CorrectionBytesFollowTheScaleOfTheLastPacket) {
  struct Case {
    uint8_t flags;  // byte 24: the scale in bits 2..3 (2, 3, 4, 6)
    std::array<std::string, 3> typed;
    std::optional<std::array<uint8_t, 3>> bytes;
  };
  const Case cases[] = {
      {0x00, {"1.5", "-1.5", "8.27"}, std::array<uint8_t, 3>{23, 0xE9, 127}},   // 15.36 per cent
      {0x0C, {"1", "-24.8", "24.8"}, std::array<uint8_t, 3>{5, 0x82, 126}},     // 5.12 per cent
      {0x04, {"0,99", "0", "-12.51"}, std::array<uint8_t, 3>{10, 0, 0x80}},      // 10.24 per cent
      {0x00, {"8.34", "0", "0"}, std::nullopt},                                 // 128.1: beyond the byte
      {0x00, {"1", "", "0"}, std::nullopt},                                     // empty is no number
      {0x00, {"1", "0", "0x10"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> p = FlowImpulse(0, 0, 0);
    p[24] = c.flags;
    const std::array<std::string, 3> shown = FlowCorrectionTexts(p);
    const FlowCorrectionWrite w = ReadFlowCorrections(p, shown, c.typed);
    SCOPED_TRACE(c.typed[0] + " " + c.typed[1] + " " + c.typed[2]);
    if (c.bytes) {
      EXPECT_TRUE(w.refusal.empty()) << w.refusal;
      EXPECT_EQ(w.bytes, *c.bytes);
    } else {
      EXPECT_NE(w.refusal.find("не принято"), std::string::npos) << w.refusal;
    }
  }
  // Bytes 2, -3 and 7 at 15.36 per cent show as 0.13, -0.20 and 0.46:
  // untouched they stay 2, -3 and 7 (0.13 x 15.36 would truncate to 1).
  std::vector<uint8_t> p = FlowImpulse(0, 0, 0);
  p[21] = 2;
  p[22] = static_cast<uint8_t>(-3);
  p[23] = 7;
  const std::array<std::string, 3> shown = FlowCorrectionTexts(p);
  const FlowCorrectionWrite kept = ReadFlowCorrections(p, shown, shown);
  EXPECT_TRUE(kept.refusal.empty());
  EXPECT_EQ(kept.bytes, (std::array<uint8_t, 3>{2, 0xFD, 7}));
  EXPECT_EQ(kept.shown, kept.bytes);
  EXPECT_EQ(kept.typed, (std::array<bool, 3>{false, false, false}));
  // One field typed: it alone is the operator's, the bytes shown stay those
  // of the packet.
  const FlowCorrectionWrite one = ReadFlowCorrections(p, shown, {shown[0], "1.5", shown[2]});
  EXPECT_EQ(one.bytes, (std::array<uint8_t, 3>{2, 23, 7}));
  EXPECT_EQ(one.shown, (std::array<uint8_t, 3>{2, 0xFD, 7}));
  EXPECT_EQ(one.typed, (std::array<bool, 3>{false, true, false}));
}

}  // namespace
}  // namespace gasverify
