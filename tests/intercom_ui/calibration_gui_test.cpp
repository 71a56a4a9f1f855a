// The talk-unit window's "Тест-контроль" tab and its calibration window
// against the simulated ВТИ on a pseudo-terminal: the firmware check, the
// levels read, a test's results, the level-column commands, a level the
// byte cannot hold refused before anything is written, and a calibration
// series of three runs opened from the column menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "intercom/ui/calibration_form.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/vti_form.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/vti_sim.h"
#include "support/data_folder.h"
#include "support/event_pump.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/layout_check.h"
#include "support/window_test.h"
#include "foundation/ui/gradients.h"
#include "grid_export_check.h"
#include "vti_window_fixture.h"

namespace {

constexpr int kTestControlCom = 57;

class VtiTestControlTest : public testsupport::VtiWindowFixture<kTestControlCom> {
 protected:
  void SetUp() override {
    VtiWindowFixture::SetUp();
    if (HasFatalFailure()) return;
    vti_.test_result[2] = 2;
    vti_.test_result[3] = 40;
    vti_.test_result[4] = 60;
  }
  std::unique_ptr<TFormVti> Open() {
    auto form = ShowVti();
    EXPECT_TRUE(WaitUnitsListed(*form));
    EXPECT_TRUE(WaitWorkerIdle(*form));
    return form;
  }
  static std::string Text(QTableWidget* grid, int r, int c) {
    const QTableWidgetItem* item = grid->item(r, c);
    return item ? item->text().toStdString() : std::string();
  }
};

TEST_F(VtiTestControlTest, OlderControllerFirmwareKeepsTheButtonsDisabled) {
  vti_.info[12] = 28;
  auto form = Open();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Для работы с тест-контролем необходимо обновить ПО всех ВТИ до версии не ниже 5.29 ...", IDOK);
  form->PageControl1->setCurrentWidget(form->TestControl->TabSheetTK);
  EXPECT_FALSE(form->TestControl->PanelTkButtons->isEnabled());
  EXPECT_EQ(form->Worker->tasks.Count(), 0u);
}

// A result for more units than the grid holds lays the grid out again with
// each known unit's address and kind.
TEST_F(VtiTestControlTest, AResultThatResizesTheGridNamesTheUnitKinds) {
  auto form = Open();
  VtiTestControlTab& tab = *form->TestControl;
  ASSERT_EQ(form->Units.UnitCount, 2);
  const uint8_t record[57] = {250, 3, 3, 40, 60, 254};
  tab.ShowTestResult(record, true);
  ASSERT_EQ(tab.StringGridTK->rowCount(), 3);
  const std::string second = (form->Units.UnitStatus[1][0] & 0x80) ? "ВТИ" : "ЛЗИ";
  const std::vector<std::vector<std::string>> expected = {{"0", "ВТИ", "40"}, {"1", second, "60"}, {"2", "", ""}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(Text(tab.StringGridTK, r, 0), expected[r][0]) << "row " << r;
    EXPECT_EQ(Text(tab.StringGridTK, r, 1), expected[r][1]) << "row " << r;
    EXPECT_EQ(Text(tab.StringGridTK, r, 3), expected[r][2]) << "row " << r;
  }
}

TEST_F(VtiTestControlTest, LevelsResultsColumnCommandsAndCalibration) {
  auto form = Open();
  VtiTestControlTab& tab = *form->TestControl;
  form->PageControl1->setCurrentWidget(tab.TabSheetTK);
  ASSERT_TRUE(tab.PanelTkButtons->isEnabled());
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.LevelsRead; }, 120000));
  EXPECT_EQ(Text(tab.StringGridTK, 1, 2), "10");
  EXPECT_EQ(Text(tab.StringGridTK, 1, 8), "40");

  tab.TestButtons[0]->click();  // "Оценка шума"
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.ListBoxTK->count() == 3; }, 120000));
  EXPECT_EQ(tab.ListBoxTK->item(0)->text().toStdString(), "Выполнен: Тест оценки шума");
  EXPECT_EQ(Text(tab.StringGridTK, 0, 3), "40");
  EXPECT_EQ(Text(tab.StringGridTK, 1, 3), "60");
  // Measured rows are light green (14024661).
  EXPECT_EQ(tab.StringGridTK->item(1, 1)->background().color(), foundation::WinColor(14024661));
  // The log's menu: "Копировать" puts every line on the clipboard, "Очистить"
  // empties it.
  const QList<QAction*> log_menu = tab.ListBoxTK->actions();
  ASSERT_EQ(log_menu.size(), 2);
  EXPECT_EQ(log_menu[0]->text().toStdString(), "Очистить");
  EXPECT_EQ(log_menu[1]->text().toStdString(), "Копировать");
  log_menu[1]->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "Выполнен: Тест оценки шума\r\nПУ 0: 40\r\nПУ 1: 60\r\n");
  log_menu[0]->trigger();
  EXPECT_EQ(tab.ListBoxTK->count(), 0);
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_test_control_tab").empty());
  }

  testsupport::ScriptedDialogs dialogs;
  tab.StringGridTK->item(0, 4)->setText("250");
  tab.StringGridTK->item(1, 4)->setText("5");
  tab.StringGridTK->setCurrentCell(0, 4);
  dialogs.Expect("", IDOK, "10");
  tab.ColumnCommand(1);
  EXPECT_EQ(Text(tab.StringGridTK, 0, 4), "255");
  EXPECT_EQ(Text(tab.StringGridTK, 1, 4), "15");
  tab.StringGridTK->item(0, 4)->setText("5");
  dialogs.Expect("", IDOK, "10");
  tab.ColumnCommand(2);
  EXPECT_EQ(Text(tab.StringGridTK, 0, 4), "1");

  // A level of 300 is refused and nothing is written.
  tab.StringGridTK->item(1, 6)->setText("300");
  dialogs.Expect("300", IDOK);
  tab.WriteLevels();
  EXPECT_FALSE(form->Worker->tasks.Contains(44));

  // Calibration of the noise column from the column menu: three runs.
  form->Units.UnitStatus[1][0] = 0x20;
  tab.StringGridTK->setCurrentCell(0, 2);
  bool driven = false;
  QTimer::singleShot(0, [&] {
    TFormTkKalib* window = FormTkKalib;
    ASSERT_NE(window, nullptr);
    window->EditNum->setText("3");
    window->EditProc->setText("50");  // raised to 100 for the noise column
    window->ButtonStartClick();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->ButtonAssign->isEnabled(); }, 120000));
    window->ButtonAssignClick();
    EXPECT_EQ(window->EditProc->text().toStdString(), "100");
    EXPECT_EQ(Text(window->StringGrid1, 1, 5), "60");  // the mean
    EXPECT_EQ(Text(window->StringGrid1, 1, 6), "60");  // its level at 100 %
    {
      const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
      EXPECT_FALSE(testsupport::Screenshot(*window, "intercom_vti_calibration").empty());
    }
    // Painted over the fading gradient: the number column light grey, a
    // measured unit's row light green.
    window->StringGrid1->clearSelection();
    const QImage picture = window->StringGrid1->viewport()->grab().toImage();
    const auto top = [&](int row, int column) {
      const QRect cell = window->StringGrid1->visualRect(window->StringGrid1->model()->index(row, column));
      return picture.pixelColor(cell.left() + 1, cell.top());
    };
    EXPECT_EQ(top(1, 0), QColor(239, 239, 239));
    EXPECT_EQ(top(1, 2), QColor(213, 255, 213));
    driven = true;
    window->ButtonOK->click();
  });
  const std::string saved_positions = PositionFileName;
  PositionFileName = dir_.File("position.ini");
  tab.PopupMenuTK->findChild<QAction*>("pmTkLevelKalibrovka")->trigger();
  EXPECT_TRUE(driven);
  // The window kept its placement on closing.
  EXPECT_NE(testsupport::ReadFileBytes(PositionFileName).find("[FormTkKalib]"), std::string::npos);
  PositionFileName = saved_positions;
  EXPECT_EQ(Text(tab.StringGridTK, 1, 2), "60");
  EXPECT_EQ(ini_->ReadInteger("FormTkKalib", "Num", 0), 3);
}

