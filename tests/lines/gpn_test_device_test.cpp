// The ГПН tariff counter window's core against a simulated block: the full
// read at opening, counters with their factors (and a negative one), the
// clock set from the computer with its BCD bytes and check sum, a wrong
// complement, counter clearing, the zone write and the full read it asks,
// the error flags with their reset kept until it goes through, the spacing
// of the cycles, and a block whose clock does not answer.

#include "lines/gpn_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "sim/gpn_block_sim.h"

namespace {

constexpr uint8_t kGpn = 33;

using lines::GpnTest;

class Gpn : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    model = std::make_shared<sim::GpnModel>();
    Place(kGpn, sim::GpnBlock(kGpn, model));
  }
  static void Prepare(GpnTest& gpn) {
    gpn.keep_spacing = false;
    gpn.now = [] {
      std::tm t{};
      t.tm_year = 2025 - 1900;
      t.tm_mon = 11;
      t.tm_mday = 31;
      t.tm_hour = 23;
      t.tm_min = 59;
      t.tm_sec = 58;
      return t;
    };
  }
  template <typename F>
  void Change(F f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*model);
  }
  GpnTest::Inputs inputs;
  std::shared_ptr<sim::GpnModel> model;
};

TEST_F(Gpn, FirstRoundReadsClockZonesCountersAndErrors) {
  Change([](sim::GpnModel& m) {
    m.counters[0] = 1000;
    m.counters[5] = -4;  // channel 2, zone 2
    m.errors = 0x81;
  });
  GpnTest gpn(kGpn);
  Prepare(gpn);
  EXPECT_EQ(gpn.Open().rfind("ГПН ID=91 VER=260 [", 0), 0u);
  inputs.factors = {"0.5", "2,5", "", "x", "1"};
  gpn.Tick(inputs);
  EXPECT_EQ(gpn.time_text(), "17.05.24  10:15:30");
  EXPECT_EQ(gpn.zone_hours()[1], "10");
  EXPECT_EQ(gpn.zone_minutes()[1], "30");
  EXPECT_FALSE(gpn.full_read_requested());
  EXPECT_EQ(gpn.counter_texts()[0], "500.00");
  EXPECT_EQ(gpn.counter_texts()[5], "-10.00");
  EXPECT_EQ(gpn.counter_texts()[8], "0.00");   // no factor
  EXPECT_EQ(gpn.counter_texts()[12], "0.00");  // not a number
  EXPECT_EQ(gpn.errors(), (std::vector<std::string>{"не удалось прочитать из NVRAM",
                                                    "не удалось записать счетчик в NVRAM"}));
  EXPECT_EQ(gpn.frame().errors(), 0u);
}

TEST_F(Gpn, SettingTheClockSendsBcdBytesAndTheirSum) {
  GpnTest gpn(kGpn);
  Prepare(gpn);
  gpn.Open();
  gpn.Tick(inputs);
  gpn.RequestSetTime();
  block->ClearTaken();
  gpn.Tick(inputs);
  std::vector<std::pair<uint8_t, uint8_t>> writes;
  for (auto p : block->Taken())
    if (p.first >= 0x32 && p.first <= 0x38) writes.push_back(p);
  EXPECT_EQ(writes, (std::vector<std::pair<uint8_t, uint8_t>>{
                        {0x32, 0x58}, {0x33, 0x59}, {0x34, 0x23}, {0x35, 0x31}, {0x36, 0x12}, {0x37, 0x25}, {0x38, 0x3C}}));
  EXPECT_EQ(gpn.time_result(), "ОК");
  EXPECT_FALSE(gpn.time_requested());
  gpn.Tick(inputs);
  EXPECT_EQ(gpn.time_text(), "31.12.25  23:59:58");

  Change([](sim::GpnModel& m) { m.bad_complement = true; });
  gpn.RequestSetTime();
  gpn.Tick(inputs);
  EXPECT_EQ(gpn.frame().hint(), "Ошибка записи времени в ГПН (ком.32h)");
  EXPECT_EQ(gpn.time_result(), "ОК");  // the check byte still went through
}

