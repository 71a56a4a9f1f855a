#pragma once
// The ВТИ window against the simulated controller on a pseudo-terminal:
// the simulator answers on COM `Com` (see VtiLineTest), the program's
// connection, parameters file and folders (the shared application-data
// folder too) point into a temporary folder,
// and all is put back after the test.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/vti_form.h"
#include "services/current_connection.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/stub_program.h"
#include "support/vti_line_test.h"

namespace testsupport {

template <int Com>
class VtiWindowFixture : public VtiLineTest<Com> {
 protected:
  using Line = VtiLineTest<Com>;
  using Line::connection_;
  using Line::dir_;

  void SetUp() override {
    EnsureApp();
    ASSERT_NO_FATAL_FAILURE(Line::SetUp());
    saved_connection_ = CurrentConnection;
    CurrentConnection = &connection_;
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    DataFolder = dir_.path();
    ProgramFolder = dir_.path();
    // The shared application-data folder (where the window's "Audio/" is)
    // inside the test's folder.
    data_home_ = std::make_unique<ScopedEnv>("XDG_DATA_HOME", dir_.File("common"));
  }
  void TearDown() override {
    data_home_.reset();
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
    Line::TearDown();
  }

  // The ВТИ window on the simulator's COM number, shown.
  std::unique_ptr<TFormVti> ShowVti() {
    auto form = std::make_unique<TFormVti>(nullptr, Com);
    form->show();
    return form;
  }
  // Waits until the window has listed the simulator's two units.
  static bool WaitUnitsListed(TFormVti& form) {
    return PumpEventsUntil([&] { return form.Units.UnitCount == 2; }, 120000);
  }
  // Waits until the window's exchange with the controller has nothing left to do.
  static bool WaitWorkerIdle(TFormVti& form) {
    return PumpEventsUntil([&] { return form.Worker->tasks.Count() == 0 && form.Worker->state.load() == 2; },
                           120000);
  }

  TZVDConnection* saved_connection_ = nullptr;
  TFastIniFile* saved_ini_ = nullptr;
  std::unique_ptr<TFastIniFile> ini_;
  std::unique_ptr<ScopedEnv> data_home_;
};

}  // namespace testsupport
