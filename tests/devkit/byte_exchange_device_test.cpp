// The families' exchange loop on a raw serial line to a pseudo-terminal.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "devkit/byte_exchange.h"
#include "link/raw_serial_connection.h"
#include "sim/controller_sim.h"
#include "support/pty_pair.h"
#include "support/event_pump.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kCom = 73;

class ByteExchangeOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kCom);
  }
  void Answer(Bytes answer) {
    pty_.StartResponder([answer](const Bytes&) { return answer; });
    ASSERT_TRUE(connection_.AdapterOpen(kCom, 6, 0, 0, 0));
  }

  testsupport::PtyPair pty_;
  TRawRS232Connection connection_;
};

const Bytes kRequest = {0x01, 0x03, 0x00, 0x10};

TEST_F(ByteExchangeOnPty, WaitsForTheExpectedLengthAndTakesTheAnswer) {
  Answer({1, 2, 3, 4, 5, 6, 7, 8});
  devkit::ByteExchange exchange(&connection_);
  devkit::ExchangeOptions options;
  options.timeout_ms = 5000;
  ASSERT_EQ(exchange.SendAndWait(kRequest, 8, options), 8);
  Bytes answer(8);
  ASSERT_TRUE(exchange.Take(answer));
  EXPECT_EQ(answer, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(pty_.Received(), kRequest);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::None);
}

TEST_F(ByteExchangeOnPty, ASilentDeviceIsNoAnswer) {
  pty_.StartSilent();
  ASSERT_TRUE(connection_.AdapterOpen(kCom, 6, 0, 0, 0));
  devkit::ByteExchange exchange(&connection_);
  devkit::ExchangeOptions options;
  options.timeout_ms = 100;
  EXPECT_EQ(exchange.SendAndWait(kRequest, 8, options), -1);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::NoAnswer);
}

