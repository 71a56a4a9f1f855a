// The commissioning core against the simulated block: the read-all with and
// without the lift controller, the groups' writes and their encodings, the
// voltages and thresholds, the flags of the КС and the manual exchange.

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <functional>
#include <optional>
#include <vector>

#include "lift/commissioning.h"
#include "lift/sig_names.h"
#include "foundation/number_text.h"
#include "foundation/typed_number.h"
#include "support/scoped_locale.h"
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
  EXPECT_EQ(core.values.ig_zero, 240);
  EXPECT_EQ(core.values.ig_low4, 71);
  EXPECT_EQ(core.values.ig_high4, 54);
  EXPECT_EQ(core.values.ig_trip, 5);
  EXPECT_EQ(core.values.delay_s, 300);
  EXPECT_EQ(core.values.floors, 12);
  EXPECT_EQ(core.values.lift_type, 1);
  EXPECT_EQ(core.values.ifgz, (std::array<std::optional<int32_t>, 4>{18, 124, 36, 250}));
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
  // Nothing read shows nothing new: the ИГ and ИФГЗ fields are empty (no
  // made-up 255 or 0), the other fields keep what they showed, and the
  // ИФГЗ checksum lamp is not lit by a sum of nothing.
  EXPECT_EQ(core.values.ig_zero, std::nullopt);
  EXPECT_EQ(core.values.ig_trip, std::nullopt);
  EXPECT_EQ(core.values.ifgz[3], std::nullopt);
  EXPECT_EQ(core.values.k110, 140);
  EXPECT_EQ(core.values.delay_s, 300);
  EXPECT_FALSE(core.leds[lift::LED_IFGZ_KS]);

  With([](sim::ZfrState& s) {
    s.answers_left = -1;
    s.params[6] = 1;
  });
  core.ReadAll();
  EXPECT_FALSE(core.leds[lift::LED_IG]);
  EXPECT_FALSE(core.SaveEnabled());
  core.ReadIg();
  EXPECT_EQ(core.status, "Контрольная сумма не совпала...");
  EXPECT_EQ(core.values.ig_zero, 240);
}

