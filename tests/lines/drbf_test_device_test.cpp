// The ДРБФ line adapter window's core against a simulated adapter with its
// port looped back: the model and settings at opening, the link quality,
// the line voltage and port lamps, the RS-232 loop test, hand-sent bytes
// and packets, text reception, the settings write with the jumper warning,
// the heat-meter variant and old versions, the serial number, and a silent
// adapter.

#include "lines/drbf_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "block_window_fixture.h"
#include "sim/line_blocks_sim.h"

namespace {

constexpr uint8_t kDrbf = 42;
using lines::Colour;
using lines::DrbfTest;

class Drbf : public blocktest::BlockCore {
 protected:
  void SetUp() override { Place(kDrbf, sim::DrbfBlock(kDrbf, port)); }
  std::vector<uint8_t> Sent() {
    std::vector<uint8_t> sent;
    for (auto [command, data] : block->Taken())
      if (command == 7) sent.push_back(data);
    return sent;
  }
  std::shared_ptr<sim::DrbfPort> port = std::make_shared<sim::DrbfPort>();
};

TEST_F(Drbf, OpensWithModelSettingsAndSerialNumber) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  EXPECT_TRUE(drbf.identified());
  EXPECT_EQ(drbf.model_text().rfind("ID=57 [", 0), 0u);
  EXPECT_NE(drbf.model_text().find("  VER=150"), std::string::npos);
  EXPECT_EQ(drbf.version_text(), "VER=150");
  EXPECT_EQ(drbf.quality(), 100.0);
  EXPECT_EQ(drbf.params().baud, 5);
  EXPECT_TRUE(drbf.interface_visible());
  EXPECT_TRUE(drbf.pages_visible()[DrbfTest::kLoop232]);
  EXPECT_FALSE(drbf.pages_visible()[DrbfTest::kLoop485]);
  EXPECT_FALSE(drbf.pages_visible()[DrbfTest::kTem05]);
  EXPECT_EQ(drbf.tx_size_text(), "64");
  EXPECT_EQ(drbf.rx_size_text(), "256");
  EXPECT_EQ(drbf.threshold_item(), 1);
  EXPECT_EQ(drbf.packet_text(), "12,FF,5A");
  EXPECT_EQ(drbf.serial_prefix(), "09");
  EXPECT_EQ(drbf.serial_number(), "0016");
}

TEST_F(Drbf, StatePageShowsVoltageLampsAndCounts) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  EXPECT_EQ(drbf.Tick(DrbfTest::kState), 1000);
  EXPECT_EQ(drbf.voltage_text(), "U= 24.7 В");
  // 0x21: CTS inactive, parity error.
  const std::array<Colour, 5> lamps{Colour::kGrey, Colour::kLime, Colour::kLime, Colour::kGrey, Colour::kGrey};
  EXPECT_EQ(drbf.lamps(), lamps);
  EXPECT_EQ(drbf.rx_count_text(), "0");
  EXPECT_EQ(drbf.Tick(DrbfTest::kTiming), 500);
  EXPECT_EQ(drbf.active_time_text(), "4.9 мкс");
  EXPECT_EQ(drbf.passive_time_text(), "9.8 мкс");
  drbf.Tick(DrbfTest::kTem05);
  EXPECT_EQ(drbf.tem05_lamps()[0], Colour::kRed);
  EXPECT_EQ(drbf.tem05_lamps()[1], Colour::kGrey);
  EXPECT_EQ(drbf.tem05_lamps()[2], Colour::kRed);
}

TEST_F(Drbf, Rs232LoopSeesItsOwnBytesAndLosesThemWhenUnplugged) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  drbf.Tick(DrbfTest::kLoop232);  // sends the first test byte
  drbf.Tick(DrbfTest::kLoop232);
  EXPECT_TRUE(drbf.loop_tx_on());
  EXPECT_TRUE(drbf.loop_rts_on());
  {
    std::lock_guard<std::mutex> lock(block->mutex);
    port->unplugged = true;
  }
  drbf.Tick(DrbfTest::kLoop232);  // the byte of the tick before still came
  drbf.Tick(DrbfTest::kLoop232);
  EXPECT_FALSE(drbf.loop_tx_on());
  drbf.Tick(DrbfTest::kLoop485);
  EXPECT_EQ(drbf.loop485_text(), "Не принят посланный байт...");
  EXPECT_EQ(drbf.loop485_colour(), Colour::kRed);
}