TEST_F(ByteExchangeOnPty, ARaisedCancelFlagEndsTheWaitEarly) {
  pty_.StartSilent();
  ASSERT_TRUE(connection_.AdapterOpen(kCom, 6, 0, 0, 0));
  devkit::ByteExchange exchange(&connection_);
  std::atomic<bool> cancel{false};
  devkit::ExchangeOptions options;
  options.timeout_ms = 10000;
  options.cancel = &cancel;
  std::thread stopper([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.SendAndWait(kRequest, 8, options), -1);
  stopper.join();
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(pty_.WaitReceived(kRequest.size(), testsupport::kHungTestMs)) << "the request went out before the wait";
}

TEST_F(ByteExchangeOnPty, AnErrorAnswerEndsTheWaitBeforeTheTimeOut) {
  Answer({0x01, 0x83, 0x02});
  devkit::ByteExchange exchange(&connection_);
  devkit::ExchangeOptions options;
  options.timeout_ms = 20000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.SendAndWait(kRequest, 8, options, 3), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Waits until the connection has `n` bytes in its receiver.
bool WaitInQueue(TZVDConnection& connection, int32_t n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  int32_t count = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (connection.AdapterGetInQueue(&count) && count >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(ByteExchangeOnPty, AFixedWaitRefusesAnAnswerTooLongForTheBuffer) {
  pty_.StartSilent();
  ASSERT_TRUE(connection_.AdapterOpen(kCom, 6, 0, 0, 0));
  ASSERT_TRUE(pty_.SendFromPeer({9, 8, 7, 6, 5}));
  ASSERT_TRUE(WaitInQueue(connection_, 5));
  devkit::ExchangeOptions options;
  options.fixed_wait_ms = 0;
  devkit::ByteExchange exchange(&connection_);
  Bytes small(4);
  EXPECT_EQ(exchange.Transact(kRequest, small, 0, options), -1);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::TooLong);
}

TEST_F(ByteExchangeOnPty, AFixedWaitEndsOnTheCancelFlagWithoutTakingTheAnswer) {
  Answer({9, 8, 7});
  std::atomic<bool> cancel{false};
  devkit::ExchangeOptions options;
  options.fixed_wait_ms = 60000;
  options.cancel = &cancel;
  devkit::ByteExchange exchange(&connection_);
  std::thread stopper([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel.store(true);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.SendAndWait(kRequest, 3, options), -1);
  stopper.join();
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "not the whole minute";
}

TEST_F(ByteExchangeOnPty, APurgeDropsStaleBytesBeforeTheRequest) {
  Answer({9, 8, 7, 6, 5});
  ASSERT_TRUE(pty_.SendFromPeer({0xEE, 0xEE}));
  ASSERT_TRUE(WaitInQueue(connection_, 2));
  devkit::ExchangeOptions options;
  options.set_rts = true;
  options.set_dtr = true;
  options.purge = true;
  options.fixed_wait_ms = 1000;
  devkit::ByteExchange exchange(&connection_);
  Bytes room(16);
  const int32_t n = exchange.Transact(kRequest, room, 0, options);
  ASSERT_GT(n, 0) << static_cast<int>(exchange.fault());
  ASSERT_LE(n, 5);
  const Bytes expected = {9, 8, 7, 6, 5};
  EXPECT_EQ(Bytes(room.begin(), room.begin() + n), Bytes(expected.begin(), expected.begin() + n));
}

// A family whose answer is as long as the request's second byte says and
// whose error answer is 3 bytes.
size_t LengthInByteOne(std::span<const uint8_t> request) { return request.size() >= 2 ? request[1] : 0; }
const devkit::ProtocolRecord kToy = {"toy", LengthInByteOne, 3, nullptr};

TEST_F(ByteExchangeOnPty, TheProtocolRecordGivesTheLengthOfTheRequest) {
  Answer({1, 2, 3, 4, 5, 6});
  devkit::ByteExchange exchange(&connection_, &kToy);
  devkit::ExchangeOptions options;
  options.timeout_ms = 20000;
  const Bytes request = {0x01, 6};
  const auto start = std::chrono::steady_clock::now();
  // Six bytes, as the record says: the wait ends with them, not at the
  // time-out.
  ASSERT_EQ(exchange.SendAndWait(request, 0, options), 6);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  Bytes answer(6);
  ASSERT_TRUE(exchange.Take(answer));
  EXPECT_EQ(answer, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST_F(ByteExchangeOnPty, TheRecordsErrorAnswerEndsTheWait) {
  Answer({0x01, 0x83, 0x02});
  devkit::ByteExchange exchange(&connection_, &kToy);
  devkit::ExchangeOptions options;
  options.timeout_ms = 20000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.SendAndWait(Bytes{0x01, 8}, 0, options), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ByteExchangeOnPty, AFamilyMayWaitOutTheTimeOutPastAnErrorAnswer) {
  Answer({0x01, 0x83, 0x02});
  devkit::ByteExchange exchange(&connection_, &kToy);
  devkit::ExchangeOptions options;
  // The error answer must come inside the wait to be counted: a wait that
  // a loaded machine does not outrun.
  options.timeout_ms = static_cast<int>(sim::kLoadedMachineAnswerMs);
  options.record_error_ends_wait = false;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.SendAndWait(Bytes{0x01, 8}, 0, options), 3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(sim::kLoadedMachineAnswerMs));
}

TEST(ByteExchange, NoConnectionIsAFailedWrite) {
  devkit::ByteExchange exchange(nullptr);
  EXPECT_EQ(exchange.SendAndWait(kRequest, 1, {}), -1);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::Write);
  Bytes b(1);
  EXPECT_FALSE(exchange.Take(b));
}

}  // namespace

namespace {

// An answer that ends on its content: the wait ends at the terminator the
// check looks for, runs to the time-out with what came when the check never
// says so, and stops when the buffer is full.
TEST_F(ByteExchangeOnPty, CollectEndsOnTheAnswersOwnEnd) {
  Answer({'~', '1', '2', '\r'});
  devkit::ByteExchange exchange(&connection_);
  devkit::ExchangeOptions options;
  options.timeout_ms = 5000;
  ASSERT_TRUE(exchange.Send(kRequest, options));
  Bytes answer(16);
  size_t chunks = 0;
  const auto ends_on_cr = [&](std::span<const uint8_t> so_far, size_t fresh) {
    chunks += fresh;
    return so_far.back() == '\r';
  };
  devkit::ByteExchange::Collected got = exchange.Collect(answer, options, ends_on_cr);
  EXPECT_TRUE(got.complete);
  EXPECT_EQ(got.count, 4);
  EXPECT_EQ(chunks, 4u);
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), (Bytes{'~', '1', '2', '\r'}));

  // Never complete: the time-out ends the wait with the bytes counted. The
  // answer comes inside it, however loaded the machine.
  ASSERT_TRUE(exchange.Send(kRequest, options));
  options.timeout_ms = static_cast<int>(sim::kLoadedMachineAnswerMs);
  got = exchange.Collect(answer, options, [](std::span<const uint8_t>, size_t) { return false; });
  EXPECT_FALSE(got.complete);
  EXPECT_EQ(got.count, 4);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::None);

  // A buffer that fills first.
  ASSERT_TRUE(exchange.Send(kRequest, options));
  Bytes small(3);
  got = exchange.Collect(small, options, [](std::span<const uint8_t>, size_t) { return false; });
  EXPECT_FALSE(got.complete);
  EXPECT_EQ(got.count, 3);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::TooLong);
}

}  // namespace

