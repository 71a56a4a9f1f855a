#pragma once
// What the tests of the direct connection dialog share: a temporary
// "position.ini" and "params.ini", a fixed port list, and a call of
// SelectDirectConnection in which a function plays the operator's part.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/ui/com_sel_form.h"
#include "support/data_folder.h"
#include "support/main_window_stand_in.h"
#include "support/qt_app.h"
#include "support/qt_dialog_fixture.h"
#include "support/temp_dir.h"

class ComSelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    PositionFileName = dir_.File("position.ini");
    saved_params_ = ParamsIni;
    params_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = params_.get();
    main_window_.usable_ports = PortList();
  }
  void TearDown() override {
    ParamsIni = saved_params_;
  }

  // The ports the dialog lists unless a test installs others.
  static std::function<bool(TStringList&)> PortList() {
    return [](TStringList& list) {
      list.Add("/dev/ttyS0", 1);
      list.Add("/dev/ttyUSB0", 3);
      list.Add("/dev/ttyACM1", 12);
      return true;
    };
  }

  // The dialog's window parameters PARAM1..PARAM5 in "position.ini".
  static void WriteParams(const std::vector<std::string>& values) {
    TMYIniFile file(PositionFileName);
    for (size_t i = 0; i < values.size(); ++i) {
      file.WriteString("ComSelForm", "PARAM" + std::to_string(i + 1), values[i]);
    }
    EXPECT_TRUE(file.UpdateFile());
  }
  static std::vector<std::string> ReadParams() {
    TMYIniFile file(PositionFileName);
    std::vector<std::string> values;
    for (int i = 1; i <= 5; ++i) values.push_back(file.ReadString("ComSelForm", "PARAM" + std::to_string(i), "?"));
    return values;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> params_;
  // The ports the dialog offers come from here.
  testsupport::MainWindowStandIn main_window_;

 private:
  testsupport::ScopedDataFolder folders_;
  TFastIniFile* saved_params_ = nullptr;
};

// SelectDirectConnection with `act` run on the dialog once it is shown. A
// dialog that a failed check left open is cancelled, so the test ends.
inline bool RunComSel(std::function<void(TComSelForm*)> act, int* port, TZVDConnection** current) {
  testsupport::WhenShown<TComSelForm>([act](TComSelForm* form) {
    act(form);
    if (form->isVisible() && ::testing::Test::HasFailure()) form->reject();
  });
  return SelectDirectConnection(port, current);
}
