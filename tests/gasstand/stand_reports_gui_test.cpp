// The stand window's reports from its menus: the report program's input
// and start, the Excel report from the template left to the desktop's
// program, the calibration graph pages, and the ramp grids' copies.

#include "gasstand/ui/stand_operator_tools.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>

#include <fstream>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/spline_graph.h"
#include "gasstand/ui/irbas_stend.h"
#include "platform/codepage.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"
#include "stand_window_test.h"
#include "support/write_fault.h"

namespace {

using namespace gasstand_ui;

// Each test gets a fresh stand window whose run is filled in memory, so it needs no radio packet
// or calibration file. It then triggers a menu item or calls its handler and checks the result:
// the input file and the recorded start, the workbook, the graph window or the clipboard.
class StandReportsWindow : public StandWindowTest {
 protected:
  void SetUp() override {
    // Has to come first, because the lines below dereference window_.
    OpenStand();
    // A ramp-2 run of ramp "A": meter 10-1 with all errors, meter 10-2 with
    // its Qmax error only.
    TIrbasStend& w = *window_;
    w.Run().run.SetRampText("A");
    w.Run().ramp1 = false;
    gasstand::RUN_METER& m0 = w.Places().Run(0);
    // A serial holds the year in its upper 16 bits and the number in the lower ones: 10 << 16 | 1
    // is 655361, printed as 10-00001 in the reports and as 10-1 on the graph.
    m0.Serial = 10u << 16 | 1;
    m0.QmaxValid = m0.Q02maxValid = m0.QminValid = 1;
    m0.QmaxError = 0.5, m0.Q02maxError = -1.0, m0.QminError = 1.0;
    m0.QmaxNewCorrection = 0.25;
    gasstand::RUN_METER& m1 = w.Places().Run(1);
    m1.Serial = 10u << 16 | 2;
    // With this flag alone the meter gives an empty K1mid in the input, an empty E30 in the
    // workbook and a single graph point.
    m1.QmaxValid = 1;
    m1.QmaxError = -0.75;
  }
};

TEST_F(StandReportsWindow, ProtocolWritesTheInputAndStartsTheReportProgram) {
  const std::string args = dir_.File("args.txt");
  // The script sits where the report program is expected and writes its arguments to args.txt, so
  // a start can be seen from the test.
  testsupport::WriteShellScript(ProgramFolder + kReportProgram, testsupport::RecordArgumentsScript(args));
  QAction* report = Item("pmReport");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->text().toStdString(), "&Протокол...");
  report->trigger();
  const auto recorded = testsupport::ReadRecordedArguments(args);
  ASSERT_TRUE(recorded.has_value());
  ASSERT_EQ(recorded->size(), 1u);
  const std::string input = DataFolder + kReportInput;
  EXPECT_EQ((*recorded)[0], input);
  // The input is stored in code page 1251, so it is converted before it is compared with the UTF-8
  // literals.
  const std::string text = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(input));
  for (const char* line : {"Rampa=A.2\r\n", "Qmax=6.0 м3/ч\r\nQmid=1.2 м3/ч\r\nQmin=0.04 м3/ч\r\n",
                           "Counter0=10-00001\r\n", "Counter1=10-00002\r\n", "K1mid=\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(StandReportsWindow, AnInputThatCannotBeWrittenIsToldAndNothingStarts) {
  const std::string args = dir_.File("args.txt");
  testsupport::WriteShellScript(ProgramFolder + kReportProgram, testsupport::RecordArgumentsScript(args));
  const std::string input = DataFolder + kReportInput;
  { std::ofstream(input) << "[DATA]\r\nRampa=old\r\n"; }
  {
    // The old input was written and closed in its own block above, so the fault hits just the new
    // one. Starting the program after that failure would print the old run's data.
    testsupport::ScopedWriteFault full(input, 10);
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Не удалось записать файл " + input, IDOK);
    EXPECT_FALSE(pmReportClick(*window_));
  }
  EXPECT_FALSE(testsupport::ReadRecordedArguments(args, 300).has_value()) << "no protocol of an older run";
  EXPECT_EQ(testsupport::ReadFileBytes(input), "[DATA]\r\nRampa=old\r\n");
}

TEST_F(StandReportsWindow, ExcelReportNeedsTheTemplateAndOpensWithTheDesktopProgram) {
  {
    testsupport::ScriptedDialogs boxes;
    boxes.Expect("Не найден файл шаблона ...", IDOK);
    Item("Excel1")->trigger();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "GazTemplate2.xls");
  }
  testsupport::WriteFileBytes(ProgramFolder + kExcelTemplate, "stand-in template");
  // The cells follow from SetUp: D30 is meter 10-1's Qmin error 1, E30 is empty because meter 10-2
  // has no valid Qmin, E32 is its Qmax error -0.75, and P10 joins ramp text A and ramp number 2.
  EXPECT_EQ(HandedWorkbook([this] { Item("Excel1")->trigger(); },
                           "print(ws.title, ws['D29'].value, ws['E29'].value, ws['D30'].value, ws['E30'].value,"
                           " ws['E32'].value, ws['P10'].value)\n"),
            "Калибровка Ирбас-УВ 10-00001 10-00002 1 None -0.75 A2\n");
}

