// The registry's ZIB-5XX instruments (types 37 to 40) and the lighting
// cabinet (type 41): the address rules in one table, the serial numbers
// over Modbus RTU on a pseudo-terminal and over Modbus TCP frames on a
// loopback "serial converter", the link tests and the stored time-outs.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engineering/zib_devices.h"
#include "foundation/fast_ini_file.h"
#include "instruments/device_factory.h"
#include "lighting/ahp_device.h"
#include "sim/ahp_cabinet_sim.h"
#include "sim/zib5xx_sim.h"
#include "support/meter_window_test.h"
#include "support/stored_timeout_cases.h"

namespace {

using sim::AhpCabinet;
using sim::Zib5xxController;

constexpr int kZibInstrumentCom = 77;
// Looked for as a part of the error text, so an instrument may report other complaints beside it.
constexpr char kRange[] = "Адрес должен быть числом от 0 до 247\r\n";

// Both registrations run on each call, so they have to bear being repeated. CreateDevice hands
// over a raw pointer, and the unique_ptr takes ownership of it.
std::unique_ptr<rs_device> Make(uint32_t type) {
  engineering::RegisterZibDevices();
  lighting::RegisterAhpDevice();
  return std::unique_ptr<rs_device>(CreateDevice(type));
}

TEST(RegistryInstruments, AddressRulesOfTypes37To41) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The last text does not fit 64 bits: it has to be refused as too large, not wrapped round into
  // the range. " 5" shows that blanks are not trimmed.
  const Case cases[] = {{"247", true}, {"0", true},  {"17", true},  {"248", false},
                        {"-1", false}, {"12a", false}, {" 5", false}, {"99999999999999999999", false}};
  for (uint32_t type = 37; type <= 41; ++type) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(type) + " \"" + c.text + "\"");
      // A fresh instrument for each case, so that no address or error is carried over from the one
      // before.
      std::unique_ptr<rs_device> d = Make(type);
      ASSERT_NE(d, nullptr);
      d->set_addr(c.text);
      EXPECT_EQ(d->get_addr().valid, c.valid);
      EXPECT_EQ(d->get_addr().error.find(kRange) != std::string::npos, !c.valid);
      // Only for accepted texts: std::stoll would throw on the twenty nines.
      if (c.valid) EXPECT_EQ(d->addr_number(), std::stoll(c.text));
    }
    // An empty address is not reported as out of range, so the operator is not told of a wrong
    // number where none was typed.
    std::unique_ptr<rs_device> empty = Make(type);
    empty->set_addr("");
    EXPECT_EQ(empty->get_addr().error.find(kRange), std::string::npos) << type;
    std::string first, last;
    empty->addr_range(&first, &last);
    EXPECT_EQ(first, "0");
    EXPECT_EQ(last, "247");
    // Stepping neither stops at the top nor wraps to 0: 246 goes to 247, still valid, then to 248,
    // which the same rule refuses.
    std::unique_ptr<rs_device> top = Make(type);
    top->set_addr("246");
    top->step_addr(1);
    EXPECT_TRUE(top->get_addr().valid);
    top->step_addr(1);
    EXPECT_FALSE(top->get_addr().valid) << "248 is past the range";
  }
}

// The tests change meter_, the simulated controller, only with mutex_ held.
class ZibInstrumentRtu : public testsupport::MeterWindowTest<Zib5xxController, kZibInstrumentCom> {};

TEST_F(ZibInstrumentRtu, SerialNumberLowByteFirst) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.SetBytes(0, {0, 0});
    meter_.SetBytes(1025, {0x01, 0x02, 0x03, 0x04});  // 1025 = 0x0102, 1026 = 0x0304
  }
  for (uint32_t type : {38u, 40u}) {
    std::unique_ptr<rs_device> d = Make(type);
    d->set_name("ЗИБ");
    d->set_dir(dir_.path());
    d->set_conn("com" + std::to_string(kZibInstrumentCom) + ",7:0:0");
    d->set_addr("1");
    std::string text;
    EXPECT_TRUE(d->check_link(&text)) << text;
    EXPECT_EQ(d->status, kStatusAnswered);
    EXPECT_TRUE(d->fetch_serial(&text)) << text;
    // Register 1025 = 0x0102 gives its low byte 2, then its high byte 1; register 1026 = 0x0304 is
    // taken as it stands, 772. The same bytes read over TCP give "1-2-1027".
    EXPECT_EQ(d->serial, "2-1-772");
  }
  // A controller at another address: the Modbus texts.
  std::unique_ptr<rs_device> other = Make(38);
  other->set_name("ЗИБ");
  other->set_dir(dir_.path());
  other->set_conn("com" + std::to_string(kZibInstrumentCom) + ",7:0:0");
  other->set_addr("9");
  std::string text;
  EXPECT_FALSE(other->fetch_serial(&text));
  EXPECT_EQ(text, "Не удалось прочитать S/N");
}

