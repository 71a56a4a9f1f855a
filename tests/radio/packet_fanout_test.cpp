// The fan-out of received packets: a receiver thread publishes, listening
// windows drain their own rings on the main thread; full rings, and
// listeners that go while packets are being handed out.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "radio/packet_fanout.h"
#include "support/event_pump.h"
#include "support/qt_app.h"

namespace {

// Packet number n: byte 2..3 the number, the level byte n too.
BUFFER_PACKET Numbered(uint16_t n) {
  BUFFER_PACKET p;
  const uint8_t bytes[] = {7, 'G', static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8), 21, 0, 0};
  p.SetPacket(bytes);
  p.Info.Level = static_cast<uint8_t>(n);
  return p;
}

uint16_t NumberOf(const BUFFER_PACKET& p) { return static_cast<uint16_t>(p.Packet[2] | (p.Packet[3] << 8)); }

// A window as the radio windows hold it: its ring, its subscription, and
// the packets it took on the main thread when its announcement's queued
// call came.
class ListeningWindow : public QObject {
 public:
  explicit ListeningWindow(radio::PacketFanOut& fan_out)
      : listening_(fan_out.Subscribe(ring_, [this] {
          ++announced_;
          QMetaObject::invokeMethod(this, [this] { TakePackets(); }, Qt::QueuedConnection);
        })) {}

  void TakePackets() {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    BUFFER_PACKET p;
    while (ring_.Pop(p)) taken.push_back(NumberOf(p));
  }

  std::vector<uint16_t> taken;
  std::atomic<int> announced_{0};

 private:
  RECEIVED_PACKETS ring_;
  radio::PacketSubscription listening_;
};

// Waits for a flag another thread sets, without sleeping on a guess.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(PacketFanOut, AReceiverThreadFeedsTwoWindows) {
  testsupport::EnsureApp();
  radio::PacketFanOut fan_out;
  ListeningWindow keys(fan_out), counters(fan_out);
  EXPECT_EQ(fan_out.ListenerCount(), 2u);
  // Fewer than a ring holds, so that none is lost however late the main
  // thread drains.
  constexpr uint16_t kPackets = 120;
  std::thread receiver([&] {
    for (uint16_t n = 1; n <= kPackets; ++n) fan_out.Publish(Numbered(n));
  });
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return keys.taken.size() == kPackets && counters.taken.size() == kPackets; }));
  receiver.join();
  std::vector<uint16_t> expected;
  for (uint16_t n = 1; n <= kPackets; ++n) expected.push_back(n);
  EXPECT_EQ(keys.taken, expected);
  EXPECT_EQ(counters.taken, expected);
  EXPECT_EQ(keys.announced_, kPackets);
}

TEST(PacketFanOut, AFullRingDropsItsOldestWithoutHoldingUpTheOthers) {
  radio::PacketFanOut fan_out;
  RECEIVED_PACKETS slow, quick;
  std::vector<uint16_t> quick_took;
  radio::PacketSubscription slow_listening = fan_out.Subscribe(slow);
  radio::PacketSubscription quick_listening = fan_out.Subscribe(quick, [&] {
    BUFFER_PACKET p;
    while (quick.Pop(p)) quick_took.push_back(NumberOf(p));
  });
  for (uint16_t n = 1; n <= 300; ++n) fan_out.Publish(Numbered(n));
  EXPECT_EQ(quick_took.size(), 300u);
  std::vector<uint16_t> slow_took;
  BUFFER_PACKET p;
  while (slow.Pop(p)) slow_took.push_back(NumberOf(p));
  ASSERT_EQ(slow_took.size(), 127u);
  EXPECT_EQ(slow_took.front(), 300 - 126) << "the newest 127 are kept";
  EXPECT_EQ(slow_took.back(), 300);
}

