// The FBD program state through the ZIB-5XX session against the simulated
// controller behind a loopback "serial converter" (Modbus TCP), and the
// refusal of function 0x68 and the set point write in Modbus RTU.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engineering/fbd_state.h"
#include "engineering/zib_session.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "link/serial_log.h"
#include "sim/zib5xx_sim.h"
#include "support/temp_dir.h"

namespace {

using engineering::FbdState;
using engineering::ZibSession;
using sim::Zib5xxController;

// Builds a description of the given size with the divider at byte 0 and the name at name_at. A
// long name is cut so that at least one zero byte ends it: 86 bytes with the name at 4 leave room
// for 81 characters. name_at must be below size, or the subtraction wraps round.
std::vector<uint8_t> Description(size_t size, uint32_t divider, const std::string& name, size_t name_at) {
  std::vector<uint8_t> bytes(size, 0);
  std::memcpy(&bytes[0], &divider, 4);
  std::memcpy(&bytes[name_at], name.data(), std::min(name.size(), size - name_at - 1));
  return bytes;
}

// Links the chain that the tests use: state_ asks zib_, which talks through connection_ to the
// simulated controller. The links are plain pointers to members of the fixture, which owns them
// all.
class FbdTcp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the connection below is made with the port number of the listening
    // controller.
    ASSERT_TRUE(controller_.ListenTcp());
    controller_.fbd_lists = true;
    // 65 points make two full blocks of thirty and a rest of five. Each value is a float over two
    // registers, so point k lies at 8192 + 2k and holds k / 2.
    for (int k = 0; k < 65; ++k) {
      controller_.fbd_control.push_back(Description(86, 10, "P" + std::to_string(k), 4));
      controller_.SetFloat(static_cast<uint16_t>(8192 + 2 * k), 0.5f * k);
    }
    std::vector<uint8_t> sp = Description(94, 10, "SP", 12);
    const int32_t low = 50, high = 950;
    std::memcpy(&sp[4], &low, 4);
    std::memcpy(&sp[8], &high, 4);
    // Both set points share one description, with limits of 5.0 and 95.0; only their values, at
    // 10240 and 10242, tell them apart.
    controller_.fbd_set = {sp, sp};
    controller_.SetFloat(10240, 21.5f);
    controller_.SetFloat(10242, 60.0f);
    connection_ = std::make_unique<TRawRS232Connection>(kPortRawTcp, "127.0.0.1", controller_.TcpPort());
    zib_.connection = connection_.get();
    zib_.tcp = true;
    zib_.timeout = 2000;
    state_.zib = &zib_;
  }
  void TearDown() override { controller_.StopTcp(); }
  Zib5xxController controller_;
  std::unique_ptr<TRawRS232Connection> connection_;
  ZibSession zib_;
  FbdState state_;
};

TEST_F(FbdTcp, PointsAndValuesInBlocksOfThirty) {
  ASSERT_TRUE(state_.ReadControlPoints()) << state_.error;
  ASSERT_EQ(state_.control.Count(), 65);
  EXPECT_EQ(state_.control.Get(64)->Name(), "P64");
  // Drops the requests that fetched the descriptions, so that only the reads of values are counted
  // below.
  controller_.ClearRequests();
  ASSERT_TRUE(state_.ReadControlValues()) << state_.error;
  const auto requests = controller_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Thirty points take 60 registers, so the blocks start 60 apart; the last five points need only
  // 10.
  const uint16_t starts[3] = {8192, 8252, 8312}, counts[3] = {60, 60, 10};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(requests[k].function, 3);
    EXPECT_EQ(requests[k].address, starts[k]);
    EXPECT_EQ(requests[k].count, counts[k]);
  }
  // Point 63 is the fourth of the third block and holds 63 / 2 = 31.5, so a value stored without
  // its block's offset would show here.
  EXPECT_EQ(engineering::FbdPointValueText(*state_.control.Get(63)), "31.5");

  ASSERT_TRUE(state_.ReadSetPoints());
  ASSERT_TRUE(state_.ReadSetValues());
  EXPECT_EQ(engineering::FbdSetPointValueText(*state_.set.Get(1)), "60.0");
  EXPECT_EQ(engineering::FbdSetPointHighText(*state_.set.Get(1)), "95.0");
}

TEST_F(FbdTcp, SetPointWriteIsAnIeeeSingleLowByteFirst) {
  ASSERT_TRUE(state_.ReadSetPoints());
  controller_.ClearRequests();
  testsupport::TempDir dir;
  SERIAL_LOG journal(dir.File("Zib500.log"));
  journal.enable(true);
  zib_.journal = &journal;
  // Index 1 is the second set point, at register 10240 + 2 = 10242, which both the journal and the
  // request must name.
  ASSERT_TRUE(state_.WriteSetPoint(1, 22.75f)) << state_.error;
  // The journal is a local object, so the session must let go of it before it is closed and
  // destroyed. The file is read only after the close.
  zib_.journal = nullptr;
  journal.close();
  const std::string text = testsupport::ReadFileBytes(dir.File("Zib500.log"));
  EXPECT_NE(text.find("Запись регистров: Адрес=10242 Количество=2"), std::string::npos) << text;
  const auto requests = controller_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].function, 16);
  EXPECT_EQ(requests[0].address, 10242);
  EXPECT_EQ(requests[0].count, 2);
  uint8_t expected[4];
  const float value = 22.75f;  // 0x41B60000
  std::memcpy(expected, &value, 4);
  // The first comparison takes the float as it lies in the host's memory, the second pins the
  // bytes themselves. Both hold only where the low byte comes first.
  EXPECT_EQ(requests[0].data, std::vector<uint8_t>(expected, expected + 4));
  EXPECT_EQ(requests[0].data, (std::vector<uint8_t>{0x00, 0x00, 0xB6, 0x41}));
}

TEST_F(FbdTcp, FailedDescriptionLeavesTheListEmpty) {
  controller_.fbd_set.resize(1);
  controller_.fbd_lists = true;
  // Three set points announced, one described.
  controller_.fbd_set.push_back({});  // an empty description: a short answer
  controller_.fbd_set.push_back(Description(94, 1, "x", 12));
  // The short description is expected to cost a wait, so the time-out is cut from 2000 to 300.
  zib_.timeout = 300;
  EXPECT_FALSE(state_.ReadSetPoints());
  // The first description is whole, yet it is not kept either: the list is filled completely or
  // left empty.
  EXPECT_EQ(state_.set.Count(), 0);
  EXPECT_FALSE(state_.error.empty());
}

TEST(FbdRtu, FunctionOfTheControllerFailsWithoutSending) {
  ZibSession zib;  // no port: nothing can be sent
  zib.tcp = false;
  FbdState state;
  state.zib = &zib;
  EXPECT_FALSE(zib.ReadUserDataParam(4, 0, nullptr, 86));
  EXPECT_EQ(zib.last_error, "MODBUS RTU не поддерживается...");
  uint8_t data[4] = {};
  EXPECT_FALSE(zib.ReadUserData(2, data, 4));
  EXPECT_EQ(zib.last_error, "MODBUS RTU не поддерживается...");
  // The set point is added by hand, as it cannot be read in RTU. It gives index 0 an item, so the
  // refusal comes from the framing and not from a missing point.
  state.set.Add(std::vector<uint8_t>(94, 0));
  EXPECT_FALSE(state.WriteSetPoint(0, 1.0f));
  // The session's refusal is passed on word for word as the state's own error.
  EXPECT_EQ(state.error, "MODBUS RTU не поддерживается...");
}

}  // namespace
