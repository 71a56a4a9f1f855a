/*
 * Adds the menus of a calibration window and carries out their commands: meter writes, settings,
 * reports and exports. Handlers usually find the place or meter in the current row of a grid, ask
 * for a value in a dialog, and hand it to a gasverify function that returns a refusal to show or
 * nothing. Reports and exports gather cell texts from the window into plain structures first and
 * leave the file format to other functions. The window's widgets must exist before the constructor
 * runs, since it hooks into them at once. Radio and ParamsIni may be null, and the handlers check
 * for that.
 */
#include "gasverify/ui/kalib_commands.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/dialog_seam.h"
#include "foundation/excel/excel.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasstand/ui/individual_report.h"
#include "gasverify/ui/kalib_form.h"
#include "gasverify/ui/test_export_form.h"
#include "gasverify/ui/verify_exports_ui.h"
#include "platform/safe_file.h"
#include "radio/packet_format.h"

namespace gasverify_ui {

using foundation::U;
using gasverify::FlowPoint;
using gasverify::kBenchPlaces;
using gasverify::kMid;
using gasverify::kQmax;
using gasverify::kQmin;

namespace {

// The ParamsIni section that holds the valve option, the expected errors and the key fob number.
constexpr char kSection[] = "Kalib";

// A null grid and a cell without an item both read as an empty text, which callers take as
// "nothing there".
std::string Cell(const QTableWidget* grid, int row, int column) {
  const auto* item = grid ? grid->item(row, column) : nullptr;
  return item ? item->text().toStdString() : std::string();
}

// The system's millisecond counter (wraps as a 32-bit tick count does).
uint32_t TickCount() {
  // Starts at the first call, so the value has meaning just as a difference between two calls. The
  // cast wraps after about 49.7 days.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return static_cast<uint32_t>(clock.elapsed());
}

// Compares the full title including the ampersand, so a renamed menu is not found. The caller then
// leaves out that menu's items.
QMenu* FindMenu(QMenuBar* bar, const char* title) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->text() == U(title)) return a->menu();
  return nullptr;
}

// The widget owns the action and lists it in its context menu once the policy is
// ActionsContextMenu. The caller still has to connect it.
QAction* AddItem(QWidget* owner, const char* name, const char* text) {
  auto* action = new QAction(U(text), owner);
  action->setObjectName(name);
  owner->addAction(action);
  return action;
}

DialogAnswer AskText(const std::string& caption, const std::string& prompt, const std::string& value) {
  DialogRequest ask;
  ask.kind = "input";
  ask.caption = caption;
  ask.text = prompt;
  ask.value = value;
  return foundation::RunDialog(ask);
}

}  // namespace

// The valve clock looks at Tick on each call, so a Tick set after construction takes effect too.
// Being a QObject child of the window, this object is deleted with it.
KalibCommands::KalibCommands(TKalib* window, gasverify::MeterRadio* radio)
    : QObject(window), window_(window), radio_(radio), valves_([this] { return Tick ? Tick() : TickCount(); }) {
  setObjectName("KalibCommands");
  InstallMenus();
}

KalibCommands::~KalibCommands() = default;

