// The families' datagram exchange against UDP peers on the loopback
// interface: the answer of the right source and size is taken, late
// answers of an earlier try, strangers and datagrams of the wrong size are
// passed over, the tries and the cancel flag end it.

#include "devkit/datagram_exchange.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "foundation/udp_socket.h"
#include "support/loopback_peers.h"
#include "support/event_pump.h"

namespace {

using testsupport::Bytes;
using testsupport::LoopbackUdpPeer;
using devkit::DatagramFault;
using devkit::DatagramVerdict;

const Bytes kQuery = {'Q', 1, 2};

// The program's end: unconnected, so that the kernel lets every sender's
// datagram through and the exchange's own source rule is what is tested.
class DatagramExchangeOnLoopback : public ::testing::Test {
 protected:
  void Open(const LoopbackUdpPeer& device) {
    ASSERT_TRUE(socket_.OpenBound("127.0.0.1", 0, "127.0.0.1", device.port()));
    options_.source = devkit::AnswerSourceOf(socket_.RemoteSockAddr());
    options_.timeout_ms = 5000;
  }
  // The port the system gave the program's end (OpenBound keeps the 0 asked).
  uint16_t ProgramPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(socket_.GetSocket(), reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }
  // Requests numbered by their try: byte 1 is the try.
  devkit::DatagramExchange::RequestFor Numbered() {
    return [this](int attempt) {
      request_ = {'Q', static_cast<uint8_t>(attempt)};
      return std::span<const uint8_t>(request_);
    };
  }

