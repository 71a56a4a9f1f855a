// The ЕГЗ5 window's core against a simulated detector: settings read at
// opening, the status word, signals and alarms, thresholds and parameters
// written into the detector's memory, defaults, the derived thresholds and
// the answers of a detector that sends bad values.

#include "lines/egz5_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "sim/line_blocks_sim.h"
#include "support/ask_flag.h"
#include "support/scoped_locale.h"

namespace {

constexpr uint8_t kEgz5 = 30;

uint8_t Egz5ThresholdByte(double value, int i) { return sim::Egz5ThresholdBytes(value)[static_cast<size_t>(i)]; }

class Egz5 : public blocktest::BlockCore {
 protected:
  // The texts with a decimal point keep it on a Russian desktop.
  testsupport::ScopedLocale russian_numbers{LC_NUMERIC, testsupport::kRussianLocale};
  void SetUp() override { Place(kEgz5, sim::Egz5Block(kEgz5)); }
  // Opens and runs the first tick, which reads the settings.
  void OpenAndRead(lines::Egz5Test& egz) {
    const std::string caption = egz.Open();
    EXPECT_EQ(caption.rfind("ЕГЗ5 A=30 ID=32 VER=261 DSPVER=2.3 [", 0), 0u) << caption;
    egz.Tick();
    ASSERT_FALSE(egz.settings_unread());
  }
};

TEST_F(Egz5, ReadsSettingsThenPollsSignals) {
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  EXPECT_EQ(egz.cell(3, 5), "17361.0");  // zone 4
  EXPECT_EQ(egz.cell(5, 5), "100%");
  EXPECT_EQ(egz.cell(0, 1), "0");
  EXPECT_EQ(egz.cell(1, 0), "Тревога");
  EXPECT_EQ(egz.mode, 0);
  EXPECT_EQ(egz.zone_width, "256");
  EXPECT_EQ(egz.zone_count, "15");
  EXPECT_EQ(egz.sensitivity, "15");
  EXPECT_EQ(egz.zone_length, "24000");
  EXPECT_FALSE(egz.error_visible());
  egz.Tick();
  EXPECT_EQ(egz.lamp(0), lines::Colour::kRed);
  EXPECT_EQ(egz.lamp(1), lines::Colour::kWhite);
  EXPECT_EQ(egz.voltage_text(), "U= 24.7 В");
  // Zone 15: signal 1500 of threshold 343.5 = 436 %, no alarm bit: yellow.
  EXPECT_EQ(egz.cell(2, 16), "436%");
  EXPECT_EQ(egz.cell(2, 1), "0%");
  EXPECT_EQ(egz.alarm_label_colour(), lines::Colour::kYellow);
  EXPECT_EQ(egz.alarm_label_hint(), "Зона №15 Сигнал=1500.00 Порог=343.50");
  EXPECT_DOUBLE_EQ(egz.BarShare(15), 255.0 / 255.0);
  EXPECT_EQ(egz.status_label(), "Status=0001  Alarm=0000   Break=0000");
  EXPECT_EQ(egz.frame().errors(), 0u);
  egz.AlarmLabelClick();
  EXPECT_EQ(egz.alarm_label_colour(), lines::Colour::kButtonFace);
  EXPECT_TRUE(egz.alarm_label_hint().empty());
}

TEST_F(Egz5, WriteLeavesThresholdBytesThenRestart) {
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  egz.cell(3, 4) = "1000";  // zone 3
  // A field its bytes cannot hold, or a typing slip, stops the write before
  // anything is sent (20 zones once went out as 20 & 15 = 4; "24,7x" as 0).
  block->ClearTaken();
  egz.zone_count = "20";
  egz.WriteSettings();
  EXPECT_EQ(egz.error_text(), "Кол-во зон: Значение «20» не принято: введите число от 0 до 15");
  egz.zone_count = "4";
  egz.cell(3, 5) = "24,7x";
  egz.WriteSettings();
  EXPECT_EQ(egz.error_text(), "Порог зоны 4: Значение «24,7x» не принято: введите число не меньше 0");
  EXPECT_TRUE(block->Taken().empty());
  // A threshold typed with a comma is the number with a point (it once
  // went out as 0).
  egz.cell(3, 5) = "24,7";
  egz.WriteSettings();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block->Memory(static_cast<uint8_t>(32 + 16 + i)), Egz5ThresholdByte(24.7, i)) << i;
  EXPECT_EQ(block->Memory(32 + 12), 0x7D);
  EXPECT_EQ(block->Memory(33 + 12), 0x00);
  EXPECT_EQ(block->Memory(34 + 12), 0xFF);
  EXPECT_EQ(block->Memory(35 + 12), 0xFB);
  EXPECT_EQ(block->Memory(195), 4 + 16 * 15);
  // Zone 0's default survives the round trip: mantissa 16384, exponent 996.
  EXPECT_EQ(block->Memory(32), 0x40);
  EXPECT_EQ(block->Memory(33), 0x00);
  EXPECT_EQ(block->Memory(34), 0x03);
  EXPECT_EQ(block->Memory(35), 0xE4);
  const auto taken = block->Taken();
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), (std::pair<uint8_t, uint8_t>{247, 0}));
  EXPECT_EQ(taken[taken.size() - 2].first, 101) << "the restart follows the last memory write";
  EXPECT_EQ(egz.error_text(), "Подождите.. перезагрузка ЕГЗ5 ");
  EXPECT_TRUE(egz.error_visible());
  EXPECT_TRUE(egz.settings_unread());
  block->ClearTaken();
  egz.Tick();  // reads the settings back
  EXPECT_EQ(block->Taken().front(), (std::pair<uint8_t, uint8_t>{3, 0}));
  EXPECT_EQ(egz.cell(3, 4), "1000.0");
}