TEST_F(VtiTestControlTest, GridIsExportedWithItsHeaderRow) {
  auto form = Open();
  VtiTestControlTab& tab = *form->TestControl;
  form->PageControl1->setCurrentWidget(tab.TabSheetTK);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.LevelsRead; }, 120000));
  tab.TestButtons[0]->click();  // "Оценка шума": 40 and 60
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.ListBoxTK->count() == 3; }, 120000));
  const auto action = [&](const char* name) {
    QAction* found = tab.PopupMenuTK->findChild<QAction*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  };
  QAction* text_export = action("pmExport");
  QAction* csv_export = action("pmExportCsv");
  QAction* excel_export = action("pmExcel");
  ASSERT_TRUE(text_export && csv_export && excel_export);
  EXPECT_EQ(text_export->text().toStdString(), "Экспорт в текстовый файл");
  EXPECT_EQ(csv_export->text().toStdString(), "Экспорт в CSV - файл для Microsoft Excel и Open Office");
  EXPECT_EQ(excel_export->text().toStdString(), "Экспорт в Microsoft Ecxel");
  // Both units hold the levels 10, 20, 30 and 40; the header is the first
  // row, its texts as the grid shows them.
  EXPECT_EQ(testsupport::ExportedFile(csv_export, dir_.File("tk.csv"), true),
            "№;Тип;Ур.;Шум;Ур.;Тест ПУ;Ур.;Линия 1;Ур.;Линия 2;Линия 1+2\r\n"
            "0;ВТИ;10;40;20;;30;;40;;\r\n"
            "1;ЛЗИ;10;60;20;;30;;40;;\r\n");
  EXPECT_EQ(testsupport::ExportedFile(text_export, dir_.File("tk.txt"), false),
            "№\tТип\tУр.\tШум\tУр.\tТест ПУ\tУр.\tЛиния 1\tУр.\tЛиния 2\tЛиния 1+2\r\n"
            "0\tВТИ\t10\t40\t20\t\t30\t\t40\t\t\r\n"
            "1\tЛЗИ\t10\t60\t20\t\t30\t\t40\t\t\r\n");
  form->setWindowTitle(QString::fromUtf8("ВТИ 5.29"));
  const std::string workbook = testsupport::ExportedWorkbook(excel_export, dir_);
  EXPECT_EQ(workbook.substr(0, workbook.find("C1")),
            "ВТИ 5.29\n"
            "A1 '№'\nB1 'Тип'\n");
  EXPECT_NE(workbook.find("K1 'Линия 1+2'\nA2 0\nB2 'ВТИ'\nC2 10\nD2 40\n"), std::string::npos) << workbook;
  EXPECT_NE(workbook.find("A3 1\nB3 'ЛЗИ'\nC3 10\nD3 60\nE3 20\nG3 30\nI3 40\n"), std::string::npos) << workbook;
}