TEST_F(Drbf, PacketsAndSingleBytesByHand) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  block->ClearTaken();
  drbf.SendPacket("1,,2");
  EXPECT_EQ(Sent(), (std::vector<uint8_t>{0x01, 0x00, 0x02}));
  EXPECT_EQ(drbf.list().back(), "Послан байт: 2 [0x02]");
  EXPECT_EQ(drbf.packet_text(), "1,,2");
  drbf.ReceiveByte();
  EXPECT_EQ(drbf.list().back(), "Принят байт: 1 [0x01]");
  uint8_t next = 255;
  drbf.SendByte(255, true, &next);
  EXPECT_EQ(next, 0);
  drbf.ClearReceiver();
  EXPECT_EQ(drbf.list().back(), "Выполнена команда сброса ДРБФ...");
  drbf.ReceiveByte();
  EXPECT_EQ(drbf.list().back(), "Не удалось принять байт...");
}

TEST_F(Drbf, ReceivesTextIntoTheList) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  drbf.receive_text = true;
  drbf.list().clear();
  drbf.SendPacket("4F,4B,D,A,21");  // "OK\r\n!"
  drbf.list().clear();
  drbf.Tick(DrbfTest::kManual);
  EXPECT_EQ(drbf.list(), (std::vector<std::string>{"OK", "!"}));
}

