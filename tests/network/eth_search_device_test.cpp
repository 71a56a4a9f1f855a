// The search threads against the device simulator: on the loopback
// interface (unicast to the simulator's port) everywhere, and with real
// limited broadcasts through veth pairs between network namespaces where
// the tests may make them.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/eth_search_thread.h"
#include "network/find2_device.h"
#include "sim/netsearch_v2_sim.h"
#include "support/event_pump.h"
#include "support/wake_ups.h"
#include "support/net_namespaces.h"
#include "support/qt_app.h"

namespace {

struct Heard {
  EthSearchThread* thread;
  std::vector<uint8_t> data;
};


class RouteScope {
 public:
  explicit RouteScope(const network::SearchRoute& route) { network::SetSearchRoute(route); }
  ~RouteScope() { network::SetSearchRoute(network::SearchRoute()); }
};

void Listen(EthSearchThread* t, std::vector<Heard>* heard, std::vector<std::string>* log) {
  t->OnReceive = [heard](EthSearchThread* from, const uint8_t* data, int length) {
    heard->push_back({from, std::vector<uint8_t>(data, data + length)});
  };
  t->OnLog = [log](const std::string& text) { log->push_back(text); };
}

bool Contains(const std::vector<std::string>& log, const std::string& part) {
  for (const auto& line : log)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

TEST(THREAD_TASK_LIST, KeepsJobsInOrderAndRefusesBadLengths) {
  THREAD_TASK_LIST tasks;
  const uint8_t byte = 7;
  tasks.PushSend(&byte, 0);
  std::vector<uint8_t> big(16385);
  tasks.PushSend(big.data(), 16385);
  EXPECT_EQ(tasks.Count(), 0u);
  tasks.PushSend(big.data(), 16384);
  tasks.PushFind();
  THREAD_TASK task;
  ASSERT_TRUE(tasks.Pop(task));
  EXPECT_EQ(task.Kind, 1);
  EXPECT_EQ(task.Data.size(), 16384u);
  ASSERT_TRUE(tasks.Pop(task));
  EXPECT_EQ(task.Kind, 2);
  EXPECT_FALSE(tasks.Pop(task));
  tasks.PushFind();
  tasks.Clear();
  EXPECT_FALSE(tasks.Pop(task));
}

// One search thread (or more) on the loopback interface, pointed at the
// simulator's port; what the threads hand over is collected.
class LoopbackSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(simulator_.ok());
  }

  EthSearchThread* Start(const std::string& address, bool logging) {
    return threads_.Add(address, [&](EthSearchThread* thread) {
      Listen(thread, &heard_, &log_);
      thread->Log = logging ? 1 : 0;
    });
  }

  sim::NetSearchV2Sim simulator_{"127.0.0.1", 0};
  RouteScope route_{{{"127.0.0.1"}, "127.0.0.1", simulator_.Port()}};
  std::vector<Heard> heard_;
  std::vector<std::string> log_;
  EthSearchThreadList threads_;
};

TEST_F(LoopbackSearchTest, FindsTheSimulatorsDevicesAndSendsQueuedRequests) {
  simulator_.AddDevice(sim::SampleNetSearchDevice(1));
  simulator_.AddDevice(sim::SampleNetSearchDevice(2));
  EthSearchThread* t = Start("127.0.0.1", true);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard_.size() == 2; }));
  EXPECT_EQ(heard_[0].thread, t);
  FIND2_DEVICE device;
  device.Parse(heard_[1].data.data() + 9, heard_[1].data.size() - 9);
  EXPECT_EQ(FIND2_DEVICE::Utf8Text(device.Name), "ZIB-E2");
  EXPECT_EQ(FIND2_DEVICE::MacText(device.Mac), "00-1A-2B-3C-00-02");
  EXPECT_TRUE(Contains(log_, "INF: Thread 127.0.0.1: sent \"ZIB_FIND_V2\""));
  EXPECT_TRUE(Contains(log_, "INF: Thread 127.0.0.1: Received (datalen="));

  // A find job asks again; a send job goes out as it is.
  threads_.SearchAll();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard_.size() == 4; }));
  const std::vector<uint8_t> request = {12, 0, 1, 0x00, 0x1A, 0x2B, 0x3C, 0x00, 0x01, 8, 1, 1};
  t->Tasks.PushSend(request.data(), static_cast<int>(request.size()));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard_.size() == 5; }));
  ASSERT_EQ(simulator_.Requests().size(), 1u);
  EXPECT_EQ(simulator_.Requests()[0], request);
  EXPECT_TRUE(Contains(log_, "INF: Thread 127.0.0.1 sent: 0C,00,01,00,1A,2B,3C,00,01,08,01,01"));
  EXPECT_EQ(simulator_.FindRequests(), 2);
}

TEST_F(LoopbackSearchTest, OversizedDatagramIsDiscardedAndTheLargestIsHandedOn) {
  EthSearchThread* t = Start("127.0.0.1", true);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t->LocalPort() != 0; }));
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(t->LocalPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<uint8_t> big(16385, 0xAB);
  sendto(fd, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  // Everything waiting with it is discarded too: the largest one goes after.
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return Contains(log_, "ERR: TOO LONG Thread 127.0.0.1: Received (datalen=16385)"); }));
  EXPECT_TRUE(heard_.empty());
  sendto(fd, big.data(), 16384, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard_.size() == 1; }));
  EXPECT_EQ(heard_[0].data.size(), 16384u);
}

