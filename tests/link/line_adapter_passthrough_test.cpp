// Line adapter pass-through: the line commands each operation sends and its
// results, against the controller simulator with a line adapter on its line
// (in-memory port).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "line_bus_fixture.h"
#include "link/controller_connection.h"
#include "link/line_adapter_passthrough.h"
#include "sim/line_bus_sim.h"
#include "support/ask_flag.h"

namespace {

using testsupport::AskFlag;
using linebus::MemorySite;
using linebus::Stopwatch;

// The port is shared between the test and the simulated adapter at address 20, so a test can
// change the mode or look at written bytes while the device is on the line.
class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site.Ready());
    port = std::make_shared<sim::AdapterPort>();
    site.line.SetDevice(20, sim::PortAdapter(50, port));
  }
  // (command, data) of every line command sent.
  std::vector<std::pair<int, int>> Commands() {
    // The address is left out, so these lists do not show which device was spoken to. They grow
    // until ClearTranscript is called.
    std::vector<std::pair<int, int>> out;
    for (const auto& r : site.line.Transcript()) out.emplace_back(r.command, r.data);
    return out;
  }
  TZVDConnection& c() { return *site.connection; }
  MemorySite site{250};
  AskFlag quiet{0};
  std::shared_ptr<sim::AdapterPort> port;
};

TEST_F(AdapterTest, OpenSendsTheModeAndChecksIt) {
  ASSERT_TRUE(c().AdapterOpen(20, 7, 0, 2, 0)) << c().GetLastErrorText();
  // Mode 0x87 is speed code 7 in the low four bits and parity 2 in the top two, 2 * 64 = 0x80. It
  // is sent with command 10 and again with 11 for the check.
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{10, 0x87}, {11, 0x87}}));
  EXPECT_EQ(c().GetLastError(), 0);
}

TEST_F(AdapterTest, OpenWithoutAnExchange) {
  EXPECT_FALSE(c().AdapterOpen(20, 9, 0, 0, 0));   // 56000 has no speed code
  EXPECT_FALSE(c().AdapterOpen(20, 0, 0, 0, 0));   // nor has 110
  EXPECT_FALSE(c().AdapterOpen(20, 6, 0, 4, 0));   // parity "space" has no form
  EXPECT_TRUE(c().AdapterOpen(20, 64, 0, 0, 0));   // keep the adapter's mode
  // The refusals come from the mode tables alone, before any line command, and speed index 64
  // skips both the write and the check.
  EXPECT_TRUE(site.line.Transcript().empty());
}

TEST_F(AdapterTest, SettingsFromTheMode) {
  // 0x4E splits into speed code 14, which is index 11, and parity 0x40 / 64 = 1. The 0xC9 below
  // has speed code 9, which no index uses, so the speed reads as 0 while parity is still 3.
  port->mode = 0x4E;
  ASSERT_TRUE(c().AdapterOpen(20, 64, 0, 0, 0));
  int32_t address = 0, baud = 0, stop = 9, parity = 0;
  ASSERT_TRUE(c().AdapterGetSettings(&address, &baud, &stop, &parity));
  EXPECT_EQ(address, 20);
  EXPECT_EQ(baud, 11);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(parity, 1);
  port->mode = 0xC9;  // unknown speed code, both parity bits
  ASSERT_TRUE(c().AdapterGetSettings(&address, &baud, &stop, &parity));
  EXPECT_EQ(baud, 0);
  EXPECT_EQ(parity, 3);
}

TEST_F(AdapterTest, FramesOnlyAroundSeveralBytes) {
  ASSERT_TRUE(c().AdapterOpen(20, 64, 0, 0, 0));
  ASSERT_TRUE(c().AdapterWriteByte(0x41));
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{14, 0x41}}));
  ASSERT_TRUE(c().AdapterOpen(20, 64, 0, 0, 0));  // the toggles restart
  ASSERT_TRUE(c().AdapterPurge());
  // Cleared after the purge so that only the write is listed. Its data commands alternate 14, 15,
  // 14, and the frame command 62 takes no part in that: data 1 opens and 0 closes.
  site.line.ClearTranscript();
  const uint8_t three[3] = {1, 2, 3};
  ASSERT_TRUE(c().AdapterWrite(three, 3));
  EXPECT_EQ(Commands(), (std::vector<std::pair<int, int>>{{62, 1}, {14, 1}, {15, 2}, {14, 3}, {62, 0}}));
  EXPECT_EQ(port->written, (std::vector<uint8_t>{0x41, 1, 2, 3}));
}

TEST_F(AdapterTest, ReadTimeOutCountsFromTheStartOfTheWholeRead) {
  // Five bytes at once, the rest 900 ms later.
  port->instrument = [](uint8_t) {
    std::vector<uint8_t> now = {1, 2, 3, 4, 5};
    return now;
  };
  ASSERT_TRUE(c().AdapterOpen(20, 64, 0, 0, 0));
  ASSERT_TRUE(c().AdapterWriteByte(0));
  site.line.WithDevice(20, [](sim::LineDevice& d) {
    // Dated from the last byte already queued, so bytes 6 to 10 come 900 ms after the first five.
    // The read must give up before that, hence the limit of 890 ms below, and it leaves the five
    // bytes it got in the buffer.
    uint64_t later = d.port->input.back().ready_at + 900;
    for (uint8_t b = 6; b <= 10; ++b) d.port->input.push_back({later, b});
  });
  uint8_t buffer[10] = {};
  Stopwatch watch;
  EXPECT_FALSE(c().AdapterRead(buffer, 10));
  EXPECT_EQ(c().GetLastError(), 37);
  EXPECT_GE(watch.Ms(), 500u);
  EXPECT_LT(watch.Ms(), 890u);
  EXPECT_EQ(buffer[4], 5);
  EXPECT_EQ(buffer[5], 0);
}

