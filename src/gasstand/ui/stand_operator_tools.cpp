// The stand window's tools around a run: the packet lists of the detail
// grids' meters, the reports and exports of the run, the archive.

#include "gasstand/ui/stand_operator_tools.h"
#include "foundation/ui/widget_functions.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <utility>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/list_text.h"
#include "foundation/program_globals.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/spline_graph.h"
#include "gasstand/stand_reports.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/packet_list_form.h"
#include "gasstand/ui/stand_grid_export.h"
#include "gasstand/ui/stand_report_excel.h"
#include "radio/packet_format.h"

namespace gasstand_ui {

using foundation::U;
using gasstand::FlowPoint;

// Builds the operator's tools in three steps: the detail grids are wrapped into pages with a
// button, the file menu gets its commands, and the result and ramp grids get their context
// actions. The grids, the tab control and the menu bar have to exist by then.
void TIrbasStend::InstallOperatorTools() {
  // Each detail page gets the button "Показать радиосообщения" under its
  // grid; the page keeps its place and title.
  const struct {
    QTableWidget* grid;
    const char* name;
    FlowPoint point;
    // A pointer to member lets the one loop fill three different button fields of the window.
    QPushButton* TIrbasStend::*button;
  } details[] = {{StringGridAddQmax, "ButtonShowMaxPackets", FlowPoint::Qmax, &TIrbasStend::ButtonShowMaxPackets},
                 {StringGridAdd02Qmax, "ButtonShow02Qmax", FlowPoint::Q02max, &TIrbasStend::ButtonShow02Qmax},
                 {StringGridAddQmin, "ButtonShowMinPackets", FlowPoint::Qmin, &TIrbasStend::ButtonShowMinPackets}};
  for (const auto& d : details) {
    const int index = PageControlPodrobno->indexOf(d.grid);
    // A grid that is not itself a tab page is skipped. This also holds for a grid already wrapped,
    // whose tab is then the wrapping page.
    if (index < 0) continue;
    // Title and index must be read before the tab is removed; the new page is inserted with both,
    // so the order of the tabs does not change. removeTab does not delete the grid, which can
    // therefore move into the new page.
    const QString title = PageControlPodrobno->tabText(index);
    PageControlPodrobno->removeTab(index);
    auto* page = new QWidget(PageControlPodrobno);
    auto* layout = new QVBoxLayout(page);
    d.grid->setParent(page);
    layout->addWidget(d.grid, 1);
    auto* button = new QPushButton(U("Показать радиосообщения"), page);
    button->setObjectName(d.name);
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);
    PageControlPodrobno->insertTab(index, page, title);
    this->*d.button = button;
    // Copied for the lambda, since the details table ends with this method while the button
    // remains.
    const FlowPoint point = d.point;
    connect(button, &QPushButton::clicked, this, [this, point] { ShowRunMeterPackets(point); });
  }

  // Adds one command to a menu or a grid. The owner is the action's parent and deletes it; the
  // connection hangs on the window, so it ends when the window goes.
  auto action = [this](QWidget* owner, const char* name, const char* text, std::function<void()> handler) {
    auto* a = new QAction(U(text), owner);
    a->setObjectName(name);
    owner->addAction(a);
    connect(a, &QAction::triggered, this, std::move(handler));
    return a;
  };
  // Without this menu bar the four commands are left out and the setup goes on with the grids.
  if (auto* bar = findChild<QMenuBar*>("MainMenu1")) {
    QMenu* file = nullptr;
    for (QAction* a : bar->actions())
      if (a->menu() && a->text() == U("Файл")) file = a->menu();
    // The commands join an existing file menu where one is found by its title; a second menu of
    // the same name would otherwise appear.
    if (!file) file = bar->addMenu(U("Файл"));
    file->addSeparator();
    action(file, "pmReport", "&Протокол...", [this] { pmReportClick(*this); });
    action(file, "Excel1", "Открыть график в программе Excel", [this] { Excel1Click(*this); });
    action(file, "mAddGraph", "Добавить график...", [this] { mAddGraphClick(*this); });
    action(file, "pmArhiv", "&Архив...", [this] { pmArhivClick(); });
  }
  // The result grids' exports.
  const struct {
    QTableWidget* grid;
    const char* prefix;
    const char* excel_title;
  } exports[] = {{StringGridAddQmax, "pmAddQmax", "Подробные результаты калибровки Qmax"},
                 {StringGridAdd02Qmax, "pmAdd02Qmax", "Подробные результаты калибровки 0,2 Qmax"},
                 {StringGridAddQmin, "pmAddQmin", "Подробные результаты калибровки Qmin"},
                 {StringGridCorr, "pmCorr", "Подробные результаты назначения коррекции"}};
  for (const auto& e : exports) {
    QTableWidget* grid = e.grid;
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The prefix and suffix together name the action: "pmAddQmax" and "Excel" make
    // "pmAddQmaxExcel". The title is a separate string because the export lambda keeps its own
    // copy.
    const std::string prefix = e.prefix;
    const std::string title = e.excel_title;
    action(grid, (prefix + "Excel").c_str(), "Экспорт в Microsoft Excel",
           [this, grid, title] { ExportGridToExcelWithHeader(this, grid, title); });
    action(grid, (prefix + "Csv").c_str(), "Экспорт в CSV - файл для Microsoft Excel",
           [this, grid] { ExportGridToFile(this, grid, true); });
    action(grid, (prefix + "Text").c_str(), "Экспорт в текстовый файл",
           [this, grid] { ExportGridToFile(this, grid, false); });
  }
  // These two join the write commands in the same menu, which pops up because InstallMeterWrites
  // sets the context menu policy of both grids. The handlers pick the grid by the page in front,
  // so the same names and handlers serve both.
  for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
    action(grid, "pmCopyResults", "Копировать результаты счётчика", [this] { pmCopyResultsClick(*this); });
    action(grid, "pmCopyAllRes", "Копировать все результаты", [this] { pmCopyAllResClick(*this); });
  }
}

