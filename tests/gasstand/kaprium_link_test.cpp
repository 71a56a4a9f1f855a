// The stand controller link without a controller: a connection maker that
// gives nothing is asked again only after the retry pause, and the thread
// still ends at once when stopped.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "gasstand/kaprium_link.h"
#include "link/raw_serial_connection.h"

namespace {

TEST(KapriumLinkTest, MakerGivingNothingIsRetriedAfterThePause) {
  std::atomic<int> calls{0};
  gasstand::KapriumTiming timing;
  timing.open_retry_ms = 100;
  gasstand::KapriumLink link(
      nullptr,
      [&calls](const gasstand::LINK_SETTINGS&) -> std::unique_ptr<TRawRS232Connection> {
        ++calls;
        return nullptr;
      },
      timing);
  const auto start = std::chrono::steady_clock::now();
  link.Start();
  // The first call is made at once; three more need three pauses at least.
  const auto limit = start + std::chrono::seconds(30);
  while (calls.load() < 4 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const int seen = calls.load();
  link.Stop();
  ASSERT_GE(seen, 4);
  EXPECT_GE(elapsed, std::chrono::milliseconds(3 * timing.open_retry_ms));
  EXPECT_TRUE(link.Finished());
  // Stopped: nobody asks the maker any more.
  const int after_stop = calls.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), after_stop);
}

}  // namespace
