#pragma once
// The ВТИ controller's simulator on a pseudo-terminal mapped as COM `Com`:
// it is handed everything the program wrote that it has not taken yet (it
// keeps its own lock), and the program's connection is a raw serial one,
// not yet opened. A temporary folder is kept for the test, and the
// program's folders are put back when it ends. Header only: the test
// program links the simulators and the link layer.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/raw_serial_connection.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace testsupport {

template <int Com>
class VtiLineTest : public ::testing::Test {
 protected:
  static constexpr int kCom = Com;

  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(Com);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      pending_.insert(pending_.end(), chunk.begin(), chunk.end());
      return vti_.Take(pending_);
    });
  }
  void TearDown() override { pty_.StopPeer(); }

  ScopedDataFolder saved_folders_;
  TempDir dir_;
  PtyPair pty_;
  sim::VtiSim vti_;
  std::vector<uint8_t> pending_;
  TRawRS232Connection connection_;
};

}  // namespace testsupport
