// The ЗОД-В setup window's core against a simulated block: the opening's
// caption and volume, the poll's lamps, temperature and uptime, the state
// and sound commands that always go to line address 1, the output
// switches, the self test (also against a block that never finishes) and
// the registered instrument's link test.

#include "lines/zodv_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "block_window_fixture.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "instruments/device_types.h"
#include "lines/device_zodv.h"
#include "sim/zod_blocks_sim.h"
#include "support/event_pump.h"

namespace {

constexpr uint8_t kZodv = 37;

using lines::Colour;
using lines::ZodvSetup;

class Zodv : public blocktest::BlockCore {
 protected:
  void SetUp() override {
    model = std::make_shared<sim::ZodvModel>();
    Place(kZodv, sim::ZodvBlock(kZodv, model));
    // The block answers its state and sound commands at line address 1.
    site.line.SetDevice(1, sim::BlockDevice(block));
  }
  template <typename F>
  void Change(F f) {
    std::lock_guard<std::mutex> lock(block->mutex);
    f(*model);
  }
  // The line addresses the commands of `commands` went to.
  std::vector<std::pair<uint8_t, uint8_t>> Addressed() {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (const auto& r : site.line.Transcript()) out.emplace_back(r.address, r.command);
    return out;
  }
  static void Prepare(ZodvSetup& z) {
    z.spacing_ms = 0;
    z.wait = [](int) {};
  }

