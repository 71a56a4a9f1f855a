// The registry's ТОРВИН-Д instrument: its type row, its address rule and
// stepping, and on its own serial connection to the simulated line of
// sensors the link test of register 0 and the serial number of registers
// 1 and 2, with the line faults.

#include <gtest/gtest.h>

#include <modbus/modbus.h>

#include <cerrno>
#include <memory>
#include <string>

#include "gas/torvin_device.h"
#include "instruments/device_factory.h"
#include "instruments/device_types.h"
#include "sim/torvin_bus_sim.h"
#include "support/meter_window_test.h"

namespace {

using sim::TorvinBus;
using sim::TorvinSensor;

// Checks the registry's instrument for one sensor, first its type and address texts and then real
// exchanges over a pseudo-terminal, and finally checks the simulator itself with libmodbus as the
// master. Instrument builds a device whose connection names the same port number as the fixture,
// which is what leads its requests to the simulated line. Tests put sensors or a fault into meter_
// under mutex_ first and make the exchange afterwards.
constexpr int kTorvinInstrumentCom = 65;

class TorvinInstrumentLink : public testsupport::MeterWindowTest<TorvinBus, kTorvinInstrumentCom> {
 protected:
  // The type has to be registered before CreateDevice can find it. Tests call this several times
  // in one process, so registering must bear repetition. The caller owns the device.
  std::unique_ptr<rs_device> Instrument(const std::string& address) {
    gas::RegisterTorvinDDevice();
    std::unique_ptr<rs_device> made(CreateDevice(device_TORVIND::kTorvinDType));
    made->set_name("ТОРВИН-Д");
    made->set_dir(dir_.path());
    made->set_conn("com" + std::to_string(kTorvinInstrumentCom) + ",7:0:0");
    made->set_addr(address);
    return made;
  }
};

TEST_F(TorvinInstrumentLink, TheTypeAndItsAddressTexts) {
  EXPECT_STREQ(instruments::GetDeviceClassName(device_TORVIND::kTorvinDType), "device_TORVIND");
  EXPECT_STREQ(GetDeviceTypeName(device_TORVIND::kTorvinDType), "Датчик ТОРВИН-Д");
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"0", true}, {"247", true}, {"248", false}, {"12a", false}, {"300", false}, {" 5", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<rs_device> sensor = Instrument(c.text);
    // The address text is taken as it is, and the verdict comes with get_addr. Both ends, 0 and
    // 247, are valid, while a leading space or a trailing letter is not.
    EXPECT_EQ(sensor->get_addr().valid, c.valid);
    if (!c.valid)
      EXPECT_NE(sensor->get_addr().error.find("Адрес должен быть числом от 0 до 247\r\n"), std::string::npos);
  }
  std::unique_ptr<rs_device> sensor = Instrument("247");
  sensor->step_addr(5);  // always one
  // The step of 5 moves by one, to 248 and not 252. The result is not held at the end of the range
  // but kept and marked invalid.
  EXPECT_EQ(sensor->get_addr().value, "248");
  EXPECT_FALSE(sensor->get_addr().valid);
  std::string first, last;
  sensor->addr_range(&first, &last);
  EXPECT_EQ(first + ".." + last, "0..247");
}

TEST_F(TorvinInstrumentLink, LinkTestAndSerialNumber) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.sensors.push_back(TorvinSensor::Make(5, 12345678));
    // The serial is packed as decimal digits, four to a register with the low half first: 12345678
    // gives 0x5678 in register 1 and 0x1234 in register 2.
    ASSERT_EQ(meter_.sensors[0].regs[1], 0x5678);
    ASSERT_EQ(meter_.sensors[0].regs[2], 0x1234);
  }
  std::unique_ptr<rs_device> sensor = Instrument("5");
  std::string text;
  EXPECT_TRUE(sensor->check_link(&text)) << text;
  EXPECT_EQ(sensor->status, kStatusAnswered);
  EXPECT_TRUE(sensor->fetch_serial(&text)) << text;
  EXPECT_EQ(sensor->serial, "12345678");
}