TEST_F(Egz5, SilenceMidWriteStopsBeforeTheRestart) {
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  egz.cell(3, 2) = "1000";  // zone 1
  egz.zone_width = "300";
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    // The settings read again (64 threshold and 6 parameter cells), then
    // the first two bytes of zone 1 (each cell read, then written).
    block->answers_left = 64 + 6 + 4;
  }
  block->ClearTaken();
  EXPECT_EQ(egz.WriteSettings(), "Ошибка записи настроек ЕГЗ5.\nНастройки могли быть записаны не полностью.");
  EXPECT_EQ(block->Memory(36), 0x7D);
  EXPECT_EQ(block->Memory(37), 0x00);
  EXPECT_EQ(block->Memory(38), Egz5ThresholdByte(277776, 2)) << "the zone stopped at keeps its old bytes";
  const auto taken = block->Taken();
  EXPECT_NE(std::find(taken.begin(), taken.end(), std::pair<uint8_t, uint8_t>{100, 194}), taken.end())
      << "the zone width is tried after the thresholds";
  EXPECT_EQ(egz.error_text(), "Ошибка записи параметров");
  EXPECT_TRUE(egz.error_visible());
  for (auto [command, data] : block->Taken()) EXPECT_NE(command, 247) << "no restart after a failed write";
  EXPECT_FALSE(egz.settings_unread());
}

// A mode byte the window does not know selects no mode; with none selected
// the detector keeps its byte, a mode the operator picks is written.
TEST_F(Egz5, UnknownModeSelectsNothingAndIsKeptUntilOneIsPicked) {
  block->SetMemory(192, 4);
  block->SetMemory(193, 0xFF);
  block->SetMemory(194, 0x38);
  block->SetMemory(196, 0xFF);
  block->SetMemory(197, 0x38);
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  EXPECT_EQ(egz.mode, -1);
  EXPECT_EQ(egz.zone_width, "-200");
  EXPECT_EQ(egz.zone_length, "65336");
  EXPECT_EQ(egz.WriteSettings(), "");
  EXPECT_EQ(block->Memory(192), 4);
  EXPECT_EQ(block->Memory(193), 0xFF);
  EXPECT_EQ(block->Memory(197), 0x38);
  egz.Tick();  // reads the settings back
  egz.mode = 0;
  EXPECT_EQ(egz.WriteSettings(), "");
  EXPECT_EQ(block->Memory(192), 0);
}

