#pragma once
// A classic controller's line with devices on it, for the windows that talk
// to a device through the program's controller connection: the controller's
// simulator (version 250) answers on a pseudo-terminal mapped as COM `Com`,
// the line bus hangs on it with no device yet, and OpenConnection() opens
// and connects the program's serial controller connection and makes it the
// current one. The test's SetUp puts its devices on `line_` before opening.
// Header only: the test program links the simulators and the link layer.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/serial_controller_connection.h"
#include "services/current_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/line_bus_sim.h"
#include "support/qt_app.h"

namespace testsupport {

template <int Com>
class ControllerLineTest : public ::testing::Test {
 protected:
  static constexpr int kCom = Com;

  void SetUp() override {
    EnsureApp();
    ASSERT_TRUE(on_pty_.ok());
    on_pty_.MapAsCom(Com);
    line_.AttachTo(controller_, false);
  }
  void OpenConnection() {
    connection_ = std::make_unique<TRS232Connection>(std::to_string(Com));
    ASSERT_TRUE(connection_->Open());
    ASSERT_TRUE(connection_->Connect());
    saved_ = CurrentConnection;
    CurrentConnection = connection_.get();
  }
  void TearDown() override {
    CurrentConnection = saved_;
    connection_.reset();
    on_pty_.Stop();
  }

  sim::ControllerOnPty on_pty_{250};
  sim::ControllerSim& controller_ = on_pty_.sim;
  sim::LineBusSim line_;
  std::unique_ptr<TRS232Connection> connection_;
  TZVDConnection* saved_ = nullptr;
};

}  // namespace testsupport