TEST_F(TorvinInstrumentLink, ASilentOrGarbledSensorFailsWithTheModbusText) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.sensors.push_back(TorvinSensor::Make(5, 123));
  }
  const struct {
    const char* address;
    TorvinBus::Fault fault;
  } cases[] = {{"9", TorvinBus::Fault::kNone},           {"5", TorvinBus::Fault::kSilent},
               {"5", TorvinBus::Fault::kWrongChecksum},  {"5", TorvinBus::Fault::kShort},
               {"5", TorvinBus::Fault::kGarbled},        {"5", TorvinBus::Fault::kWrongAddress}};
  // Address 9 has no sensor, so it fails without a fault being set; the other cases address the
  // present sensor with a faulty line. All must end in the same status and text.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " fault " + std::to_string(static_cast<int>(c.fault)));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
      // Both the link test and the serial reading below must fail, so the fault has to outlast the
      // first exchange.
      meter_.fault_count = -1;
    }
    std::unique_ptr<rs_device> sensor = Instrument(c.address);
    std::string text;
    EXPECT_FALSE(sensor->check_link(&text));
    EXPECT_EQ(sensor->status, kStatusNoAnswer);
    EXPECT_EQ(text, "Не удалось прочитать регистры по протоколу MODBUS");
    std::string serial_text;
    EXPECT_FALSE(sensor->fetch_serial(&serial_text));
  }
}

}  // namespace

namespace {

// The simulator checked once against Debian's own Modbus RTU master
// (libmodbus) on the same pseudo-terminal: the status block, a register
// write, the mask at 255 and the answer at 253, and the silence of a
// missing address.
class TorvinSimulatorPeer : public testsupport::MeterWindowTest<TorvinBus, 66> {};

TEST_F(TorvinSimulatorPeer, LibmodbusReadsAndWritesTheSimulatedSensor) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.sensors.push_back(TorvinSensor::Make(5, 12345678));
  }
  modbus_t* ctx = modbus_new_rtu(pty_.SlavePath().c_str(), 19200, 'N', 8, 1);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(modbus_connect(ctx), 0);
  modbus_set_response_timeout(ctx, 1, 0);
  modbus_set_slave(ctx, 5);
  uint16_t block[13] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 0, 13, block), 13) << modbus_strerror(errno);
  EXPECT_EQ(block[0], 5);
  EXPECT_EQ(block[1], 0x5678);
  EXPECT_EQ(block[2], 0x1234);
  EXPECT_EQ(block[4], 10132);
  ASSERT_EQ(modbus_write_register(ctx, 13, 0x0037), 1);
  uint16_t indication = 0;
  ASSERT_EQ(modbus_read_registers(ctx, 13, 1, &indication), 1);
  EXPECT_EQ(indication, 0x0037);
  // The mask 5678 in the low digits: the sensor answers at 253.
  modbus_set_slave(ctx, 255);
  // The results of the two mask writes are not checked, and the time-out is cut to 50 ms so that
  // an unanswered write costs little. The high half stays FFFF and 12345678 still answers, so its
  // upper digits do not have to match.
  modbus_set_response_timeout(ctx, 0, 50000);
  modbus_write_register(ctx, 1025, 0xFFFF);
  modbus_write_register(ctx, 1024, 0x5678);
  modbus_set_response_timeout(ctx, 1, 0);
  // Drops bytes received but not yet read, so a late reply to a mask write is not taken for the
  // answer from 253.
  modbus_flush(ctx);
  modbus_set_slave(ctx, 253);
  uint16_t three[3] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 0, 3, three), 3) << modbus_strerror(errno);
  EXPECT_EQ(three[1], 0x5678);
  modbus_set_slave(ctx, 6);
  // No sensor has address 6, so the read ends with -1 once the response time-out of one second has
  // run out.
  EXPECT_EQ(modbus_read_registers(ctx, 0, 13, block), -1);
  modbus_close(ctx);
  modbus_free(ctx);
}

}  // namespace
