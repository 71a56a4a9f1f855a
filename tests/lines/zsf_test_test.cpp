// The ЗСФ window's core against a simulated hub: the accounting data read
// at opening, the electronic serial number written when the stored one is
// invalid, inputs, ADC codes, voltage and one temperature per tick, the
// per-exchange counts and quality, the settings write, and the texts of
// temperatures, faults and threshold codes.

#include "lines/zsf_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/eser_num.h"
#include "block_window_fixture.h"
#include "link/link_settings.h"
#include "services/current_connection.h"
#include "sim/line_blocks_sim.h"
#include "support/ask_flag.h"
#include "support/scoped_locale.h"

namespace {

constexpr uint8_t kZsf = 50;
using Led = lines::ZsfTest::Led;

TEST(ZsfTexts, TemperaturesFaultsAndThresholds) {
  testsupport::ScopedLocale russian_numbers(LC_NUMERIC, testsupport::kRussianLocale);
  struct T {
    uint8_t a1, a2;
    const char* text;
    Led led;
  } temperatures[] = {
      {0x80, 0x19, "T= 25.5°C", Led::kOn},
      {0x00, 0xF6, "T= -10°C", Led::kOn},
      {0x40, 0x7D, "T= 125.25°C", Led::kOn},
      {0x00, 0x80, "Обрыв лини", Led::kOff},
      {0x00, 0x81, "Замыкание лини", Led::kShort},
      {0x00, 0x82, "Ошибка контрольной суммы", Led::kError},
      {0x00, 0x83, "Сбой преобразования(85°C)", Led::kOff},
      {0x00, 0x7E, "Неизвестная ошибка ?", Led::kOff},
      {0x00, 0xC8, "Неизвестная ошибка ?", Led::kOff},  // -56
  };
  for (const T& t : temperatures) {
    Led led = Led::kWhite;
    EXPECT_EQ(lines::ZsfTest::TemperatureText(t.a1, t.a2, '.', &led), t.text);
    EXPECT_EQ(led, t.led) << t.text;
  }
  Led led;
  EXPECT_EQ(lines::ZsfTest::TemperatureText(0x80, 0x19, ',', &led), "T= 25,5°C");

  const auto items = lines::ZsfTest::ThresholdItems();
  ASSERT_EQ(items.size(), 30u);
  EXPECT_EQ(items[0], "3 -  0.45 B");
  EXPECT_EQ(items[27], "30- 4.50 B");
  EXPECT_EQ(items[28], "31-254 - 4.65 B");
  EXPECT_EQ(items[29], "255 - 5.00 B");
  struct C {
    uint8_t code;
    int index;
  } codes[] = {{0, 0}, {3, 0}, {4, 1}, {30, 27}, {31, 28}, {200, 28}, {254, 28}, {255, 29}};
  for (const C& c : codes) EXPECT_EQ(lines::ZsfTest::ThresholdIndex(c.code), c.index) << int{c.code};
  EXPECT_EQ(lines::ZsfTest::ThresholdCode(28), 31);
  EXPECT_EQ(lines::ZsfTest::ThresholdCode(29), 255);
  EXPECT_EQ(lines::ZsfTest::ThresholdCode(0), 3);
}

class Zsf : public blocktest::BlockCore {
 protected:
  // The texts with a decimal point keep it on a Russian desktop.
  testsupport::ScopedLocale russian_numbers{LC_NUMERIC, testsupport::kRussianLocale};
  void SetUp() override { Place(kZsf, sim::ZsfBlock(kZsf)); }
  testsupport::Setting<int32_t> two_tries{TestOpros, 2};
};

TEST_F(Zsf, OpeningReadsTheAccountingDataAndSettings) {
  lines::ZsfTest zsf(kZsf);
  const std::string caption = zsf.Open();
  EXPECT_EQ(caption.rfind("ЗСФ ID=42 VER=8 [", 0), 0u) << caption;
  EXPECT_EQ(zsf.serial_number_text(), "09-0016");
  EXPECT_EQ(zsf.date_text(), " 10:20:30  14/03/2025");
  EXPECT_EQ(zsf.eser_text(), " C8-1E140A0E037D-35");
  EXPECT_TRUE(zsf.filter());
  EXPECT_TRUE(zsf.modes_visible());
  EXPECT_TRUE(zsf.modes_enabled());
  EXPECT_EQ(zsf.modes(), 0x0F);
  EXPECT_EQ(zsf.modes_status(), "запись валидная");
  EXPECT_EQ(zsf.threshold_index(), 28);
  EXPECT_EQ(zsf.errors(), 0u);
  EXPECT_EQ(TestOpros, 2) << "a valid number is not written";
}

TEST_F(Zsf, UnsetSerialNumbersAndAnInvalidElectronicNumber) {
  block->SetMemory(35, 0);  // 9, 16, 0, 0 do not add up to 0
  for (int i = 0; i < 8; ++i) block->SetMemory(static_cast<uint8_t>(24 + i), 0);
  block->SetMemory(11, 0x00);
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  EXPECT_EQ(zsf.serial_number_text(), "Не задан");
  uint8_t written[8];
  for (int i = 0; i < 8; ++i) written[i] = block->Memory(static_cast<uint8_t>(24 + i));
  EXPECT_TRUE(IsValidESerNum(written));
  EXPECT_EQ(zsf.eser_text(), std::string(1, ' ').append(devkit::ESerNumHexText(written, true)));
  EXPECT_EQ(TestOpros, 1) << "left at one attempt after the write";
  EXPECT_EQ(zsf.errors(), 0u);
  EXPECT_EQ(zsf.exchanges(), block->Taken().size()) << "the number's reads and writes are counted too";
  EXPECT_EQ(zsf.modes(), 0);
  EXPECT_EQ(zsf.modes_status(), " Значение по умолчанию255");
}

// A byte of the hub's number that does not come back may belong to a valid
// number: nothing is written over it (the bytes around it once took a new
// number, the unread one kept its old byte), and no number is shown.
TEST_F(Zsf, AnElectronicNumberNotReadWholeIsNotReplaced) {
  std::vector<uint8_t> held;
  for (int i = 0; i < 8; ++i) held.push_back(block->Memory(static_cast<uint8_t>(24 + i)));
  block->unanswered_by_data.insert({100, 27});
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  std::vector<uint8_t> now;
  for (int i = 0; i < 8; ++i) now.push_back(block->Memory(static_cast<uint8_t>(24 + i)));
  EXPECT_EQ(now, held);
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 101) << "written: " << int(data);
  EXPECT_EQ(zsf.eser_text(), "");
}

