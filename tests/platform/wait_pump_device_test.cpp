// The waits of a window's poll with the wait pump installed: a read from a
// silent line, a socket wait and a pause between requests run the pump
// between their slices, and once the pump says the window ended, the read
// and the socket wait end at once while a pause still lasts its time.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "platform/serial_device.h"
#include "platform/socket_util.h"
#include "platform/ticks.h"
#include "platform/wait_pump.h"
#include "support/pty_pair.h"

namespace {

// Far above the time a stopped wait may take on a loaded machine: a wait
// that ignores the stop takes all of it.
constexpr uint32_t kLongWaitMs = 20000;

// A pump that counts its runs and says stop from its `stop_after`-th run on.
struct CountingPump {
  int runs = 0;
  int stop_after = 1 << 30;
  std::function<bool()> Pump() {
    return [this] { return ++runs < stop_after; };
  }
};

class WaitPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.ok());
    line_.StartSilent();
    ASSERT_EQ(device_.Open(line_.SlavePath()), 0u);
  }
  // A read of a silent line with a total time-out of `ms`: what came.
  uint32_t ReadSilent(uint32_t ms) {
    sys::SerialTimeouts timeouts;
    timeouts.read_constant = ms;
    device_.SetTimeouts(timeouts);
    uint8_t buffer[8] = {};
    uint32_t got = 0;
    EXPECT_EQ(device_.Read(buffer, sizeof buffer, &got), 0u);
    return got;
  }
  testsupport::PtyPair line_;
  sys::SerialDevice device_;
};

TEST_F(WaitPumpTest, ASilentLinesReadRunsThePumpAndEndsWhenTheWindowEnds) {
  CountingPump pump;
  {
    sys::ScopedWaitPump waits(pump.Pump());
    const uint64_t start = sys::GetTickCount64();
    EXPECT_EQ(ReadSilent(300), 0u);
    EXPECT_GE(sys::GetTickCount64() - start, 300u) << "the read waits its whole time";
    EXPECT_GE(pump.runs, 3) << "the pump runs between the slices of the wait";
  }
  pump.stop_after = pump.runs + 3;
  {
    sys::ScopedWaitPump waits(pump.Pump());
    const uint64_t start = sys::GetTickCount64();
    EXPECT_EQ(ReadSilent(kLongWaitMs), 0u);
    EXPECT_LT(sys::GetTickCount64() - start, kLongWaitMs / 2) << "the read ends once the window ended";
    EXPECT_TRUE(sys::WaitsStopped());
    // The next wait of the same poll ends at once too.
    EXPECT_FALSE(device_.WaitInput(kLongWaitMs));
    EXPECT_LT(sys::GetTickCount64() - start, kLongWaitMs / 2);
  }
  // Without a pump the waits are ordinary ones again.
  EXPECT_FALSE(sys::WaitsStopped());
  const int runs = pump.runs;
  EXPECT_EQ(ReadSilent(50), 0u);
  EXPECT_EQ(pump.runs, runs);
}

TEST_F(WaitPumpTest, ThePumpDoesNotRunInsideItself) {
  int depth = 0;
  int deepest = 0;
  sys::ScopedWaitPump waits([&] {
    ++depth;
    deepest = std::max(deepest, depth);
    // An event the pump runs waits on the line itself: an ordinary wait.
    EXPECT_FALSE(sys::WaitPumped());
    EXPECT_FALSE(device_.WaitInput(20));
    --depth;
    return true;
  });
  EXPECT_EQ(ReadSilent(200), 0u);
  EXPECT_EQ(deepest, 1);
}

TEST(WaitPump, APauseRunsThePumpAndLastsItsTimeAfterTheStop) {
  CountingPump pump;
  pump.stop_after = 2;
  sys::ScopedWaitPump waits(pump.Pump());
  const uint64_t start = sys::GetTickCount64();
  sys::Sleep(200);
  EXPECT_GE(sys::GetTickCount64() - start, 200u);
  EXPECT_GE(pump.runs, 3) << "the pump runs on after the stop";
}

TEST(WaitPump, ASilentPeersSocketWaitEndsWhenTheWindowEnds) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  CountingPump pump;
  pump.stop_after = 3;
  {
    sys::ScopedWaitPump waits(pump.Pump());
    const uint64_t start = sys::GetTickCount64();
    uint32_t error = 0;
    EXPECT_EQ(sys::WaitSocket(fd, true, false, false, kLongWaitMs, &error), 0);
    EXPECT_LT(sys::GetTickCount64() - start, kLongWaitMs / 2);
    EXPECT_GE(pump.runs, 3);
  }
  ::close(fd);
}

}  // namespace
