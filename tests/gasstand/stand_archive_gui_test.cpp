// The archive window opened from the stand window's "&Архив...": today's
// month folder made and listed, the day folders with "Показать
// подкаталоги", the search of one meter, the Excel blocks of selected
// rows, the protocol of a file, opening a file in the stand window, and
// Esc keeping the search text.

#include "gasstand/ui/kaprium_archiv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include <cstdio>
#include <fstream>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "gasstand/calib_file.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_operator_tools.h"
#include "platform/codepage.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "stand_window_test.h"

namespace {

using namespace gasstand_ui;

// Text of a calibration file. The index n of a meter becomes section [Counter n], and `ramp1`
// chooses TestRampa, which together with RampaText=K is shown as K.1 or K.2. So {{2, "10-1"}} with
// false is serial 10-1 on the third place of ramp K.2.
std::string ArchiveRun(const std::vector<std::pair<int, std::string>>& meters, bool ramp1 = true) {
  std::string text = std::string("[NONAMED]\r\nTestRampa=") + (ramp1 ? "1" : "0") +
                     "\r\nRampaText=K\r\nTemperatureRampa=20.000000\r\nOperator=Op\r\nQmax=6.000000\r\n"
                     "StartTime=46096.500000\r\n";
  for (const auto& [n, serial] : meters)
    text += "[Counter" + std::to_string(n) + "]\r\nBlockId=" + serial +
            "\r\nProcentQmaxIsValid=1\r\nCorrProcentQmax=0.500000\r\n";
  return text;
}

// A cell without an item and a cell with empty text both read as "", so the checks need not know
// which of the two the grid uses.
std::string ArchiveCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Opens the stand window on a calibration folder inside the test's temporary folder. The archive
// window is reached through the global KapriumArchiv, which the window's own opening and closing
// keep up to date.
class ArchiveWindow : public StandWindowTest {
 protected:
  void SetUp() override {
    kaprium_ = dir_.File("Kaprium");
    StandOptions options;
    // Only the path is handed over and the folder is not made here, so a test can see the archive
    // window make it.
    options.kaprium_folder = kaprium_;
    OpenStand(options);
  }
  void TearDown() override {
    // Destroying the stand window must take an archive window still open with it. Tests that end
    // without closing the archive rely on this.
    window_.reset();
    EXPECT_EQ(KapriumArchiv, nullptr);
    CloseStand();
  }
  // Today's month folder with two day folders: 15/1.rmp (eight meters
  // 10-1..10-8), 15/2.rmp (only meter 1, 10-20), 16/1.rmp (ramp 2, 10-1 on
  // place 3).
  std::string FillMonth() {
    const QDate today = QDate::currentDate();
    const std::string month = gasstand::CalibrationMonthFolder(kaprium_, today.year(), today.month());
    const std::string year = kaprium_ + "/" + std::to_string(today.year());
    // Parents come before children because mkdir makes one level at a time. Its result is ignored,
    // so the folders may exist already, as they do when the archive window was opened first.
    for (const std::string& d : {kaprium_, year, month, month + "/15", month + "/16"}) ::mkdir(d.c_str(), 0777);
    std::vector<std::pair<int, std::string>> eight;
    for (int n = 0; n < 8; ++n) eight.emplace_back(n, "10-" + std::to_string(n + 1));
    testsupport::WriteFileBytes(month + "/15/1.rmp", ArchiveRun(eight));
    testsupport::WriteFileBytes(month + "/15/2.rmp", ArchiveRun({{0, "10-20"}}));
    testsupport::WriteFileBytes(month + "/16/1.rmp", ArchiveRun({{2, "10-1"}}, false));
    return month;
  }
  // Goes through the stand window's menu action, as the operator does, instead of constructing the
  // window. The reference is good only until the window frees itself, which it does on Esc and
  // after "Открыть" has loaded a file.
  TKapriumArchiv& Open() {
    QAction* item = window_->findChild<QAction*>("pmArhiv");
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    EXPECT_NE(KapriumArchiv, nullptr);
    return *KapriumArchiv;
  }
  std::string kaprium_;
};

TEST_F(ArchiveWindow, OpensOnTodaysMonthAndSearchesOneMeter) {
  TKapriumArchiv& a = Open();
  const QDate today = QDate::currentDate();
  const std::string month = gasstand::CalibrationMonthFolder(kaprium_, today.year(), today.month());
  struct stat st {};
  EXPECT_EQ(::stat(month.c_str(), &st), 0) << "the month folder is made";
  EXPECT_EQ(a.windowTitle().toStdString(), "Архив файлов калибровки");
  EXPECT_EQ(a.Folder(), month);
  EXPECT_EQ(a.LabelPath->text().toStdString(), month);
  // With no files the grid still has one row, so an empty list is checked through Rows() and not
  // through the row count.
  EXPECT_EQ(a.StringGrid1->rowCount(), 1);
  EXPECT_EQ(a.EditFind->text().toStdString(), "10-00001") << "the kept default, written in full";
  // A second request brings the same window to the front.
  window_->findChild<QAction*>("pmArhiv")->trigger();
  EXPECT_EQ(KapriumArchiv, &a);

  FillMonth();
  // The files were written after the window had listed the folder, so the list is asked to read it
  // again.
  a.DirectoryListBox1Change();
  EXPECT_TRUE(a.Rows().empty()) << "day folders need \"Показать подкаталоги\"";
  a.CheckBoxSubDir->click();
  ASSERT_EQ(a.StringGrid1->rowCount(), 3);
  EXPECT_EQ(ArchiveCell(a.StringGrid1, 0, 0), "15/1.rmp");
  // Column 0 holds the path and columns 1 to 8 the places 0 to 7, so the eighth meter, 10-8,
  // stands in column 8.
  EXPECT_EQ(ArchiveCell(a.StringGrid1, 0, 8), "10-00008");
  EXPECT_EQ(ArchiveCell(a.StringGrid1, 1, 1), "10-00020");
  for (int c = 2; c <= 8; ++c) EXPECT_EQ(ArchiveCell(a.StringGrid1, 1, c), "") << c;
  // The mark is kept in the item's data under UserRole + 1. Only 10-1 in column 1 equals the
  // searched serial; 10-2 beside it stays 0.
  EXPECT_EQ(a.StringGrid1->item(0, 1)->data(Qt::UserRole + 1).toInt(), 1) << "the searched serial is marked";
  EXPECT_EQ(a.StringGrid1->item(0, 2)->data(Qt::UserRole + 1).toInt(), 0);

  a.EditFind->setText("10-20");
  // Unchecked on purpose: the search must go into the day folders without the box's help.
  a.CheckBoxSubDir->setChecked(false);
  a.ButtonFind->click();
  ASSERT_EQ(a.Rows().size(), 1u) << "\"Найти\" lists only the files holding the meter, in every sub-folder";
  EXPECT_EQ(ArchiveCell(a.StringGrid1, 0, 0), "15/2.rmp");
  EXPECT_EQ(a.EditFind->text().toStdString(), "10-00020");
  a.EditFind->setText("10-1");
  a.ButtonFind->click();
  // 10-1 is in 15/1.rmp and 16/1.rmp but not in 15/2.rmp. In the second file it is on place 2,
  // hence the mark in column 3.
  ASSERT_EQ(a.StringGrid1->rowCount(), 2);
  EXPECT_EQ(ArchiveCell(a.StringGrid1, 1, 0), "16/1.rmp");
  EXPECT_EQ(a.StringGrid1->item(1, 3)->data(Qt::UserRole + 1).toInt(), 1);
  a.StringGrid1->selectRow(0);
  EXPECT_FALSE(testsupport::Screenshot(a, "gasstand_kaprium_archiv").empty());

  // The window deletes itself on Esc, so a guarded pointer is needed to see it go; `a` must not be
  // used afterwards.
  QPointer<TKapriumArchiv> guard(&a);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Sent to the grid and not to the window, since the key has to close the window while the list
  // has the focus.
  QApplication::sendEvent(a.StringGrid1, &escape);
  QApplication::processEvents();
  // processEvents alone does not carry out a deleteLater called outside an event loop, so the
  // deferred deletion is sent explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull()) << "Esc closes and frees the window";
  EXPECT_EQ(KapriumArchiv, nullptr);
  // The last search, typed as 10-1, is saved in its full form for the next opening.
  EXPECT_EQ(ParamsIni->ReadString("KapriumArchiv", "EditFind", ""), "10-00001");
}

TEST_F(ArchiveWindow, ASlipInTheSearchTextSearchesNothing) {
  TKapriumArchiv& a = Open();
  FillMonth();
  testsupport::ScriptedDialogs dialogs;
  a.EditFind->setText("10-1");
  a.ButtonFind->click();
  ASSERT_EQ(a.Rows().size(), 2u);
  // As its leading digits "10-2x" would find 10-00002 in 15/1.rmp alone.
  a.EditFind->setText("10-2x");
  // The answer is queued before the click because the box comes up while the click is being
  // handled.
  dialogs.Expect("Поиск в подкаталогах\nНеверный номер радиоблока: 10-2x\n", IDOK);
  a.ButtonFind->click();
  ASSERT_EQ(a.Rows().size(), 2u) << "the list of the search before stays";
  EXPECT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(ArchiveCell(a.StringGrid1, 1, 0), "16/1.rmp");
  EXPECT_EQ(a.EditFind->text().toStdString(), "10-2x") << "the operator's text stays to be mended";
  // A folder chosen meanwhile is listed, its cells marked for 10-00001.
  dialogs.Expect("Поиск в подкаталогах\nНеверный номер радиоблока: 10-2x\n", IDOK);
  a.CheckBoxSubDir->click();
  // The refused text does not stop the listing: all three files are shown, including 15/2.rmp,
  // which the earlier search had left out.
  ASSERT_EQ(a.StringGrid1->rowCount(), 3);
  EXPECT_EQ(ArchiveCell(a.StringGrid1, 1, 0), "15/2.rmp");
  EXPECT_EQ(a.StringGrid1->item(0, 1)->data(Qt::UserRole + 1).toInt(), 1);
  EXPECT_EQ(a.StringGrid1->item(0, 2)->data(Qt::UserRole + 1).toInt(), 0);
  // One box for the search and one for the new listing, so each click complains once.
  EXPECT_EQ(dialogs.Shown().size(), 2u);
}

// An empty search field searches and marks nothing: browsing the folders
// lists them without a box.
TEST_F(ArchiveWindow, AnEmptySearchTextBrowsesWithoutABox) {
  FillMonth();
  TKapriumArchiv& a = Open();
  a.EditFind->setText("");
  a.CheckBoxSubDir->click();
  ASSERT_EQ(a.StringGrid1->rowCount(), 3);
  EXPECT_EQ(a.StringGrid1->item(0, 1)->data(Qt::UserRole + 1).toInt(), 0) << "nothing marked";
}

TEST_F(ArchiveWindow, ExcelBlocksOfSelectedRowsSkipADeletedFile) {
  const std::string month = FillMonth();
  TKapriumArchiv& a = Open();
  a.CheckBoxSubDir->click();
  ASSERT_EQ(a.StringGrid1->rowCount(), 3);
  // Deleted after the listing, so its row is still in the grid and gets selected with the others.
  std::remove((month + "/15/2.rmp").c_str());
  a.StringGrid1->selectionModel()->select(
      QItemSelection(a.StringGrid1->model()->index(0, 0), a.StringGrid1->model()->index(2, 8)),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Catches the workbook that the click hands over and runs the Python lines on it, which print
  // the sheet title and each filled cell of column B in rows 1 to 49.
  const std::string cells = HandedWorkbook([&] { a.SpeedButtonExcel->click(); },
                                           "print(ws.title)\n"
                                           "for r in range(1, 50):\n"
                                           "    if ws.cell(r, 2).value is not None: print(r, ws.cell(r, 2).value)\n");
  // Each selected row has a block of 16 sheet rows, starting at 2, 18 and 34. The deleted file
  // keeps its block empty, so the third file's heading is at 34 and its "№пп" at 40. The numbers 1
  // to 8 are written even for a file with one meter, and the title is the ramp of the last file.
  std::string expected = "K.2\n2 Результаты калибровки на рампе K.1\n8 №пп\n";
  for (int n = 1; n <= 8; ++n) expected += std::to_string(8 + n) + " " + std::to_string(n) + "\n";
  expected += "34 Результаты калибровки на рампе K.2\n40 №пп\n";
  for (int n = 1; n <= 8; ++n) expected += std::to_string(40 + n) + " " + std::to_string(n) + "\n";
  EXPECT_EQ(cells, expected) << "rows 18 to 32 stay empty";
}

TEST_F(ArchiveWindow, ProtocolNeedsTheReportProgramAndOpenLoadsTheFileIntoTheStand) {
  FillMonth();
  TKapriumArchiv& a = Open();
  a.CheckBoxSubDir->click();
  a.StringGrid1->setCurrentCell(2, 0);  // 16/1.rmp, ramp 2
  const std::string input = DataFolder + kReportInput;
  a.SpeedButtonReport->click();
  // Reading the missing input file gives empty bytes, so this shows that it was not written
  // either.
  EXPECT_TRUE(testsupport::ReadFileBytes(input).empty()) << "without the report program nothing happens";
  const std::string args = dir_.File("args.txt");
  // A script put in the report program's place writes down its arguments, which shows that the
  // program was started with the input file's path alone.
  testsupport::WriteShellScript(ProgramFolder + kReportProgram, testsupport::RecordArgumentsScript(args));
  a.SpeedButtonReport->click();
  const auto recorded = testsupport::ReadRecordedArguments(args);
  ASSERT_TRUE(recorded.has_value());
  EXPECT_EQ(*recorded, std::vector<std::string>{input});
  const std::string text = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(input));
  EXPECT_EQ(text.rfind("[DATA]\r\nRampa=K.2\r\n", 0), 0u) << text;

  // "Открыть папку, содержащую файл" hands the file's folder to the
  // desktop's program.
  {
    const std::string shown = dir_.File("shown.txt");
    const std::string opener = dir_.File("opener.sh");
    testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(shown));
    // The variable holds for this block only and names the script that is started in place of the
    // desktop's program.
    testsupport::ScopedEnv env("ORMIX_OPENER", opener);
    a.StringGrid1->findChild<QAction*>("pmExplorer")->trigger();
    const auto folder = testsupport::ReadRecordedArguments(shown);
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, std::vector<std::string>{a.Folder() + "/16"});
  }

  // "Открыть" does nothing while a ramp runs; then it loads and closes.
  QPointer<TKapriumArchiv> guard(&a);
  // Any state other than 0 would do for a ramp at work in this test; 9 keeps the window open and
  // loads nothing.
  window_->Run().state = 9;
  a.SpeedButtonOpen->click();
  EXPECT_FALSE(guard.isNull());
  EXPECT_TRUE(window_->calibration_file.empty());
  window_->Run().state = 0;
  // Copied before the click, since the window is gone once the file is loaded.
  const std::string folder = a.Folder();
  a.SpeedButtonOpen->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  EXPECT_EQ(window_->calibration_file, folder + "/16/1.rmp");
  // The meter came from [Counter2], so it lands on place 2, its serial packed as year 10 in the
  // high 16 bits and number 1 in the low ones.
  EXPECT_EQ(window_->Places().Run(2).Serial, 10u << 16 | 1);
}

}  // namespace