  std::shared_ptr<sim::ZodvModel> model;
};

TEST_F(Zodv, OpeningNamesTheBlockAndReadsTheVolume) {
  ZodvSetup z(kZodv);
  Prepare(z);
  EXPECT_EQ(z.Open(), "ЗОД-В ID=7 VER=6.1");
  EXPECT_TRUE(z.volume_read());
  EXPECT_EQ(z.volume(), 32);
  EXPECT_EQ(z.message(), "");
}

TEST_F(Zodv, VersionAndVolumeFailuresAreNamed) {
  block->unanswered = {248};
  block->SetMemory(224, 64);
  ZodvSetup z(kZodv);
  Prepare(z);
  EXPECT_EQ(z.Open(), "ЗОД-В ID=7 ");
  EXPECT_FALSE(z.volume_read());
  EXPECT_EQ(z.volume(), 0);
  EXPECT_EQ(z.message(), "Некорректное значение громкости динамика (ком.100)");

  block->SetFault(sim::BlockState::Fault::kSilent);
  ZodvSetup silent(kZodv);
  Prepare(silent);
  EXPECT_EQ(silent.Open(), "");
  EXPECT_EQ(silent.message(), "Ошибка чтения громкости динамика (ком.100)");
}

TEST_F(Zodv, PollShowsLampsTemperatureAndUptime) {
  Change([](sim::ZodvModel& m) {
    m.state1 = 0x08;
    m.state2 = 0x00;
    m.outputs = 0x02;
    m.temperature = 0x85;
  });
  ZodvSetup z(kZodv);
  Prepare(z);
  z.Open();
  z.Tick();
  EXPECT_EQ(z.lamps()[ZodvSetup::kCall], Colour::kSilver);
  EXPECT_EQ(z.lamps()[ZodvSetup::kCase], Colour::kLime);
  EXPECT_EQ(z.lamps()[ZodvSetup::kPower12], Colour::kSilver);
  EXPECT_EQ(z.lamps()[ZodvSetup::kOptical], Colour::kLime);
  EXPECT_EQ(z.temperature_text(), "-5");
  EXPECT_EQ(z.temperature_colour(), Colour::kInfoBackground);
  EXPECT_EQ(z.uptime_text(), "258д 3ч 45м 6c");
  EXPECT_EQ(z.status_text().rfind("Обменов: 1, Ошибок: 0, Время опроса: ", 0), 0u);

  // Failed reads: yellow lamps, "XX", the uptime as it was.
  block->SetFault(sim::BlockState::Fault::kSilent);
  z.Tick();
  for (int i = 0; i < ZodvSetup::kLamps; ++i) EXPECT_EQ(z.lamps()[i], Colour::kYellow);
  EXPECT_EQ(z.temperature_text(), "XX");
  EXPECT_EQ(z.temperature_colour(), Colour::kGrayText);
  EXPECT_EQ(z.uptime_text(), "258д 3ч 45м 6c");
  EXPECT_EQ(z.frame().errors(), 1u);
}

TEST_F(Zodv, PollWaitsASecondBetweenCycles) {
  ZodvSetup z(kZodv);
  z.Open();
  // The first cycle runs once a second has passed since any window's last.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (z.frame().exchanges() == 0 && std::chrono::steady_clock::now() < give_up) {
    z.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(z.frame().exchanges(), 1u);
  z.Tick();  // within the second: nothing
  EXPECT_EQ(z.frame().exchanges(), 1u);
}

TEST_F(Zodv, StateAndSoundGoToAddressOne) {
  ZodvSetup z(kZodv);
  Prepare(z);
  z.Open();
  site.line.ClearTranscript();
  z.Tick();
  z.SetVolume(20);
  z.PlayPhrase();
  z.RunSelfTest();
  std::vector<std::pair<uint8_t, uint8_t>> to_one, to_own;
  for (auto [address, command] : Addressed()) (address == 1 ? to_one : to_own).emplace_back(address, command);
  std::vector<uint8_t> one, own;
  for (auto p : to_one) one.push_back(p.second);
  for (auto p : to_own) own.push_back(p.second);
  EXPECT_EQ(own, (std::vector<uint8_t>{2, 5, 4, 3}));
  // State, temperature, volume, phrase, then the two measurements with
  // their result reads (two "not finished" answers each).
  EXPECT_EQ(one, (std::vector<uint8_t>{1, 2, 5, 57, 8, 13, 13, 13, 8, 13, 13, 13}));
  EXPECT_EQ(model->volume, 20);
  EXPECT_EQ(z.message(), "Результат тест контроля: 60");
  EXPECT_EQ(ZodvSetup::PercentText(z.volume()), "31 %");
}

TEST_F(Zodv, SelfTestResultKeepsItsSign) {
  Change([](sim::ZodvModel& m) {
    m.silence = 90;
    m.result = 30;
    m.busy_results = 0;
  });
  ZodvSetup z(kZodv);
  Prepare(z);
  z.Open();
  z.RunSelfTest();
  EXPECT_EQ(z.message(), "Результат тест контроля: -60");
}

TEST_F(Zodv, SelfTestAgainstEndlessBusyAnswersEndsWithATimeOut) {
  Change([](sim::ZodvModel& m) { m.busy_results = -1; });
  ZodvSetup z(kZodv);
  Prepare(z);
  int waits = 0;
  z.wait = [&](int ms) {
    EXPECT_EQ(ms, 500);
    ++waits;
  };
  z.Open();
  z.RunSelfTest();
  EXPECT_EQ(waits, ZodvSetup::kResultPolls);
  EXPECT_EQ(z.message(), "Истекло время ожидания результата уровня тишины (ком.13)");
}

TEST_F(Zodv, SelfTestStopsWhenTheWindowGoes) {
  Change([](sim::ZodvModel& m) { m.busy_results = -1; });
  ZodvSetup z(kZodv);
  Prepare(z);
  z.Open();
  int waits = 0;
  z.wait = [&](int) {
    if (++waits == 3) z.Abandon();
  };
  z.RunSelfTest();
  EXPECT_EQ(waits, 3);
}

TEST_F(Zodv, OutputButtonsChangeOneBitOfTheByteReadJustBefore) {
  Change([](sim::ZodvModel& m) { m.outputs = 0x02; });
  ZodvSetup z(kZodv);
  Prepare(z);
  z.Open();
  z.Tick();
  z.SwitchOutput(ZodvSetup::Output::kPowerOn);
  EXPECT_EQ(model->outputs, 0x03);
  z.Tick();
  z.SwitchOutput(ZodvSetup::Output::kContactOpen);
  EXPECT_EQ(model->outputs, 0x01);
  EXPECT_EQ(ZodvSetup::OutputByte(0x03, ZodvSetup::Output::kPowerOff), 0x02);
  EXPECT_EQ(ZodvSetup::OutputByte(0x00, ZodvSetup::Output::kContactClose), 0x02);
  // Another operator switches the contact back on: the next switch reads
  // the byte again and keeps it.
  Change([](sim::ZodvModel& m) { m.outputs = 0x03; });
  z.SwitchOutput(ZodvSetup::Output::kPowerOff);
  EXPECT_EQ(model->outputs, 0x02);
  // A write the block does not take is named; a read that fails writes nothing.
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.insert(7);
  }
  z.SwitchOutput(ZodvSetup::Output::kPowerOn);
  EXPECT_EQ(z.message(), "Ошибка включения напряжения +12В (ком.7)");
  block->SetFault(sim::BlockState::Fault::kSilent);
  block->ClearTaken();
  z.SwitchOutput(ZodvSetup::Output::kPowerOff);
  EXPECT_EQ(z.message(), "Ошибка чтения состояния выходов (ком.2)");
  for (const auto& [command, data] : block->Taken()) EXPECT_NE(command, 7) << int(data);
  z.PlayPhrase();
  EXPECT_EQ(z.message(), "Ошибка запуска звуковой фразы (ком.57)");
  z.RunSelfTest();
  EXPECT_EQ(z.message(), "Ошибка измерения уровня тишины (ком.8)");
  EXPECT_TRUE(z.SetVolume(5));
  EXPECT_EQ(z.message(), "Ошибка записи уровня громкости (ком.5)");
}

