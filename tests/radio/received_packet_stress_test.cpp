// Four receiver threads push into one ring while the window thread pops:
// nothing is torn, each producer's packets come out in order, and every
// packet pushed is either popped or counted as dropped.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "radio/received_packet.h"

// Four threads push numbered packets into one ring while the test's own thread pops and checks
// them. A packet carries its producer in byte 1, its count n in bytes 2..5 and a fill of n + t
// behind, so a mix of two packets shows as a wrong byte. Gaps in a producer's count are allowed,
// since the ring may drop packets, and the final sum accounts for them.
TEST(ReceivedPacketsStress, FourProducersOneReader) {
  constexpr int kProducers = 4;
  constexpr uint32_t kEach = 20000;
  RECEIVED_PACKETS ring;
  std::atomic<int> running{kProducers};
  std::vector<std::thread> producers;
  for (int t = 0; t < kProducers; ++t) {
    producers.emplace_back([&ring, &running, t] {
      BUFFER_PACKET p;
      for (uint32_t n = 0; n < kEach; ++n) {
        p.Packet[0] = 10;
        p.Packet[1] = static_cast<uint8_t>(t);
        for (int i = 0; i < 4; ++i) p.Packet[2 + i] = static_cast<uint8_t>(n >> (8 * i));
        for (int i = 6; i < 128; ++i) p.Packet[i] = static_cast<uint8_t>(n + t);
        p.Info.Source = static_cast<uint8_t>(t);
        ring.Push(p);
      }
      --running;
    });
  }
  uint64_t popped = 0;
  std::array<int64_t, kProducers> last;
  last.fill(-1);
  bool torn = false, out_of_order = false;
  BUFFER_PACKET p;
  for (;;) {
    // Read before draining: once all producers are seen finished, the drain that follows meets
    // every packet left, so the loop can end.
    const bool done = running.load() == 0;
    while (ring.Pop(p)) {
      ++popped;
      const int t = p.Packet[1];
      const uint32_t n = p.Packet[2] | p.Packet[3] << 8 | p.Packet[4] << 16 | static_cast<uint32_t>(p.Packet[5]) << 24;
      if (t >= kProducers || p.Info.Source != t) {
        torn = true;
        continue;
      }
      for (int i = 6; i < 128; ++i) torn |= p.Packet[i] != static_cast<uint8_t>(n + t);
      // The <= catches a repeated count as well as an older one; last starts at -1 so that count 0
      // passes.
      out_of_order |= static_cast<int64_t>(n) <= last[static_cast<size_t>(t)];
      last[static_cast<size_t>(t)] = n;
    }
    if (done) break;
    std::this_thread::yield();
  }
  for (std::thread& th : producers) th.join();
  while (ring.Pop(p)) ++popped;
  EXPECT_FALSE(torn);
  EXPECT_FALSE(out_of_order);
  EXPECT_EQ(popped + ring.Dropped(), uint64_t{kProducers} * kEach);
}