// Opens a packet window for the meter in the current row of the flow point's detail grid. The
// result is null, and no window opens, when no row is current, the row lies outside the run, or
// the place holds no meter.
TFormViewPacketg* TIrbasStend::ShowRunMeterPackets(FlowPoint point) {
  const bool ctrl = (ShiftState & kCtrlBit) || (QApplication::keyboardModifiers() & Qt::ControlModifier);
  // The noted shift state counts for one call only; left set, it would make the next plain click
  // act as if Ctrl were held.
  ShiftState = 0;
  QTableWidget* grid = point == FlowPoint::Qmax     ? StringGridAddQmax
                       : point == FlowPoint::Q02max ? StringGridAdd02Qmax
                                                    : StringGridAddQmin;
  const int n = grid->currentRow();
  if (n < 0 || n >= gasstand::StandRun::kRows) return nullptr;
  const gasstand::RUN_METER& meter = places_->Run(n);
  // Only the low 24 bits decide whether there is a meter: a serial of 0x01000000 counts as empty
  // although it is not zero.
  if ((meter.Serial & 0xFFFFFF) == 0) return nullptr;
  // Everything from the run's copy of the settings, the place error from
  // the table of the ramp that ran last.
  const gasstand::STAND_SETTINGS& s = run_->run;
  const bool ramp1 = run_->ramp1;
  // The window gets the stand as its parent, which deletes it at the latest with itself. It is
  // opened with show, so this method returns at once and the stand stays usable.
  auto* form = new TFormViewPacketg(this);
  form->Incremental() = ctrl ? 1 : 0;
  form->K() = gasstand::TemperatureFactor(s.TemperatureRampa);
  // Each case must set this pointer, as it is followed right after the switch. A further flow
  // point needs a case with its own flow, place error and packet list.
  const std::vector<gasstand::PacketHead>* packets = nullptr;
  switch (point) {
    case FlowPoint::Qmax:
      form->Q() = s.Qmax;
      // The two ramps keep their place errors in separate tables, both indexed by the same row n.
      form->E() = ramp1 ? s.PogMax[n] : s.PogMax2[n];
      packets = &meter.QmaxPackets;
      break;
    case FlowPoint::Q02max:
      form->Q() = s.Qmid;
      form->E() = ramp1 ? s.Pog02Max[n] : s.Pog02Max2[n];
      packets = &meter.Q02maxPackets;
      break;
    case FlowPoint::Qmin:
      form->Q() = s.Qmin;
      form->E() = ramp1 ? s.PogMin[n] : s.PogMin2[n];
      packets = &meter.QminPackets;
      break;
  }
  for (const gasstand::PacketHead& packet : *packets) form->AddPacket(packet);
  form->show();
  return form;
}

namespace {

// Gathers the run's settings, its ramp, the start time and the places into one value. The
// protocol, the Excel report and the graph all draw on it, so they describe a run in the same way.
gasstand::ReportRun StandReportRun(TIrbasStend& stand) {
  return gasstand::RunFromStand(stand.Run().run, stand.Run().ramp1, stand.CalibHead().start_time, stand.Places());
}

void ShowReportError(const std::string& text) { foundation::MessageBoxText(text, MB_OK | MB_ICONERROR); }

QTableWidget* ShownRampGrid(TIrbasStend& stand) {
  return stand.PageControl1->currentWidget() == stand.TabSheetRampa1 ? stand.StringGrid1 : stand.StringGrid2;
}

// The report functions ask by column and then row, the reverse of the order item takes. A cell
// without an item reads as empty text. The function keeps only the grid's pointer and must not
// outlive the grid.
gasstand::GridCellText CellsOf(const QTableWidget* grid) {
  return [grid](int column, int row) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text().toStdString() : std::string();
  };
}

}  // namespace