TEST(ZodvTexts, TemperatureUptimeAndPercent) {
  EXPECT_EQ(ZodvSetup::TemperatureText(0x85), "-5");
  EXPECT_EQ(ZodvSetup::TemperatureText(0x17), "+23");
  EXPECT_EQ(ZodvSetup::TemperatureText(0x80), "-0");
  EXPECT_EQ(ZodvSetup::UptimeText(12, 3, 45, 6), "12д 3ч 45м 6c");
  EXPECT_EQ(ZodvSetup::PercentText(63), "100 %");
  EXPECT_EQ(ZodvSetup::PercentText(32), "50 %");
  EXPECT_EQ(ZodvSetup::PercentText(0), "0 %");
}

// Answers each exchange from a script; an empty entry fails.
class ScriptedTransceiver : public device_transceiver {
 public:
  int32_t transact(const uint8_t* request, int32_t n, uint8_t* answer, int32_t expected, answer_check,
                   int32_t time_limit_ms) override {
    sent.emplace_back(request, request + n);
    time_limits.push_back(time_limit_ms);
    const std::vector<uint8_t> a = script.empty() ? std::vector<uint8_t>{} : script.front();
    if (!script.empty()) script.pop_front();
    if (a.empty()) {
      error_text = "не было ответа на посланную команду";
      return 0;
    }
    const size_t count = std::min(a.size(), static_cast<size_t>(expected));
    std::copy(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count), answer);
    return static_cast<int32_t>(count);
  }
  std::deque<std::vector<uint8_t>> script;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<int32_t> time_limits;
};

TEST(ZodvInstrument, LinkTestComparesTheEcho) {
  lines::RegisterZodvDeviceClass();
  std::unique_ptr<rs_device> d(CreateDevice(lines::kZodvInstrumentType));
  ASSERT_NE(dynamic_cast<device_ZODV*>(d.get()), nullptr);
  // The registry's type of the panel: its row in the instrument type table.
  EXPECT_STREQ(GetDeviceTypeName(lines::kZodvInstrumentType), "Панель ЗОД-Видео");
  ScriptedTransceiver t;
  t.script = {{0x1B, 0xFF, 0x5A}, {0x1B, 0xFF, 0x5B}, {}, {0x1B, 0xFF}};
  std::string text;
  EXPECT_EQ(d->test_link(&t, &text), kStatusAnswered);
  EXPECT_EQ(t.sent.front(), (std::vector<uint8_t>{0x1B, 0xFF, 0x5A}));
  EXPECT_EQ(d->test_link(&t, &text), kStatusNoAnswer);
  EXPECT_EQ(text, "Ошибка в ответе ЗОД-В");
  EXPECT_EQ(d->test_link(&t, &text), kStatusNoAnswer);
  EXPECT_EQ(text, "не было ответа на посланную команду");
  EXPECT_EQ(d->test_link(&t, nullptr), kStatusNoAnswer);  // short answer, no text wanted
  // Every probe waits the instrument's own answer time-out.
  EXPECT_EQ(t.time_limits, std::vector<int32_t>(4, d->connection.timeout));
  ASSERT_TRUE(d->connection.parse("udp,192.168.0.7:4001,2500"));
  ASSERT_EQ(d->connection.timeout, 2500);
  t.script = {{0x1B, 0xFF, 0x5A}};
  EXPECT_EQ(d->test_link(&t, &text), kStatusAnswered);
  EXPECT_EQ(t.time_limits.back(), 2500);
}

}  // namespace