TEST_F(Gpn, ClearingAndZoneWriting) {
  Change([](sim::GpnModel& m) { m.counters[3] = 77; });
  GpnTest gpn(kGpn);
  Prepare(gpn);
  gpn.Open();
  gpn.Tick(inputs);
  gpn.RequestClear();
  gpn.Tick(inputs);
  EXPECT_TRUE(model->cleared);
  EXPECT_EQ(gpn.clear_result(), "ОК");

  // A zone edit that is not one number of its byte sends nothing (an empty
  // minute once went out as 0, 300 as 44).
  inputs.hours = {"2", "8", "18", "22"};
  inputs.minutes = {"", "15", "45", "0"};
  EXPECT_EQ(GpnTest::ZonesRefusal(inputs), "Зона 1: Значение «» не принято: введите число от 0 до 255");
  block->ClearTaken();
  gpn.RequestWriteZones();
  gpn.Tick(inputs);
  EXPECT_EQ(gpn.zones_result(), "Зона 1: Значение «» не принято: введите число от 0 до 255");
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 0x21);
  inputs.minutes = {"0", "15", "45", "0"};
  gpn.RequestWriteZones();
  gpn.Tick(inputs);
  EXPECT_EQ(model->zones[0], (std::pair<uint8_t, uint8_t>{2, 0}));
  EXPECT_EQ(model->zones[2], (std::pair<uint8_t, uint8_t>{18, 45}));
  EXPECT_EQ(gpn.zones_result(), "ОК");
  EXPECT_TRUE(gpn.full_read_requested());
  const auto taken = block->Taken();
  EXPECT_NE(std::find(taken.begin(), taken.end(), std::make_pair<uint8_t, uint8_t>(0x2B, 2)), taken.end());
  gpn.Tick(inputs);
  EXPECT_EQ(gpn.zone_hours()[0], "2");
  EXPECT_EQ(gpn.zone_minutes()[0], "0");
}

TEST_F(Gpn, ErrorResetIsSentAgainUntilItGoesThrough) {
  Change([](sim::GpnModel& m) { m.errors = 0x04; });
  GpnTest gpn(kGpn);
  Prepare(gpn);
  gpn.Open();
  gpn.RequestResetErrors();
  block->unanswered = {0x3D};
  gpn.Tick(inputs);
  EXPECT_TRUE(gpn.reset_requested());
  EXPECT_EQ(gpn.frame().hint(), "Ошибка чтения ошибок (ком.3Bh)");
  block->unanswered.clear();
  gpn.Tick(inputs);
  EXPECT_FALSE(gpn.reset_requested());
  EXPECT_EQ(gpn.errors(), (std::vector<std::string>{"не удалось записать зоны в NVRAM"}));
  gpn.Tick(inputs);
  EXPECT_TRUE(gpn.errors().empty());
}

TEST_F(Gpn, ARoundWithoutTheClockDoesNothingElse) {
  GpnTest gpn(kGpn);
  Prepare(gpn);
  gpn.Open();
  gpn.Tick(inputs);
  gpn.RequestClear();
  block->unanswered = {0x2F};
  block->ClearTaken();
  gpn.Tick(inputs);
  EXPECT_EQ(block->Taken(), (std::vector<std::pair<uint8_t, uint8_t>>{{0x2F, 0}}));
  EXPECT_TRUE(gpn.full_read_requested());
  EXPECT_EQ(gpn.frame().hint(), "Ошибка чтения времени (ком.2Fh)");
  block->unanswered.clear();
  gpn.Tick(inputs);
  EXPECT_TRUE(model->cleared);
  EXPECT_FALSE(gpn.full_read_requested());
  EXPECT_EQ(gpn.frame().errors(), 1u);
}

