// The stand window's ramp grids and the compensation window's grid: their
// exports into a workbook, a CSV or a text file (written whole or not at
// all), the compensation log handed to the desktop's viewer, and the valve
// squares of the ramp grids' first column.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTabWidget>
#include <QTableWidget>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/kaprium_poverka.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "support/write_fault.h"

namespace {

using namespace gasstand_ui;

// The tests trigger the grids' menu actions and then read back what was left on disk, byte for
// byte or through a Python script for the workbook. Small shell scripts take the place of the
// desktop's viewer by way of an environment variable, and record the path they are given. The
// fixture holds one stand window over temporary settings and folders; the compensation window is
// opened from it and reached through the global KapriumPoverka. The last test checks painting, by
// grabbing the grid as an image and reading single pixels.
std::string GridFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GridActions : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", 241);  // no port: the link only retries
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    // The folder must end in a slash, because paths are made by joining names straight onto it;
    // one already there is not doubled.
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    window_ = std::make_unique<TIrbasStend>(nullptr);
    // window_ owns the stand window, so Qt must not delete it on close as well.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->resize(1400, 900);
    window_->show();
  }
  // The compensation window works on the stand's data, so it is closed and pending events are
  // handled before the stand is destroyed. The globals are restored only after both are gone.
  void TearDown() override {
    // Null in the tests that never open the compensation window.
    if (KapriumPoverka) KapriumPoverka->close();
    QApplication::processEvents();
    window_.reset();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<TIrbasStend> window_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
};

TEST_F(GridActions, RampGridExportsTakeTheShownRamp) {
  TIrbasStend& w = *window_;
  w.SetCell(gasstand::StandGrid::Ramp1, 4, 0, "9.75");
  w.SetCell(gasstand::StandGrid::Ramp2, 4, 0, "1.25");
  // The page in front decides what is exported. The CSV command below is triggered from the first
  // ramp's grid, and yet the second ramp's 1.25 must come out, not 9.75.
  w.PageControl1->setCurrentWidget(w.TabSheetRampa2);
  // CSV and text: the shown ramp's grid, a full disk leaving the old file.
  const std::string csv = dir_.File("ramp.csv");
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("*.csv", IDOK, csv);
    boxes.Expect("Отчет сохранен", IDOK);
    boxes.Expect("Открыть сохраненный файл ?", IDNO);
    w.StringGrid1->findChild<QAction*>("pmCsv")->trigger();
  }
  const std::string text = GridFileBytes(csv);
  // The decimal point set in the cell becomes a comma in the file, and semicolons part the fields.
  EXPECT_NE(text.find(";1,25;"), std::string::npos) << text;
  EXPECT_EQ(text.find("9,75"), std::string::npos) << "not the hidden ramp's grid";
  {
    // The failing write is aimed at the CSV just saved, so there is an old file whose survival can
    // be checked.
    testsupport::ScopedWriteFault full(csv, 5);
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("*.txt", IDOK, csv);
    boxes.Expect("Ошибка записи", IDOK);
    w.StringGrid2->findChild<QAction*>("pmText")->trigger();
  }
  // The same bytes as before: a failed export neither cuts the old file short nor leaves part of
  // the new one.
  EXPECT_EQ(GridFileBytes(csv), text);

  // The workbook: the grid's titles on row 1, its cells below with ',' (a
  // number then, as the spreadsheet reads it).
  const std::string args = dir_.File("opened.txt");
  const std::string opener = dir_.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(args));
  // Set before the export, which hands the finished workbook to this program. It stays in force to
  // the end of the test.
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  w.StringGrid2->findChild<QAction*>("pmExcel")->trigger();
  const auto opened = testsupport::ReadRecordedArguments(args);
  // Without a value the script was never run, and the path used below would not exist.
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(opened->size(), 1u);
  const std::string script = dir_.File("read.py");
  // The temporary stream closes at the end of the statement, so the script is complete before
  // Python reads it. repr keeps text and number apart: the title prints in quotes, the value bare.
  // Column 4, row 0 of the grid is cell E2, since columns count from A and the titles take row 1.
  std::ofstream(script) << "import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                           "print(ws.title)\n"
                           "print(repr(ws['E1'].value), repr(ws['E2'].value))\n";
  const std::string out = dir_.File("out.txt");
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, (*opened)[0]}, out));
  // The title as the sheet's name, cut to the 31 characters a sheet holds.
  EXPECT_EQ(GridFileBytes(out), "Результаты калибровки на рампе \n'Qmax,%' 1.25\n");
  // The export leaves the workbook in place for the viewer, so the test removes it.
  std::remove((*opened)[0].c_str());
}