TEST_F(Zsf, SilentHubAtOpening) {
  block->SetFault(sim::BlockState::Fault::kSilent);
  lines::ZsfTest zsf(kZsf);
  EXPECT_EQ(zsf.Open(), "Концентратор температурных датчиков ЗСФ");
  EXPECT_EQ(zsf.serial_number_text(), "Не удалось считать");
  EXPECT_FALSE(zsf.filter());
  EXPECT_FALSE(zsf.modes_visible());
  EXPECT_EQ(zsf.threshold_index(), 0);
  EXPECT_EQ(zsf.exchanges(), 0u);
  EXPECT_GT(zsf.errors(), 10u);
  EXPECT_TRUE(zsf.frame().hint().empty()) << "the hint is not used";
}

TEST_F(Zsf, TicksWalkTheInputsAndCountExchanges) {
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  const uint32_t opening = zsf.exchanges();
  // Start the walk at input 0 whatever an earlier window left.
  while (lines::ZsfTest::sensor_index() != 0) zsf.Tick();
  const uint32_t before = zsf.exchanges();
  zsf.Tick();
  EXPECT_EQ(zsf.exchanges() - before, 11u) << "inputs, eight ADC codes, voltage, temperature";
  EXPECT_EQ(zsf.input_texts()[0], "Замкнут");
  EXPECT_EQ(zsf.input_texts()[1], "Разомкнут");
  EXPECT_EQ(zsf.input_leds()[2], Led::kOn);
  EXPECT_EQ(zsf.adc_texts()[3], "12");
  EXPECT_EQ(zsf.voltage_text(), "Uипл== 25.4 В");
  EXPECT_EQ(zsf.temperature_texts()[0], "T= 25.5°C");
  EXPECT_EQ(zsf.temperature_leds()[0], Led::kOn);
  EXPECT_EQ(zsf.temperature_leds()[1], Led::kWhite) << "the next input is marked";
  zsf.Tick();
  EXPECT_EQ(zsf.temperature_texts()[1], "Замыкание лини");
  EXPECT_EQ(zsf.temperature_leds()[1], Led::kShort);
  EXPECT_TRUE(zsf.status_text().rfind("Обменов: " + std::to_string(zsf.exchanges()) + ", Ошибок: 0, ", 0) == 0)
      << zsf.status_text();
  EXPECT_GT(zsf.exchanges(), opening);
  EXPECT_EQ(zsf.quality(), 100);
  block->SetFault(sim::BlockState::Fault::kSilent);
  zsf.Tick();
  EXPECT_EQ(zsf.temperature_texts()[2], "ошибка обмена ком 1.");
  EXPECT_EQ(zsf.temperature_leds()[2], Led::kOff);
  EXPECT_EQ(zsf.errors(), 1u);
}

