#pragma once
// A board's test fixture, for the simulators that keep their own lock
// (Feed answers each chunk the program writes): the board answers on a
// pseudo-terminal mapped as COM `Com`, the program's connection is a raw
// serial one, not yet opened, and a temporary folder is kept for the test.
// BoardWindowTest adds what a board's window needs: the application, the
// temporary folder as the data folder and the connection as the current
// one, all put back after the test. Header only: the test program links the
// link layer and the services.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace testsupport {

template <class Board, int Com>
class BoardLineTest : public ::testing::Test {
 protected:
  static constexpr int kCom = Com;

  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(Com);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return sim_.Feed(chunk); });
  }

  TempDir folder_;
  Board sim_;  // before the pair: its peer thread answers from it
  PtyPair pty_;
  TRawRS232Connection connection_;
};

template <class Board, int Com>
class BoardWindowTest : public BoardLineTest<Board, Com> {
 protected:
  using Line = BoardLineTest<Board, Com>;

  void SetUp() override {
    EnsureApp();
    ASSERT_NO_FATAL_FAILURE(Line::SetUp());
    saved_ = CurrentConnection;
    CurrentConnection = &this->connection_;
  }
  void TearDown() override { CurrentConnection = saved_; }

  ScopedDataFolder data_{this->folder_.path()};
  TZVDConnection* saved_ = nullptr;
};

}  // namespace testsupport
