// The registry's ГДУ-31 instrument: its address rule and stepping, and on its
// own serial connection to the simulated KIO line (a pseudo-terminal mapped
// as a COM port) the link test and serial number of registers 77..80 with
// their check word.

#include <gtest/gtest.h>

#include <modbus/modbus.h>

#include <cerrno>

#include <memory>
#include <string>

#include "gas/kio_device.h"
#include "instruments/device_factory.h"
#include "sim/kio_bus_sim.h"
#include "support/meter_window_test.h"

namespace {

using sim::KioBus;
using sim::KioModule;

// Runs the ГДУ-31 instrument from the device registry against the simulated module, reaching it
// through this COM number, which the fixture and the connection text share. Instrument() builds a
// fresh rs_device for each case, and the tests look at its address, status, message text and
// serial. Modules and faults are set up in meter_ under mutex_ before a request goes out. The last
// test leaves the instrument out and lets libmodbus talk to the simulator directly.
constexpr int kKioInstrumentCom = 62;

class KioInstrumentLink : public testsupport::MeterWindowTest<KioBus, kKioInstrumentCom> {
 protected:
  // Registers the type on each call, before CreateDevice looks it up, so registration has to bear
  // repetition. An address that breaks the rule is still accepted here and only reported through
  // get_addr().
  std::unique_ptr<rs_device> Instrument(const std::string& address) {
    gas::RegisterGdu31Device();
    std::unique_ptr<rs_device> made(CreateDevice(device_GDU31::kGdu31Type));
    made->set_name("ГДУ-31");
    made->set_dir(dir_.path());
    made->set_conn("com" + std::to_string(kKioInstrumentCom) + ",8:0:0");
    made->set_addr(address);
    return made;
  }
};

TEST_F(KioInstrumentLink, AddressTextsZeroTo247AreTheValidOnes) {
  // 247 and 248 sit on either side of the upper limit; a minus sign, a trailing letter or a
  // leading space makes the whole text invalid.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"0", true}, {"247", true}, {"248", false}, {"-1", false}, {"1a", false}, {" 5", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::unique_ptr<rs_device> gdu = Instrument(c.text);
    std::string errors;
    EXPECT_EQ(gdu->get_addr().valid, c.valid);
    if (!c.valid) EXPECT_NE(gdu->get_addr().error.find("Адрес должен быть числом от 0 до 247\r\n"), std::string::npos);
  }
  std::unique_ptr<rs_device> gdu = Instrument("247");
  // Stepping neither stops at the limit nor wraps round: 247 becomes 248, which is then invalid.
  gdu->step_addr(1);
  EXPECT_EQ(gdu->get_addr().value, "248");
  EXPECT_FALSE(gdu->get_addr().valid);
  std::string first, last;
  gdu->addr_range(&first, &last);
  EXPECT_EQ(first + ".." + last, "0..247");
}

TEST_F(KioInstrumentLink, LinkTestAndSerialFromRegisters77To80) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(KioModule::Make(5, 12, 12345));
    // Registers 77..80 = 2345, 1201, 0000, CAB9.
    ASSERT_EQ(meter_.modules[0].regs[80], 0xCAB9);
  }
  std::unique_ptr<rs_device> gdu = Instrument("5");
  std::string text;
  EXPECT_TRUE(gdu->check_link(&text)) << text;
  EXPECT_EQ(gdu->status, kStatusAnswered);
  EXPECT_TRUE(gdu->fetch_serial(&text)) << text;
  // The words are read as hex digits: 0x1201 gives 12 and 01, 0x2345 follows, so the parts make 12
  // and 012345.
  EXPECT_EQ(gdu->serial, "12-012345");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.reads.back(), std::make_pair(uint8_t{5}, uint16_t{77}));
    // With the check word spoilt the module still answers over Modbus, yet the link test fails
    // with its own message and the status of no answer.
    meter_.modules[0].regs[80] = 0;
  }
  std::unique_ptr<rs_device> bad = Instrument("5");
  EXPECT_FALSE(bad->check_link(&text));
  EXPECT_EQ(bad->status, kStatusNoAnswer);
  EXPECT_EQ(text, "Ошибка CRC в полученном ответе");
  EXPECT_FALSE(bad->fetch_serial(&text));
}

TEST_F(KioInstrumentLink, AModuleThatDoesNotAnswerFailsWithTheModbusText) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(KioModule::Make(5, 12, 12345));
  }
  // Address 6 has no module, so it needs no fault. The other cases address module 5 and suppress
  // or spoil its reply; a bad Modbus checksum gives the same text as silence, unlike the bad check
  // word in register 80.
  const struct {
    const char* address;
    KioBus::Fault fault;
  } cases[] = {{"6", KioBus::Fault::kNone}, {"5", KioBus::Fault::kSilent}, {"5", KioBus::Fault::kWrongChecksum},
               {"5", KioBus::Fault::kShort}, {"5", KioBus::Fault::kGarbled}, {"5", KioBus::Fault::kWrongAddress}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " fault " + std::to_string(static_cast<int>(c.fault)));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.fault = c.fault;
      meter_.fault_count = -1;
    }
    std::unique_ptr<rs_device> gdu = Instrument(c.address);
    std::string text;
    EXPECT_FALSE(gdu->check_link(&text));
    EXPECT_EQ(gdu->status, kStatusNoAnswer);
    EXPECT_EQ(text, "Не удалось прочитать регистры по протоколу MODBUS");
  }
}

}  // namespace

namespace {

// The simulator checked once against Debian's own Modbus RTU master
// (libmodbus) on the same pseudo-terminal: the 84-register block, the
// information area, a control-word write and the silence of a missing
// address read as libmodbus expects them.
class KioSimulatorPeer : public testsupport::MeterWindowTest<KioBus, 64> {};

TEST_F(KioSimulatorPeer, LibmodbusReadsAndWritesTheSimulatedModule) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.modules.push_back(KioModule::Make(5, 12, 12345));
    meter_.modules[0].info[0] = 0x7E30;  // "0~"
  }
  modbus_t* ctx = modbus_new_rtu(pty_.SlavePath().c_str(), 38400, 'N', 8, 1);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(modbus_connect(ctx), 0);
  // Bounds the wait for a reply to one second, which the read from the missing address 6 below
  // runs into.
  modbus_set_response_timeout(ctx, 1, 0);
  modbus_set_slave(ctx, 5);
  uint16_t block[84] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 0, 84, block), 84) << modbus_strerror(errno);
  // The low byte is the address 5 and the high byte its complement, 0xFA.
  EXPECT_EQ(block[76], 0xFA05);
  EXPECT_EQ(block[77], 0x2345);
  EXPECT_EQ(block[78], 0x1201);
  EXPECT_EQ(block[80], 0xCAB9);
  uint16_t info[48] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 0x3010, 48, info), 48);
  EXPECT_EQ(info[0], 0x7E30);
  // Bit 3 of the word written at 0 comes back as bit 0 of state word 3, the fourth channel.
  const uint16_t control = 1u << 3;
  ASSERT_EQ(modbus_write_registers(ctx, 0, 1, &control), 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(meter_.writes.size(), 1u);
    EXPECT_EQ(meter_.writes[0].values, std::vector<uint16_t>{control});
    EXPECT_EQ(meter_.modules[0].regs[3] & 1, 1);
  }
  modbus_set_slave(ctx, 6);
  EXPECT_EQ(modbus_read_registers(ctx, 0, 84, block), -1);
  modbus_close(ctx);
  modbus_free(ctx);
}

}  // namespace