// A negative answer time-out (a stored setting gone wrong) is no wait, not
// one without end: both waits end at once on a silent line. The cancel flag
// only ends a wait that would otherwise hang the test.
TEST_F(ByteExchangeOnPty, ANegativeTimeOutEndsTheWaitAtOnce) {
  pty_.StartSilent();
  ASSERT_TRUE(connection_.AdapterOpen(kCom, 6, 0, 0, 0));
  for (int timeout_ms : {-1, -500, INT_MIN}) {
    devkit::ByteExchange exchange(&connection_);
    std::atomic<bool> cancel{false};
    devkit::ExchangeOptions options;
    options.timeout_ms = timeout_ms;
    options.cancel = &cancel;
    std::atomic<bool> done{false};
    std::thread stopper([&cancel, &done] {
      for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      cancel = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange.SendAndWait(kRequest, 8, options), -1) << timeout_ms;
    EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::NoAnswer) << timeout_ms;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << timeout_ms;

    uint8_t buffer[16];
    start = std::chrono::steady_clock::now();
    const devkit::ByteExchange::Collected got = exchange.Collect(buffer, options, nullptr);
    EXPECT_EQ(got.count, 0) << timeout_ms;
    EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::None) << timeout_ms;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << timeout_ms;
    done = true;
    stopper.join();
  }
}

// An answer taken by the port's own timed read: exactly the expected length
// (bytes after it stay in the receiver), nothing awaited for a length of 0,
// and a line that stays silent past the connection's time-out is no answer.
TEST_F(ByteExchangeOnPty, APortReadTakesTheExpectedLength) {
  Answer({1, 2, 3, 4, 5, 6});
  connection_.SetTimeout(5000);
  devkit::ByteExchange exchange(&connection_);
  devkit::ExchangeOptions options;
  options.port_read = true;
  options.purge = true;
  options.drain_asks = 0;
  Bytes answer(8, 0xEE);
  ASSERT_EQ(exchange.Transact(kRequest, answer, 4, options), 4);
  EXPECT_EQ(answer, (Bytes{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::None);
  int32_t left = 0;
  ASSERT_TRUE(testsupport::WaitUntil([&] { return connection_.AdapterGetInQueue(&left) && left >= 2; }));
  EXPECT_EQ(left, 2);

  // The purge drops those two; a length of 0 sends and awaits nothing.
  EXPECT_EQ(exchange.Transact(kRequest, {}, 0, options), 0);
  EXPECT_TRUE(pty_.WaitReceived(2 * kRequest.size(), testsupport::kHungTestMs));
  // More than the answer holds is refused before anything is sent.
  EXPECT_EQ(exchange.Transact(kRequest, answer, 9, options), -1);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::TooLong);
}

TEST_F(ByteExchangeOnPty, APortReadOnASilentLineIsNoAnswer) {
  pty_.StartSilent();
  ASSERT_TRUE(connection_.AdapterOpen(kCom, 6, 0, 0, 0));
  connection_.SetTimeout(100);
  devkit::ByteExchange exchange(&connection_);
  devkit::ExchangeOptions options;
  options.port_read = true;
  Bytes answer(4);
  EXPECT_EQ(exchange.Transact(kRequest, answer, 4, options), -1);
  EXPECT_EQ(exchange.fault(), devkit::ExchangeFault::NoAnswer);
}
