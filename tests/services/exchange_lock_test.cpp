// ExchangeLock is re-entrant for the thread that holds it and keeps every
// other thread out until the holder has left it as often as it entered.

#include "services/exchange_lock.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace {

bool OtherThreadGetsTheLock() {
  return std::async(std::launch::async, [] {
           if (!ExchangeLock.try_lock()) return false;
           ExchangeLock.unlock();
           return true;
         })
      .get();
}

TEST(ExchangeLock, ReEntrantForItsHolderAndExclusiveForOthers) {
  {
    std::lock_guard<std::recursive_mutex> outer(ExchangeLock);
    {
      // A window that holds the lock calls another that takes it again.
      std::lock_guard<std::recursive_mutex> inner(ExchangeLock);
      EXPECT_FALSE(OtherThreadGetsTheLock());
    }
    EXPECT_FALSE(OtherThreadGetsTheLock()) << "still held once";
  }
  EXPECT_TRUE(OtherThreadGetsTheLock());
}

}  // namespace
