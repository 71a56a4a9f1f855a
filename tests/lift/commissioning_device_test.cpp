// The commissioning core against the simulated block: the read-all with and
// without the lift controller, the groups' writes and their encodings, the
// voltages and thresholds, the flags of the КС and the manual exchange.

#include <gtest/gtest.h>

#include "lift/commissioning.h"
#include "lift/sig_names.h"
#include "zfr_fixture.h"

namespace {

using lifttest::ZfrOnLine;

class CommissioningOnLine : public ZfrOnLine {
 protected:
  lift::Commissioning core{0, lifttest::kAddress};
};

TEST_F(CommissioningOnLine, ReadAllWithTheLiftControllerReadsEverything) {
  core.Open();
  EXPECT_TRUE(core.lk_present);
  EXPECT_EQ(core.status, "Прочитано 100% данных ...");
  EXPECT_EQ(core.GroupLedMask(), 127);
  EXPECT_TRUE(core.SaveEnabled());
  EXPECT_TRUE(core.leds[lift::LED_ADR]);
  EXPECT_EQ(core.values.ig_zero, "240");
  EXPECT_EQ(core.values.ig_low4, "71");
  EXPECT_EQ(core.values.ig_high4, "54");
  EXPECT_EQ(core.values.ig_trip, 5);
  EXPECT_EQ(core.values.delay_s, 300);
  EXPECT_EQ(core.values.floors, 12);
  EXPECT_EQ(core.values.lift_type, 1);
  EXPECT_EQ(core.values.ifgz, (std::array<int32_t, 4>{18, 124, 36, 250}));
  EXPECT_EQ(core.values.line_voltage, "24.0");  // sample 96, coefficient 100
  EXPECT_EQ(core.values.supply_voltage, "109.4");  // 140 x 200 / 256
  EXPECT_EQ(core.version_ks_text, "Версия КС: 110");
  EXPECT_EQ(core.version_lk_text, "Версия ЛК: 60");
  EXPECT_TRUE(core.page_pu);
  EXPECT_FALSE(core.page_porog);
  EXPECT_TRUE(core.page_porog_lk);
  EXPECT_TRUE(core.values.ukl_visible);
  EXPECT_EQ(core.values.revision_hint, "ИГ включено");
}

TEST_F(CommissioningOnLine, WithoutTheLiftControllerOnlyTheCommunicationControllerIsRead) {
  With([](sim::ZfrState& s) {
    s.lk_present = false;
    s.ks_version = 151;
  });
  core.Open();
  EXPECT_FALSE(core.lk_present);
  EXPECT_TRUE(core.leds[lift::LED_BTN]);
  EXPECT_TRUE(core.leds[lift::LED_ULINE]);
  EXPECT_TRUE(core.page_pu);
  EXPECT_TRUE(core.page_porog);
  EXPECT_FALSE(core.page_porog_lk);
}

TEST_F(CommissioningOnLine, NothingAnsweringReadsSixteenPercentAndAChecksumMismatchStopsTheSave) {
  core.ReadAll();
  With([](sim::ZfrState& s) { s.answers_left = 0; });
  core.ReadAll();
  EXPECT_EQ(core.status, "Прочитано 16% данных ...");
  EXPECT_EQ(core.version_ks_text, "");
  EXPECT_FALSE(core.page_pu);

  With([](sim::ZfrState& s) {
    s.answers_left = -1;
    s.params[6] = 1;
  });
  core.ReadAll();
  EXPECT_FALSE(core.leds[lift::LED_IG]);
  EXPECT_FALSE(core.SaveEnabled());
  core.ReadIg();
  EXPECT_EQ(core.status, "Контрольная сумма не совпала...");
  EXPECT_EQ(core.values.ig_zero, "240");
}

TEST_F(CommissioningOnLine, GroupWritesKeepTheirEncodings) {
  core.values.ig_zero = "240";
  core.values.ig_low4 = "71";
  core.values.ig_high4 = "54";
  core.values.ig_trip = 5;
  core.values.ig_stop = false;
  ASSERT_TRUE(core.WriteIg());
  EXPECT_EQ(core.status, "Настройки ИГ: Успешно записано...");
  With([](sim::ZfrState& s) {
    EXPECT_EQ(s.params[3], 15);
    EXPECT_EQ(s.params[4], 184);
    EXPECT_EQ(s.params[5], 201);
    EXPECT_EQ(s.params[10], 5);
    EXPECT_EQ(s.params[6], 149);
    EXPECT_EQ(s.params[11], 255);
  });
  struct Delay {
    int32_t seconds;
    uint8_t stored;
  };
  for (const Delay d : {Delay{1275, 255}, Delay{1274, 254}}) {
    core.values.delay_s = d.seconds;
    ASSERT_TRUE(core.WriteAlarms());
    EXPECT_EQ(With([](sim::ZfrState& s) { return s.params[9]; }), d.stored);
  }
  core.values.ifgz = {18, 124, 36, 125};
  ASSERT_TRUE(core.WriteIfgz());
  ASSERT_TRUE(core.ReadIfgz());
  EXPECT_EQ(core.values.ifgz[3], 124);
  EXPECT_EQ(core.status, "Контрольная сумма в норме...");

  core.values.protocol = 1;
  ASSERT_TRUE(core.WriteProtocol());
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.params[19]; }), 90);

  // The inverse address wrong: both numbers in the message.
  With([](sim::ZfrState& s) { s.params[17] = lifttest::kAddress; });
  EXPECT_FALSE(core.CheckAddress());
  EXPECT_EQ(core.status, "ОШИБКА: Инверсный адрес не совпал: 5 вместо 250");
  ASSERT_TRUE(core.WriteAddress());
  EXPECT_EQ(core.status, "Адрес записан правильно...");
}

