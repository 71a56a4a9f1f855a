// The КЗА direct test window on the raw serial connection to the simulated
// panel: opening reads everything but the resources and paints the lamps
// and grids, a control channel is switched from its row, "О&К" saves the
// names; the window's picture is kept.

#include "lines/ui/kza_test_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <fstream>

#include "lines/ui/line_block_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/kza_panel_sim.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr int kKzaWindowCom = 64;

class KzaWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kKzaWindowCom);
    pty_.StartResponder([this](const std::vector<uint8_t>& chunk) { return sim_.Feed(chunk); });
    saved_ = CurrentConnection;
    CurrentConnection = &connection_;
    params_.names_folder = folder_.path();
    params_.address = kKzaWindowCom;
    params_.signal_count = 16;
    params_.object_name = "Дом 5";
  }
  void TearDown() override { CurrentConnection = saved_; }

  testsupport::TempDir folder_;
  sim::KzaPanelSim sim_;
  testsupport::PtyPair pty_;
  TRawRS232Connection connection_;
  TZVDConnection* saved_ = nullptr;
  testsupport::ScriptedDialogs dialogs_;
  lines::KzaDirectTest::Params params_;
};

TEST_F(KzaWindow, OpensWithLampsAndGridsSwitchesAChannelAndSavesNames) {
  sim_.status = 0x11;
  sim_.signal_bits[0] = 0xFE;
  lines::TKZATestForm2 window(nullptr, params_);
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Прямой тест КЗА Вортан: Дом 5"));
  EXPECT_EQ(lines::PaintedColour(window.S1), lines::Colour::kRed);
  EXPECT_EQ(window.S1->toolTip(), QString::fromUtf8("Газ !"));
  EXPECT_EQ(lines::PaintedColour(window.S6), lines::Colour::kLime);
  EXPECT_EQ(lines::PaintedColour(window.Shape), lines::Colour::kLime);
  EXPECT_EQ(window.SG->item(1, 2)->text(), QString::fromUtf8("ВКЛ"));
  EXPECT_EQ(window.SG->item(2, 2)->text(), QString::fromUtf8("выкл"));
  window.show();
  testsupport::Screenshot(window, "kza_direct_test_window");
  window.controlSG->setCurrentCell(6, 0);
  window.aControl->trigger();
  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    EXPECT_EQ(sim_.requests.back(), (std::vector<uint8_t>{0x51, 0x85, 0x85}));
  }
  window.SG->item(3, 1)->setText(QString::fromUtf8("Насос"));
  // A change of the renamed signal is logged under its new name.
  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.signal_bits[0] = 0xFA;  // signal 3 on as well
  }
  window.findChild<QAction*>("aReadSignal")->trigger();
  ASSERT_EQ(window.SG1->rowCount(), 2);
  EXPECT_EQ(window.SG1->item(1, 1)->text(), QString::fromUtf8("№3  Насос"));
  window.OKButton->click();
  std::ifstream file(folder_.path() + "za64.txt", std::ios::binary);
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(file, line);
  EXPECT_EQ(line.substr(0, line.find('\r')), "\xCD\xE0\xF1\xEE\xF1");  // "Насос" in code page 1251
}

TEST_F(KzaWindow, AFailedOpeningReadTellsToLookAtTheProtocol) {
  sim_.fault = sim::KzaPanelSim::Fault::kSilent;
  dialogs_.Expect("Ошибка обмена с КЗА !\nСмотрите протокол обмена.", IDOK);
  lines::TKZATestForm2 window(nullptr, params_);
  EXPECT_EQ(lines::PaintedColour(window.Shape), lines::Colour::kRed);
  EXPECT_GT(window.ProtoListBox->count(), 4);
}

}  // namespace
