// The KTF-1 board window on a raw serial line to the simulated board: the
// first poll paints the grids and the indicator, a wrong password hides the
// setup with its box, and the fault list fills its rows and restarts the
// board when it closes; each window's picture is kept.

#include "lines/ui/ktf1_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QTimer>
#include <QPushButton>
#include <QTableWidget>

#include <tuple>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/gradients.h"
#include "foundation/ui/modal_runner.h"
#include "lines/ui/ktf1_faults_form.h"
#include "lines/ui/ktf1_setup_form.h"
#include "lines/ui/register_adapter_boards.h"
#include "sim/ktf1_board_sim.h"
#include "support/board_line_test.h"
#include "support/event_pump.h"
#include "support/scripted_dialogs.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

constexpr int kKtf1WindowCom = 62;

class Ktf1Window : public testsupport::BoardWindowTest<sim::Ktf1BoardSim, kKtf1WindowCom> {
 protected:
  size_t CountOf(uint8_t command) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    size_t n = 0;
    for (const auto& r : sim_.requests) n += r[0] == command;
    return n;
  }

  testsupport::ScriptedDialogs dialogs_;
};

TEST_F(Ktf1Window, PollsTheStatusAndPaintsInputsOutputsAndIndicator) {
  lines::TFKtf1 window(nullptr, "47,83", kKtf1WindowCom);
  window.board().time_limit_factor = 10;  // a loaded test machine answers late
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.board().status_count() >= 1; }));
  EXPECT_EQ(lines::Ktf1Window(), &window);
  EXPECT_EQ(window.LabelIndicator->text(), "3A");
  EXPECT_EQ(window.StringGrid1->item(4, 7)->text(), "EXC");
  EXPECT_EQ(window.StringGrid2->item(0, 0)->background().color(), QColor(0, 255, 0));
  EXPECT_EQ(window.StringGrid2->item(0, 1)->background().color(), QColor(255, 255, 0));
  {
    // A cell is shaded from its top: each line one step darker than the one
    // above it.
    const QImage cells = window.StringGrid2->viewport()->grab().toImage();
    const QRect lime = window.StringGrid2->visualItemRect(window.StringGrid2->item(0, 0));
    ASSERT_GT(lime.height(), 12);
    EXPECT_EQ(cells.pixelColor(lime.left() + 2, lime.top()), QColor(0, 255, 0));
    EXPECT_EQ(cells.pixelColor(lime.left() + 2, lime.top() + 10), QColor(0, 245, 0));
    const QRect yellow = window.StringGrid2->visualItemRect(window.StringGrid2->item(0, 1));
    EXPECT_EQ(cells.pixelColor(yellow.left() + 2, yellow.top() + 7), QColor(248, 248, 0));
  }
  EXPECT_TRUE(window.windowTitle().startsWith(QString::fromUtf8("Плата KTF-1:   [")));
  EXPECT_EQ(window.PanelText(1), "Данные получены...");
  // The cells fill the grids as they are shown: an eighth of the inputs
  // grid's width each, a fifth and a third of each grid's height (once
  // they kept the sizes of the grids before the window was laid out).
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] {
    return window.StringGrid1->rowHeight(4) == window.StringGrid1->viewport()->height() / 5 &&
           window.StringGrid2->rowHeight(2) == window.StringGrid2->viewport()->height() / 3;
  })) << window.StringGrid2->rowHeight(2) << " for " << window.StringGrid2->viewport()->height();
  EXPECT_GE(window.StringGrid1->columnWidth(0), (window.StringGrid1->viewport()->width() - 4) / 8);
  EXPECT_EQ(window.StringGrid2->columnWidth(7), window.StringGrid1->columnWidth(0));
  // Each grid has its captioned grey gradient panel at its left.
  for (const auto& [panel_name, caption, grid] :
       {std::tuple{"PanelInputs", "Входы", window.StringGrid1}, std::tuple{"PanelOutputs", "Выходы", window.StringGrid2}}) {
    auto* panel = dynamic_cast<foundation::TGrayGradientPanel*>(window.findChild<QWidget*>(panel_name));
    ASSERT_NE(panel, nullptr) << panel_name;
    auto* label = panel->findChild<QLabel*>();
    ASSERT_NE(label, nullptr) << panel_name;
    EXPECT_EQ(label->text(), QString::fromUtf8(caption));
    EXPECT_EQ(panel->geometry().right() + 1, grid->geometry().left()) << panel_name;
    EXPECT_EQ(panel->geometry().top(), grid->geometry().top()) << panel_name;
    EXPECT_EQ(panel->height(), grid->height()) << panel_name;
  }
  testsupport::Screenshot(window, "ktf1_board_window");
  window.close();
}

