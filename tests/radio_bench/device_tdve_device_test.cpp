// The registry's TDV-E instrument on a simulated controller line: its link
// check asks the block's identity, its serial number comes from EPROM
// 32..35 ("second-first", or "???" when the check byte is wrong or the
// number is all zero), and a silent block gives the connection's error.

#include "radio/bench/device_tdve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "link/line_bus_fixture.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"

namespace {

constexpr uint8_t kDeviceTdve = 6;

struct TdveDeviceOnLine {
  TdveDeviceOnLine() {
    block = sim::TdveBlock(kDeviceTdve, model);
    site.line.SetDevice(kDeviceTdve, sim::BlockDevice(block));
    ready = site.Ready();
  }
  void Store(std::array<uint8_t, 4> serial) {
    std::lock_guard<std::mutex> lock(block->mutex);
    std::copy(serial.begin(), serial.end(), block->memory.begin() + 32);
  }
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model = std::make_shared<sim::TdveModel>();
  std::shared_ptr<sim::BlockState> block;
  bool ready = false;
};

}  // namespace

TEST(TdveDevice, SerialTextNeedsTheCheckByteAndANumber) {
  EXPECT_EQ(radio::TdveSerialText(0x0A, 0x01, 0x00, 0xF5), "1-10");
  EXPECT_EQ(radio::TdveSerialText(21, 0x2C, 0x01, static_cast<uint8_t>(0 - 21 - 0x2C - 0x01)), "300-21");
  EXPECT_EQ(radio::TdveSerialText(0x0A, 0x01, 0x00, 0xF4), "???");
  EXPECT_EQ(radio::TdveSerialText(0, 0, 0, 0), "???") << "all zero";
}

TEST(TdveDevice, LinkCheckAndSerialReadThroughTheLine) {
  TdveDeviceOnLine line;
  ASSERT_TRUE(line.ready);
  radio::RegisterTdveDeviceClass();
  std::unique_ptr<rs_device> device(CreateDevice(device_TDVE::kTdveType));
  ASSERT_NE(dynamic_cast<device_TDVE*>(device.get()), nullptr);

  // The transceivers borrow the site's connection.
  block_transceiver answering(kDeviceTdve, line.site.connection.get());
  answering.keep_connection = true;
  std::string text;
  EXPECT_EQ(device->test_link(&answering, &text), kStatusAnswered);
  line.Store({0x0A, 0x01, 0x00, 0xF5});
  ASSERT_TRUE(device->read_serial(&answering, &text));
  EXPECT_EQ(device->serial, "1-10");
  line.Store({0x0A, 0x01, 0x00, 0x00});
  ASSERT_TRUE(device->read_serial(&answering, &text)) << "read, though not valid";
  EXPECT_EQ(device->serial, "???");

  // No block at that address: no answer, the connection's error text.
  block_transceiver silent(kDeviceTdve + 1, line.site.connection.get());
  silent.keep_connection = true;
  text.clear();
  EXPECT_EQ(device->test_link(&silent, &text), kStatusNoAnswer);
  EXPECT_FALSE(text.empty());
  text.clear();
  EXPECT_FALSE(device->read_serial(&silent, &text));
  EXPECT_FALSE(text.empty());
}
