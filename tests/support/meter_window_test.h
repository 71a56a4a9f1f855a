#pragma once
// A serial meter window's test fixture: the meter's simulator answers on a
// pseudo-terminal mapped as COM `Com` (see MeterLineTest), the program's
// current connection is the raw serial one, and params.ini and the data
// folder live in the temporary folder, as does the program folder unless
// the fixture's constructor clears `program_folder_too_`. Header only: the
// test program links the link layer and the services.

#include <gtest/gtest.h>

#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "services/current_connection.h"
#include "support/meter_line_test.h"
#include "support/qt_app.h"

namespace testsupport {

template <class Meter, int Com, class Gathered = void>
class MeterWindowTest : public MeterLineTest<Meter, Com, Gathered> {
 protected:
  using Line = MeterLineTest<Meter, Com, Gathered>;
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
    if (program_folder_too_) ProgramFolder = dir_.path();
  }
  void TearDown() override {
    ParamsIni = saved_ini_;
    CurrentConnection = saved_connection_;
    Line::TearDown();
  }

  bool program_folder_too_ = true;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  TZVDConnection* saved_connection_ = nullptr;
};

}  // namespace testsupport