TEST_F(Egz5, DefaultsAndDerivedThresholdsSendNothing) {
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  egz.catch_max = true;
  egz.Tick();
  block->ClearTaken();
  egz.porog_min = "50";
  egz.Defaults();
  EXPECT_EQ(egz.cell(3, 2), "277776.0");
  EXPECT_EQ(egz.cell(5, 2), "100%");
  EXPECT_EQ(egz.cell(3, 1), "???") << "2^1010 has no digits of its own to show";
  EXPECT_EQ(egz.cell(5, 1), "100%");
  EXPECT_EQ(egz.zone_length, "24000");
  egz.ThresholdsFromMaxima();  // zone 10 caught 1000: 1000 - 30 % = 700
  EXPECT_EQ(egz.cell(3, 11), "700.0");
  EXPECT_EQ(egz.cell(3, 2), "70.0");     // zone 1 caught 100
  EXPECT_EQ(egz.cell(3, 16), "1050.0");  // zone 15 caught 1500
  EXPECT_EQ(egz.cell(3, 1), "???") << "zone 0 keeps its value";
  egz.cell(3, 5) = "1000";
  egz.porog_diff = "10";
  egz.ThresholdsFromCurrent();
  EXPECT_EQ(egz.cell(3, 5), "900.0");
  egz.GridClick();
  EXPECT_EQ(egz.cell(5, 5), "5%");
  EXPECT_EQ(egz.cell(5, 1), "100%") << "the share of the value behind \"???\"";
  egz.ClearMaxima();
  EXPECT_EQ(egz.cell(4, 5), "");
  EXPECT_TRUE(block->Taken().empty()) << "none of these touches the detector";
  // The default of zone 0 goes into the detector as it is.
  egz.WriteSettings();
  EXPECT_EQ(block->Memory(32), 0x40);
  EXPECT_EQ(block->Memory(33), 0x00);
  EXPECT_EQ(block->Memory(34), 0x03);
  EXPECT_EQ(block->Memory(35), 0xE4);
}

// A threshold the detector holds is shown with the column's one decimal
// while a double holds its whole digits (up to 2^53); past that, or not a
// number at all, the cell shows "???" as a zone without a threshold shows
// its amplitude. An untouched "???" writes back the value the detector
// holds; one that stands for no number is refused as a typed text is.
TEST_F(Egz5, HugeOrNonFiniteThresholdsShowAsNoReading) {
  struct Case {
    int16_t mantissa, exponent;
    const char* cell;   // zone 15's threshold
    const char* share;  // of the default 343.5
    const char* hint;   // "" where zone 15 does not turn the label
    bool writes;
  };
  const Case cases[] = {
      {1, 52, "4503599627370496.0", "1311091594576564%", "", true},
      {1, 53, "9007199254740992.0", "2622183189153128%", "", true},
      {1, 54, "???", "5244366378306255%", "", true},
      {16384, 996, "???", "???", "", true},
      {-1, 1000, "???", "???", "Зона №15 Сигнал=1500.00 Порог=???", true},
      {32767, 32767, "???", "???", "", false},  // infinity
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell + std::string(" ") + std::to_string(c.mantissa) + "*2^" + std::to_string(c.exponent));
    const uint8_t bytes[4] = {static_cast<uint8_t>(static_cast<uint16_t>(c.mantissa) >> 8),
                              static_cast<uint8_t>(c.mantissa & 0xFF),
                              static_cast<uint8_t>(static_cast<uint16_t>(c.exponent) >> 8),
                              static_cast<uint8_t>(c.exponent & 0xFF)};
    for (int i = 0; i < 4; ++i) block->SetMemory(static_cast<uint8_t>(92 + i), bytes[i]);
    lines::Egz5Test egz(kEgz5);
    OpenAndRead(egz);
    EXPECT_EQ(egz.cell(3, 16), c.cell);
    EXPECT_EQ(egz.cell(5, 16), c.share);
    egz.Tick();
    if (*c.hint) EXPECT_EQ(egz.alarm_label_hint(), c.hint);
    EXPECT_LE(egz.alarm_label_hint().size(), 80u) << egz.alarm_label_hint();
    const double held = egz.threshold(15);
    block->ClearTaken();
    egz.WriteSettings();
    if (c.writes) {
      EXPECT_EQ(egz.error_text(), "Подождите.. перезагрузка ЕГЗ5 ");
      const auto mantissa = static_cast<int16_t>(block->Memory(92) << 8 | block->Memory(93));
      const auto exponent = static_cast<int16_t>(block->Memory(94) << 8 | block->Memory(95));
      EXPECT_EQ(std::ldexp(static_cast<double>(mantissa), exponent), held) << "the detector keeps its threshold";
    } else {
      EXPECT_EQ(egz.error_text(), "Порог зоны 15: Значение «???» не принято: введите число не меньше 0");
      EXPECT_TRUE(block->Taken().empty()) << "nothing written";
    }
  }
}