TEST_F(CommissioningOnLine, GroupWritesKeepTheirEncodings) {
  core.values.ig_zero = 240;
  core.values.ig_low4 = 71;
  core.values.ig_high4 = 54;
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
  // The alarm group is written over what the ЛК holds, so it is read first.
  ASSERT_TRUE(core.ReadAlarms());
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
  EXPECT_EQ(core.values.k110, 140);  // 110 x 256 / 200 = 140.8, cut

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

// The voltage fields are read with either decimal separator, whatever the
// locale; a text that is not one number, or a voltage that would give a
// coefficient above 255, is refused with the range and the coefficient
// stays. Sample 96 (line, coefficients up to 61.2 V) and 200 (+110 V, up to
// 199.2 V).
TEST_F(CommissioningOnLine, CalibrationsReadEitherSeparatorAndRefuseOtherText) {
  struct Case {
    bool line;
    const char* typed;
    int coefficient;  // -1: refused, the coefficient stays 77
  };
  const Case cases[] = {
      {true, "24,7", 102},  // 24.7 x 400 / 96 = 102.9
      {true, " 24.7 ", 102},
      {true, "24,5", 102},  // 24.5 x 400 / 96 = 102.08
      {true, "24", 100},
      {true, "61,2", 255},
      {true, "24,7 В", -1},
      {true, "abc", -1},
      {true, "", -1},
      {true, "70", -1},
      {false, "110,2", 141},  // 110.2 x 256 / 200 = 141.06
      {false, "110.2", 141},
      {false, "110,2,3", -1},
      {false, "-1", -1},
      {false, "300", -1},
  };
  const std::string separator(1, foundation::SystemDecimalSeparator());
  for (const Case& c : cases) {
    core.status.clear();
    core.values.line_coefficient = 77;
    core.values.k110 = 77;
    if (c.line) {
      core.values.line_voltage = c.typed;
      core.CalibrateLine();
    } else {
      core.values.supply_voltage = c.typed;
      core.CalibrateSupply();
    }
    const int got = c.line ? core.values.line_coefficient : core.values.k110;
    EXPECT_EQ(got, c.coefficient < 0 ? 77 : c.coefficient) << c.typed;
    if (c.coefficient < 0) {
      const std::string field = c.line ? "Напряжение линии (В): " : "Напряжение питания лифта (В): ";
      const std::string top = c.line ? "61" + separator + "2" : "199" + separator + "2";
      EXPECT_EQ(core.status, field + "Значение «" + std::string(c.typed) +
                                 "» не принято: введите число от 0" + separator + "0 до " + top)
          << c.typed;
    } else {
      EXPECT_EQ(core.status, "") << c.typed;
    }
  }
}

// On a Russian desktop "Измерить" shows a decimal comma, and "Тарировка"
// right after it, with nothing edited, keeps the coefficient.
TEST_F(CommissioningOnLine, MeasureThenCalibrateKeepsTheCoefficientUnderACommaLocale) {
  testsupport::ScopedLocale russian(LC_NUMERIC, testsupport::kRussianLocale);
  if (!russian.active()) GTEST_SKIP() << "no " << testsupport::kRussianLocale;
  With([](sim::ZfrState& s) {
    s.line_sample = 98;
    s.supply_sample = 200;
  });
  core.values.line_coefficient = 100;
  core.MeasureLine();
  EXPECT_EQ(core.values.line_voltage, "24,5");  // 98 x 0.05 x 100 x 0.05
  core.CalibrateLine();
  EXPECT_EQ(core.values.line_coefficient, 100);

  core.values.k110 = 141;
  core.MeasureSupply();
  EXPECT_EQ(core.values.supply_voltage, "110,2");  // 141 x 200 / 256 = 110.16
  core.CalibrateSupply();
  EXPECT_EQ(core.values.k110, 141);
}

// "Измерить" then "Тарировка" with nothing edited keeps the coefficient
// over the whole range of samples and coefficients, for the line and the
// +110 V supply, under the C and the Russian locale (and with either decimal
// separator in the field, as each desktop shows it): the shown voltage is
// rounded to a tenth, so the quotient of it alone would lose a unit (sample
// 81 with coefficient 81 shows 16.4, and 16.4 x 400 / 81 = 80.98). A
// voltage typed anew is still divided by the sample and cut.
TEST(CommissioningCalibration, AnUneditedMeasurementKeepsEveryCoefficient) {
  const char* const locales[] = {"C", testsupport::kRussianLocale};
  for (const char* name : locales) {
    testsupport::ScopedLocale locale(LC_NUMERIC, name);
    if (!locale.active()) continue;  // a system without the Russian locale
    SCOPED_TRACE(name);
    // The field as shown, and as a desktop with the other decimal separator
    // shows it: the comparison takes either.
    const auto both = [](const std::string& text) {
      std::string other = text;
      for (char& ch : other) ch = ch == '.' ? ',' : ch == ',' ? '.' : ch;
      return std::array<std::string, 2>{text, other};
    };
    int line_changed = 0, supply_changed = 0;
    std::string first_line, first_supply;
    for (uint32_t sample = 1; sample <= 255; ++sample) {
      for (uint32_t k = 1; k <= 255; ++k) {
        const auto c = static_cast<uint8_t>(k);
        for (const std::string& line : both(lift::LineVoltageText(sample, c))) {
          const std::optional<double> lv = foundation::ReadFieldDecimal(line, 0, 1000);
          if ((!lv || lift::LineCoefficientFor(line, *lv, sample, c) != c) && line_changed++ == 0)
            first_line = std::to_string(sample) + "/" + std::to_string(k) + " " + line;
        }
        for (const std::string& supply : both(lift::SupplyVoltageText(static_cast<uint8_t>(sample), c))) {
          const std::optional<double> sv = foundation::ReadFieldDecimal(supply, 0, 1000);
          if ((!sv || lift::SupplyCoefficientFor(supply, *sv, static_cast<uint8_t>(sample), c) != c) &&
              supply_changed++ == 0)
            first_supply = std::to_string(sample) + "/" + std::to_string(k) + " " + supply;
        }
      }
    }
    EXPECT_EQ(line_changed, 0) << "first: sample/coefficient " << first_line;
    EXPECT_EQ(supply_changed, 0) << "first: sample/K110 " << first_supply;
    const std::string separator(1, foundation::SystemDecimalSeparator());
    EXPECT_EQ(lift::LineVoltageText(81, 81), "16" + separator + "4");
    // Typed voltages: the quotient, cut.
    EXPECT_EQ(int{lift::LineCoefficientFor("16.5", 16.5, 81, 81)}, 81);   // 81.48
    EXPECT_EQ(int{lift::LineCoefficientFor("16,3", 16.3, 81, 81)}, 80);   // 80.49
    EXPECT_EQ(int{lift::LineCoefficientFor("24", 24.0, 96, 7)}, 100);
    EXPECT_EQ(int{lift::SupplyCoefficientFor("110", 110.0, 200, 9)}, 140);  // 140.8
    EXPECT_EQ(int{lift::SupplyCoefficientFor(" 94,5 ", 94.5, 200, 121)}, 121);  // shown for 121: 94.5
  }
}

// The voltages "Измерить" shows at an exact half of their last decimal
// round half away from zero, in either locale, whatever the binary
// arithmetic of the product lands on (a line of 6.45 V is 6.5, not 6.4).
TEST(CommissioningCalibration, ShownVoltagesRoundExactHalvesAwayFromZero) {
  const struct {
    uint32_t sample;
    uint8_t coefficient;
    const char* shown;
  } lines[] = {
      {20, 1, "0.1"},    {20, 5, "0.3"},     {60, 15, "2.3"},     {15, 172, "6.5"},  {30, 86, "6.5"},
      {30, 162, "12.2"}, {35, 172, "15.1"},  {43, 180, "19.4"},   {94, 70, "16.5"},  {241, 100, "60.3"},
      {255, 60, "38.3"}, {100, 100, "25.0"},
  };
  const struct {
    uint8_t sample;
    uint8_t k110;
    const char* shown;
  } supplies[] = {
      {1, 64, "0.3"}, {2, 160, "1.3"}, {3, 192, "2.3"}, {25, 64, "6.3"}, {175, 192, "131.3"}, {115, 64, "28.8"},
      {200, 140, "109.4"},
  };
  const char* const locales[] = {"C", testsupport::kRussianLocale};
  for (const char* name : locales) {
    testsupport::ScopedLocale locale(LC_NUMERIC, name);
    if (!locale.active()) continue;  // a system without the Russian locale
    SCOPED_TRACE(name);
    const auto with_separator = [](std::string text) {
      for (char& ch : text)
        if (ch == '.') ch = foundation::SystemDecimalSeparator();
      return text;
    };
    for (const auto& c : lines)
      EXPECT_EQ(lift::LineVoltageText(c.sample, c.coefficient), with_separator(c.shown))
          << "sample " << c.sample << ", coefficient " << int{c.coefficient};
    for (const auto& c : supplies)
      EXPECT_EQ(lift::SupplyVoltageText(c.sample, c.k110), with_separator(c.shown))
          << "sample " << int{c.sample} << ", K110 " << int{c.k110};
  }
}

// The same through the simulated block, measured twice as the buttons do,
// for pairs whose rounded voltage used to lose a unit.
TEST_F(CommissioningOnLine, MeasureThenCalibrateKeepsTheCoefficientOnTheLine) {
  const char* const locales[] = {"C", testsupport::kRussianLocale};
  const struct {
    uint8_t sample;
    uint8_t coefficient;
  } pairs[] = {{81, 81}, {96, 83}, {200, 121}, {200, 127}, {150, 201}};
  for (const char* name : locales) {
    testsupport::ScopedLocale locale(LC_NUMERIC, name);
    if (!locale.active()) continue;  // a system without the Russian locale
    for (const auto& p : pairs) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(p.sample) + "/" + std::to_string(p.coefficient));
      With([&](sim::ZfrState& s) {
        s.line_sample = p.sample;
        s.supply_sample = p.sample;
      });
      core.values.line_coefficient = p.coefficient;
      core.MeasureLine();
      ASSERT_FALSE(core.values.line_voltage.empty());
      core.CalibrateLine();
      EXPECT_EQ(int{core.values.line_coefficient}, int{p.coefficient}) << core.values.line_voltage;
      core.values.k110 = p.coefficient;
      core.MeasureSupply();
      ASSERT_FALSE(core.values.supply_voltage.empty());
      core.CalibrateSupply();
      EXPECT_EQ(int{core.values.k110}, int{p.coefficient}) << core.values.supply_voltage;
    }
  }
}