void KalibCommands::InstallMenus() {
  TKalib& w = *window_;
  // Drops the checked flag that triggered carries, so plain handlers without arguments can be
  // connected.
  auto connect_item = [this](QAction* action, void (KalibCommands::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  // The heard list.
  w.StringGridCnt->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect_item(AddItem(w.StringGridCnt, "pmValueToCnt", "Записать показания в счетчик..."),
               &KalibCommands::pmValueToCntClick);
  connect_item(AddItem(w.StringGridCnt, "pmCorrCnt", "Записать объём коррекции в счетчик..."),
               &KalibCommands::pmCorrCntClick);
  connect_item(AddItem(w.StringGridCnt, "pmWritePCorrCnt", "Записать коэффициент коррекции по давлению..."),
               &KalibCommands::pmWritePCorrCntClick);
  connect_item(AddItem(w.StringGridCnt, "mChangeSerNum", "Изменить серийный номер..."),
               &KalibCommands::mChangeSerNumClick);
  // The place grid.
  w.StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect_item(AddItem(w.StringGrid1, "pmWritePCorr", "Записать коэффициент коррекции по давлению..."),
               &KalibCommands::pmWritePCorrClick);
  connect_item(AddItem(w.StringGrid1, "mPolus", "Ввести число полюсов..."), &KalibCommands::mPolusClick);
  // The corrections grid.
  connect_item(AddItem(w.StringGridCorr, "mSetCorr", "Задать коррекцию"), &KalibCommands::mSetCorrClick);
  connect(w.StringGridCorr, &QTableWidget::cellDoubleClicked, this, [this] { mSetCorrClick(); });
  // The serial range.
  for (QLineEdit* edit : {w.EditFrom, w.EditTo})
    connect(edit, &QLineEdit::editingFinished, this, [this] { EditFromExit(); });

  // "Настройки".
  if (QMenu* settings = FindMenu(w.MainMenu, "&Настройки")) {
    QAction* number = settings->addAction(U("Номер радиобрелка"));
    number->setObjectName("mBrelokNum");
    connect_item(number, &KalibCommands::mBrelokNumClick);
    mOpenClapans = settings->addAction(U("Открывать клапаны перед стартом"));
    mOpenClapans->setObjectName("mOpenClapans");
    mOpenClapans->setCheckable(true);
    // Set before toggled is connected, so restoring the stored state does not write it back.
    // mOpenClapans stays null when the menu is not found, which is why its readers test it.
    mOpenClapans->setChecked(ParamsIni && ParamsIni->ReadBool(kSection, "OpenClapans", false));
    connect(mOpenClapans, &QAction::toggled, this, [](bool on) {
      if (ParamsIni) ParamsIni->WriteBool(kSection, "OpenClapans", on);
    });
    QAction* wait = settings->addAction(U("Ожидаемые погрешности"));
    wait->setObjectName("mWaitPog");
    connect_item(wait, &KalibCommands::mWaitPogClick);
  }
  // "Файл": the exports.
  if (QMenu* file = FindMenu(w.MainMenu, "Файл")) {
    // Each export is inserted before the exit item, which keeps them in table order above it.
    // Without an exit item quit is null, and Qt then appends them.
    QAction* quit = file->findChild<QAction*>("mExit");
    const struct {
      const char* name;
      const char* text;
      void (KalibCommands::*handler)();
    } items[] = {{"mExport", "Экспорт результата в файл CSV", &KalibCommands::mExportClick},
                 {"mResToExcel", "Экспорт результата в Excel", &KalibCommands::mResToExcelClick},
                 {"mGrafExcel", "Открыть график в программе Excel", &KalibCommands::mGrafExcelClick}};
    for (const auto& item : items) {
      auto* action = new QAction(U(item.text), file);
      action->setObjectName(item.name);
      file->insertAction(quit, action);
      connect_item(action, item.handler);
    }
  }
  // "Отчет".
  QAction* report = w.MainMenu->addAction(U("Отчет"));
  report->setObjectName("mProtocol");
  connect_item(report, &KalibCommands::mProtocolClick);

  // The grids' own exports.
  const char* sheet_names[3] = {"Результат Qmax", "Результат 0.2 Qmax", "Результат Qmin"};
  // The grids follow the flow index, so the sheet names must stay in the same order.
  for (int f = 0; f < 3; ++f) {
    QTableWidget* grid = w.ResultGrid[f];
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect_item(AddItem(grid, ("pmSingleReport" + std::to_string(f)).c_str(), "Индивидуальный отчёт..."),
                 &KalibCommands::pmSingleReportClick);
    auto* menu = new QMenu(U("Экспорт"), grid);
    menu->menuAction()->setObjectName(QString("pmExport%1").arg(f));
    connect(menu->addAction(U("в текстовый файл")), &QAction::triggered, this,
            [this, grid] { ExportGridToFile(window_, grid, false); });
    connect(menu->addAction(U("в CSV - файл для Microsoft Excel")), &QAction::triggered, this,
            [this, grid] { ExportGridToFile(window_, grid, true); });
    // The lambda keeps its own copy of the name for use after this loop has ended.
    const std::string sheet = sheet_names[f];
    connect(menu->addAction(U(f == 0 ? "в Excel" : "в Microsoft Ecxel")), &QAction::triggered, this,
            [this, grid, sheet] { ExportGridToExcel(window_, grid, sheet.c_str()); });
    grid->addAction(menu->menuAction());
  }
  w.StringGridAddQmin->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(AddItem(w.StringGridAddQmin, "pmAddToText", "Экспорт в текстовый файл"), &QAction::triggered, this,
          [this] { ExportGridToFile(window_, window_->StringGridAddQmin, false); });
  connect(AddItem(w.StringGridAddQmin, "pmAddToExcel", "Экспорт в Microsoft Excel"), &QAction::triggered, this,
          [this] { ExportGridToFile(window_, window_->StringGridAddQmin, true); });
  // Packet tables are numbered from 1 like the places. Their handlers ask ActivePacketTable when
  // clicked instead of capturing the grid, so they act on the tab that is in front.
  for (int place = 1; place <= kBenchPlaces; ++place) {
    QTableWidget* grid = w.StringGridPacketMin[place];
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(AddItem(grid, "pmMin1Text", "Экспорт в текстовый файл"), &QAction::triggered, this,
            [this] { ExportGridToFile(window_, ActivePacketTable(), false); });
    connect(AddItem(grid, "pm1MinExcel", "Экспорт в CSV - файл для Microsoft Excel"), &QAction::triggered, this,
            [this] { ExportGridToFile(window_, ActivePacketTable(), true); });
    connect(AddItem(grid, "pmMicrosoftEcxel", "Экспорт в Microsoft Ecxel"), &QAction::triggered, this, [this] {
      // The sheet takes the title of the active tab, read at the click.
      const std::string sheet = window_->PageControl2->tabText(window_->PageControl2->currentIndex()).toStdString();
      ExportGridToExcel(window_, ActivePacketTable(), sheet.c_str());
    });
    connect_item(AddItem(grid, "pmPackResults", "Экспорт результатов в буфер обмена"),
                 &KalibCommands::pmPackResultsClick);
  }
}

void KalibCommands::ShowRefusal(const std::string& text) const { foundation::MessageBoxText(text, MB_OK | MB_ICONWARNING); }

void KalibCommands::ShowErrorBox(const std::string& text) const {
  foundation::MessageBoxCaption("Ошибка", text, MB_OK | MB_ICONERROR);
}

// ---- Meter writes ----------------------------------------------------------

bool KalibCommands::SelectedRadioMeter(uint32_t& serial, int& index) const {
  // The row goes back through index, and -1 means nothing is selected. An empty cell or a serial
  // that parses to zero makes the result false, so callers do not go on to write to serial 0.
  index = window_->StringGridCnt->currentRow();
  const std::string text = index < 0 ? std::string() : Cell(window_->StringGridCnt, index, 0);
  if (text.empty()) return false;
  BLOCK_ID id;
  radio::ParseBlockId(id, text.c_str());
  serial = id.Value();
  return serial != 0;
}

void KalibCommands::pmValueToCntClick() {
  uint32_t serial = 0;
  int index = 0;
  if (!SelectedRadioMeter(serial, index)) return;
  const DialogAnswer answer = AskText("Показания счетчика " + radio::BlockIdToText(BLOCK_ID::FromValue(serial)),
                                      "Введите значение в м.куб. ...", "0.0");
  if (answer.button != IDOK) return;
  // Without a radio the route is empty, and the call below gets a null radio, so the reply is left
  // to WriteCounterReading.
  const TTDVE route = radio_ ? radio_->DefaultSendInfo() : TTDVE{};
  if (const auto refusal = gasverify::WriteCounterReading(radio_ && radio_->Present() ? radio_ : nullptr, route,
                                                          serial, answer.value))
    ShowRefusal(refusal->text);
}

void KalibCommands::pmCorrCntClick() {
  uint32_t serial = 0;
  int index = 0;
  // Unlike pmValueToCntClick, this ends quietly before asking when there is no radio or it is not
  // present.
  if (!SelectedRadioMeter(serial, index) || !radio_ || !radio_->Present()) return;
  const DialogAnswer answer = AskText("Изменение объёма коррекции", "Введите значение (литров)...", "0");
  if (answer.button != IDOK) return;
  if (const auto refusal = gasverify::WriteCorrectionVolume(radio_, radio_->DefaultSendInfo(), serial, answer.value))
    ShowRefusal(refusal->text);
}

void KalibCommands::pmWritePCorrCntClick() {
  uint32_t serial = 0;
  int index = 0;
  if (!SelectedRadioMeter(serial, index)) return;
  // A meter from the heard list has no place on the bench, so the radio's default route is used.
  PressureCorrection(radio_ ? radio_->DefaultSendInfo() : TTDVE{}, serial);
}

void KalibCommands::pmWritePCorrClick() {
  const int n = window_->StringGrid1->currentRow();
  // Row 0 is the title row; places are rows 1 to kBenchPlaces.
  if (n < 1 || n > kBenchPlaces) return;
  const std::string text = Cell(window_->StringGrid1, n, 1);
  if (text.empty()) return;
  BLOCK_ID id;
  radio::ParseBlockId(id, text.c_str());
  // A placed meter is written over the route kept in its bench row, not over the default one.
  PressureCorrection(window_->Bench().Row(n).route, id.Value());
}

// The common end of both pressure commands, which differ in where the serial and the route come
// from. Nothing is written unless the dialog is accepted.
void KalibCommands::PressureCorrection(const TTDVE& route, uint32_t serial) {
  TFormIrbasP dialog(window_);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  if (const auto refusal = gasverify::WritePressureCorrection(radio_ && radio_->Present() ? radio_ : nullptr, route,
                                                              serial, dialog.P))
    ShowRefusal(refusal->text);
}

void KalibCommands::mChangeSerNumClick() {
  // The row number also serves as the index into the window's table in ChangeMeterSerial, so the
  // grid and the table must keep the same order.
  const int index = window_->StringGridCnt->currentRow();
  const std::string present = index < 0 ? std::string() : Cell(window_->StringGridCnt, index, 0);
  if (present.empty()) return;
  // The present number is offered as the starting text. Cancelling or clearing it changes nothing.
  const DialogAnswer answer = AskText("Изменение номера счетчика", "Введите новый номер...", present);
  if (answer.button != IDOK || answer.value.empty()) return;
  if (const auto refusal = gasverify::ChangeMeterSerial(radio_, window_->Table(), index, answer.value)) {
    ShowRefusal(refusal->text);
    return;
  }
  // The change was made in the table behind the grid, so the visible part is asked to repaint.
  window_->StringGridCnt->viewport()->update();
}

void KalibCommands::mPolusClick() {
  const int n = window_->StringGrid1->currentRow();
  if (n < 1 || n > kBenchPlaces) return;
  const DialogAnswer answer =
      AskText("Число полюсов на 1.2 дм3", "Введите количество полюсов 1-6...", std::to_string(window_->Bench().Poles(n)));
  if (answer.button != IDOK) return;
  // The poles scale every correction written to the meter: a number
  // outside 1..6 is refused, never taken.
  const auto poles = foundation::ReadFieldInteger(answer.value, 1, 6);
  if (!poles) return ShowRefusal(foundation::FieldRangeMessage(answer.value, 1, 6));
  window_->Bench().SetPoles(n, static_cast<int>(*poles));
}

void KalibCommands::mSetCorrClick() {
  const int n = window_->StringGridCorr->currentRow();
  if (n < 1 || n > kBenchPlaces) return;
  // A reference into the bench, so the restore further down changes the same row that
  // SetCorrection has written.
  gasverify::BenchRow& row = window_->Bench().Row(n);
  TFGazCor dialog(window_);
  dialog.setWindowTitle(U("Коррекция счетчика газа"));
  dialog.EditMin->setText(U(row.corrections[kQmin]));
  dialog.EditMid->setText(U(row.corrections[kMid]));
  dialog.EditMax->setText(U(row.corrections[kQmax]));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // Taken after the dialog closes and before the first SetCorrection, so these copies hold the
  // last complete state. The typed flags are saved with the texts because the two belong together.
  const std::array<std::string, 3> before = row.corrections;
  const std::array<bool, 3> typed_before = row.corrections_typed;
  const std::pair<FlowPoint, QLineEdit*> edits[3] = {
      {kQmax, dialog.EditMax}, {kMid, dialog.EditMid}, {kQmin, dialog.EditMin}};
  // The largest flow goes first and the first refusal ends the loop. If Qmax is taken and the
  // middle one refused, both go back to their old texts and Qmin is not tried.
  for (const auto& [flow, edit] : edits) {
    if (const auto refusal = window_->Bench().SetCorrection(n, flow, edit->text().toStdString())) {
      // All three or none: a refused one keeps the row as it was.
      row.corrections = before;
      row.corrections_typed = typed_before;
      ShowRefusal(*refusal);
      break;
    }
  }
  // Runs after success and refusal alike, so the grid shows what the row now holds.
  window_->ShowRows();
}

void KalibCommands::mWaitPogClick() {
  // Keys, values and edit fields share the order minimum, middle, maximum; the loops below rely on
  // it.
  const char* keys[3] = {"WaitQmin", "WaitQmid", "WaitQmax"};
  std::array<double, 3> wait{0.5, 0.5, 0.5};
  for (int i = 0; i < 3; ++i) {
    // A missing ParamsIni, or a stored text that is unreadable or outside -100..100, leaves the
    // default of 0.5 for that flow.
    const auto v = ParamsIni ? foundation::ReadFieldDecimal(ParamsIni->ReadString(kSection, keys[i], "0.5"), -100, 100)
                             : std::nullopt;
    if (v) wait[i] = *v;
  }
  TFGazCor dialog(window_);
  dialog.setWindowTitle(U("Ожидаемые погрешности (для расчета коррекции)"));
  dialog.GroupBoxQmin->setTitle(U("На минимальном расходе"));
  dialog.GroupBoxQmid->setTitle(U("На среднем расходе"));
  dialog.GroupBoxQmax->setTitle(U("На максимальном расходе"));
  QLineEdit* edits[3] = {dialog.EditMin, dialog.EditMid, dialog.EditMax};
  for (int i = 0; i < 3; ++i) edits[i]->setText(U(FormatFloat2(static_cast<float>(wait[i]))));
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  // All three are checked before the first is stored, so a refusal on the last field leaves the
  // settings as they were.
  std::array<double, 3> typed{};
  for (int i = 0; i < 3; ++i) {
    const std::string text = edits[i]->text().toStdString();
    const auto v = foundation::ReadFieldDecimal(text, -100, 100);
    if (!v) return ShowRefusal(foundation::FieldRangeMessage(text, -100, 100, 2));
    typed[i] = *v;
  }
  if (!ParamsIni) return;
  for (int i = 0; i < 3; ++i) ParamsIni->WriteString(kSection, keys[i], FormatFloat2(static_cast<float>(typed[i])));
}

void KalibCommands::RefillHeardList() {
  window_->ShowHeardMeters();
}

void KalibCommands::EditFromExit() {
  // Runs when editing of either limit ends and always applies both fields as a pair. The heard
  // list is rebuilt just when the new range removed meters.
  const gasverify::AppliedSerialRange applied =
      gasverify::ApplySerialRange(window_->Table(), window_->shown_range_, window_->EditFrom->text().toStdString(),
                                  window_->EditTo->text().toStdString());
  if (applied.refusal) return ShowRefusal(applied.refusal->text);
  if (applied.removed > 0) RefillHeardList();
}

// ---- Key fob and valves ----------------------------------------------------

void KalibCommands::mBrelokNumClick() {
  // The prompt tells the user that 0 accepts any key fob, so 0 is an ordinary value here and not a
  // cancel.
  const DialogAnswer answer =
      AskText("Номер брелка", "Введите номер брелка (0-любой)...", std::to_string(window_->key_fob_number_));
  if (answer.button != IDOK) return;
  std::string refusal;
  // A refused text leaves the stored number, the settings and the menu mark untouched.
  const auto number = gasverify::ReadKeyFobNumber(answer.value, &refusal);
  if (!number) return ShowRefusal(refusal);
  window_->key_fob_number_ = *number;
  if (ParamsIni) ParamsIni->WriteString(kSection, "BrelokNum", std::to_string(*number));
  // Entering a number also turns on the use of the key fob.
  window_->mUseBrelok->setChecked(true);
}

void KalibCommands::PlacedMeterPacket(int place, std::span<const uint8_t> packet, const TTDVE& route) {
  // Packets are passed to the valves just while the option is ticked; it is read for each packet,
  // so a change applies from the next one.
  if (!mOpenClapans || !mOpenClapans->isChecked()) return;
  valves_.OpenValve(place, packet, route, radio_);
}

bool KalibCommands::ValvesReady() const {
  // Has one spare slot because places count from 1; slot 0 stays false. A place counts as occupied
  // when its serial cell is not empty.
  std::array<bool, kBenchPlaces + 1> placed{};
  for (int n = 1; n <= kBenchPlaces; ++n) placed[n] = !Cell(window_->StringGrid1, n, 1).empty();
  return gasverify::ValvesReady(mOpenClapans && mOpenClapans->isChecked(), placed, valves_);
}

// ---- Reports ---------------------------------------------------------------

gasverify::HandoverSheet KalibCommands::ProtocolSheet() const {
  // Copies the texts as the window shows them, so the report carries the same rounding and the
  // same empty fields as the screen. The flow index f runs over the same order as ResultGrid.
  const TKalib& w = *window_;
  gasverify::HandoverSheet s;
  s.verification = w.IsVerificationMode();
  s.rampa = w.EditRampa->text().toStdString();
  s.number = w.EditNumber->text().toStdString();
  s.press = w.EditPress->text().toStdString();
  s.temperature = w.EditTemp->text().toStdString();
  s.surname = w.EditSurname->text().toStdString();
  s.humidity = w.EditHumidity->text().toStdString();
  s.meter_type = w.EditCntType->text().toStdString();
  for (int f = 0; f < 3; ++f) {
    s.reference_labels[f] = w.LabelQ[f]->text().toStdString();
    // The start labels are the even entries 0, 2 and 4, one for each flow.
    s.start_labels[f] = w.run_times_[2 * f];
    s.tolerance[f] = w.PresentTolerances().At(static_cast<FlowPoint>(f));
  }
  s.status_file = w.StatusFile ? w.StatusFile->text().toStdString() : std::string();
  s.mid_01 = w.UseMid01();
  s.qmax = w.QmaxValue();
  s.mid_flow = w.MidFlowRate();
  s.min_flow = w.MinFlowRate();
  for (int n = 1; n <= kBenchPlaces; ++n) {
    gasverify::HandoverPlace& p = s.places[n];
    p.serial = Cell(w.StringGrid1, n, 1);
    for (int f = 0; f < 3; ++f) {
      for (int c = 0; c < 5; ++c) p.result[f][c] = Cell(w.ResultGrid[f], n, c);
      // The smallest flow keeps its details in a grid of its own; the other two come from
      // StringGridAdd. Columns 1 and 3 mean the same in both.
      const QTableWidget* detail = f == kQmin ? w.StringGridAddQmin : w.StringGridAdd[f];
      p.detail_correction[f] = Cell(detail, n, 1);
      p.detail_temperature[f] = Cell(detail, n, 3);
    }
    p.qmin_refined_error = Cell(w.StringGridAddQmin, n, 17);
    p.passed = w.IsMeterPassed(n);
  }
  return s;
}

void KalibCommands::mProtocolClick() {
  // In the individual mode this menu item makes the report of one meter instead of the whole
  // bench.
  if (window_->IsIndividual()) return pmSingleReportClick();
  const std::string path = DataFolder + "NJournals.ini";
  window_->ShowStatus("Имя файла отчёта: " + path);
  int error = 0;
  // The file has to be written before the report program starts, since that program is given its
  // path. A failed write shows the system's error text and stops here.
  if (!gasverify::WriteHandoverFile(path, gasverify::ProtocolKeys(ProtocolSheet()), &error))
    return ShowErrorBox("Не удалось записать файл " + path + ": " + std::strerror(error));
  if (const auto missing = gasverify::StartReportProgram(ProgramFolder + "NTabler1.exe", path)) ShowErrorBox(*missing);
}

void KalibCommands::pmSingleReportClick() {
  TKalib& w = *window_;
  int n = -1;
  // The first grid with a row below the title selected decides the place: the three result grids
  // in flow order, then the place grid. With row 4 current in the second grid and row 2 in the
  // last, place 4 is taken.
  for (QTableWidget* grid : {w.ResultGrid[0], w.ResultGrid[1], w.ResultGrid[2], w.StringGrid1})
    if (n < 1 && grid->currentRow() >= 1) n = grid->currentRow();
  if (n < 1 || n > kBenchPlaces || Cell(w.StringGrid1, n, 1).empty()) return;
  const std::string path = DataFolder + "NTabler4.ini";
  // Stored before the dialog opens, so the flows are kept even if it is cancelled. They are worked
  // out from place 1, whichever place is reported.
  if (ParamsIni) {
    std::array<double, 3> flows{};
    for (int f = 0; f < 3; ++f) {
      const FlowPoint flow = static_cast<FlowPoint>(f);
      // A flow held by the window wins when it is above zero; otherwise the bench's measured flow
      // is used.
      const double packets = w.rashod_[f] > 0 ? w.rashod_[f] : w.Bench().MeasuredFlow(flow);
      flows[f] = gasverify::RunFlowRate(packets, Cell(w.ResultGrid[f], 1, 4), w.test_len_[f],
                                        w.PlaceReferenceVolume(flow, 1));
    }
    gasverify::StoreReportFlows(*ParamsIni, flows);
  }
  gasstand_ui::TFormIndividualReport dialog(window_);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  gasverify::IndividualReport r;
  r.start_time = w.Bench().StartTime();
  r.serial = Cell(w.StringGrid1, n, 1);
  r.meter_type = w.EditCntType->text().toStdString();
  r.temperature = w.EditTemp->text().toStdString();
  r.press = w.EditPress->text().toStdString();
  r.humidity = w.EditHumidity->text().toStdString();
  r.mid_01 = w.UseMid01();
  for (int f = 0; f < 3; ++f) {
    const FlowPoint flow = static_cast<FlowPoint>(f);
    // Here the reference volume is that of the reported place n, unlike the flows above.
    r.reference[f] = w.PlaceReferenceVolume(flow, n);
    for (int c = 0; c < 5; ++c) r.result[f][c] = Cell(w.ResultGrid[f], n, c);
    r.tolerance[f] = w.PresentTolerances().At(flow);
  }
  int error = 0;
  // ParamsIni goes along with the collected values, and by now it holds the flows stored above. As
  // in mProtocolClick, the report program is started after a successful write.
  if (!gasverify::WriteHandoverFile(path, gasverify::IndividualReportKeys(r, ParamsIni), &error))
    return ShowErrorBox("Не удалось записать файл " + path + ": " + std::strerror(error));
  if (const auto missing = gasverify::StartReportProgram(ProgramFolder + "NTabler4.exe", path)) ShowErrorBox(*missing);
}

// ---- Exports ---------------------------------------------------------------

gasverify::ResultsExport KalibCommands::Results() const {
  const TKalib& w = *window_;
  gasverify::ResultsExport r;
  gasverify::GasTestSheet& s = r.sheet;
  for (int n = 1; n <= kBenchPlaces; ++n) {
    s.serial[n] = Cell(w.StringGrid1, n, 1);
    // Each triple runs minimum, middle, maximum. The error at the smallest flow comes from column
    // 17 of its detail grid, the same cell that ProtocolSheet puts in qmin_refined_error, and not
    // from the result grid.
    s.errors[n] = {Cell(w.StringGridAddQmin, n, 17), Cell(w.ResultGrid[kMid], n, 4), Cell(w.ResultGrid[kQmax], n, 4)};
    // Columns 6, 5 and 4 are read backwards to keep that order.
    s.corrections[n] = {Cell(w.StringGrid1, n, 6), Cell(w.StringGrid1, n, 5), Cell(w.StringGrid1, n, 4)};
    r.passed[n] = w.IsMeterPassed(n);
  }
  // Also reversed: run_times_ starts with the largest flow, the sheet with the smallest.
  s.starts = {w.run_times_[4], w.run_times_[2], w.run_times_[0]};
  s.rampa = w.EditRampa->text().toStdString();
  s.temperature = w.EditTemp->text().toStdString();
  s.number = w.EditNumber->text().toStdString();
  s.operator_name = w.EditSurname->text().toStdString();
  return r;
}

void KalibCommands::mExportClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.caption = "Экспорт данных в CSV файл";
  ask.text = "Файл экспорта (*.csv)|*.csv";
  ask.value = "csv";
  const DialogAnswer answer = foundation::RunDialog(ask);
  // A cancelled dialog and an empty path both end without a message.
  if (answer.button != IDOK || answer.value.empty()) return;
  const std::string path = answer.value;
  if (!sys::WriteFileAtomically(path, gasverify::ResultsCsvBytes(Results())))
    return ShowErrorBox("Не удается открыть файл для записи...\n" + path);
  foundation::MessageBoxCaption(path, "Отчет сохранен в виде файла \nдля Microsoft Excel...", MB_OK);
  DialogRequest open;
  open.caption = path;
  open.text = "Открыть сохраненный файл ?";
  open.flags = MB_YESNO | MB_ICONQUESTION;
  // The question comes after the file is complete on disk, and any answer but yes leaves it
  // unopened.
  if (foundation::RunDialog(open).button == IDYES) OpenFileInViewer(path);
}

// Takes the same Results() as the CSV export, so both carry the same values.
void KalibCommands::mResToExcelClick() { WriteResultsWorkbook(Results(), window_->IsVerificationMode(), ""); }

void KalibCommands::mGrafExcelClick() {
  const std::string template_file = ProgramFolder + "GazTemplate.xls";
  std::error_code ec;
  // The overload with an error code does not throw, so a missing or unreadable template ends in
  // the message before Excel is started.
  if (!std::filesystem::is_regular_file(template_file, ec))
    return ShowErrorBox("Не найден файл шаблона ...\nGazTemplate.xls");
  const gasverify::ResultsExport r = Results();
  // The Excel calls sit in one try block, so an exception from any step becomes a message instead
  // of leaving the menu handler. Cells written before it are not undone here.
  try {
    TExcel excel(1);
    excel.Open(1, template_file);
    excel.SetVisible(true);
    excel.SetSheetName("Испытание Ирбас-УВ");
    for (int n = 1; n <= kBenchPlaces; ++n) {
      // Place 3 puts its serial at 31, 17 and its errors, smallest flow first, at 32, 10 to 34,
      // 10. These positions belong to the template and have to change along with it.
      excel.WriteTextCell(28 + n, 17, r.sheet.serial[n], -1, false);
      for (int i = 0; i < 3; ++i) {
        std::string e = r.sheet.errors[n][i];
        // A flow without a result leaves the template's cell as it is instead of writing a number.
        if (e.empty()) continue;
        excel.WriteNumberCell(32 + i, 7 + n, PointToComma(e), -1, false);
      }
    }
    excel.Close(false, "");
  } catch (const std::exception& e) {
    ShowErrorBox(std::string("Не удалось записать книгу: ") + e.what());
  }
}

void KalibCommands::mFilesExportClick() {
  TExportKlb dialog(window_);
  dialog.start_folder = export_folder_;
  dialog.verification = window_->IsVerificationMode();
  if (foundation::ExecModal(dialog) != QDialog::Accepted || dialog.chosen_file.empty()) return;
  // Remembered for the next opening of the dialog. After a cancel or with no chosen file the old
  // folder stays.
  export_folder_ = std::filesystem::path(dialog.chosen_file).parent_path().string();
}

QTableWidget* KalibCommands::ActivePacketTable() const {
  const int i = window_->PageControl2->currentIndex();
  // Tabs count from 0 and tables from 1, so tab 0 gives table 1. With no tab selected the index is
  // -1 and the result is null.
  return i >= 0 && i < kBenchPlaces ? window_->StringGridPacketMin[i + 1] : nullptr;
}

void KalibCommands::pmPackResultsClick() {
  const QTableWidget* grid = ActivePacketTable();
  if (!grid) return;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header;
  for (int c = 0; c < grid->columnCount(); ++c) {
    const auto* item = grid->horizontalHeaderItem(c);
    // A column without a header item still adds an empty text, so the header is as long as the
    // rows below it.
    header.push_back(item ? item->text().toStdString() : std::string());
  }
  // The header goes in as the first row, ahead of the data.
  rows.push_back(header);
  for (int r = 0; r < grid->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < grid->columnCount(); ++c) row.push_back(Cell(grid, r, c));
    rows.push_back(row);
  }
  CopyTextToClipboard(gasverify::PacketTableClipboardText(rows));
}

}  // namespace gasverify_ui