// Another window changed a threshold, the mode, the sensitivity and the
// zone length after this one showed them: the operator's threshold and zone
// count go over the detector's present settings, and what the operator left
// alone is not written back as the window showed it.
TEST_F(Egz5, SettingsWriteKeepsWhatTheDetectorChangedAndTheOperatorDidNot) {
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  sim::SetEgz5Threshold(*block, 7, 500);
  block->SetMemory(192, 2);
  block->SetMemory(195, 15 + 16 * 9);
  block->SetMemory(196, 0x4E);  // 20000
  block->SetMemory(197, 0x20);
  egz.cell(3, 4) = "1000";  // zone 3
  egz.zone_count = "4";
  block->ClearTaken();
  EXPECT_EQ(egz.WriteSettings(), "");
  EXPECT_EQ(egz.error_text(), "Подождите.. перезагрузка ЕГЗ5 ");
  EXPECT_EQ(sim::Egz5Threshold(*block, 3), 1000);
  EXPECT_EQ(sim::Egz5Threshold(*block, 7), 500) << "the threshold another window set";
  EXPECT_EQ(block->Memory(192), 2) << "the mode another window set";
  EXPECT_EQ(block->Memory(195), 4 + 16 * 9) << "the operator's zone count, the detector's sensitivity";
  EXPECT_EQ(block->Memory(196), 0x4E);
  EXPECT_EQ(block->Memory(197), 0x20);
  // Only the cells that change are written.
  std::set<uint8_t> written;
  uint8_t selected = 0;
  for (const auto& [command, data] : block->Taken()) {
    if (command == 100) selected = data;
    if (command == 101) written.insert(selected);
  }
  EXPECT_EQ(written, (std::set<uint8_t>{44, 45, 46, 47, 195}));
  EXPECT_EQ(block->Taken().back(), (std::pair<uint8_t, uint8_t>{247, 0}));
  // The window shows the settings as written until it reads them back.
  EXPECT_EQ(egz.cell(3, 8), "500.0");
  EXPECT_EQ(egz.cell(3, 4), "1000.0");
  EXPECT_EQ(egz.mode, 2);
  EXPECT_EQ(egz.zone_count, "4");
  EXPECT_EQ(egz.sensitivity, "9");
  EXPECT_EQ(egz.zone_length, "20000");
}

// A read just before the write that fails -- a threshold cell or a
// parameter cell -- writes nothing, restarts nothing and says so.
TEST_F(Egz5, SettingsWriteAfterAFailedReadWritesNothing) {
  struct Case {
    uint8_t cell;  // the memory cell that does not answer its read
    const char* label;
  };
  const Case cases[] = {{33, "Ошибка чтения порогов "}, {60, "Ошибка чтения порогов "},
                        {197, "Ошибка чтения параметров"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cell));
    block = sim::Egz5Block(kEgz5);
    site.line.SetDevice(kEgz5, sim::BlockDevice(block));
    lines::Egz5Test egz(kEgz5);
    OpenAndRead(egz);
    egz.cell(3, 4) = "1000";  // zone 3
    egz.zone_width = "300";
    const auto before = [&] {
      std::lock_guard<std::mutex> lock(block->mutex);
      block->unanswered_by_data.insert({100, c.cell});
      return block->memory;
    }();
    block->ClearTaken();
    EXPECT_EQ(egz.WriteSettings(), "Не удалось прочитать настройки ЕГЗ5 перед записью.\nНичего не записано.");
    for (const auto& [command, data] : block->Taken()) {
      EXPECT_NE(command, 101) << "a memory cell written";
      EXPECT_NE(command, 247) << "the detector restarted";
    }
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      EXPECT_EQ(block->memory, before);
    }
    EXPECT_EQ(egz.error_text(), c.label);
    EXPECT_TRUE(egz.error_visible());
    EXPECT_FALSE(egz.settings_unread());
    EXPECT_EQ(egz.cell(3, 4), "1000") << "the operator's threshold stays in the window";
    EXPECT_EQ(egz.zone_width, "300");
  }
}