bool pmReportClick(TIrbasStend& stand) {
  const std::string path = DataFolder + kReportInput;
  if (!gasstand::SaveReportInput(path, StandReportRun(stand), false)) {
    // The report program would print an older run's protocol.
    ShowReportError("Не удалось записать файл " + path);
    return false;
  }
  // A missing report program is not reported.
  gasstand::StartReportProgram(ProgramFolder + kReportProgram, path);
  return true;
}

bool Excel1Click(TIrbasStend& stand) {
  const std::string path = ProgramFolder + kExcelTemplate;
  // Checked before Excel is started, so a missing template leaves no empty Excel window behind. A
  // folder of that name does not pass either.
  if (!QFileInfo(U(path)).isFile()) {
    foundation::MessageBoxCaption(kExcelTemplate, "Не найден файл шаблона ...", MB_OK | MB_ICONERROR);
    return false;
  }
  // An exception from any step of the export ends here as a message and a false result, instead of
  // escaping through the menu action that called it.
  try {
    TExcel excel(1);
    excel.Open(1, path);
    excel.SetVisible(true);
    excel.SetSheetName(kStandExcelSheet);
    WriteStandExcelReport(excel, StandReportRun(stand));
    excel.Close(false, "");
  } catch (const std::exception& e) {
    ShowReportError(e.what());
    return false;
  }
  return true;
}

QTabWidget* mAddGraphClick(TIrbasStend& stand) {
  // The window is found again by its object name, so the name set below must stay the same as the
  // one searched for; otherwise each call would make another window.
  auto* window = stand.findChild<QTabWidget*>("KlbGraph");
  if (!window) {
    window = new QTabWidget(&stand);
    foundation::ShowOnTaskbar(window);
    window->setObjectName("KlbGraph");
    window->setWindowTitle(U("Графики калибровки"));
    window->resize(900, 600);
  }
  const gasstand::ReportRun run = StandReportRun(stand);
  gasstand::GraphScale scale;
  // Without a usable scale no page is added, but the window still opens with the pages it already
  // has.
  if (gasstand::CalibrationGraphScale(run, scale)) {
    auto* graph = new TSplineGraph(window);
    // The page is not yet in the window, so count() + 1 is its own number: the first graph is
    // SplineGraph1.
    graph->setObjectName(QString("SplineGraph%1").arg(window->count() + 1));
    for (const gasstand::ReportMeter& m : run.meters) {
      const auto points = gasstand::CalibrationGraphPoints(m);
      // An empty place or a meter without points adds no line, so the graph's names list only
      // meters that have a curve.
      if ((m.serial & 0xFFFFFF) == 0 || points.empty()) continue;
      SLINE* line = graph->AddLine();
      line->Name = radio::BlockIdToText(BLOCK_ID::FromValue(m.serial));
      line->PenWidth = 2;
      for (const auto& [flow, error] : points) line->AddPoint(flow, error);
      SetCalibrationGraphAxes(*line, scale.lower, scale.upper);
    }
    const struct {
      const char* name;
      double sign;
    } limits[] = {{"Макс.", 1.0}, {"Мин.", -1.0}};
    for (const auto& l : limits) {
      SLINE* line = graph->AddLine();
      line->Name = l.name;
      line->Color = 255;
      line->PenWidth = 2;
      // The limits are straight steps; a spline through these points would bend at the corners.
      line->Spline = false;
      line->ShowPoints = false;
      // The limit is 3 % from 0.02 to 1.25 m3/h and 1.5 % from there to 6.0. The flow 1.25 occurs
      // twice to draw the vertical step. The sign mirrors the line, so the lower one runs at -3
      // and then at -1.5.
      for (const auto& [flow, error] : {std::pair{0.02, 3.0}, {1.25, 3.0}, {1.25, 1.5}, {6.0, 1.5}})
        line->AddPoint(flow, error * l.sign);
      SetCalibrationGraphAxes(*line, scale.lower, scale.upper);
    }
    window->addTab(graph, QFileInfo(U(stand.calibration_file)).fileName());
    window->setCurrentWidget(graph);
  }
  // On later calls the window may be hidden or behind others, so it is shown and raised each time.
  window->show();
  window->raise();
  return window;
}

void pmCopyResultsClick(TIrbasStend& stand) {
  const QTableWidget* grid = ShownRampGrid(stand);
  const int row = grid->currentRow();
  // Only the eight place rows can be copied; with no current row, or one past them, the clipboard
  // keeps its content.
  if (row < 0 || row > 7) return;
  CopyTextToClipboard(gasstand::MeterResultsText(CellsOf(grid), row));
}

void pmCopyAllResClick(TIrbasStend& stand) {
  CopyTextToClipboard(gasstand::AllResultsText(CellsOf(ShownRampGrid(stand))));
}

}  // namespace gasstand_ui