// The interval typed in "Автообновление через" is read when the field is
// left or the box is ticked, not on each poll tick: a text that is not one
// number of 0..600000 ms is refused once with the range, the interval in
// force is shown again and the poll goes on with it (once "2 с" and "1,5"
// were read as 2 and 1 and polled every 100 ms).
TEST_F(Ktf1Window, ATypedPollIntervalIsReadWhenEnteredAndRefusedOnceWithTheRange) {
  lines::TFKtf1 window(nullptr, "47,83", kKtf1WindowCom);
  window.board().time_limit_factor = 10;  // a loaded test machine answers late
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.board().status_count() >= 1; }));
  EXPECT_EQ(window.auto_time_ms(), 200);
  for (const char* typed : {"2 с", "1,5", "700000", "-5"}) {
    SCOPED_TRACE(typed);
    window.EditAutoTime->setText(QString::fromUtf8(typed));
    dialogs_.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 600000", IDOK);
    emit window.EditAutoTime->editingFinished();
    EXPECT_EQ(window.auto_time_ms(), 200);
    EXPECT_EQ(window.EditAutoTime->text(), "200");
  }
  // Ticking the box reads the field too.
  window.CheckBoxAuto->setChecked(false);
  window.EditAutoTime->setText("9x");
  dialogs_.Expect("Значение «9x» не принято: введите число от 0 до 600000", IDOK);
  window.CheckBoxAuto->setChecked(true);
  EXPECT_EQ(window.auto_time_ms(), 200);
  EXPECT_EQ(dialogs_.Shown().size(), 5u);
  // The ticks go on with the interval in force and ask nothing.
  const uint32_t polls = window.board().status_count();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.board().status_count() >= polls + 2; }));
  EXPECT_EQ(window.PollTimer()->interval(), 200);
  EXPECT_EQ(dialogs_.Shown().size(), 5u);
  window.EditAutoTime->setText("1500");
  emit window.EditAutoTime->editingFinished();
  EXPECT_EQ(window.auto_time_ms(), 1500);
  window.close();
}

TEST_F(Ktf1Window, AWrongPasswordShowsItsBoxAndHidesTheSetup) {
  dialogs_.Expect("Пароль не совпадает...\nНастройка платы запрещена", IDOK);
  lines::TFKtf1 window(nullptr, "47", kKtf1WindowCom);
  window.board().time_limit_factor = 10;  // a loaded test machine answers late
  window.show();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window.board().setup_locked(); }));
  EXPECT_TRUE(window.ButtonSetup->isHidden());
  EXPECT_FALSE(window.mSetup->isEnabled());
  window.close();
}

TEST_F(Ktf1Window, TheFaultListFillsItsRowsAndRestartsTheBoardOnClose) {
  sim_.faults = {17, 45};
  lines::TFKtf1 window(nullptr, "47,83", kKtf1WindowCom);
  window.board().time_limit_factor = 10;  // a loaded test machine answers late
  window.PollTimer()->stop();
  ASSERT_TRUE(window.board().OpenPort());
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto& faults = dynamic_cast<lines::TFKtf1Alr&>(dialog);
    EXPECT_EQ(faults.StringGrid1->item(1, 0)->text(), QString::fromUtf8("Посл."));
    EXPECT_EQ(faults.StringGrid1->item(1, 1)->text(), "17");
    EXPECT_EQ(faults.StringGrid1->item(2, 2)->text(),
              QString::fromUtf8("Скорость не переключается, дифект контакторов KGV или KPV"));
    EXPECT_TRUE(faults.StringGrid1->item(3, 1)->text().isEmpty());
    faults.show();
    {
      // A fault's cells are light red, fading a step of 3 a line from the
      // top; an empty row is white.
      faults.StringGrid1->clearSelection();
      const QImage cells = faults.StringGrid1->viewport()->grab().toImage();
      const QRect code = faults.StringGrid1->visualItemRect(faults.StringGrid1->item(2, 1));
      EXPECT_EQ(cells.pixelColor(code.left() + 1, code.top()), QColor(255, 128, 128));
      EXPECT_EQ(cells.pixelColor(code.left() + 1, code.top() + 2), QColor(249, 122, 122));
      const QRect empty = faults.StringGrid1->visualItemRect(faults.StringGrid1->item(3, 2));
      EXPECT_EQ(cells.pixelColor(empty.left() + 1, empty.top()), QColor(255, 255, 255));
    }
    {
      const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
      testsupport::Screenshot(faults, "ktf1_fault_list");
    }
    faults.close();
    return static_cast<int>(QDialog::Rejected);
  });
  window.OpenFaults();
  foundation::SetModalRunner(previous);
  EXPECT_EQ(CountOf(0x85), 1u);
  EXPECT_EQ(CountOf(0x82), 1u);  // the restart on closing
  EXPECT_FALSE(window.board().eprom_loaded());
  window.close();
}

