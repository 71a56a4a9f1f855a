// The Modbus RTU master on its main route: through a controller connection
// to a line adapter whose serial port has a Modbus slave behind it, against
// the controller simulator with the line-bus model (in-memory port).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "line_bus_fixture.h"
#include "link/serial_modbus.h"
#include "sim/line_bus_sim.h"
#include "support/ask_flag.h"

namespace {

using testsupport::AskFlag;
using linebus::MemorySite;

constexpr uint8_t kAdapterAddress = 20;
constexpr uint8_t kSlave = 1;

// A Modbus RTU slave on the adapter's serial port: holding registers
// 0..9 hold 1000 + i; function 6 writes one of them. A request is taken once
// its 8 bytes have come with a good CRC; anything else is dropped.
class RegisterSlave {
 public:
  std::vector<uint8_t> OnByte(uint8_t byte) {
    frame_.push_back(byte);
    if (frame_.size() < 8) return {};
    std::vector<uint8_t> request;
    request.swap(frame_);
    const uint16_t crc = ModbusCrc16(request.data(), 6);
    if (request[0] != kSlave || request[6] != (crc & 0xFF) || request[7] != (crc >> 8)) return {};
    const uint16_t first = static_cast<uint16_t>(request[2] << 8 | request[3]);
    const uint16_t value = static_cast<uint16_t>(request[4] << 8 | request[5]);
    std::vector<uint8_t> answer = {kSlave, request[1]};
    if (request[1] == 3 && first + value <= 10) {
      answer.push_back(static_cast<uint8_t>(2 * value));
      for (uint16_t i = 0; i < value; ++i) {
        answer.push_back(static_cast<uint8_t>(registers_[first + i] >> 8));
        answer.push_back(static_cast<uint8_t>(registers_[first + i] & 0xFF));
      }
    } else if (request[1] == 6 && first < 10) {
      registers_[first] = value;
      answer.insert(answer.end(), request.begin() + 2, request.begin() + 6);
    } else {
      answer = {kSlave, static_cast<uint8_t>(request[1] | 0x80), 2};
    }
    const uint16_t answer_crc = ModbusCrc16(answer.data(), answer.size());
    answer.push_back(static_cast<uint8_t>(answer_crc & 0xFF));
    answer.push_back(static_cast<uint8_t>(answer_crc >> 8));
    return answer;
  }
  uint16_t Register(int i) const { return registers_[i]; }

 private:
  std::vector<uint8_t> frame_;
  uint16_t registers_[10] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009};
};

class ModbusOverLineAdapter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site.Ready());
    port = std::make_shared<sim::AdapterPort>();
    port->instrument = [this](uint8_t byte) { return slave.OnByte(byte); };
    site.line.SetDevice(kAdapterAddress, sim::PortAdapter(50, port));
    ASSERT_TRUE(site.connection->AdapterOpen(kAdapterAddress, 7, 0, 0, 0)) << site.connection->GetLastErrorText();
    site.line.ClearTranscript();
  }
  // The adapter leaves frame command 62 unanswered, as an adapter without
  // frame marks does.
  void WithoutFrameCommand() {
    site.line.WithDevice(kAdapterAddress, [](sim::LineDevice& d) {
      d.commands[62] = [](uint8_t) { return sim::LineReply{}; };
    });
  }
  // Line commands 14 and 15 carry the bytes to the instrument.
  std::vector<uint8_t> BytesSentOnTheLine() {
    std::vector<uint8_t> out;
    for (const auto& r : site.line.Transcript())
      if (r.address == kAdapterAddress && (r.command == 14 || r.command == 15)) out.push_back(r.data);
    return out;
  }

  MemorySite site{250};
  AskFlag quiet{0};
  RegisterSlave slave;
  std::shared_ptr<sim::AdapterPort> port;
};

TEST_F(ModbusOverLineAdapter, ReadsAndWritesRegisters) {
  COM_MODBUS mb(kSlave, 500, site.connection.get());
  uint16_t words[3] = {};
  ASSERT_TRUE(mb.read_holding_registers(2, 3, words)) << mb.get_error_text();
  EXPECT_EQ(words[0], 1002);
  EXPECT_EQ(words[1], 1003);
  EXPECT_EQ(words[2], 1004);
  // The request went out between the two frame marks.
  EXPECT_EQ(port->frame_marks, (std::vector<int>{1, 0}));
  EXPECT_EQ(port->written.size(), 8u);

  ASSERT_TRUE(mb.write_single_register(7, 0x1234)) << mb.get_error_text();
  EXPECT_EQ(slave.Register(7), 0x1234);

  EXPECT_FALSE(mb.read_holding_registers(9, 2, words));
  EXPECT_EQ(mb.error_code, modbuserr::kException);
  EXPECT_EQ(mb.get_error_text(), "ILLEGAL DATA ADDRESS");
}

// The frame marks are a courtesy of the adapter: an adapter that does not
// answer them still gets every byte of the request, and the exchange goes on.
TEST_F(ModbusOverLineAdapter, AdapterWithoutFrameCommandStillCarriesTheRequest) {
  WithoutFrameCommand();
  COM_MODBUS mb(kSlave, 500, site.connection.get());
  uint16_t words[2] = {};
  ASSERT_TRUE(mb.read_holding_registers(0, 2, words)) << mb.get_error_text();
  EXPECT_EQ(words[0], 1000);
  EXPECT_EQ(words[1], 1001);
  EXPECT_EQ(port->written.size(), 8u);
  EXPECT_TRUE(port->frame_marks.empty());

  // The write itself reports success once every byte went out.
  const uint8_t three[3] = {0x11, 0x22, 0x33};
  site.line.ClearTranscript();
  EXPECT_TRUE(site.connection->AdapterWrite(three, 3));
  EXPECT_EQ(site.connection->GetLastError(), 0);
  EXPECT_EQ(BytesSentOnTheLine(), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
}

}  // namespace
