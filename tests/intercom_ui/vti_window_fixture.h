#pragma once
// The ВТИ window against the simulated controller on a pseudo-terminal:
// the simulator answers on the given COM number, the program's connection,
// parameters file and folders point into a temporary folder, and all is put
// back after the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/vti_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace testsupport {

class VtiWindowFixture : public ::testing::Test {
 protected:
  explicit VtiWindowFixture(int com) : com_(com) {}

  void SetUp() override {
    EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(com_);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
      pending_.insert(pending_.end(), chunk.begin(), chunk.end());
      return vti_.Take(pending_);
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

  // The ВТИ window on the simulator's COM number, shown.
  std::unique_ptr<TFormVti> ShowVti() {
    auto form = std::make_unique<TFormVti>(nullptr, com_);
    form->show();
    return form;
  }
  // Waits until the window has listed the simulator's two units.
  static bool WaitUnitsListed(TFormVti& form) {
    return PumpEventsUntil([&] { return form.Units.UnitCount == 2; }, 15000);
  }
  // Waits until the window's exchange with the controller has nothing left to do.
  static bool WaitWorkerIdle(TFormVti& form) {
    return PumpEventsUntil([&] { return form.Worker->tasks.Count() == 0 && form.Worker->state.load() == 2; },
                           15000);
  }

  const int com_;
  ScopedDataFolder saved_folders_;
  TempDir dir_;
  PtyPair pty_;
  sim::VtiSim vti_;
  std::vector<uint8_t> pending_;
  TRawRS232Connection connection_;
  TZVDConnection* saved_connection_ = nullptr;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
};

}  // namespace testsupport