TEST_F(StandReportsWindow, GraphPagesHoldTheMetersAndTheLimitLines) {
  window_->calibration_file = "/data/Kaprium/2026/03 март/15/3.rmp";
  QTabWidget* graphs = mAddGraphClick(*window_);
  ASSERT_NE(graphs, nullptr);
  EXPECT_EQ(graphs->windowTitle().toStdString(), "Графики калибровки");
  ASSERT_EQ(graphs->count(), 1);
  EXPECT_EQ(graphs->tabText(0).toStdString(), "3.rmp");
  auto* graph = dynamic_cast<TSplineGraph*>(graphs->widget(0));
  ASSERT_NE(graph, nullptr);
  // Two meters and two limit lines; places without a valid error add no line.
  ASSERT_EQ(graph->Lines.size(), 4u);
  EXPECT_EQ(graph->Lines[0]->Name, "10-1");
  EXPECT_EQ(graph->Lines[0]->Points.size(), 3u);
  EXPECT_EQ(graph->Lines[0]->PenWidth, 2);
  EXPECT_EQ(graph->Lines[1]->Name, "10-2");
  ASSERT_EQ(graph->Lines[1]->Points.size(), 1u);
  EXPECT_DOUBLE_EQ(graph->Lines[1]->Points[0]->X, 6.0);
  EXPECT_EQ(graph->Lines[2]->Name, "Макс.");
  EXPECT_EQ(graph->Lines[3]->Name, "Мин.");
  EXPECT_EQ(graph->Lines[3]->Color, 255u);
  EXPECT_FALSE(graph->Lines[3]->Spline);
  EXPECT_DOUBLE_EQ(graph->Lines[3]->Points[1]->Y, -3.0);
  for (const auto& line : graph->Lines) {
    // The errors run from -1 to 1, so the view keeps its smallest span of -4 to 4, and every line
    // must share it to be drawn to one scale.
    EXPECT_DOUBLE_EQ(line->View.YMin, -4.0);
    EXPECT_DOUBLE_EQ(line->View.YMax, 4.0);
    EXPECT_DOUBLE_EQ(line->View.XMax, 6.2);
  }
  EXPECT_FALSE(testsupport::Screenshot(*graphs, "gasstand_calibration_graph").empty());
  // Every call adds a page to the same window; without valid errors only
  // the window is shown.
  EXPECT_EQ(mAddGraphClick(*window_), graphs);
  EXPECT_EQ(graphs->count(), 2);
  // Reset also drops the valid flags, which leaves nothing to draw for the next call.
  for (int n = 0; n < 8; ++n) window_->Places().Run(n).Reset();
  Item("mAddGraph")->trigger();
  EXPECT_EQ(graphs->count(), 2);
  EXPECT_TRUE(graphs->isVisible());
}

TEST_F(StandReportsWindow, RampGridsCopyTheShownRampsErrors) {
  TIrbasStend& w = *window_;
  w.PageControl1->setCurrentWidget(w.TabSheetRampa2);
  const char* const texts[3] = {"0,50", "-1,00", "1,00"};
  for (int c = 0; c < 3; ++c) w.StringGrid2->setItem(1, 9 + 2 * c, new QTableWidgetItem(QString::fromUtf8(texts[c])));
  // This text would turn up in the clipboard if the hidden ramp's grid were read.
  w.StringGrid1->setItem(1, 9, new QTableWidgetItem("ramp 1"));
  // The current row picks the meter for pmCopyResults; the columns 9, 11 and 13 filled above hold
  // its three errors.
  w.StringGrid2->setCurrentCell(1, 1);
  w.StringGrid2->findChild<QAction*>("pmCopyResults")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "0,50\n-1,00\n1,00");
  // One line per error column and eight tab-separated cells per line, so row 1 has one tab before
  // its value and six after it.
  w.StringGrid2->findChild<QAction*>("pmCopyAllRes")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "\t0,50\t\t\t\t\t\t\n\t-1,00\t\t\t\t\t\t\n\t1,00\t\t\t\t\t\t");
}

}  // namespace