TEST_F(Ktf1Window, RegistersItsMainWindowEntryAndTheSearchsInstrumentWindow) {
  devkit::RegisterFamily("adapter-boards-test", &lines::RegisterAdapterBoards);
  const devkit::AdapterWindowMaker* make = devkit::FindAdapterInstrumentWindow("TFKtf1");
  ASSERT_NE(make, nullptr);
  // A password text that is not two numbers 0..99 opens no window.
  dialogs_.Expect("Значение «5x» не принято: введите число от 0 до 99", IDOK);
  EXPECT_EQ((*make)(nullptr, "5x,7", kKtf1WindowCom), nullptr);
  dialogs_.Expect("Значение «100» не принято: введите число от 0 до 99", IDOK);
  EXPECT_EQ((*make)(nullptr, "47,100", kKtf1WindowCom), nullptr);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries())
    if (entry.name == "aKTF1") found = entry.direct_tool && entry.direct_tool->data_key == "KTF1";
  EXPECT_TRUE(found);
  devkit::ForgetFamily("adapter-boards-test");
}

}  // namespace

namespace {

TEST_F(Ktf1Window, TheSettingsShowTheCellsAndProgramAChangedOne) {
  lines::TFKtf1 window(nullptr, "47,83", kKtf1WindowCom);
  window.board().time_limit_factor = 10;  // a loaded test machine answers late
  window.PollTimer()->stop();
  ASSERT_TRUE(window.board().OpenPort());
  const ModalRunner previous = foundation::SetModalRunner([&](QDialog& dialog) {
    auto& setup = dynamic_cast<lines::TKtf1Setup&>(dialog);
    EXPECT_EQ(setup.StringGrid1->item(37, 1)->text(), "8");
    EXPECT_EQ(setup.StringGrid1->item(37, 5)->text(), "NF");
    EXPECT_EQ(setup.StringGrid1->item(24, 6)->text(), QString::fromUtf8("0-1 или 2 скорости (см. п. 3.1)\n1-3 скорости\n2-4 скорости\n3-5 скоростей"));
    // A typed value the cell cannot hold is refused with the range.
    for (const char* typed : {"300", "24,7", "24.7", "24,7x"}) {
      dialogs_.Expect("Введите новое значение...", IDOK, typed);
      dialogs_.Expect(std::string("Значение «") + typed + "» не принято: введите число от 0 до 255", IDOK);
      setup.EditCell(2);
    }
    EXPECT_NE(setup.StringGrid1->item(2, 1)->background().color(), QColor(255, 255, 0));
    dialogs_.Expect("Введите новое значение...", IDOK, "12");
    setup.EditCell(2);
    EXPECT_EQ(setup.StringGrid1->item(2, 1)->background().color(), QColor(255, 255, 0));
    setup.ProgramBoard();
    setup.show();
    {
      // The cells are shaded from their top, one step a line.
      setup.StringGrid1->clearSelection();
      setup.StringGrid1->scrollToTop();
      const QImage cells = setup.StringGrid1->viewport()->grab().toImage();
      const QRect range = setup.StringGrid1->visualItemRect(setup.StringGrid1->item(0, 2));
      EXPECT_EQ(cells.pixelColor(range.left() + 1, range.top()), QColor(0, 255, 0));
      EXPECT_EQ(cells.pixelColor(range.left() + 1, range.top() + 9), QColor(0, 246, 0));
      // The cell numbers stand on white.
      const QRect number = setup.StringGrid1->visualItemRect(setup.StringGrid1->item(0, 0));
      EXPECT_EQ(cells.pixelColor(number.left() + 1, number.top()), QColor(255, 255, 255));
    }
    {
      const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
      testsupport::Screenshot(setup, "ktf1_settings_window");
    }
    setup.close();
    return static_cast<int>(QDialog::Rejected);
  });
  window.OpenSetup();
  foundation::SetModalRunner(previous);
  std::lock_guard<std::mutex> lock(sim_.mutex);
  EXPECT_EQ(sim_.eprom[2], 12);
  window.close();
}

}  // namespace