// "ПУ" and "ВТИ" on a train of 36 units with further controllers at 17 and
// 35: the test of one unit or controller is asked by its address, sent with
// its code and named in column 10's header; a wrong address sends nothing.
TEST_F(VtiTestControlTest, SingleUnitAndControllerTestsAreAskedByAddress) {
  {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    vti_.info[0] = 36;
    vti_.rows.resize(36, {0x20, 5, 100, 0, 0});
    vti_.rows[17] = vti_.rows[35] = {0xA0, 21, 0x07, 0x31, 0x03};
  }
  auto form = ShowVti();
  ASSERT_TRUE(testsupport::PumpEventsUntil(
      [&] { return form->Units.UnitCount == 36 && (form->Units.UnitStatus[35][0] & 0x80); }, 120000));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  VtiTestControlTab& tab = *form->TestControl;
  form->PageControl1->setCurrentWidget(tab.TabSheetTK);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.LevelsRead; }, 120000));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  const auto codes_sent = [&] {
    std::lock_guard<std::mutex> lock(vti_.mutex);
    std::vector<int> codes;
    for (const std::vector<uint8_t>& r : vti_.heard)
      if (r.size() > 1 && r[0] == 0xF2 && r[1] != 0) codes.push_back(r[1]);
    return codes;
  };
  const auto header10 = [&] {
    const QTableWidgetItem* item = tab.StringGridTK->horizontalHeaderItem(10);
    return item ? item->text().toStdString() : std::string();
  };
  EXPECT_EQ(tab.ButtonTkLinePu->text().toStdString(), "ПУ");
  EXPECT_EQ(tab.ButtonTkLineVti->text().toStdString(), "ВТИ");
  testsupport::ScriptedDialogs dialogs;

  dialogs.Expect("", IDOK, "17");
  tab.ButtonTkLineVti->click();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].caption, "Введите номер ВТИ: 17, 35");
  EXPECT_EQ(dialogs.Shown()[0].value, "35");
  EXPECT_EQ(header10(), "ВТИ 17");
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return tab.ListBoxTK->count() > 0; }, 120000));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  EXPECT_EQ(tab.ListBoxTK->item(0)->text().toStdString(), "Выполнен: Тест ВТИ 145");
  EXPECT_EQ(codes_sent(), std::vector<int>({145}));

  // "ПУ": the range of the train's units; the unit tested last in the
  // program run is offered next time.
  dialogs.Expect("", IDOK, "12");
  tab.ButtonTkLinePu->click();
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[1].caption, "Введите номер ПУ (1...35)");
  EXPECT_EQ(header10(), "ПУ 12");
  ASSERT_TRUE(WaitWorkerIdle(*form));
  EXPECT_EQ(codes_sent(), std::vector<int>({145, 12}));
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    EXPECT_FALSE(testsupport::Screenshot(*form, "intercom_vti_test_control_single").empty());
  }

  // Refused addresses send nothing and leave the header.
  dialogs.Expect("", IDOK, "36");
  dialogs.Expect("36", IDOK);
  tab.ButtonTkLinePu->click();
  EXPECT_EQ(dialogs.Shown()[2].value, "12");
  dialogs.Expect("", IDOK, "5");
  dialogs.Expect("Нужно задать номер Slave-ВТИ", IDOK);
  tab.ButtonTkLineVti->click();
  EXPECT_EQ(dialogs.Shown()[5].caption, "Ошибка");
  form->Units.UnitStatus[17][0] &= 0x7F;
  form->Units.UnitStatus[35][0] &= 0x7F;
  dialogs.Expect("Нет Slave-ВТИ", IDOK);
  tab.ButtonTkLineVti->click();
  EXPECT_EQ(dialogs.Shown().size(), 7u);
  EXPECT_EQ(header10(), "ПУ 12");
  EXPECT_FALSE(form->Worker->tasks.Contains(30));
  ASSERT_TRUE(WaitWorkerIdle(*form));
  EXPECT_EQ(codes_sent(), std::vector<int>({145, 12}));
}

}  // namespace