TEST_F(Zsf, SettingsWrite) {
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  block->ClearTaken();
  EXPECT_EQ(zsf.WriteSettings(false, 0xA5, 10), "");
  EXPECT_EQ(block->Memory(9), 0);
  EXPECT_EQ(block->Memory(10), 0xA5);
  EXPECT_EQ(block->Memory(11), 0x5A);
  // The settings read again first, then written.
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {
      {100, 9},  {100, 10},   {100, 11}, {244, 0},    {99, 0},   {100, 9},  {101, 0},
      {100, 10}, {101, 0xA5}, {100, 11}, {101, 0x5A}, {245, 13}, {245, 13}};
  EXPECT_EQ(block->Taken(), expected);
}

// Another window changed the hub's modes and filter after this one showed
// them: the operator's one changed mode goes over the hub's present ones,
// and the filter and threshold the operator left alone are not written.
TEST_F(Zsf, SettingsWriteKeepsWhatTheHubChangedAndTheOperatorDidNot) {
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  ASSERT_EQ(zsf.modes(), 0x0F);
  block->SetMemory(9, 0);
  block->SetMemory(10, 0x3F);
  block->SetMemory(11, 0xC0);
  block->ClearTaken();
  EXPECT_EQ(zsf.WriteSettings(zsf.filter(), 0x8F, zsf.threshold_index()), "");
  EXPECT_EQ(block->Memory(9), 0) << "the filter another window turned off";
  EXPECT_EQ(block->Memory(10), 0xBF);
  EXPECT_EQ(block->Memory(11), 0x40);
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 245) << "the threshold left alone";
  EXPECT_FALSE(zsf.filter()) << "the window shows the filter as the hub has it";
  EXPECT_EQ(zsf.modes(), 0xBF);
}

// A read just before the write that fails writes nothing and says so.
TEST_F(Zsf, SettingsWriteAfterAFailedReadWritesNothing) {
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  block->Set(244, 0, 31);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(244);
  }
  block->ClearTaken();
  EXPECT_EQ(zsf.WriteSettings(false, 0xA5, 10), "Не удалось прочитать настройки ЗСФ перед записью.\nНичего не записано.");
  for (const auto& [command, data] : block->Taken()) {
    EXPECT_NE(command, 101);
    EXPECT_NE(command, 245);
  }
  EXPECT_EQ(block->Memory(9), 85);
  EXPECT_EQ(block->Memory(10), 0x0F);
}

// A write the hub stops answering part-way is reported, not taken as done;
// the next write sends the operator's changes again.
TEST_F(Zsf, SettingsWriteTheHubStopsAnsweringIsReportedAndSentAgain) {
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  ASSERT_TRUE(zsf.filter());
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(101);
  }
  EXPECT_EQ(zsf.WriteSettings(false, zsf.modes(), zsf.threshold_index()),
            "Ошибка записи настроек ЗСФ.\nНастройки могли быть записаны не полностью.");
  EXPECT_EQ(block->Memory(9), 85);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.erase(101);
  }
  EXPECT_EQ(zsf.WriteSettings(false, zsf.modes(), zsf.threshold_index()), "");
  EXPECT_EQ(block->Memory(9), 0);
  EXPECT_FALSE(zsf.filter());
}

// The hub turned its filter off behind the window's back; the operator's
// threshold write stops part-way. The write sent again carries the
// threshold, not the filter the window still shows as it was read before.
TEST_F(Zsf, SettingsWriteSentAgainLeavesWhatTheHubChangedAndTheOperatorDidNot) {
  lines::ZsfTest zsf(kZsf);
  zsf.Open();
  ASSERT_TRUE(zsf.filter());
  const int threshold = zsf.threshold_index() == 5 ? 6 : 5;
  block->SetMemory(9, 0);
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(245);
  }
  EXPECT_EQ(zsf.WriteSettings(true, zsf.modes(), threshold),
            "Ошибка записи настроек ЗСФ.\nНастройки могли быть записаны не полностью.");
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.erase(245);
  }
  block->ClearTaken();
  EXPECT_EQ(zsf.WriteSettings(true, zsf.modes(), threshold), "");
  EXPECT_EQ(block->Memory(9), 0) << "the filter the hub turned off stays off";
  bool threshold_sent = false;
  for (const auto& [command, data] : block->Taken()) threshold_sent = threshold_sent || command == 245;
  EXPECT_TRUE(threshold_sent);
  EXPECT_FALSE(zsf.filter());
}

}  // namespace