// At rest the worker waits on its socket and its jobs, not on a 1 ms
// sleep; a peer that never stops while the main thread is busy leaves a
// bounded number of reports waiting, and the rest are counted as dropped.
TEST_F(LoopbackSearchTest, AtRestItWaitsAndAFloodWaitsBounded) {
  EthSearchThread* t = Start("127.0.0.1", false);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return t->LocalPort() != 0; }));
  testsupport::PumpEvents(50);
  const auto before = testsupport::ThreadWakeUps();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The simulator polls every 20 ms (50 a second); a 1 ms loop made ~1000.
  EXPECT_LE(testsupport::OtherThreadsWakeUpsSince(before), 150u);

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(t->LocalPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::vector<uint8_t> datagram(64, 0x5A);
  // The main thread takes no events meanwhile.
  for (int i = 0; i < 2000; ++i)
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(fd);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return t->Dropped() > 0; }));
  // The reports waiting now (those posted while these run wait for the
  // next turn of the event loop).
  QCoreApplication::sendPostedEvents(t, 0);
  EXPECT_LE(heard_.size(), static_cast<size_t>(EthSearchThread::kEthSearchReportsWaiting));
  EXPECT_GT(heard_.size(), 0u);
}

TEST_F(LoopbackSearchTest, WithoutLoggingNoLogHandlerIsCalledAndABadAddressEndsTheThread) {
  simulator_.AddDevice(sim::SampleNetSearchDevice(3));
  Start("127.0.0.1", false);
  // 192.0.2.1 is no address of this computer: the socket cannot be bound.
  EthSearchThread* bad = Start("192.0.2.1", true);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard_.size() == 1 && bad->Finished() && !log_.empty(); }));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].rfind("ERR: Thread 192.0.2.1: Unable start search (Error: ", 0), 0u) << log_[0];
  EXPECT_EQ(threads_.Count(), 2);
  threads_.Delete(1);
  EXPECT_EQ(threads_.Count(), 1);
}

// Limited broadcasts out of two interfaces: the tool's namespace is joined
// to the device's by two veth pairs, so the device hears both find requests
// and each thread receives the answer sent back to it.
TEST(EthSearchThread, BroadcastsOnEveryInterfaceThroughVethPairs) {
  testsupport::EnsureApp();
  testsupport::NetNamespaces ns("nsv2");
  std::string error;
  if (!ns.Create("t", &error) || !ns.Create("d", &error))
    GTEST_SKIP() << "network namespaces cannot be made here (not root?): " << error;
  using N = testsupport::NetNamespaces;
  const std::string t = ns.Name("t"), d = ns.Name("d");
  for (const char* pair : {"a", "b"}) {
    const std::string net = std::string(pair) == "a" ? "10.84.1." : "10.84.2.";
    const std::string tool_if = std::string("t") + pair, dev_if = std::string("d") + pair;
    ASSERT_TRUE(N::Ip({"-n", t, "link", "add", tool_if, "type", "veth", "peer", "name", dev_if, "netns", d}, &error) &&
                N::Ip({"-n", t, "addr", "add", net + "1/24", "dev", tool_if}, &error) &&
                N::Ip({"-n", d, "addr", "add", net + "2/24", "dev", dev_if}, &error) &&
                N::Ip({"-n", t, "link", "set", tool_if, "up"}, &error) &&
                N::Ip({"-n", d, "link", "set", dev_if, "up"}, &error))
        << error;
  }
  std::unique_ptr<sim::NetSearchV2Sim> simulator;
  ASSERT_TRUE(ns.RunInside("d", [&] { simulator = std::make_unique<sim::NetSearchV2Sim>("0.0.0.0", 1030); }));
  ASSERT_TRUE(simulator->ok());
  simulator->AddDevice(sim::SampleNetSearchDevice(7));
  std::vector<std::string> interfaces;
  ASSERT_TRUE(ns.RunInside("t", [&] { GetEthernetInterfaceAddresses(interfaces); }));
  ASSERT_EQ(interfaces, (std::vector<std::string>{"10.84.1.1", "10.84.2.1"}));

  std::vector<Heard> heard;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<EthSearchThread>> threads;
  for (const std::string& address : interfaces) {
    threads.push_back(std::make_unique<EthSearchThread>(address));
    Listen(threads.back().get(), &heard, &log);
  }
  // The workers are started inside the tool's namespace, so their sockets are there.
  ASSERT_TRUE(ns.RunInside("t", [&] {
    for (auto& thread : threads) thread->Start();
  }));
  // A veth link may still be coming up when the first find request leaves:
  // a thread that heard nothing asks again, as a new search would.
  auto heard_by = [&](const EthSearchThread* thread) {
    for (const Heard& h : heard)
      if (h.thread == thread) return true;
    return false;
  };
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (testsupport::PumpEventsUpTo([&] { return heard_by(threads[0].get()) && heard_by(threads[1].get()); }, 1500))
      break;
    for (auto& thread : threads)
      if (!heard_by(thread.get())) thread->Tasks.PushFind();
  }
  ASSERT_TRUE(heard_by(threads[0].get()) && heard_by(threads[1].get()));
  // The same device (its clock record may differ by a second).
  EXPECT_EQ(std::vector<uint8_t>(heard[0].data.begin(), heard[0].data.begin() + 9),
            std::vector<uint8_t>(heard[1].data.begin(), heard[1].data.begin() + 9));
  EXPECT_GE(simulator->FindRequests(), 2);

  // A request queued on one thread reaches the device by broadcast.
  const size_t before = heard.size();
  const std::vector<uint8_t> request = {12, 0, 1, 0x00, 0x1A, 0x2B, 0x3C, 0x00, 0x07, 8, 1, 1};
  threads[1]->Tasks.PushSend(request.data(), static_cast<int>(request.size()));
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return heard.size() == before + 1; }));
  EXPECT_EQ(heard.back().thread, threads[1].get());
  EXPECT_EQ(simulator->Requests().size(), 1u);
  threads.clear();
  simulator.reset();
}

}  // namespace