  TUDP socket_{false, false};
  devkit::DatagramOptions options_;
  Bytes request_;
  Bytes answer_ = Bytes(64);
};

TEST_F(DatagramExchangeOnLoopback, SendsTheRequestAndTakesTheAnswer) {
  LoopbackUdpPeer device([](const Bytes&) { return std::vector<Bytes>{{'A', 1, 2, 3}}; });
  Open(device);
  devkit::DatagramExchange exchange(socket_);
  options_.size = 4;
  ASSERT_EQ(exchange.Transact(kQuery, answer_, options_), 4);
  EXPECT_EQ(Bytes(answer_.begin(), answer_.begin() + 4), (Bytes{'A', 1, 2, 3}));
  EXPECT_EQ(device.Received(), std::vector<Bytes>{kQuery});
  EXPECT_EQ(exchange.fault(), DatagramFault::None);
  EXPECT_EQ(exchange.attempt(), 0);
}

TEST_F(DatagramExchangeOnLoopback, AStrangersDatagramIsPassedOver) {
  LoopbackUdpPeer stranger(testsupport::SilentHandler);
  uint16_t program_port = 0;
  LoopbackUdpPeer device([&](const Bytes&) {
    // The stranger's datagram comes first, then the device's answer.
    stranger.SendTo(program_port, {'S', 9, 9, 9});
    return std::vector<Bytes>{{'A', 1, 2, 3}};
  });
  Open(device);
  program_port = ProgramPort();
  devkit::DatagramExchange exchange(socket_);
  ASSERT_EQ(exchange.Transact(kQuery, answer_, options_), 4);
  EXPECT_EQ(answer_[0], 'A');
  EXPECT_EQ(exchange.tally().wrong_source, 1);

  // Without a source rule the stranger's datagram is the answer.
  options_.source = {};
  ASSERT_EQ(exchange.Transact(kQuery, answer_, options_), 4);
  EXPECT_EQ(answer_[0], 'S');
}

TEST_F(DatagramExchangeOnLoopback, DatagramsOfTheWrongSizeArePassedOver) {
  struct Case {
    const char* name;
    size_t size;
    bool at_least;
    uint8_t taken;  // the first byte of the answer taken
  };
  // The device sends: a short one, an empty one, one larger than the
  // answer buffer, then 'B' (8 bytes) and 'C' (9 bytes).
  LoopbackUdpPeer device([](const Bytes&) {
    return std::vector<Bytes>{{'a', 1}, {}, Bytes(65, 'x'), Bytes(8, 'B'), Bytes(9, 'C')};
  });
  for (const Case& c : {Case{"exact 8", 8, false, 'B'}, Case{"exact 9", 9, false, 'C'},
                        Case{"at least 3", 3, true, 'B'}, Case{"any", 0, false, 'a'}}) {
    SCOPED_TRACE(c.name);
    // A socket of its own for each case: what is left of the last answers
    // may still be on its way to the last one.
    socket_.Close();
    Open(device);
    devkit::DatagramExchange exchange(socket_);
    options_.size = c.size;
    options_.at_least = c.at_least;
    const int32_t got = exchange.Transact(kQuery, answer_, options_);
    ASSERT_GT(got, 0);
    EXPECT_EQ(answer_[0], c.taken);
    if (c.size == 9) {
      EXPECT_EQ(exchange.tally().wrong_size, 3);  // 'a', the empty one, 'B'
      EXPECT_EQ(exchange.tally().oversized, 1);
    }
  }
}

TEST_F(DatagramExchangeOnLoopback, ALateAnswerOfTheEarlierTryIsDropped) {
  // The device's first answer is refused (a wrong answer ends try 0 at
  // once); its answer to try 0 then comes again, late: just before try 1
  // goes out (the purge drops it) or just after (a check that knows its try
  // passes it over), and the answer to try 1 follows.
  struct Case {
    const char* name;
    bool late_before_request;
    bool purge;
    bool check_knows_try;
    uint8_t taken;  // the try whose answer was taken
  };
  for (const Case& c : {Case{"before the request, purged", true, true, false, 1},
                        Case{"before the request, not purged", true, false, false, 0},
                        Case{"after the request, passed over", false, true, true, 1},
                        Case{"after the request, not told", false, true, false, 0}}) {
    SCOPED_TRACE(c.name);
    LoopbackUdpPeer device([&](const Bytes& request) {
      if (request[1] == 0) return std::vector<Bytes>{{'R', 0, 0, 0}};
      if (c.late_before_request) return std::vector<Bytes>{{'A', 1, 0, 0}};
      return std::vector<Bytes>{{'A', 0, 0, 0}, {'A', 1, 0, 0}};
    });
    socket_.Close();
    Open(device);
    options_.purge = c.purge;
    options_.tries = 3;
    const auto request = [&](int attempt) {
      if (attempt == 1 && c.late_before_request) device.SendTo(ProgramPort(), {'A', 0, 0, 0});
      request_ = {'Q', static_cast<uint8_t>(attempt)};
      return std::span<const uint8_t>(request_);
    };
    const auto check = [&](std::span<const uint8_t> d, int attempt) {
      if (d[0] == 'R') return DatagramVerdict::Refuse;
      if (c.check_knows_try && d[1] != attempt) return DatagramVerdict::Skip;
      return DatagramVerdict::Take;
    };
    devkit::DatagramExchange exchange(socket_);
    ASSERT_EQ(exchange.Transact(request, answer_, options_, check), 4);
    EXPECT_EQ(answer_[1], c.taken);
    EXPECT_EQ(exchange.attempt(), 1);
    EXPECT_EQ(exchange.tally().refused, 1);
    EXPECT_EQ(exchange.tally().purged, c.late_before_request && c.purge ? 1 : 0);
    EXPECT_EQ(exchange.tally().skipped, c.check_knows_try ? 1 : 0);
  }
}

TEST_F(DatagramExchangeOnLoopback, TriesEndInNoAnswerOrTheLastRefusal) {
  struct Case {
    const char* name;
    bool refuse;  // the device answers, and every answer is refused
    int tries;
    int sent;
    DatagramFault fault;
  };
  for (const Case& c : {Case{"silent, three tries", false, 3, 3, DatagramFault::NoAnswer},
                        Case{"silent, below one counts as one", false, 0, 1, DatagramFault::NoAnswer},
                        Case{"refused, three tries", true, 3, 3, DatagramFault::Refused}}) {
    SCOPED_TRACE(c.name);
    LoopbackUdpPeer device([&](const Bytes&) {
      return c.refuse ? std::vector<Bytes>{{'R', 0, 0, 0}} : std::vector<Bytes>{};
    });
    socket_.Close();
    Open(device);
    options_.tries = c.tries;
    options_.timeout_ms = c.refuse ? 5000 : 100;
    devkit::DatagramExchange exchange(socket_);
    EXPECT_EQ(exchange.Transact(Numbered(), answer_, options_,
                                [](std::span<const uint8_t>, int) { return DatagramVerdict::Refuse; }),
              -1);
    EXPECT_EQ(exchange.fault(), c.fault);
    EXPECT_EQ(exchange.attempt(), -1);
    EXPECT_EQ(exchange.tally().sent, c.sent);
    ASSERT_TRUE(device.WaitForDatagrams(static_cast<size_t>(c.sent), testsupport::kHungTestMs));
    const std::vector<Bytes> received = device.Received();
    ASSERT_EQ(received.size(), static_cast<size_t>(c.sent));
    for (int k = 0; k < c.sent; ++k) EXPECT_EQ(received[static_cast<size_t>(k)][1], k);
  }
  // No answer time: the request goes, nothing is taken.
  LoopbackUdpPeer device;
  socket_.Close();
  Open(device);
  options_.tries = 1;
  options_.timeout_ms = 0;
  devkit::DatagramExchange exchange(socket_);
  EXPECT_EQ(exchange.Transact(kQuery, answer_, options_), -1);
  EXPECT_EQ(exchange.fault(), DatagramFault::NoAnswer);
  EXPECT_TRUE(device.WaitForDatagrams(1, testsupport::kHungTestMs));
}

TEST_F(DatagramExchangeOnLoopback, ARaisedCancelFlagEndsTheExchange) {
  std::atomic<bool> cancel{false};
  // The device raises the flag on hearing the request and stays silent.
  LoopbackUdpPeer device([&](const Bytes&) {
    cancel = true;
    return std::vector<Bytes>{};
  });
  Open(device);
  options_.timeout_ms = 60000;
  options_.tries = 5;
  options_.cancel = &cancel;
  devkit::DatagramExchange exchange(socket_);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.Transact(kQuery, answer_, options_), -1);
  EXPECT_EQ(exchange.fault(), DatagramFault::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(exchange.tally().sent, 1);

  // Raised before: nothing is sent; the wait alone ends as well.
  EXPECT_EQ(exchange.Transact(kQuery, answer_, options_), -1);
  EXPECT_EQ(exchange.fault(), DatagramFault::Cancelled);
  EXPECT_EQ(exchange.tally().sent, 0);
  EXPECT_EQ(exchange.Await(answer_, options_), -1);
  EXPECT_EQ(exchange.fault(), DatagramFault::Cancelled);
  EXPECT_EQ(device.Received().size(), 1u);
}

TEST_F(DatagramExchangeOnLoopback, AClosedSocketSendsNothing) {
  LoopbackUdpPeer device;
  Open(device);
  socket_.Close();
  devkit::DatagramExchange exchange(socket_);
  EXPECT_EQ(exchange.Transact(kQuery, answer_, options_), -1);
  EXPECT_EQ(exchange.fault(), DatagramFault::NotOpen);
  EXPECT_EQ(exchange.Await(answer_, options_), -1);
  EXPECT_EQ(exchange.fault(), DatagramFault::NotOpen);
}

TEST(DatagramAnswerSource, ABroadcastIsAnsweredFromAnywhere) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(1030);
  to.sin_addr.s_addr = inet_addr("10.77.2.5");
  const devkit::DatagramSource unicast = devkit::AnswerSourceOf(to);
  EXPECT_EQ(unicast.address, inet_addr("10.77.2.5"));
  EXPECT_EQ(unicast.port, 1030);
  to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
  const devkit::DatagramSource broadcast = devkit::AnswerSourceOf(to);
  EXPECT_EQ(broadcast.address, 0u);
  EXPECT_EQ(broadcast.port, 0);
}

}  // namespace