// A write the detector stops answering part-way is reported, not taken as
// done, and does not restart the detector; the next write sends the
// operator's changes again, over what the detector holds then.
TEST_F(Egz5, SettingsWriteTheDetectorStopsAnsweringIsReportedAndSentAgain) {
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  egz.cell(3, 4) = "1000";  // zone 3
  egz.cell(3, 6) = "2000";  // zone 5
  sim::SetEgz5Threshold(*block, 9, 600);  // another window, before the write
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(101);
  }
  block->ClearTaken();
  EXPECT_EQ(egz.WriteSettings(), "Ошибка записи настроек ЕГЗ5.\nНастройки могли быть записаны не полностью.");
  EXPECT_EQ(egz.error_text(), "Ошибка записи порогов ");
  EXPECT_TRUE(egz.error_visible());
  EXPECT_FALSE(egz.settings_unread());
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 247) << "the detector restarted";
  EXPECT_EQ(sim::Egz5Threshold(*block, 3), 30864);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.erase(101);
  }
  EXPECT_EQ(egz.cell(3, 4), "1000") << "the operator's threshold stays in the window";
  EXPECT_EQ(egz.cell(3, 10), "600.0") << "the threshold the operator left alone as the detector held it";
  sim::SetEgz5Threshold(*block, 10, 700);  // another window, after it
  EXPECT_EQ(egz.WriteSettings(), "");
  EXPECT_EQ(egz.error_text(), "Подождите.. перезагрузка ЕГЗ5 ");
  EXPECT_EQ(sim::Egz5Threshold(*block, 3), 1000);
  EXPECT_EQ(sim::Egz5Threshold(*block, 5), 2000);
  EXPECT_EQ(sim::Egz5Threshold(*block, 9), 600) << "the operator left zone 9 alone";
  EXPECT_EQ(sim::Egz5Threshold(*block, 10), 700) << "the operator left zone 10 alone";
}

TEST_F(Egz5, RestartsExtraInformationAndBadValues) {
  lines::Egz5Test egz(kEgz5);
  OpenAndRead(egz);
  block->Set(2, 0x41, 0xE8);  // signals, extra information, bits 11, 13, 14, 15
  block->Set(16, 0, 0x01, 0x00);
  egz.Tick();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(egz.restart_colour(i), lines::Colour::kRed);
    EXPECT_EQ(egz.restart_count(i), 1u);
  }
  EXPECT_EQ(egz.extra_lamp(), lines::Colour::kRed);
  EXPECT_EQ(egz.alarm_word() & 1, 1);
  EXPECT_GE(egz.BarShare(0), 254.0 / 255) << "2.55 x the threshold fills the bar";
  std::vector<uint8_t> acknowledged;
  for (auto [command, data] : block->Taken())
    if (command == 3) acknowledged.push_back(data);
  EXPECT_EQ(acknowledged, (std::vector<uint8_t>{0, 14, 13, 15, 11, 0, 6}));

  // Any values: no crash, no write, and texts stay texts.
  block->SetFault(sim::BlockState::Fault::kBadValues);
  block->ClearTaken();
  for (int i = 0; i < 200; ++i) egz.Tick();
  for (auto [command, data] : block->Taken()) EXPECT_NE(command, 101);
  EXPECT_EQ(egz.frame().errors(), 0u);
}

}  // namespace