TEST_F(AdapterTest, RequestAskedAgainKeepsItsCommandNumber) {
  ASSERT_TRUE(c().AdapterOpen(20, 64, 0, 0, 0));
  ASSERT_TRUE(c().AdapterPurge());
  // The adapter has nothing: the read fails and the toggle stays.
  c().SetTimeout(50);
  uint8_t b = 0;
  EXPECT_FALSE(c().AdapterReadByte(&b));
  site.line.WithDevice(20, [](sim::LineDevice& d) { d.port->input.push_back({0, 0x5A}); });
  site.line.ClearTranscript();
  ASSERT_TRUE(c().AdapterReadByte(&b));
  EXPECT_EQ(b, 0x5A);
  ASSERT_EQ(Commands().size(), 1u);
  // The purge and the failed read left the sequence at its start, so the successful read still
  // goes out as 12, in one command.
  EXPECT_EQ(Commands()[0].first, 12);
}

TEST_F(AdapterTest, QueuesAndDtr) {
  ASSERT_TRUE(c().AdapterOpen(20, 64, 0, 0, 0));
  site.line.WithDevice(20, [](sim::LineDevice& d) {
    // More than 255 bytes, so a queue length kept in a single byte would show up as 300 - 256 =
    // 44.
    for (int i = 0; i < 300; ++i) d.port->input.push_back({0, static_cast<uint8_t>(i)});
  });
  int32_t in = 0, out = -1;
  ASSERT_TRUE(c().AdapterGetInQueue(&in));
  EXPECT_EQ(in, 300);
  ASSERT_TRUE(c().AdapterGetOutQueue(&out));
  EXPECT_EQ(out, 0);
  ASSERT_TRUE(c().AdapterSetDTR(true));
  EXPECT_TRUE(port->dtr);
  ASSERT_TRUE(c().AdapterSetDTR(false));
  EXPECT_FALSE(port->dtr);
  EXPECT_FALSE(c().AdapterSetRTS(true));
}

TEST_F(AdapterTest, CheckedReadVerifiesTheSum) {
  site.line.WithDevice(20, [](sim::LineDevice& d) {
    // The fourth byte is the sum of the three before it, 10 + 20 + 30 = 60; the 61 further down is
    // wrong by one. No AdapterOpen is needed here, as the call carries the address itself.
    for (uint8_t b : {10, 20, 30, 60}) d.port->input.push_back({0, b});
  });
  uint8_t out[3] = {};
  ASSERT_TRUE(c().AdapterReadChecked(20, 0, out, 3, 2, 2, true)) << c().GetLastErrorText();
  EXPECT_EQ(out[2], 30);
  site.line.WithDevice(20, [](sim::LineDevice& d) {
    for (uint8_t b : {10, 20, 30, 61}) d.port->input.push_back({0, b});
  });
  EXPECT_FALSE(c().AdapterReadChecked(20, 0, out, 3, 2, 2, true));
  EXPECT_EQ(c().GetLastError(), 38);
  EXPECT_EQ(c().GetLastErrorText(), "Ошибка контрольной суммы массива данных из ДРБФ");
  // Nothing more comes: 37 after 100 ms.
  Stopwatch watch;
  // Getting 37 here also shows that the failed read above took all four bytes and left none in the
  // queue.
  EXPECT_FALSE(c().AdapterReadChecked(20, 0, out, 1, 2, 2, false));
  EXPECT_EQ(c().GetLastError(), 37);
  EXPECT_LT(watch.Ms(), 2000u);
}

TEST(AdapterMode, SpeedAndParityCodes) {
  // Place is the speed index, value the adapter's code, and -1 marks a speed it does not have.
  // Codes run with gaps, so 6 and 15 belong to no index and turn into 0, the same as an unknown
  // speed.
  const int codes[12] = {-1, 0, 1, 2, 3, 4, 5, 7, 12, -1, 13, 14};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(adapter::SpeedCodeForBaudIndex(i), codes[i]) << i;
    if (codes[i] >= 0) EXPECT_EQ(adapter::BaudIndexForSpeedCode(codes[i]), i) << i;
  }
  EXPECT_EQ(adapter::SpeedCodeForBaudIndex(12), -1);
  EXPECT_EQ(adapter::BaudIndexForSpeedCode(6), 0);
  EXPECT_EQ(adapter::BaudIndexForSpeedCode(15), 0);
  uint8_t mode = 0;
  ASSERT_TRUE(adapter::MakeMode(11, 3, &mode));
  // Speed index 11 is code 14, 0x0E, and parity 3 adds 3 * 64 = 0xC0. Parity has two bits, so 5 is
  // refused.
  EXPECT_EQ(mode, 0xCE);
  EXPECT_FALSE(adapter::MakeMode(7, 5, &mode));
  EXPECT_EQ(adapter::ParityCodeFromMode(0x45), 1);
  EXPECT_EQ(adapter::ParityCodeFromMode(0x85), 2);
  EXPECT_EQ(adapter::ParityCodeFromMode(0x05), 0);
}

}  // namespace
