#pragma once
// Shared set-up of the instrument windows' tests: a temporary data folder
// with its position and operator log files, an empty registry, the boxes
// answered from a script, and TEM-106 instruments on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "foundation/program_globals.h"
#include "instruments/device_factory.h"
#include "instruments/device_registry.h"
#include "sim/instrument_sim.h"
#include "support/data_folder.h"
#include "support/loopback_peers.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace instrument_tests {

inline QString U(const char* text) { return QString::fromUtf8(text); }

inline std::unique_ptr<rs_device> Made(uint32_t type, const std::string& name, const std::string& conn,
                                       const std::string& addr) {
  std::unique_ptr<rs_device> d(CreateDevice(type));
  d->set_name(name);
  d->set_conn(conn);
  d->set_dir("/tmp/devices");
  d->set_addr(addr);
  return d;
}

inline void Screenshot(QWidget& window, const std::string& name) {
  window.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(window, name).empty()) << name;
}

class InstrumentWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    DataFolder = dir_.path();
    PositionFileName = dir_.File("position.ini");
    OperatorLogFileName = dir_.File("operator.log");
    DeviceRegistry.devices.clear();
  }
  void TearDown() override {
    DeviceRegistry.devices.clear();
  }
  testsupport::TempDir dir_;
  testsupport::ScriptedDialogs boxes_;

 private:
  testsupport::ScopedDataFolder saved_folders_;
};

}  // namespace instrument_tests
