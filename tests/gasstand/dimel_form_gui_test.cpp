// The DIMEL window on an FNV-M controller (simulated on an in-memory port)
// with the tester at a line address: the limit cells by firmware version,
// the mains colours, the stage display, and limit clicks that write only
// after the password and never past the last stage.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>

#include <memory>

#include "controllers/controller_kinds.h"
#include "controllers/fnv_m_connection.h"
#include "devkit/ui/family_kit.h"
#include "foundation/ui/spline_graph.h"
#include "gasstand/ui/dimel_form.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "sim/fnv_m_sim.h"
#include "sim/line_bus_sim.h"
#include "sim/line_stands_sim.h"
#include "support/fake_com.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/window_test.h"

namespace {

using gasstand::DimelTable;

constexpr uint8_t kDimelLine = 9;

class DimelWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    controllers::RegisterControllerConnectionKinds();
    model_ = std::make_shared<sim::DimelModel>();
    fnvm_ = std::make_unique<sim::FnvMSim>(line_);
    auto port = std::make_unique<testsupport::FakeCom>();
    port->SetResponder([this](const std::vector<uint8_t>& bytes) { return fnvm_->Feed(bytes); });
    connection_ = std::make_unique<TFNV_MConnection>("1", std::move(port));
    ASSERT_TRUE(connection_->Open() && connection_->Connect());
    saved_ = CurrentConnection;
    CurrentConnection = connection_.get();
  }
  void TearDown() override { CurrentConnection = saved_; }
  void Install() { line_.SetDevice(kDimelLine, sim::DimelDevice(model_)); }
  int Sent(uint8_t command) const {
    int n = 0;
    for (const auto& [data, c] : model_->received) n += c == command;
    return n;
  }

  std::shared_ptr<sim::DimelModel> model_;
  sim::LineBusSim line_;
  std::unique_ptr<sim::FnvMSim> fnvm_;
  std::unique_ptr<TFNV_MConnection> connection_;
  TZVDConnection* saved_ = nullptr;
};

TEST_F(DimelWindow, LimitCellsFollowTheFirmwareVersion) {
  const struct {
    uint8_t version;
    uint8_t pmin0_low;
  } cases[] = {{3, 32}, {4, 0}};
  for (const auto& c : cases) {
    model_->cells.fill(0);
    model_->version = c.version;
    model_->cells[c.pmin0_low] = 0x10;
    model_->cells[c.pmin0_low + 1] = 0x27;
    model_->lamp_type = 7;  // no such item: the first is selected
    Install();
    testsupport::ScriptedDialogs dialogs;
    gasstand_ui::TFormDimel form(nullptr, kDimelLine);
    EXPECT_EQ(form.Version(), c.version);
    EXPECT_EQ(form.Table(DimelTable::Pmin)[0], 10000) << int(c.version);
    EXPECT_EQ(form.bTYPE->currentIndex(), 0);
    EXPECT_EQ(form.GraphP->GetLine(2)->GetPoint(0)->Y, 100) << "the limit line in whole watts";
    EXPECT_EQ(form.windowTitle().toStdString(), "Тестирующее устройство \"ДИМЕЛ\"");
    form.close();
  }
}

TEST_F(DimelWindow, MainsColoursAndTheStageDisplay) {
  model_->stage = 0;
  Install();
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormDimel form(nullptr, kDimelLine);
  const struct {
    uint16_t mains;
    const char* colour;
  } readings[] = {{19701, "yellow"}, {19700, "yellow"}, {24201, "red"}, {19700, "red"}, {22000, "lime"}};
  for (const auto& r : readings) {
    model_->mains = r.mains;
    form.Timer1Timer();
    EXPECT_EQ(form.MainsColour(), r.colour) << r.mains;
  }
  EXPECT_EQ(Sent(5), 0) << "no stage change yet";

  // Stage 3: the 12 V supply, both tables, and the values of stage 3's entry 2.
  model_->stage = 3;
  model_->p[2] = 0xFFFF;
  model_->q[2] = 1234;
  model_->errors = 0x05;
  form.Timer1Timer();
  EXPECT_EQ(Sent(210), 1);
  EXPECT_EQ(Sent(5), 16);
  EXPECT_EQ(Sent(7), 16);
  EXPECT_EQ(form.VP->text().toStdString(), "Нет питания 220В");
  EXPECT_EQ(form.CNT->text().toStdString(), "  T=3  ");
  EXPECT_NE(form.Errors[0]->styleSheet().indexOf("red"), -1);
  EXPECT_NE(form.Errors[1]->styleSheet().indexOf("lime"), -1);
  EXPECT_NE(form.Errors[2]->styleSheet().indexOf("red"), -1);
  // Stage 16: lime, no 12 V reading, but the tables again.
  model_->stage = 16;
  form.Timer1Timer();
  EXPECT_EQ(Sent(210), 1);
  EXPECT_EQ(Sent(5), 32);
  EXPECT_NE(form.CNT->styleSheet().indexOf("lime"), -1);

  // The lamp type goes to the device on the next tick, with the limits again.
  form.bTYPE->setCurrentIndex(4);
  form.bTYPEChange();
  const int cell_reads = Sent(100);
  form.Timer1Timer();
  EXPECT_EQ(model_->set_types, std::vector<uint8_t>{4});
  EXPECT_EQ(Sent(100) - cell_reads, 128);

  form.show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(form, "gasstand_dimel_window").empty());
  form.close();
}

