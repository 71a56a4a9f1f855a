// The LRG-DIN module's poll, grid texts, setup writes and calibration
// against a simulated module on a pseudo-terminal at 19200 baud.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engineering/lrg_device.h"
#include "engineering/lrg_io_module.h"
#include "instruments/device_factory.h"
#include "link/serial_log.h"
#include "sim/io_module_sim.h"
#include "support/meter_window_test.h"
#include "support/temp_dir.h"

namespace {

using engineering::LrgSession;

// Registers planted in a simulated module are read or written through the production code, and
// each check looks at what the caller gets back, at the requests that reached the line, or at
// both. Where requests matter, a test first brings the session into a known state, clears the
// request log and then acts, so the log holds that action alone. LrgPty drives a session over the
// fixture's connection, while LrgInstrumentLink lets a device open its own from a text setting.
// The LrgTexts test needs no line, as it calls the conversions directly. A fault set on the module
// stays in force, so tests that need a good exchange first set it afterwards.
constexpr int kLrgCom = 92;

// Unlike a fixture that opens the adapter itself, this one leaves the port closed, so the first
// Poll of a test has to open it. The session only borrows connection_, which belongs to the base
// fixture.
class LrgPty : public testsupport::MeterWindowTest<sim::IoModuleLine, kLrgCom> {
 protected:
  // The planted values are the ones the grid checks expect, so changing one here means changing
  // the texts in the tests. Both register blocks are zeroed first, so a register that a test does
  // not set reads as a known 0.
  void SetUp() override {
    MeterWindowTest::SetUp();
    meter_.address = 7;
    for (uint16_t r = 0; r <= 36; ++r) meter_.SetHolding(r, 0);
    for (uint16_t r = 100; r <= 135; ++r) meter_.SetHolding(r, 0);
    meter_.SetHolding(0, 7);
    meter_.SetHolding(1, 0x5678);
    meter_.SetHolding(2, 0x1234);
    // Temperature in sixteenths of a degree: 0x0190 is 400, and 400 / 16 gives the 25.00 °C of
    // grid row 6.
    meter_.SetHolding(3, 0x0190);
    meter_.SetHolding(4, 0xFFFF);  // P1: the unread pair
    meter_.SetHolding(5, 0xFFFF);
    // Floats take two registers, high word first: 0x4120 here and the 0 left in register 7 make
    // 0x41200000, which is 10.0.
    meter_.SetHolding(6, 0x4120);  // P2: 10 bar
    // The second temperature's no-sensor code, shown as an error text in row 22 of the longest
    // grid.
    meter_.SetHolding(103, 0xA000);
    session_.connection = &connection_;
    session_.port = kLrgCom;
    session_.address = 7;
    session_.timeout = static_cast<int32_t>(sim::kLoadedMachineAnswerMs / 4);
    // The panel number indexes status_ directly, so it must stay within 0..2. Panel 1 carries the
    // outcome of a poll.
    session_.on_status = [this](int panel, const std::string& text) { status_[panel] = text; };
  }
  LrgSession session_;
  std::string status_[3];
};

// One session polls all the versions in turn, so every poll must rebuild the grid to its own size:
// it shrinks from 22 rows to 16 when 0x0201 follows 0x0104.
TEST_F(LrgPty, RowsFollowTheFirmwareVersion) {
  struct Row {
    uint16_t version;
    uint16_t t1_type;
    size_t grid_rows;  // with the title row
  };
  // The high byte is the major version and the low byte the minor. A minor below 4 gives the short
  // grid whatever the major is, so 0x0201 gets 16 rows just as 0x0103 does. From minor 4 on, major
  // 1 gives 22 rows and major 2 gives 39.
  for (const Row& row : {Row{0x0103, 2, 16}, Row{0x0104, 0, 22}, Row{0x0104, 2, 22}, Row{0x0201, 0, 16},
                         Row{0x0205, 2, 39}}) {
    meter_.SetHolding(8, row.version);
    meter_.SetHolding(19, row.t1_type);
    // The pulse count is a register pair with the high word first, so 0 and 12 read as 12.
    meter_.SetHolding(28, 0);
    meter_.SetHolding(29, 12);
    meter_.ClearRequests();
    ASSERT_TRUE(session_.Poll()) << row.version;
    EXPECT_TRUE(session_.data_valid);
    EXPECT_EQ(session_.grid.size(), row.grid_rows) << std::hex << row.version;
    EXPECT_EQ(status_[1], "Данные получены...");
    const auto& g = session_.grid;
    EXPECT_EQ(g[1][1], "7");
    EXPECT_EQ(g[2][1], "12-345678");
    EXPECT_EQ(g[6][1], "25.00 °C");
    EXPECT_EQ(g[7][1], "0.00000 бар");
    EXPECT_EQ(g[8][1], "10.00000 бар");
    // Row 16 does not exist in a 16-row grid, whose last index is 15, hence the guard. Without a
    // counting input the row is there but its value is empty.
    if (row.grid_rows >= 22) EXPECT_EQ(g[16][1], row.t1_type == 2 ? "12" : "") << std::hex << row.version;
    if (row.grid_rows == 39) {
      EXPECT_EQ(g[22][0], "Температура 2");
      EXPECT_EQ(g[22][1], "Ошибка: Нет датчика");
      EXPECT_EQ(g[37][0], "Расход");
      EXPECT_EQ(g[38][0], "");
    }
    // Registers 28..36 are read only for a counting input, 100..135 only
    // from major version 2 with minor 4 or more.
    size_t counters = 0, second = 0;
    for (const auto& r : meter_.Requests()) {
      if (r.function == 3 && r.start == 28) ++counters;
      if (r.function == 3 && r.start == 100) ++second;
    }
    EXPECT_EQ(counters, (row.version & 0xFF) >= 4 && row.t1_type == 2 ? 1u : 0u) << std::hex << row.version;
    EXPECT_EQ(second, row.grid_rows == 39 ? 1u : 0u);
  }
}

// The grid keeps its rows after a failed read and only the values are blank, so cell [1][1] can
// still be indexed.
TEST_F(LrgPty, AFailedReadLeavesTheGridWhite) {
  meter_.SetHolding(8, 0x0205);
  meter_.fault = sim::IoModuleLine::Fault::kGarbled;
  session_.attempts = 1;
  EXPECT_FALSE(session_.Poll());
  EXPECT_FALSE(session_.data_valid);
  EXPECT_EQ(status_[1], "Не удалось прочитать регистры");
  EXPECT_EQ(session_.grid[1][1], "");
}

// The journal tells the port's opening, the window's caption with the
// connection, and each poll's outcome.
TEST_F(LrgPty, ThePollIsToldInTheJournal) {
  meter_.SetHolding(8, 0x0104);
  testsupport::TempDir dir;
  SERIAL_LOG journal(dir.File("Lrg-din.log"));
  journal.enable(true);
  session_.journal = &journal;
  ASSERT_TRUE(session_.Poll());
  meter_.fault = sim::IoModuleLine::Fault::kGarbled;
  session_.attempts = 1;
  EXPECT_FALSE(session_.Poll());
  session_.journal = nullptr;
  journal.close();
  const std::string text = testsupport::ReadFileBytes(dir.File("Lrg-din.log"));
  for (const char* line : {"Порт подключения: открыт...", "Модуль \"LRG-DIN\" адр:7  [", "Данные получены...",
                           "Не удалось прочитать регистры"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // One opening: the port stays open for the second poll.
  EXPECT_EQ(text.find("Порт подключения: открыт..."), text.rfind("Порт подключения: открыт..."));
}

// Order is part of the check: the type goes to register 18, then the lower limit to 24 and 25 and
// the upper limit to 26 and 27, each float high word first. The limit 10 is 0x41200000, hence
// 0x4120 and 0.
TEST_F(LrgPty, SavingTheP2RangeWritesTypeThenTwoFloats) {
  meter_.SetHolding(8, 0x0104);
  ASSERT_TRUE(session_.Poll());
  meter_.ClearRequests();
  std::string refusal;
  EXPECT_TRUE(session_.WriteRange(2, false, "0", "10", &refusal));
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  for (const auto& r : meter_.Requests())
    if (r.function == 6) writes.emplace_back(r.start, r.value);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {{18, 1}, {24, 0}, {25, 0}, {26, 0x4120}, {27, 0}};
  EXPECT_EQ(writes, expected);
  // A comma is a separator; a number that is not one writes nothing.
  meter_.ClearRequests();
  EXPECT_TRUE(session_.WriteRange(1, true, "1,5", "2.5", &refusal));
  EXPECT_EQ(meter_.Holding(17), 0);
  // The P1 limits start at register 20, and 1.5 is 0x3FC00000, so its high word is 0x3FC0.
  EXPECT_EQ(meter_.Holding(20), 0x3FC0);
  meter_.ClearRequests();
  // Trailing text makes the whole number invalid instead of being cut off to 1.5. Both limits are
  // checked before the first write, so a refusal cannot leave the type changed without its range.
  EXPECT_FALSE(session_.WriteRange(1, true, "1,5x", "2", &refusal));
  EXPECT_FALSE(refusal.empty());
  EXPECT_TRUE(meter_.Requests().empty());
}

TEST(LrgTexts, TemperatureSerialFloatAndCalibration) {
  EXPECT_EQ(engineering::LrgTempText(0xA000), "Ошибка: Нет датчика");
  EXPECT_EQ(engineering::LrgTempText(0x0190), "25.00 °C");
  // The raw value is unsigned: 0xFFF0 is 65520, and 65520 / 16 is 4095, not a temperature just
  // below zero.
  EXPECT_EQ(engineering::LrgTempText(0xFFF0), "4095.00 °C");
  EXPECT_EQ(engineering::LrgSerialText(0x5678, 0x1234), "12-345678");
  // The serial is read as hex digits, leading zeros are dropped, and the dash follows the first
  // two digits left: 0x00125678 becomes 12-5678.
  EXPECT_EQ(engineering::LrgSerialText(0x5678, 0x0012), "12-5678");
  EXPECT_EQ(engineering::LrgSerialText(0, 0), "0");
  EXPECT_EQ(engineering::LrgFloat(0xFFFF, 0xFFFF), 0.0f);
  EXPECT_EQ(engineering::LrgFloat(0x4120, 0), 10.0f);

  // The current is (ADC - A) / K, here (2000 - 400) / 100 = 16. A K of 0 gives the error text
  // instead of a division.
  EXPECT_EQ(engineering::LrgCurrentText(2000, 400, 100), "16.000");
  EXPECT_EQ(engineering::LrgCurrentText(2000, 400, 0), "Ошибка");
  EXPECT_EQ(engineering::LrgCalibrateK(2000, "400", "16,0"), std::optional<std::string>("100"));
  // K is (ADC - A) / current. Here 1600 / 0.01 would be 160000, more than 16 bits hold, and the
  // result is an empty text. An empty current gives the same, while an empty A gives no value at
  // all.
  EXPECT_EQ(engineering::LrgCalibrateK(2000, "400", " 0.01 "), std::optional<std::string>(""));
  EXPECT_EQ(engineering::LrgCalibrateK(2000, "400", ""), std::optional<std::string>(""));
  EXPECT_EQ(engineering::LrgCalibrateK(2000, "", "16"), std::nullopt);
  // ADC below A: the 16-bit difference.
  EXPECT_EQ(engineering::LrgCalibrateK(100, "400", "10"), std::optional<std::string>(std::to_string((65536 - 300) / 10)));
}

}  // namespace

namespace {

// The registry's LRG-DIN instrument on its own serial connection to the
// simulated module: the link test reads register 0, the serial number is
// registers 1 and 2 as one signed decimal number, and a module that does
// not answer fails with the Modbus text.
class LrgInstrumentLink : public testsupport::MeterWindowTest<sim::IoModuleLine, kLrgCom> {};

TEST_F(LrgInstrumentLink, LinkTestAndSerialNumber) {
  meter_.address = 9;
  for (uint16_t r = 0; r < 3; ++r) meter_.SetHolding(r, 0);
  meter_.SetHolding(1, 0x5678);
  meter_.SetHolding(2, 0x1234);
  engineering::RegisterLrgDevice();
  std::unique_ptr<rs_device> lrg(CreateDevice(device_LRG::kLrgType));
  // A null device and one of another class both fail here, before the pointer is used.
  ASSERT_NE(dynamic_cast<device_LRG*>(lrg.get()), nullptr);
  lrg->set_name("LRG");
  lrg->set_dir(dir_.path());
  lrg->set_conn("com" + std::to_string(kLrgCom) + ",7:0:0");
  lrg->set_addr("9");
  std::string text;
  EXPECT_TRUE(lrg->check_link(&text)) << text;
  EXPECT_EQ(lrg->status, kStatusAnswered);
  EXPECT_TRUE(lrg->fetch_serial(&text)) << text;
  EXPECT_EQ(lrg->serial, std::to_string(0x12345678));
  meter_.SetHolding(2, 0xFFFF);
  EXPECT_TRUE(lrg->fetch_serial(&text)) << text;
  // The high word carries the sign: 0xFFFF5678 as a signed number is -43400. The changed register
  // also shows that the serial is read anew on each call.
  EXPECT_EQ(lrg->serial, std::to_string(static_cast<int32_t>(0xFFFF5678u)));
  meter_.fault = sim::IoModuleLine::Fault::kSilent;
  text.clear();
  EXPECT_FALSE(lrg->check_link(&text));
  EXPECT_EQ(text.find("Не удалось прочитать регистры по протоколу MODBUS"), 0u) << text;

  // Addresses: 0..247 digits alone.
  lrg->set_addr("248");
  EXPECT_FALSE(lrg->get_addr().valid);
  lrg->set_addr("12a");
  EXPECT_FALSE(lrg->get_addr().valid);
  // Address 0 is accepted for the instrument, although the session's ChangeAddress refuses it as a
  // new module address.
  lrg->set_addr("0");
  EXPECT_TRUE(lrg->get_addr().valid);
}

}  // namespace

namespace {

TEST_F(LrgPty, AddressChangeAndSerialNumber) {
  meter_.SetHolding(8, 0x0104);
  ASSERT_TRUE(session_.Poll());
  std::string text;
  meter_.ClearRequests();
  const struct {
    const char* typed;
    const char* refusal;
  } refused[] = {
      {"300", "Задан неверный адрес 300. Адрес должен быть от 1 до 247 !"},
      {"0", "Задан неверный адрес 0. Адрес должен быть от 1 до 247 !"},
      {"7", "Новый адрес 7 должен отличаться от старого 7 !"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(session_.ChangeAddress(r.typed, &text), LrgSession::AddressChange::kRefused) << r.typed;
    EXPECT_EQ(text, r.refusal);
  }
  EXPECT_EQ(session_.ChangeAddress("1x", &text), LrgSession::AddressChange::kRefused);
  // Every refusal above was decided from the typed text and the session's own address, with
  // nothing sent to the module.
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_EQ(session_.ChangeAddress("9", &text), LrgSession::AddressChange::kOk);
  EXPECT_EQ(text, "Адрес упешно изменен с 7 на 9");
  EXPECT_EQ(meter_.Holding(0), 9);
  EXPECT_EQ(session_.address, 9);
  // The port is marked closed after the change, so the next exchange starts by opening it.
  EXPECT_FALSE(session_.port_open);

  // The serial number: key, register 1, key, register 2, as digit nibbles.
  session_.address = 7;
  meter_.ClearRequests();
  EXPECT_EQ(session_.WriteSerial("12345678", &text), LrgSession::AddressChange::kOk);
  const auto requests = meter_.Requests();
  // Exactly four requests also means that none was repeated, and the indexing below relies on it.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].start, 4095);
  EXPECT_EQ(requests[0].value, engineering::kLrgSerialKeyLow);
  EXPECT_EQ(requests[1].start, 1);
  EXPECT_EQ(requests[1].value, 0x5678);
  EXPECT_EQ(requests[2].value, engineering::kLrgSerialKeyHigh);
  EXPECT_EQ(requests[3].start, 2);
  EXPECT_EQ(requests[3].value, 0x1234);
  EXPECT_EQ(engineering::LrgSerialText(meter_.Holding(1), meter_.Holding(2)), "12-345678");
  meter_.ClearRequests();
  // Two registers hold eight digit nibbles, so a ninth digit has no place and is refused before
  // the first key goes out.
  EXPECT_EQ(session_.WriteSerial("123456789", &text), LrgSession::AddressChange::kRefused);
  EXPECT_TRUE(meter_.Requests().empty());
  // A write whose answer is garbled stops the sequence.
  meter_.fault = sim::IoModuleLine::Fault::kGarbled;
  session_.timeout = 100;
  // With a single try the request count below is exact: one request means the first key was not
  // repeated and nothing followed it.
  session_.attempts = 1;
  EXPECT_EQ(session_.WriteSerial("5", &text), LrgSession::AddressChange::kFailed);
  EXPECT_EQ(text, "Не удалось записать серийный номер...");
  EXPECT_EQ(meter_.Requests().size(), 1u);
}

}  // namespace