TEST(PacketFanOut, ListenersGoingFromInsideAnAnnouncement) {
  radio::PacketFanOut fan_out;
  RECEIVED_PACKETS first_ring, second_ring, third_ring;
  radio::PacketSubscription first, second, third;
  int first_calls = 0;
  // The first listener leaves at its first packet and takes the second
  // with it; the third stays.
  first = fan_out.Subscribe(first_ring, [&] {
    ++first_calls;
    second.Reset();
    first.Reset();
  });
  second = fan_out.Subscribe(second_ring);
  third = fan_out.Subscribe(third_ring);
  fan_out.Publish(Numbered(1));
  fan_out.Publish(Numbered(2));
  EXPECT_EQ(first_calls, 1);
  EXPECT_FALSE(first.Active());
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(fan_out.ListenerCount(), 1u);
  BUFFER_PACKET p;
  ASSERT_TRUE(first_ring.Pop(p));
  EXPECT_FALSE(first_ring.HasPackets());
  EXPECT_FALSE(second_ring.HasPackets()) << "gone before the packet reached it";
  ASSERT_TRUE(third_ring.Pop(p));
  ASSERT_TRUE(third_ring.Pop(p));
  EXPECT_EQ(NumberOf(p), 2);
}

// A window that unsubscribes while a packet is being handed to it waits for
// that hand-over to end: after Reset its ring and announcement may go.
TEST(PacketFanOut, UnsubscribingWaitsForADeliveryUnderWay) {
  radio::PacketFanOut fan_out;
  RECEIVED_PACKETS ring;
  std::mutex m;
  std::condition_variable cv;
  bool in_announcement = false, release = false;
  std::atomic<bool> announcement_done{false}, reset_done{false};
  bool done_before_reset = false;
  radio::PacketSubscription listening = fan_out.Subscribe(ring, [&] {
    std::unique_lock<std::mutex> lock(m);
    in_announcement = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    announcement_done = true;
  });
  std::thread receiver([&] { fan_out.Publish(Numbered(1)); });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return in_announcement; });
  }
  std::thread window([&] {
    listening.Reset();
    done_before_reset = announcement_done;
    reset_done = true;
  });
  // The listener leaves the list at once, then Reset waits.
  ASSERT_TRUE(WaitFor([&] { return fan_out.ListenerCount() == 0; }));
  EXPECT_FALSE(reset_done);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  window.join();
  receiver.join();
  EXPECT_TRUE(done_before_reset);
  fan_out.Publish(Numbered(2));
  BUFFER_PACKET p;
  ASSERT_TRUE(ring.Pop(p));
  EXPECT_EQ(NumberOf(p), 1);
  EXPECT_FALSE(ring.HasPackets()) << "nothing after the unsubscription";
}

// Windows come and go (their rings freed at once) while a receiver keeps
// publishing; under AddressSanitizer a ring touched after its window went
// fails this test.
TEST(PacketFanOut, WindowsComeAndGoWhileAReceiverPublishes) {
  radio::PacketFanOut fan_out;
  RECEIVED_PACKETS steady;
  radio::PacketSubscription steady_listening = fan_out.Subscribe(steady);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> published{0};
  std::thread receiver([&] {
    uint16_t n = 0;
    while (!stop) {
      fan_out.Publish(Numbered(++n));
      ++published;
    }
  });
  for (int i = 0; i < 200; ++i) {
    auto ring = std::make_unique<RECEIVED_PACKETS>();
    auto heard = std::make_unique<std::atomic<int>>(0);
    radio::PacketSubscription listening = fan_out.Subscribe(*ring, [h = heard.get()] { ++*h; });
    const uint64_t from = published;
    ASSERT_TRUE(WaitFor([&] { return published > from + 1; }));
    listening.Reset();
    ring.reset();
    heard.reset();
  }
  stop = true;
  receiver.join();
  EXPECT_EQ(fan_out.ListenerCount(), 1u);
  EXPECT_TRUE(steady.HasPackets());
}

TEST(PacketFanOut, ASubscriptionMayOutliveItsFanOut) {
  RECEIVED_PACKETS ring;
  radio::PacketSubscription listening;
  {
    radio::PacketFanOut fan_out;
    listening = fan_out.Subscribe(ring);
    radio::PacketSubscription moved = std::move(listening);
    EXPECT_FALSE(listening.Active());
    EXPECT_TRUE(moved.Active());
    listening = std::move(moved);
    fan_out.Publish(Numbered(5));
  }
  EXPECT_TRUE(listening.Active());
  listening.Reset();
  EXPECT_FALSE(listening.Active());
  EXPECT_TRUE(ring.HasPackets());
}
