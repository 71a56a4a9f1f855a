// The SKU-02 exchange in its two halves against the simulated meter behind
// an echoing line on a pseudo-terminal: the request goes out, and what the
// tick let arrive is taken at once (the echo and the answer); a silent
// meter, a line that says more than 256 bytes and no connection each give
// their status-bar text.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "heat/sku02_meter.h"
#include "link/raw_serial_connection.h"
#include "sim/sku02_meter_sim.h"
#include "support/pty_pair.h"
#include "support/event_pump.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kSku02LinkCom = 91;

class Sku02Link : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kSku02LinkCom);
  }
  void Open() { ASSERT_TRUE(connection_.AdapterOpen(kSku02LinkCom, 6, 0, 0, 0)); }
  // Waits (generously) until `n` bytes wait in the receiver.
  bool WaitWaiting(int32_t n) {
    int32_t waiting = 0;
    return testsupport::WaitUntil([&] { return connection_.AdapterGetInQueue(&waiting) && waiting >= n; });
  }

  testsupport::PtyPair pty_;
  TRawRS232Connection connection_;
};

TEST_F(Sku02Link, SendsAndTakesTheEchoAndTheAnswer) {
  sim::Sku02Meter meter;
  pty_.StartResponder([&meter](const Bytes& chunk) { return meter.Take(chunk); });
  Open();
  ASSERT_TRUE(heat::Sku02Send(&connection_, heat::kSku02Params, meter.number));
  const size_t whole = heat::kSku02RequestSize + heat::kSku02ParamAnswer;
  ASSERT_TRUE(WaitWaiting(static_cast<int32_t>(whole)));
  Bytes bytes;
  EXPECT_EQ(heat::Sku02Take(&connection_, &bytes), "");
  ASSERT_EQ(bytes.size(), whole);
  const auto request = heat::Sku02Request(heat::kSku02Params, meter.number);
  EXPECT_TRUE(std::equal(request.begin(), request.end(), bytes.begin()));
  EXPECT_TRUE(heat::Sku02FrameValid(std::span<const uint8_t>(bytes).subspan(heat::kSku02RequestSize),
                                    heat::kSku02ParamAnswer, 80));

  // Nothing waiting: the meter is not found.
  EXPECT_EQ(heat::Sku02Take(&connection_, &bytes), "SKU-02 не найден...");
}

TEST_F(Sku02Link, MoreThanTheAnswerHoldsIsRefusedAndNothingIsTaken) {
  pty_.StartResponder([](const Bytes&) { return Bytes(heat::kSku02TakeLimit + 1, 0x55); });
  Open();
  ASSERT_TRUE(heat::Sku02Send(&connection_, heat::kSku02Clock, 1));
  ASSERT_TRUE(WaitWaiting(static_cast<int32_t>(heat::kSku02TakeLimit + 1)));
  Bytes bytes;
  EXPECT_EQ(heat::Sku02Take(&connection_, &bytes), "Слишком много данных...");
  EXPECT_TRUE(bytes.empty());
  // The next request empties the channel first.
  pty_.StartSilent();
  ASSERT_TRUE(heat::Sku02Send(&connection_, heat::kSku02Clock, 1));
  EXPECT_EQ(heat::Sku02Take(&connection_, &bytes), "SKU-02 не найден...");
}

TEST(Sku02LinkWithoutConnection, FailsWithoutTouchingAnything) {
  Bytes bytes;
  EXPECT_FALSE(heat::Sku02Send(nullptr, heat::kSku02Params, 1));
  EXPECT_EQ(heat::Sku02Take(nullptr, &bytes), "Не удается определить количество принятых байт...");
}

}  // namespace