TEST_F(DimelWindow, LimitClicksWriteOnlyAfterThePasswordAndWithinTheTable) {
  model_->version = 4;
  Install();
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormDimel form(nullptr, kDimelLine);
  SLINE* pmax = form.GraphP->GetLine(1);
  const int writes_before = Sent(101);

  dialogs.Expect("пароль для доступа к настройкам", IDOK, "Kelmor");
  form.GraphClick(Qt::LeftButton, {}, 2.5, 3.5, pmax);
  EXPECT_EQ(form.LPASS->text().toStdString(), "Пароль не принят!");
  EXPECT_FALSE(form.PasswordAccepted());
  dialogs.Expect("пароль для доступа к настройкам", IDOK, "kelmor");
  form.GraphClick(Qt::LeftButton, {}, 2.5, 3.5, pmax);
  EXPECT_TRUE(form.PasswordAccepted());
  EXPECT_EQ(Sent(101), writes_before) << "the password clicks write nothing";

  // x = 3.5 is stage 4; Pmax of stage 4 lies in cells 40 and 41.
  form.GraphClick(Qt::LeftButton, {}, 2.5, 3.5, pmax);
  EXPECT_EQ(form.Table(DimelTable::Pmax)[4], 250);
  EXPECT_EQ(model_->cells[40], 250);
  EXPECT_EQ(model_->cells[41], 0);
  model_->cells[40] = 77;
  form.GraphClick(Qt::LeftButton, {}, 2.4, 3.4, pmax);
  EXPECT_EQ(form.Table(DimelTable::Pmax)[3], 0);
  EXPECT_EQ(model_->cells[40], 77) << "stage 3 is cells 38 and 39";

  // A click that rounds to stage 16 touches nothing.
  const auto cells = model_->cells;
  const int writes = Sent(101);
  form.GraphClick(Qt::LeftButton, {}, 30, 15.7, form.GraphQ->GetLine(1));
  EXPECT_EQ(Sent(101), writes);
  EXPECT_EQ(model_->cells, cells);
  // Clicks on the measured lines change nothing.
  form.GraphClick(Qt::LeftButton, {}, 30, 2, form.GraphP->GetLine(0));
  EXPECT_EQ(Sent(101), writes);
  form.close();
}

TEST_F(DimelWindow, AFailedVersionReadBlocksLimitWrites) {
  model_->version = 4;
  // The tester answers everything but its version.
  auto silent = sim::DimelDevice(model_);
  silent.commands[248] = [](uint8_t) { return sim::LineReply{}; };
  line_.SetDevice(kDimelLine, silent);
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormDimel form(nullptr, kDimelLine);
  dialogs.Expect("пароль", IDOK, "kelmor");
  form.GraphClick(Qt::LeftButton, {}, 10, 1, form.GraphP->GetLine(1));
  // The version read fails again at the click: nothing is written.
  form.GraphClick(Qt::LeftButton, {}, 10, 1, form.GraphP->GetLine(1));
  EXPECT_EQ(Sent(101), 0);
  EXPECT_EQ(form.LPASS->text().toStdString(), "Ошибка обмена");
  // Once the version answers, the click writes into the version's cells.
  Install();
  form.GraphClick(Qt::LeftButton, {}, 10, 1, form.GraphP->GetLine(1));
  EXPECT_EQ(model_->cells[34], 0xE8);
  EXPECT_EQ(model_->cells[35], 0x03);
  form.close();
}

TEST_F(DimelWindow, ALimitWriteStopsAtACellTheTesterDoesNotSelect) {
  model_->version = 4;
  Install();
  testsupport::ScriptedDialogs dialogs;
  gasstand_ui::TFormDimel form(nullptr, kDimelLine);
  dialogs.Expect("пароль", IDOK, "kelmor");
  SLINE* pmax = form.GraphP->GetLine(1);
  form.GraphClick(Qt::LeftButton, {}, 2.5, 3.5, pmax);
  ASSERT_TRUE(form.PasswordAccepted());
  // Stage 4's Pmax lies in cells 40 and 41; the select of 41 goes unanswered
  // from now on.
  auto device = sim::DimelDevice(model_);
  const auto select = device.commands[100];
  device.commands[100] = [select](uint8_t cell) { return cell == 41 ? sim::LineReply{} : select(cell); };
  line_.SetDevice(kDimelLine, device);
  model_->cells[41] = 0x12;
  form.GraphClick(Qt::LeftButton, {}, 2.5, 3.5, pmax);
  EXPECT_EQ(model_->cells[40], 250) << "the high byte went into the low byte's cell";
  EXPECT_EQ(model_->cells[41], 0x12);
  EXPECT_EQ(form.LPASS->text().toStdString(), "Ошибка обмена");
  EXPECT_EQ(form.Table(DimelTable::Pmax)[4], 0) << "the graph shows no limit the tester did not take";
  form.close();
}

TEST_F(DimelWindow, TheWindowHoldsTheLineWhileOpenAndTheLineSearchOpensIt) {
  Install();
  testsupport::ScriptedDialogs dialogs;
  AskOnRetryExhausted = 1;
  {
    gasstand_ui::TFormDimel form(nullptr, kDimelLine);
    EXPECT_EQ(AskOnRetryExhausted, 0) << "exhausted exchanges fail quietly while it is open";
    form.close();
    EXPECT_EQ(AskOnRetryExhausted, 1);
  }
  devkit::ForgetFamily("gasstand_dimel_test");
  devkit::RegisterFamily("gasstand_dimel_test", &gasstand_ui::RegisterDimel);
  EXPECT_NE(devkit::FindLineBlockWindow(43, devkit::LineBlockCommand::kTest), nullptr);
  devkit::ForgetFamily("gasstand_dimel_test");
}

}  // namespace