TEST_F(CommissioningOnLine, VoltagesAndThresholds) {
  core.values.line_voltage = "24.0";
  core.CalibrateLine();
  EXPECT_EQ(core.values.line_coefficient, 100);
  core.MeasureLine();
  EXPECT_EQ(core.values.line_voltage, "24.0");
  core.values.supply_voltage = "110";
  core.CalibrateSupply();
  EXPECT_EQ(core.values.k110, 140);

  struct Threshold {
    uint8_t answer;
    int item;
  };
  for (const Threshold t : {Threshold{200, 15}, Threshold{255, 16}, Threshold{7, 7}}) {
    With([&](sim::ZfrState& s) { s.threshold = t.answer; });
    core.ReadThreshold();
    EXPECT_EQ(core.values.threshold_item, t.item);
  }
  core.values.threshold_item = 16;
  core.WriteThreshold();
  EXPECT_EQ(core.status, "Порог успешно записан...");
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.threshold; }), 255);

  With([](sim::ZfrState& s) {
    s.params[37] = 0;
    s.params[38] = 255;
  });
  core.ReadLkThresholds();
  EXPECT_EQ(lift::ByteToVolts(core.values.lk_thresholds[0]), 47);
  EXPECT_EQ(lift::VoltsToByte(lift::ByteToVolts(core.values.lk_thresholds[1])), 126);
  EXPECT_EQ(lift::ByteToVolts(core.values.lk_thresholds[2]), 37);
  EXPECT_EQ(lift::VoltsToByte(95), 255);
  EXPECT_EQ(lift::VoltsToByte(1), 2);
  core.WriteLkThresholds();
  EXPECT_EQ(core.status, "Пороги успешно записаны в лифтовой контроллер...");
}

TEST_F(CommissioningOnLine, FlagsWriteOnChangeAndManualExchangeCounts) {
  core.SetUseOpen(true);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.registers[13]; }), 90);
  LiftParamSet set = core.GatherParamSet();
  set.UseOpen = 0;
  core.ApplyParamSet(set);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.registers[13]; }), 255);

  lift::Commissioning::Manual m;
  for (int i = 0; i < 3; ++i) core.ManualExchange(m, lifttest::kAddress, 255, 0);
  core.ManualExchange(m, 77, 255, 0);  // nobody there
  EXPECT_EQ(m.message, "Ошибка 1");
  EXPECT_EQ(m.share_text, "75 %");
  EXPECT_EQ(m.total_text, "Всего:4");
  EXPECT_EQ(core.address(), lifttest::kAddress);
}

}  // namespace