TEST(DrbfPacket, ParsesHexBytesSplitByCommas) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"12,FF,5A", {0x12, 0xFF, 0x5A}}, {"1,,2", {0x01, 0x00, 0x02}}, {"12G3", {0x23}},
      {"ff,", {0xFF}},                  {"", {}},                     {",", {0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(DrbfTest::ParsePacket(c.text), c.bytes) << c.text;
  // More than 254 bytes are refused whole, never cut to the first 254.
  EXPECT_EQ(DrbfTest::ParsePacket(std::string(254, ',')), std::vector<uint8_t>(254, 0x00));
  EXPECT_EQ(DrbfTest::ParsePacket(std::string(255, ',')), std::nullopt);
  EXPECT_EQ(DrbfTest::ParsePacket(std::string(600, ',')), std::nullopt);
}

// A switch time on an exact half of the decimal shown rounds away from
// zero (156.25 us as 156.3, not to even).
TEST(DrbfTexts, SwitchTimeHalvesRoundAwayFromZero) {
  const struct {
    uint8_t count;
    const char* text;
  } kCases[] = {{129, "156.3 мкс"}, {65, "78.1 мкс"}, {193, "234.4 мкс"}, {0, "-1.2 мкс"}, {5, "4.9 мкс"}};
  for (const auto& c : kCases) EXPECT_EQ(lines::DrbfTest::SwitchTimeText(c.count), c.text) << int(c.count);
}

TEST(DrbfTexts, VoltageSwitchTimeAndParameterByte) {
  EXPECT_EQ(DrbfTest::VoltageText(200), "U= 24.7 В");
  EXPECT_EQ(DrbfTest::SwitchTimeText(5), "4.9 мкс");
  const auto p = lines::DrbfSerialParams::FromByte(0xE7);
  EXPECT_EQ(p.baud, 7);
  EXPECT_EQ(p.flow, 2);
  EXPECT_EQ(p.parity, 3);
  EXPECT_EQ(p.ToByte(), 0xE7);
}

TEST_F(Drbf, SettingsWriteWarnsOfTheJumperOnlyWithoutBit7) {
  struct Case {
    uint8_t old_interface;
    bool warning;
  } cases[] = {{0x00, true}, {0x80, false}};
  for (const auto& c : cases) {
    block->SetMemory(201, c.old_interface);
    DrbfTest drbf(kDrbf);
    drbf.Open();
    lines::DrbfSerialParams params{7, 1, 2};
    EXPECT_EQ(drbf.WriteSettings(params, true, false, false, 2), c.warning);
    EXPECT_EQ(drbf.status_text(), "Параметры записаны...");
    EXPECT_EQ(block->Memory(200), params.ToByte());
    EXPECT_EQ(block->Memory(201), 0x01);
  }
}

// "Записать" reads the threshold, the parameter byte and the interface
// byte again first: when any of them does not come, nothing is written and
// the operator is told; otherwise only what the operator changed on the
// page goes over what the adapter holds now.
TEST_F(Drbf, SettingsWriteReadsTheAdapterFirst) {
  const struct {
    std::pair<uint8_t, uint8_t> unanswered;  // (command, data); data 0 any
    const char* what;
  } kSilent[] = {{{100, 18}, "the threshold"}, {{9, 0}, "the parameter byte"}, {{64, 0}, "the interface byte"}};
  for (const auto& c : kSilent) {
    SCOPED_TRACE(c.what);
    block->SetMemory(200, 0x05);
    block->SetMemory(201, 0x00);
    block->SetMemory(18, 1);
    DrbfTest drbf(kDrbf);
    drbf.Open();
    {
      std::lock_guard<std::mutex> lock(block->mutex);
      if (c.unanswered.first == 100) block->unanswered_by_data.insert(c.unanswered);
      else block->unanswered.insert(c.unanswered.first);
    }
    block->ClearTaken();
    EXPECT_FALSE(drbf.WriteSettings({5, 0, 2}, true, false, false, 2));
    EXPECT_TRUE(drbf.settings_not_read());
    EXPECT_EQ(drbf.status_text(), "Не удалось прочитать параметры ДРБФ перед записью.\nНичего не записано.");
    for (const auto& [command, data] : block->Taken())
      EXPECT_TRUE(command == 100 || command == 9 || command == 64) << "command " << int{command} << " sent";
    EXPECT_EQ(block->Memory(200), 0x05);
    EXPECT_EQ(block->Memory(201), 0x00);
    EXPECT_EQ(block->Memory(18), 1);
    std::lock_guard<std::mutex> lock(block->mutex);
    block->unanswered.clear();
    block->unanswered_by_data.clear();
  }
  // Another window sets 19200 with flow control and threshold 3 after this
  // one read the page; the operator sets even parity only.
  DrbfTest drbf(kDrbf);
  drbf.Open();
  block->SetMemory(200, 0x17);
  block->SetMemory(18, 3);
  lines::DrbfSerialParams typed = drbf.params();
  typed.parity = 2;
  EXPECT_FALSE(drbf.WriteSettings(typed, false, false, false, drbf.threshold_item()));
  EXPECT_FALSE(drbf.settings_not_read());
  EXPECT_EQ(drbf.status_text(), "Параметры записаны...");
  EXPECT_EQ(block->Memory(200), 0x97);
  EXPECT_EQ(block->Memory(18), 3);
}

// The RS-485 loop switch is command 67 (1 on, 0 off; 128 asks): the
// adapter's loop mode follows it and the page reads it back.
TEST_F(Drbf, Rs485LoopSwitchIsCommand67) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  for (const bool on : {true, false}) {
    block->ClearTaken();
    drbf.SetLoop485(on);
    EXPECT_EQ(block->Taken(), (std::vector<std::pair<uint8_t, uint8_t>>{{67, on ? 1 : 0}}));
    EXPECT_EQ(block->Memory(202), on ? 1 : 0);
    EXPECT_EQ(drbf.loop485_on(), on);
    block->SetMemory(202, on ? 0 : 1);
    drbf.QueryLoop485();
    EXPECT_EQ(drbf.loop485_on(), !on) << "the loop mode as the adapter holds it";
  }
}

TEST_F(Drbf, HeatMeterVariantShowsOnlyItsPageAndSerialNumber) {
  Place(kDrbf, sim::DrbfBlock(kDrbf, port, 58));
  DrbfTest drbf(kDrbf);
  drbf.Open();
  EXPECT_EQ(drbf.start_page(), DrbfTest::kTem05);
  for (int p = 0; p < DrbfTest::kPages; ++p)
    EXPECT_EQ(drbf.pages_visible()[p], p == DrbfTest::kTem05 || p == DrbfTest::kSerial) << p;
}

