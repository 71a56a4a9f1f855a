#pragma once
// A serial meter's test fixture: the meter's simulator answers on a
// pseudo-terminal mapped as COM `Com`, and the program's connection is a raw
// serial one, not yet opened. Each chunk the program writes is handed to
// the meter's Take under `mutex_`, and the answer it returns is written
// back. With `Gathered` (std::string or a byte vector) the meter is handed
// instead everything heard so far that it has not taken yet (it takes a
// request out of the front once it is whole). A temporary folder is kept
// for the test, and the program's folders are put back when it ends.
// Header only: the test program links the link layer.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "link/raw_serial_connection.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace testsupport {

template <class Sim, int Com, class Gathered = void>
class MeterLineTest : public ::testing::Test {
  // Declared first, so that it outlives the line's peer.
  struct NothingGathered {};
  std::conditional_t<std::is_void_v<Gathered>, NothingGathered, Gathered> gathered_;

 protected:
  static constexpr int kCom = Com;

  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(Com);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      if constexpr (std::is_void_v<Gathered>) {
        return meter_.Take(chunk);
      } else {
        gathered_.insert(gathered_.end(), chunk.begin(), chunk.end());
        return meter_.Take(gathered_);
      }
    });
  }
  void TearDown() override { pty_.StopPeer(); }

  // Runs `f` on the meter under the lock the line's answers take.
  template <class F>
  auto WithMeter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }

  ScopedDataFolder saved_folders_;
  TempDir dir_;
  PtyPair pty_;
  std::mutex mutex_;
  Sim meter_;
  TRawRS232Connection connection_;
};

}  // namespace testsupport