// A full read that fails after the clock (the date here) still reads and
// shows the clock, then asks for the next full read and does nothing else;
// the next round reads the date again.
TEST_F(Gpn, AFullReadFailedAfterTheClockIsDoneAgain) {
  GpnTest gpn(kGpn);
  Prepare(gpn);
  gpn.Open();
  block->unanswered = {0x30};
  block->ClearTaken();
  gpn.Tick(inputs);
  EXPECT_TRUE(gpn.full_read_requested());
  EXPECT_EQ(gpn.frame().hint(), "Ошибка чтения времени (ком.30h)");
  const auto taken = block->Taken();
  EXPECT_EQ(std::count(taken.begin(), taken.end(), std::make_pair(uint8_t{0x2F}, uint8_t{0})), 2);
  EXPECT_EQ(std::count_if(taken.begin(), taken.end(), [](const auto& c) { return c.first == 0x24; }), 0)
      << "no counter is read in a failed round";
  block->unanswered.clear();
  gpn.Tick(inputs);
  EXPECT_FALSE(gpn.full_read_requested());
  EXPECT_EQ(gpn.time_text(), "17.05.24  10:15:30");
}

TEST_F(Gpn, NextCycleWaitsAsLongAsTheLastOneLasted) {
  GpnTest gpn(kGpn);
  gpn.Open();
  gpn.Tick(inputs);
  const uint32_t after_first = gpn.frame().exchanges();
  EXPECT_EQ(after_first, 1u);
  // At once: no sooner than the last cycle lasted (a cycle of 0 ms allows
  // the next at once).
  const bool waits = gpn.last_duration_ms() > 0;
  gpn.Tick(inputs);
  if (waits) {
    EXPECT_EQ(gpn.frame().exchanges(), 1u);
  }
}

// The zone write reads the four zones again first: without them nothing
// is written and the operator is told; with them only the edits the
// operator changed go over what the block holds now.
TEST_F(Gpn, ZoneWriteReadsTheZonesFirst) {
  GpnTest gpn(kGpn);
  Prepare(gpn);
  gpn.Open();
  gpn.Tick(inputs);
  ASSERT_TRUE(gpn.zones_read());
  inputs.hours = gpn.zone_hours();
  inputs.minutes = gpn.zone_minutes();
  Change([](sim::GpnModel& m) { m.zones[3] = {21, 15}; });
  inputs.hours[1] = "11";
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(0x29);
  }
  block->ClearTaken();
  gpn.RequestWriteZones();
  gpn.Tick(inputs);
  EXPECT_EQ(gpn.zones_result(), "Не удалось прочитать тарифные зоны перед записью.\nНичего не записано.");
  for (const auto& [command, data] : block->Taken())
    EXPECT_FALSE(command == 0x21 || command == 0x22 || (command >= 0x2B && command <= 0x2E))
        << "zone command " << int{command} << " sent";
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.clear();
  }
  gpn.RequestWriteZones();
  gpn.Tick(inputs);
  EXPECT_EQ(gpn.zones_result(), "ОК");
  const std::array<std::pair<uint8_t, uint8_t>, 4> expected{{{7, 0}, {11, 30}, {17, 0}, {21, 15}}};
  EXPECT_EQ(model->zones, expected) << "zone 4 put back as the window read it";
}

TEST(GpnTexts, ErrorLinesFactorsAndZoneNumbers) {
  EXPECT_TRUE(GpnTest::ErrorLines(0).empty());
  EXPECT_EQ(GpnTest::ErrorLines(0xFF).size(), 8u);
  EXPECT_EQ(GpnTest::FactorOf("1.25"), 1.25);
  EXPECT_EQ(GpnTest::FactorOf("1,25"), 1.25);
  EXPECT_EQ(GpnTest::FactorOf("abc"), 0.0);
  EXPECT_EQ(GpnTest::FactorOf("1,25x"), 0.0);
  EXPECT_EQ(GpnTest::CounterText(-2147483647 - 1, 1.0), "-2147483648.00");
  // An exact half of the last decimal rounds away from zero.
  for (const auto& [count, factor, text] :
       {std::tuple{1, 0.125, "0.13"}, {-5, 0.125, "-0.63"}, {3825, 0.5, "1912.50"}, {1, 0.005, "0.01"}})
    EXPECT_EQ(GpnTest::CounterText(count, factor), text) << count << " x " << factor;
  EXPECT_EQ(GpnTest::ZoneNumber("2"), 2);
  EXPECT_EQ(GpnTest::ZoneNumber("+7"), 7);
  for (const char* refused : {"", "-1", "300", "7x", "7,5"}) EXPECT_FALSE(GpnTest::ZoneNumber(refused)) << refused;
}

}  // namespace
