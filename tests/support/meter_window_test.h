#pragma once
// A serial meter window's test fixture: the meter's simulator answers on a
// pseudo-terminal mapped as COM `Com` (each chunk written by the program is
// handed to Meter::Take under a lock, its answer written back), the
// program's connection is a raw serial one, and params.ini and the data
// and program folders live in a temporary folder. Header only: the test
// program links the link layer and the services.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace testsupport {

template <class Meter, int Com>
class MeterWindowTest : public ::testing::Test {
 protected:
  static constexpr int kCom = Com;

  void SetUp() override {
    EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(Com);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      return meter_.Take(chunk);
    });
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
  }
  void TearDown() override {
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
    pty_.StopPeer();
  }

  ScopedDataFolder saved_folders_;
  TempDir dir_;
  PtyPair pty_;
  std::mutex mutex_;
  Meter meter_;
  TRawRS232Connection connection_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
};

}  // namespace testsupport