TEST_F(Drbf, OldVersionHidesInterfaceAndTiming) {
  Place(kDrbf, sim::DrbfBlock(kDrbf, port, 57, 148));
  DrbfTest drbf(kDrbf);
  drbf.Open();
  EXPECT_FALSE(drbf.interface_visible());
  EXPECT_FALSE(drbf.pages_visible()[DrbfTest::kTiming]);
}

TEST_F(Drbf, SerialNumberWrittenAndReadBack) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  // A typing slip is refused before any exchange (it once wrote 12).
  block->ClearTaken();
  std::string refusal;
  EXPECT_FALSE(drbf.WriteSerialNumber("12x", "345", &refusal));
  EXPECT_EQ(refusal, "Значение «12x» не принято: введите число от 0 до 255");
  EXPECT_TRUE(block->Taken().empty());
  ASSERT_TRUE(drbf.WriteSerialNumber("12", "345"));
  EXPECT_EQ(drbf.serial_prefix(), "12");
  EXPECT_EQ(drbf.serial_number(), "0345");
  EXPECT_EQ(static_cast<uint8_t>(block->Memory(32) + block->Memory(33) + block->Memory(34) + block->Memory(35)), 0);
}

TEST_F(Drbf, SilentAdapterLowersQualityAndShowsUnknowns) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  block->SetFault(sim::BlockState::Fault::kSilent);
  drbf.Tick(DrbfTest::kState);
  EXPECT_EQ(drbf.voltage_text(), "---");
  EXPECT_EQ(drbf.rx_count_text(), "?");
  EXPECT_EQ(drbf.lamps()[0], Colour::kYellow);
  EXPECT_LT(drbf.quality(), 100.0);
  drbf.Tick(DrbfTest::kTiming);
  EXPECT_EQ(drbf.active_time_text(), "?");
  EXPECT_EQ(drbf.timing_colour(), Colour::kRed);
}


}  // namespace

namespace {

TEST_F(Drbf, LinkQualityFollowsEachExchange) {
  DrbfTest drbf(kDrbf);
  drbf.Open();
  block->SetFault(sim::BlockState::Fault::kSilent);
  drbf.SetRts(true);
  EXPECT_DOUBLE_EQ(drbf.quality(), 95.0);
  block->SetFault(sim::BlockState::Fault::kNone);
  drbf.SetRts(true);
  EXPECT_DOUBLE_EQ(drbf.quality(), 95.25);
  EXPECT_EQ(drbf.status_text(), "Установлен активный RTS");
  for (int i = 0; i < 40 && drbf.quality() < 100; ++i) drbf.SetRts(false);
  EXPECT_EQ(drbf.quality(), 100.0);
}

}  // namespace

namespace {

// Every page's poll against each fault of the adapter: the texts stay whole,
// nothing is written, and the quality falls for a silent adapter.
TEST_F(Drbf, EveryPageSurvivesEachFault) {
  const sim::BlockState::Fault faults[] = {sim::BlockState::Fault::kSilent, sim::BlockState::Fault::kWrongEcho,
                                           sim::BlockState::Fault::kBadValues};
  for (auto fault : faults) {
    DrbfTest drbf(kDrbf);
    drbf.Open();
    block->SetFault(fault);
    block->ClearTaken();
    for (int p = 0; p < DrbfTest::kPages; ++p) drbf.Tick(static_cast<DrbfTest::Page>(p));
    for (auto [command, data] : block->Taken()) {
      EXPECT_NE(command, 10) << static_cast<int>(fault);
      EXPECT_NE(command, 65) << static_cast<int>(fault);
      EXPECT_NE(command, 101) << static_cast<int>(fault);
    }
    EXPECT_FALSE(drbf.voltage_text().empty());
    EXPECT_FALSE(drbf.active_time_text().empty());
    if (fault == sim::BlockState::Fault::kSilent) EXPECT_LT(drbf.quality(), 100.0);
    block->SetFault(sim::BlockState::Fault::kNone);
  }
}

}  // namespace
