// The electrical safety stand window on a classic controller served on a
// pseudo-terminal, the stand on its line: the caption from each showing's
// identification, "VOrorad ? " when the stand stays silent, and the retry
// question kept off while the window is open.

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "gasstand/ui/safety_stand_form.h"
#include "link/controller_connection.h"
#include "link/serial_controller_connection.h"
#include "services/current_connection.h"
#include "sim/controller_pty.h"
#include "sim/line_bus_sim.h"
#include "sim/line_stands_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

class SafetyStandOnLine : public ::testing::Test {
 protected:
  static constexpr int kCom = 67;
  static constexpr uint8_t kAddress = 7;

  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(on_pty_.ok());
    on_pty_.MapAsCom(kCom);
    line_.AttachTo(controller_, false);
    line_.SetDevice(kAddress, sim::SafetyStandDevice(stand_));
    connection_ = std::make_unique<TRS232Connection>(std::to_string(kCom));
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
  std::shared_ptr<sim::SafetyStandModel> stand_ = std::make_shared<sim::SafetyStandModel>();
  std::unique_ptr<TRS232Connection> connection_;
  TZVDConnection* saved_ = nullptr;
};

TEST_F(SafetyStandOnLine, EachShowingIdentifiesTheStand) {
  testsupport::ScriptedDialogs dialogs;
  AskOnRetryExhausted = 1;
  gasstand_ui::TFormVOrorad form(nullptr, kAddress);
  EXPECT_EQ(AskOnRetryExhausted, 0);
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle().toStdString(), "Стенд электробезопасности VOrorad 2 A=7");
  EXPECT_FALSE(testsupport::Screenshot(form, "gasstand_safety_stand_window").empty());
  form.hide();
  stand_->model = 203;
  form.show();
  QApplication::processEvents();
  EXPECT_EQ(stand_->identifications, 2);
  EXPECT_EQ(form.windowTitle().toStdString(), "Стенд электробезопасности VOrorad A=7");
  form.close();
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

TEST_F(SafetyStandOnLine, ASilentStandShowsAQuestionMark) {
  line_.SetDevice(kAddress, sim::NoReplyDevice());
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormVOrorad form(nullptr, kAddress);
  form.FormShow();
  EXPECT_EQ(form.windowTitle().toStdString(), "Стенд электробезопасности VOrorad ? A=7");
  form.close();
}

TEST_F(SafetyStandOnLine, TheLineSearchOpensItForItsKind) {
  devkit::ForgetFamily("gasstand_safety_test");
  devkit::RegisterFamily("gasstand_safety_test", &gasstand_ui::RegisterSafetyStand);
  EXPECT_NE(devkit::FindLineBlockWindow(49, devkit::LineBlockCommand::kTest), nullptr);
  devkit::ForgetFamily("gasstand_safety_test");
}

}  // namespace