// ParamsIni is a global pointer that the instruments' time-outs are read through. Each test gets
// its own file behind it, so stored settings neither leak in nor out.
class TcpInstruments : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    // Two seconds leave a loaded machine time to answer; the tests that expect a failure lower it
    // to 300 first.
    ParamsIni->WriteInteger("FormZib500", "TimeOut", 2000);
    ParamsIni->WriteInteger("FormAhp", "TimeOut", 2000);
  }
  // The old pointer goes back before the fixture's members are destroyed, so ParamsIni never
  // points at a deleted ini_.
  void TearDown() override { ParamsIni = saved_; }
  std::unique_ptr<rs_device> Instrument(uint32_t type, uint16_t port) {
    std::unique_ptr<rs_device> d = Make(type);
    d->set_name("прибор");
    d->set_dir(dir_.path());
    d->set_conn("rawtcp,127.0.0.1:" + std::to_string(port));
    d->set_addr("1");
    return d;
  }
  // Declared before ini_ and so destroyed after it: the folder outlives the object that uses a
  // file in it.
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ = nullptr;
};

TEST_F(TcpInstruments, ZibSerialNumberHighByteFirst) {
  Zib5xxController controller;
  ASSERT_TRUE(controller.ListenTcp());
  controller.SetBytes(0, {0, 0});
  controller.SetBytes(1025, {0x01, 0x02, 0x03, 0x04});
  for (uint32_t type : {37u, 39u}) {
    std::unique_ptr<rs_device> d = Instrument(type, controller.TcpPort());
    std::string text;
    EXPECT_TRUE(d->check_link(&text)) << text;
    EXPECT_TRUE(d->fetch_serial(&text)) << text;
    // High byte first: 0x01 and 0x02 give 1-2, while the bytes 0x03, 0x04 are joined the other way
    // round, 0x0403 = 1027.
    EXPECT_EQ(d->serial, "1-2-1027");
  }
  // A 12-byte answer to the serial request is one short: "Нет ответа...".
  ParamsIni->WriteInteger("FormZib500", "TimeOut", 300);
  controller.fault = Zib5xxController::Fault::kShort;
  std::unique_ptr<rs_device> d = Instrument(37, controller.TcpPort());
  std::string text;
  EXPECT_FALSE(d->fetch_serial(&text));
  EXPECT_EQ(text, "Нет ответа...");
  controller.StopTcp();
}

TEST_F(TcpInstruments, CabinetSerialAndLink) {
  AhpCabinet cabinet;
  cabinet.LoadDefault(0);
  ASSERT_TRUE(cabinet.ListenTcp());
  std::unique_ptr<rs_device> d = Instrument(41, cabinet.TcpPort());
  std::string text;
  EXPECT_TRUE(d->check_link(&text)) << text;
  EXPECT_EQ(d->status, kStatusAnswered);
  EXPECT_TRUE(d->fetch_serial(&text)) << text;
  EXPECT_EQ(d->serial, "000100020003");
  const auto requests = cabinet.Requests();
  // One request for each call: the link test reads a single register at 1, the serial number three
  // registers from 8. Its twelve digits are four to a register: 0001, 0002, 0003.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].address, 1);
  EXPECT_EQ(requests[0].count, 1);
  EXPECT_EQ(requests[1].address, 8);
  EXPECT_EQ(requests[1].count, 3);
  ParamsIni->WriteInteger("FormAhp", "TimeOut", 300);
  cabinet.fault = AhpCabinet::Fault::kGarbled;
  EXPECT_FALSE(d->check_link(&text));
  // An answer that came but cannot be used counts as no answer in the status; only the text tells
  // the two apart.
  EXPECT_EQ(d->status, kStatusNoAnswer);
  EXPECT_EQ(text, "Ошибка в данных MODBUS ответа...");
  cabinet.StopTcp();
}

TEST_F(TcpInstruments, StoredTimeOutsHaveTheirFloor) {
  ParamsIni->WriteInteger("FormZib500", "TimeOut", 10);
  EXPECT_EQ(engineering::ZibInstrumentTimeout(), 50);
  // The lighting cabinet instrument has a floor of its own, 50 ms, below
  // which its window still goes (5 ms): the window's short time-outs are
  // for a cabinet close by, the instrument's link test is not cut that short.
  struct Case {
    int stored;
    int expected;
  };
  // Both sides of the floor (49, 50, 51) and a value above the ceiling: 70000 is cut to 60000, not
  // replaced by a default.
  for (const Case& c : {Case{10, 50}, Case{2, 50}, Case{49, 50}, Case{50, 50}, Case{51, 51}, Case{70000, 60000}}) {
    // The time-out is read from the file at each call, so a changed setting holds without making
    // the instrument anew.
    ParamsIni->WriteInteger("FormAhp", "TimeOut", c.stored);
    EXPECT_EQ(lighting::AhpInstrumentTimeout(), c.expected) << c.stored;
  }
}

// The ZIB-500 instruments read the controller window's stored time-out
// within the window's own range (50 ms to 10 minutes), as the window does.
TEST_F(TcpInstruments, ZibStoredTimeOutKeepsTheWindowsRange) {
  // The ceiling here is 600000 ms, ten times that of the cabinet instrument.
  for (const auto& c : testsupport::StoredTimeoutCases(300, 50, 600000, 1500)) {
    testsupport::StoreTimeout(*ParamsIni, "FormZib500", "TimeOut", c);
    EXPECT_EQ(engineering::ZibInstrumentTimeout(), c.expected) << testsupport::Describe(c);
  }
}

}  // namespace