TEST_F(GridActions, CompensationGridExportsAndItsLog) {
  TIrbasStend& w = *window_;
  // The serial 10 << 16 | 1 is the "10-1" expected in the exported row.
  ASSERT_TRUE(w.Places().AssignPlace(1, 10u << 16 | 1, 0));
  w.PageControl1->setCurrentWidget(w.TabSheetRampa1);
  w.mCompensationKapriumModeClick();
  ASSERT_NE(KapriumPoverka, nullptr);
  TKapriumPoverka& p = *KapriumPoverka;
  // Puts the mark into column 1 of the first row. It is an icon, which is why that field is empty
  // in the CSV.
  p.CellDblClick(0, 1);
  // The error goes out as 0,35, and the compensation further along the same row is its opposite,
  // -0,35.
  p.SetError(0, 0, 0.35);
  const std::string csv = dir_.File("comp.csv");
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("*.csv", IDOK, csv);
    boxes.Expect("Отчет сохранен", IDOK);
    boxes.Expect("Открыть сохраненный файл ?", IDNO);
    p.StringGrid1->findChild<QAction*>("pmCsv")->trigger();
  }
  const std::string exported = GridFileBytes(csv);
  // rfind with position 0 tests the start only, so the first row is fixed to its line end and the
  // rows after it are left free.
  EXPECT_EQ(exported.rfind("1;;10-1;0,00;0,00;0,00;0,35;;;-0,35;;\r\n", 0), 0u)
      << exported << " (the mark is a picture, no text)";
  EXPECT_FALSE(p.StringGrid1->item(0, 1)->icon().isNull());

  // The log: none yet; then handed to the viewer; a viewer that fails.
  QAction* log = p.StringGrid1->findChild<QAction*>("pmLog");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->text().toStdString(), "Просмотр журнала");
  const std::string path = DataFolder + "Компенсация.txt";
  // Makes sure that no log exists, whatever the steps above may have written.
  std::remove(path.c_str());
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Ошибка ! Не задана программа просмотра TXT файлов...", IDOK);
    EXPECT_FALSE(p.pmLogClick());
  }
  std::ofstream(path) << "log\r\n";
  const std::string args = dir_.File("viewed.txt");
  const std::string viewer = dir_.File("viewer.sh");
  testsupport::WriteShellScript(viewer, testsupport::RecordArgumentsScript(args));
  {
    testsupport::ScopedEnv env("ORMIX_OPENER", viewer);
    // No boxes are queued here: a viewer that starts and ends well is reported by the return value
    // alone.
    EXPECT_TRUE(p.pmLogClick());
  }
  const auto viewed = testsupport::ReadRecordedArguments(args);
  ASSERT_TRUE(viewed.has_value());
  // Exactly one argument, the full path of the log.
  EXPECT_EQ(*viewed, std::vector<std::string>{path});
  const std::string failing = dir_.File("failing.sh");
  // A nonzero exit code is how this viewer fails; it does start, and the error box must still
  // come.
  testsupport::WriteShellScript(failing, "exit 4\n");
  {
    testsupport::ScopedEnv env("ORMIX_OPENER", failing);
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Ошибка запуска программы просмотра !", IDOK);
    EXPECT_FALSE(p.pmLogClick());
  }
}

TEST_F(GridActions, ValveSquaresInTheFirstColumn) {
  TIrbasStend& w = *window_;
  w.PageControl1->setCurrentWidget(w.TabSheetRampa1);
  gasstand::RAMP_PLACE& awaited = w.Places().Place(1, 0);
  // The square depends on two times. A command time with no supply time gives red; the next place
  // has both, 5 and 9, and gives green.
  awaited.ValveCommandTime = 5;
  awaited.SupplyAllowedTime = 0;
  gasstand::RAMP_PLACE& allowed = w.Places().Place(1, 1);
  allowed.ValveCommandTime = 5;
  allowed.SupplyAllowedTime = 9;
  // The selection is cleared and the current cell moved to (5, 5), so that the first column is not
  // painted with a highlight that would change the colours read below.
  w.StringGrid1->clearSelection();
  w.StringGrid1->setCurrentCell(5, 5);
  QApplication::processEvents();
  const QImage image = w.StringGrid1->viewport()->grab().toImage();
  auto inside = [&](int row) {
    const QRect cell = w.StringGrid1->visualRect(w.StringGrid1->model()->index(row, 0));
    // Six pixels in from the cell's corner, past the border and within the square. visualRect and
    // the grabbed image both count from the viewport's corner.
    return image.pixelColor(cell.left() + 6, cell.top() + 6);
  };
  EXPECT_EQ(inside(0), QColor(255, 0, 0)) << "the supply awaited";
  EXPECT_EQ(inside(1), QColor(0, 255, 0)) << "the supply allowed";
  // This place was given no times, so neither colour may appear.
  EXPECT_NE(inside(2), QColor(255, 0, 0)) << "no valve command";
  EXPECT_NE(inside(2), QColor(0, 255, 0));
  EXPECT_FALSE(testsupport::Screenshot(w, "gasstand_stand_valve_squares").empty());
}

}  // namespace
