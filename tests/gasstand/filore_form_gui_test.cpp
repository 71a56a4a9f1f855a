// The Filore window on an FNV-M controller (simulated on an in-memory
// port) with the installation at a line address: the model answer, the
// nine readings of Filore-2 (screenshot), and "---" on a connection that
// has no block command.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>
#include <optional>
#include <vector>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "devkit/ui/family_kit.h"
#include "gasstand/ui/filore_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_bus_sim.h"
#include "support/fake_com.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kFiloreLine = 21;

// Multi-byte fields are low byte first. The time bytes 0x10, 0x27 make 0x2710 = 10000, and T1 is
// the signed word 0xFFF0 = -16, in sixteenths of a degree, so -1.
std::vector<uint8_t> FiloreStateBlock() {
  return {3,    7,    0x10, 0x27, 0x00, 0, 0, 0, 0xF0, 0xFF, 0x58, 0x01, 0x00, 0x00, 25, 0x00,
          0x10, 0x00, 0x20, 0x00, 0x30, 0x00, 12, 3, 0x00};
}

// Puts a simulated Filore behind a real FNV-M connection object: the window talks to
// CurrentConnection, whose in-memory port feeds the controller simulator, which reaches the line
// device. The members are declared in dependency order, so the connection is destroyed before the
// simulator its port calls, and the simulator before the line it refers to.
class FiloreWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    controllers::RegisterControllerConnectionKinds();
    sim::LineDevice device;
    device.id = 45;
    // The lambda reads model_ at the moment of the request, so a test may change the model after
    // SetUp, as long as it does so before the window is built.
    device.commands[255] = [this](uint8_t) { return sim::Answer(1, model_); };
    line_.SetDevice(kFiloreLine, device);
    fnvm_ = std::make_unique<sim::FnvMSim>(line_);
    // The state does not travel as an ordinary line command: the controller fetches it as a block
    // with command 43. Other block commands get no answer.
    fnvm_->SetBlockDevice(kFiloreLine, [](uint8_t command, const std::vector<uint8_t>&)
                                           -> std::optional<std::vector<uint8_t>> {
      if (command != 43) return std::nullopt;
      return FiloreStateBlock();
    });
    auto port = std::make_unique<testsupport::FakeCom>();
    port->SetResponder([this](const std::vector<uint8_t>& bytes) { return fnvm_->Feed(bytes); });
    connection_ = std::make_unique<TFNV_MConnection>("1", std::move(port));
    ASSERT_TRUE(connection_->Open() && connection_->Connect());
    // The previous connection is saved before the global is replaced, and the replacement is made
    // after the connection has opened, so a window built in a test finds it ready.
    saved_ = CurrentConnection;
    CurrentConnection = connection_.get();
  }
  // Runs before the fixture's members are destroyed, so the global pointer does not outlive
  // connection_ or a connection local to a test.
  void TearDown() override { CurrentConnection = saved_; }

  uint8_t model_ = 205;
  sim::LineBusSim line_;
  std::unique_ptr<sim::FnvMSim> fnvm_;
  std::unique_ptr<TFNV_MConnection> connection_;
  TZVDConnection* saved_ = nullptr;
};

TEST_F(FiloreWindow, Model205ShowsNineReadings) {
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormFilore form(nullptr, kFiloreLine);
  // The model is known before the first timer tick: the constructor asks for it, and the caption
  // depends on it. The readings are checked after the tick.
  ASSERT_EQ(form.Model(), std::optional<uint8_t>(205));
  EXPECT_EQ(form.windowTitle().toStdString(), "Филоре-2 A=21");
  form.Timer1Timer();
  EXPECT_EQ(form.L_Time->text().toStdString(), "Time=10000[сек]");
  EXPECT_EQ(form.L_QT->text().toStdString(), "QTest=7");
  // This is the length of the received block in bytes, not one of its fields.
  EXPECT_EQ(form.L_Len->text().toStdString(), "25");
  EXPECT_EQ(form.Readings[0]->text().toStdString(), "T1=-1[°C]");
  // A child label counts as visible in Qt only when its window is shown too, so the count has to
  // come after show().
  form.show();
  QApplication::processEvents();
  int visible = 0;
  for (QLabel* l : form.Readings) visible += l->isVisible();
  EXPECT_EQ(visible, 9);
  EXPECT_FALSE(testsupport::Screenshot(form, "gasstand_filore_window").empty());
  form.close();
}

TEST_F(FiloreWindow, OtherModelsShowFourAndANonFnvMConnectionShowsDashes) {
  // Must precede the form, which asks for the model while it is being built.
  model_ = 204;
  testsupport::ScriptedDialogs dialogs;
  {
    gasstand_ui::TFormFilore form(nullptr, kFiloreLine);
    EXPECT_EQ(form.windowTitle().toStdString(), "Филоре-1 A=21");
    form.Timer1Timer();
    form.show();
    QApplication::processEvents();
    int visible = 0;
    for (QLabel* l : form.Readings) visible += l->isVisible();
    EXPECT_EQ(visible, 4);
    form.close();
  }
  // A raw serial line cannot carry the block command, so the poll has nothing to decode. Declared
  // before the form, it is also destroyed after it.
  TRawRS232Connection raw;
  CurrentConnection = &raw;
  gasstand_ui::TFormFilore form(nullptr, kFiloreLine);
  form.Timer1Timer();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.Readings[i]->text().toStdString(), "---") << i;
  form.close();
}

// While the window is open it holds the line: an exhausted exchange fails
// quietly instead of asking the operator; closing gives the question back.
// Address 0 is no device and takes nothing.
TEST_F(FiloreWindow, KeepsTheRetryQuestionOffWhileOpen) {
  struct Case {
    uint8_t address;
    bool held;
  };
  for (const Case c : {Case{kFiloreLine, true}, Case{0, false}}) {
    SCOPED_TRACE(int(c.address));
    testsupport::ScriptedDialogs dialogs;
    // Starts from 1 in each round, so the 0 seen later can come only from the window, and the 1
    // after close() shows that the old value is back.
    AskOnRetryExhausted = 1;
    gasstand_ui::TFormFilore form(nullptr, c.address);
    EXPECT_EQ(AskOnRetryExhausted, c.held ? 0 : 1);
    form.Timer1Timer();
    EXPECT_EQ(AskOnRetryExhausted, c.held ? 0 : 1) << "a poll keeps it off";
    form.close();
    EXPECT_EQ(AskOnRetryExhausted, 1);
  }
}

TEST_F(FiloreWindow, TheLineSearchOpensItForItsKind) {
  // Clears a registration under this name before adding one, and the call at the end removes it
  // again, so the test leaves no family behind for others. 45 is the id the simulated device
  // carries in SetUp.
  devkit::ForgetFamily("gasstand_filore_test");
  devkit::RegisterFamily("gasstand_filore_test", &gasstand_ui::RegisterFilore);
  EXPECT_NE(devkit::FindLineBlockWindow(45, devkit::LineBlockCommand::kTest), nullptr);
  devkit::ForgetFamily("gasstand_filore_test");
}

}  // namespace