// A group read that stops half-way leaves the fields it did not reach
// empty, and the group's write then sends nothing: no byte the engineer
// never saw goes into the lift controller.
TEST_F(CommissioningOnLine, AGroupReadThatStopsHalfWayBlocksItsWrite) {
  // The line commands of one parameter read (after the channel is open).
  uint8_t v = 0;
  ASSERT_TRUE(core.link.ReadLkByte(0, &v));
  const int before = With([](sim::ZfrState& s) { return s.taken; });
  ASSERT_TRUE(core.link.ReadLkByte(0, &v));
  const int per_read = With([](sim::ZfrState& s) { return s.taken; }) - before;
  ASSERT_GT(per_read, 0);

  struct Case {
    const char* name;
    int reads_answered;  // the group's reads before the one that fails
    std::function<bool()> read, write;
    std::vector<uint8_t> bytes;  // the group's bytes in the lift controller
    const char* refusal;
  };
  const Case cases[] = {
      // ИГ: 11, 10, 3 read, 4 fails.
      {"ИГ", 3, [&] { return core.ReadIg(); }, [&] { return core.WriteIg(); }, {3, 4, 5, 6, 10, 11},
       "Настройки ИГ: Низ 4-х: Значение «» не принято: введите число от 0 до 255"},
      // ИФГЗ: 32, 33 read, 34 fails.
      {"ИФГЗ", 2, [&] { return core.ReadIfgz(); }, [&] { return core.WriteIfgz(); }, {32, 33, 34, 35, 36},
       "Настройки ИФГЗ: Низ большой скорости: Значение «» не принято: введите число от 0 до 510"},
  };
  for (const Case& c : cases) {
    const auto params = With([](sim::ZfrState& s) { return s.params; });
    With([&](sim::ZfrState& s) { s.answers_left = c.reads_answered * per_read; });
    EXPECT_FALSE(c.read()) << c.name;
    With([](sim::ZfrState& s) { s.answers_left = -1; });
    Taken();
    EXPECT_FALSE(c.write()) << c.name;
    EXPECT_EQ(core.status, c.refusal) << c.name;
    EXPECT_TRUE(Taken().empty()) << c.name << ": nothing is sent";
    With([&](sim::ZfrState& s) {
      for (uint8_t b : c.bytes) EXPECT_EQ(s.params[b], params[b]) << c.name << " byte " << int(b);
    });
  }
  EXPECT_EQ(core.values.ig_zero, 240);  // read before the failure: shown
  EXPECT_EQ(core.values.ig_low4, std::nullopt);
  EXPECT_EQ(core.values.ifgz[1], 124);
  EXPECT_EQ(core.values.ifgz[2], std::nullopt);

  // A complete read fills the fields again and the write goes through.
  ASSERT_TRUE(core.ReadIg());
  EXPECT_TRUE(core.WriteIg());
  EXPECT_EQ(core.status, "Настройки ИГ: Успешно записано...");
}

}  // namespace
