// The registry's TNZ instrument on its own serial connection to the
// simulated controller (a pseudo-terminal mapped as a COM port): the link
// test reads the address register, the serial number is read from its two
// registers, and a controller that does not answer fails both with the
// Modbus text.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engineering/tnz_device.h"
#include "instruments/device_factory.h"
#include "sim/tnz_sim.h"
#include "support/meter_window_test.h"

namespace {

using sim::TnzController;

constexpr int kTnzInstrumentCom = 76;

class TnzInstrumentLink : public testsupport::MeterWindowTest<TnzController, kTnzInstrumentCom> {
 protected:
  std::unique_ptr<rs_device> Instrument(const std::string& address) {
    engineering::RegisterTnzDevice();
    std::unique_ptr<rs_device> made(CreateDevice(device_TNZ::kTnzType));
    made->set_name("ТНЗ");
    made->set_dir(dir_.path());
    made->set_conn("com" + std::to_string(kTnzInstrumentCom) + ",7:0:0");
    made->set_addr(address);
    return made;
  }
  std::vector<TnzController::Request> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.Requests();
  }
};

TEST_F(TnzInstrumentLink, LinkTestAndSerialNumberOverModbus) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.SetIdentity(0x0105, 0xBEEF, 0x0A31, 345, 12);
  }
  std::unique_ptr<rs_device> tnz = Instrument("1");
  std::string text;
  EXPECT_TRUE(tnz->check_link(&text)) << text;
  EXPECT_EQ(tnz->status, kStatusAnswered);
  std::vector<TnzController::Request> heard = Requests();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].slave, 1);
  EXPECT_EQ(heard[0].function, 3);
  EXPECT_EQ(heard[0].address, 8192);
  EXPECT_EQ(heard[0].count, 1);

  EXPECT_TRUE(tnz->fetch_serial(&text)) << text;
  EXPECT_EQ(tnz->serial, "12-345");
  heard = Requests();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].address, 8196);
  EXPECT_EQ(heard[1].count, 2);
}

TEST_F(TnzInstrumentLink, AControllerThatDoesNotAnswerFailsTheTestAndTheSerial) {
  const struct {
    const char* address;  // the simulated controller is at address 1
    TnzController::Fault fault;
  } cases[] = {{"2", TnzController::Fault::kNone}, {"1", TnzController::Fault::kSilent},
               {"1", TnzController::Fault::kWrongChecksum}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " fault " + std::to_string(static_cast<int>(c.fault)));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
    }
    std::unique_ptr<rs_device> tnz = Instrument(c.address);
    std::string text;
    EXPECT_FALSE(tnz->check_link(&text));
    EXPECT_EQ(tnz->status, kStatusNoAnswer);
    EXPECT_EQ(text, "Не удалось прочитать регистры по протоколу MODBUS");
    EXPECT_FALSE(tnz->fetch_serial(&text));
    EXPECT_EQ(tnz->serial, "");
  }
}

}  // namespace
