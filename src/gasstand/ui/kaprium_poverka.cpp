/*
 * Runs the compensation window from opening to close and links it to the stand window.
 * OpenCompensation creates the window when there is none, feeds it the serials of the shown ramp
 * and raises it; later each measured error arrives through PointErrorMeasured. Values live in the
 * model, and the grid is only a picture of it: a change goes to the model first and ShowRow then
 * redraws the row. Confirming applies the model's ending to the stand before the window closes,
 * while cancelling just closes. Either way closeEvent keeps the check boxes and the reference
 * errors, and the destructor clears the shared pointer.
 */
#include "gasstand/ui/kaprium_poverka.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/grid_export.h"
#include "gasstand/shown_number.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_grid_export.h"
#include "platform/process.h"

namespace gasstand_ui {

using foundation::U;
using gasstand::CompensationModel;

// Null while no window exists. OpenCompensation sets it and the destructor clears it, so the
// stand's functions test it before each use.
TKapriumPoverka* KapriumPoverka = nullptr;

namespace {

// The bound is used with both signs, by the arrows and by the final check in EditValue, so both
// accept the same range.
constexpr double kLargestPercent = CompensationModel::kLargestEtalonError;
// Indexed by the flow's place within a group of three columns. The trailing space separates the
// name from the serial that CellDblClick appends for the dialog's title.
const char* const kFlowNames[3] = {"QMax ", "0,2 QMax ", "QMin "};

}  // namespace

TFormProc::TFormProc(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName("FormProc");
  auto* row = new QHBoxLayout(this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  row->addWidget(Edit1);
  // Four arrows come out, named UpDown1Up, UpDown1Down, UpDown2Up and UpDown2Down: 1 is the step
  // 0.1 and 2 is 0.01. Comparing the step with 0.1 is exact here because both come from the same
  // literal.
  for (const double step : {0.1, 0.01}) {
    for (const bool up : {true, false}) {
      auto* arrow = new QToolButton(this);
      arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
      arrow->setObjectName(QString("UpDown%1%2").arg(step == 0.1 ? 1 : 2).arg(up ? "Up" : "Down"));
      connect(arrow, &QToolButton::clicked, this, [this, step, up] { UpDownClick(up ? step : -step); });
      row->addWidget(arrow);
    }
  }
  ButtonOK = new QPushButton(U("OK"), this);
  ButtonOK->setDefault(true);
  // The result code is what EditValue compares with; any other code counts as a cancel. The text
  // is not checked here but by EditValue after the dialog has ended.
  connect(ButtonOK, &QPushButton::clicked, this, [this] { done(kModalOk); });
  row->addWidget(ButtonOK);
}

void TFormProc::UpDownClick(double step) {
  // A text that is no number of the field stays for the operator to mend.
  const auto value = foundation::ReadFieldDecimal(Edit1->text().trimmed().toStdString(), -kLargestPercent, kLargestPercent);
  if (!value) return;
  // The sum is written back as text with two decimals, so the next click starts from the shown
  // value: 0.25 with the down arrow of 0.1 becomes 0.15.
  Edit1->setText(U(gasstand::ShownNumber(*value + step, 2)));
}

// The mode is fixed for the window's life: it goes into the model and picks the titles here.
// Widgets are built before the saved form is loaded and the rows are drawn, since both work on
// them.
TKapriumPoverka::TKapriumPoverka(TIrbasStend* stand, bool place_errors)
    : QWidget(stand, Qt::Window | Qt::WindowStaysOnTopHint), stand_(stand), model_(place_errors) {
  setObjectName("KapriumPoverka");
  // Closing destroys the window together with its model, so marks and results do not survive to
  // the next opening. What must last is written in closeEvent.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(U(place_errors ? "Определение погрешностей места" : "Режим определения компенсации атмосферного давления"));
  resize(805, 384);
  auto* outer = new QVBoxLayout(this);
  LabelHeader = new QLabel(U(place_errors ? "Калибровка стенда KAPRIUM" : "Компенсация атмосферного давления"), this);
  LabelHeader->setObjectName("LabelHeader");
  LabelHeader->setFixedHeight(45);
  LabelHeader->setAlignment(Qt::AlignCenter);
  LabelHeader->setStyleSheet("background-color: black; color: white; font-size: 18pt;");
  outer->addWidget(LabelHeader);
  HeaderControlInfo = new QWidget(this);
  HeaderControlInfo->setObjectName("HeaderControlInfo");
  const char* const group_titles[4] = {"Место", "Эталон, %", "Ошибка, %",
                                       place_errors ? "Погрешность места, %" : "Компенсация давления, %"};
  // The titles are in no layout; FitInfoGroups places them by hand over the columns, and therefore
  // the holder needs the fixed height set below.
  for (size_t g = 0; g < InfoGroups.size(); ++g) {
    InfoGroups[g] = new QLabel(U(group_titles[g]), HeaderControlInfo);
    InfoGroups[g]->setAlignment(Qt::AlignCenter);
    InfoGroups[g]->setFrameShape(QFrame::StyledPanel);
  }
  HeaderControlInfo->setFixedHeight(InfoGroups[0]->sizeHint().height() + 4);
  outer->addWidget(HeaderControlInfo);
  StringGrid1 = new QTableWidget(CompensationModel::kRows, CompensationModel::kColumns, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({U("№пп"), U("Устан."), U("Сер. ном."), U("QMax"), U("0,2 QMax"), U("QMin"),
                                          U("QMax"), U("0,2 QMax"), U("QMin"), U("QMax"), U("0,2 QMax"), U("QMin")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  const int widths[] = {44, 54, 74, 69, 70, 68, 70, 68, 70, 69, 68, 68};
  for (int c = 0; c < CompensationModel::kColumns; ++c) StringGrid1->setColumnWidth(c, widths[c]);
  // Connected after the starting widths are set, so the titles are fitted once by the direct call
  // below and afterwards whenever a column is resized.
  connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { FitInfoGroups(); });
  FitInfoGroups();
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { CellDblClick(row, column); });
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  const struct {
    const char* name;
    const char* text;
    int column;
  } references[] = {{"pmEtalonQMax", "Ввести значение эталона QMax", 3},
                    {"pmEtalon02QMax", "Ввести значение эталона 0,2 QMax", 4},
                    {"pmEtalonQMin", "Ввести значение эталона QMin", 5}};
  const struct {
    const char* name;
    const char* text;
    void (TKapriumPoverka::*handler)();
  } exports[] = {{"pmExcel", "Экспорт в Microsoft Excel", &TKapriumPoverka::pmExcelClick},
                 {"pmCsv", "Экспорт в CSV - файл для Microsoft Excel", &TKapriumPoverka::pmCsvClick},
                 {"pmText", "Экспорт в текстовый файл", &TKapriumPoverka::pmTextClick}};
  for (const auto& e : exports) {
    auto* action = new QAction(U(e.text), StringGrid1);
    action->setObjectName(e.name);
    StringGrid1->addAction(action);
    // The handler is copied because the table of exports is local to the constructor and is gone
    // by the time the action is triggered.
    const auto handler = e.handler;
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  }
  auto separator = [this] {
    auto* line = new QAction(StringGrid1);
    line->setSeparator(true);
    StringGrid1->addAction(line);
  };
  separator();
  for (const auto& r : references) {
    auto* action = new QAction(U(r.text), StringGrid1);
    action->setObjectName(r.name);
    StringGrid1->addAction(action);
    const int column = r.column;
    // The menu entry takes the column from the table and the row from the grid's current cell.
    // With no current cell the row is -1, which CellDblClick turns away.
    connect(action, &QAction::triggered, this, [this, column] { CellDblClick(StringGrid1->currentRow(), column); });
  }
  separator();
  auto* log = new QAction(U("Просмотр журнала"), StringGrid1);
  log->setObjectName("pmLog");
  StringGrid1->addAction(log);
  connect(log, &QAction::triggered, this, [this] { pmLogClick(); });
  outer->addWidget(StringGrid1, 1);
  auto* bottom = new QHBoxLayout;
  auto check = [&](const char* name, const char* text, const char* key, bool on) {
    auto* box = new QCheckBox(U(text), this);
    box->setObjectName(name);
    // Without a settings file the given default applies: the leak test off, the three flows on.
    // The keys must stay equal to those written in closeEvent, or a choice would not come back.
    box->setChecked(ParamsIni ? ParamsIni->ReadBool("KapriumPoverka", key, on) : on);
    bottom->addWidget(box);
    return box;
  };
  CheckBoxHerm = check("CheckBoxHerm", "Выполнять проверку герметичности", "Herm", false);
  CheckBoxQMax = check("CheckBoxQMax", "Выполнять на расходе QMax", "QMax", true);
  CheckBoxQMid = check("CheckBoxQMid", "Выполнять на расходе 0.2 QMax", "QMid", true);
  CheckBoxQMin = check("CheckBoxQMin", "Выполнять на расходе QMin", "QMin", true);
  ButtonCancel = new QPushButton(U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { close(); });
  ButtonOK = new QPushButton(U(place_errors ? "Калибровка завершена" : "Компенсация завершена"), this);
  ButtonOK->setObjectName("ButtonOK");
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  bottom->addWidget(ButtonCancel);
  bottom->addWidget(ButtonOK);
  outer->addLayout(bottom);
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
  for (int row = 0; row < CompensationModel::kRows; ++row) ShowRow(row);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  // The timer is a child of the window and stops with it, so no tick can reach a destroyed header.
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

TKapriumPoverka::~TKapriumPoverka() {
  // The comparison keeps the pointer intact if it already names another window.
  if (KapriumPoverka == this) KapriumPoverka = nullptr;
}

// Group g spans columns 3g to 3g+2, and each title starts where the one before ended. With the
// starting widths the first is 44+54+74 = 172 wide, so the second begins 172 pixels after the
// grid's frame and is 69+70+68 = 207 wide. Another column order or count would need this
// arithmetic changed.
void TKapriumPoverka::FitInfoGroups() {
  const QHeaderView* header = StringGrid1->horizontalHeader();
  int x = StringGrid1->frameWidth();
  for (size_t g = 0; g < InfoGroups.size(); ++g) {
    int width = 0;
    for (int c = static_cast<int>(g) * 3; c < static_cast<int>(g) * 3 + 3; ++c) width += header->sectionSize(c);
    InfoGroups[g]->setGeometry(x, 0, width, HeaderControlInfo->height());
    x += width;
  }
}

std::string TKapriumPoverka::EtalonPath() const { return DataFolder + "Etalon.ini"; }

// Expects a row within the grid; callers taking a place from outside check it first. Every cell
// gets a new item, and the grid deletes the old one, so the tint of a row no longer marked
// disappears without being reset.
void TKapriumPoverka::ShowRow(int row) {
  for (int c = 0; c < CompensationModel::kColumns; ++c) {
    const std::string text = model_.Cell(c, row);
    auto* item = new QTableWidgetItem(U(text));
    // The mark is a picture without text, so the exports carry none.
    if (c == 1)
      item->setIcon(style()->standardIcon(model_.Marked(row) ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
    item->setTextAlignment(Qt::AlignCenter);
    // The number column is left plain, and so are empty cells, so in a marked row the tint shows
    // which values are present.
    if (c > 0 && model_.Marked(row) && !text.empty()) item->setBackground(QColor(0xDF, 0xEF, 0xFF));
    StringGrid1->setItem(row, c, item);
  }
}

// The reference file is opened anew for each call and handed to the model along with the serial. A
// refusal is shown to the operator, and the row is redrawn after it too, so the grid shows
// whatever the model holds then.
void TKapriumPoverka::SetPlaceSerial(int place, uint32_t serial) {
  TFastIniFile etalons(EtalonPath());
  std::string refusal;
  if (!model_.SetPlaceSerial(place, serial, &etalons, &refusal))
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
  if (place >= 0 && place < CompensationModel::kRows) ShowRow(place);
}

// The place goes to the model unchecked, and the range test here only protects the redraw.
void TKapriumPoverka::SetError(int flow, int place, double error) {
  model_.SetError(flow, place, error);
  if (place >= 0 && place < CompensationModel::kRows) ShowRow(place);
}

void TKapriumPoverka::ClearResults() {
  model_.ClearResults();
  for (int row = 0; row < CompensationModel::kRows; ++row) ShowRow(row);
}

bool TKapriumPoverka::LeakTestEnabled() const { return CheckBoxHerm->isChecked(); }
// Flow 0 is QMax, 1 is 0.2 QMax, and any other number reads the QMin box.
bool TKapriumPoverka::FlowEnabled(int flow) const {
  return (flow == 0 ? CheckBoxQMax : flow == 1 ? CheckBoxQMid : CheckBoxQMin)->isChecked();
}

// The value is both input and result: it is changed only when true is returned, so a caller can
// pass a cell's text and drop it on false. An empty cell opens with zero. Accepted text is
// rewritten with two decimals, so the cell has the same form however it was typed.
bool TKapriumPoverka::EditValue(const std::string& caption, std::string& value) {
  TFormProc dialog(this);
  dialog.setWindowTitle(U(caption));
  dialog.Edit1->setText(U(value.empty() ? gasstand::ShownNumber(0.0, 2) : value));
  if (foundation::ExecModal(dialog) != kModalOk) return false;
  const std::string typed = dialog.Edit1->text().trimmed().toStdString();
  const auto number = foundation::ReadFieldDecimal(typed, -kLargestPercent, kLargestPercent);
  if (!number) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(typed, -kLargestPercent, kLargestPercent, 2),
                               MB_OK | MB_ICONWARNING);
    return false;
  }
  value = gasstand::ShownNumber(*number, 2);
  return true;
}

// The column decides the action: the mark, a reference error or a result. The other columns, the
// row number and the measured errors, change nothing and the row is merely redrawn.
void TKapriumPoverka::CellDblClick(int row, int column) {
  if (row < 0 || row >= CompensationModel::kRows) return;
  const std::string serial = model_.Cell(CompensationModel::kSerial, row);
  if (column == 1 || column == 2) {
    model_.ToggleMark(row);
  } else if (column >= CompensationModel::kReference && column < CompensationModel::kMeasured) {
    std::string value = model_.Cell(column, row);
    if (EditValue(std::string("Эталон ") + kFlowNames[column - CompensationModel::kReference] + serial, value))
      model_.SetCell(column, row, value);
    // A reference enters into the place's result, hence the recalculation. It runs after a
    // cancelled dialog as well. A result typed by hand in the branch below is stored with no
    // recalculation after it.
    model_.RecalcPlace(row);
  } else if (column >= CompensationModel::kResult) {
    std::string value = model_.Cell(column, row);
    const char* head = model_.PlaceErrors() ? "Погр. места " : "Компенсация ";
    if (EditValue(head + std::string(kFlowNames[column - CompensationModel::kResult]) + serial, value))
      model_.SetCell(column, row, value);
  }
  ShowRow(row);
}

// The flow boxes are read at this moment and tell the model which flows to end. The ending must be
// applied before close, which leads to the deletion of the window and its model. Without a stand
// only the heading is logged.
void TKapriumPoverka::ButtonOKClick() {
  const std::string path = DataFolder + "Компенсация.txt";
  // The day as the user writes it short, the time with its seconds.
  const QDateTime now = QDateTime::currentDateTime();
  std::string lines = gasstand::CompensationLogHeading(
      (QLocale::system().toString(now.date(), QLocale::ShortFormat) + " " + now.time().toString("HH:mm:ss"))
          .toStdString());
  if (stand_) {
    const gasstand::CompensationModel::Ending ending =
        model_.End({CheckBoxQMax->isChecked(), CheckBoxQMid->isChecked(), CheckBoxQMin->isChecked()});
    gasstand::ApplyCompensationEnding(ending, stand_->Run().ramp1, stand_->Store().settings);
    lines += ending.log;
  }
  // A log that cannot be written loses its lines; the corrections stand.
  gasstand::AppendCompensationLog(path, lines);
  close();
}

void TKapriumPoverka::pmExcelClick() { ExportGridToExcelWithHeader(this, StringGrid1, ""); }
void TKapriumPoverka::pmCsvClick() { ExportGridToFile(this, StringGrid1, true); }
void TKapriumPoverka::pmTextClick() { ExportGridToFile(this, StringGrid1, false); }

bool TKapriumPoverka::pmLogClick() {
  const std::string path = DataFolder + "Компенсация.txt";
  auto box = [](const char* text) {
    foundation::MessageBoxCaption("Ошибка", text, MB_OK | MB_ICONERROR);
  };
  // No log yet, or no program of the desktop to show text files.
  if (!QFileInfo::exists(U(path))) {
    box("Ошибка ! Не задана программа просмотра TXT файлов...");
    return false;
  }
  const sys::OpenResult opened = sys::OpenDocument(path);
  // The two failures are told apart: a start error gets the same box as a missing log, while a
  // document that was not accepted gets the box about a failed start.
  if (opened.start_error != 0) {
    box("Ошибка ! Не задана программа просмотра TXT файлов...");
    return false;
  }
  if (!opened.accepted) {
    box("Ошибка запуска программы просмотра !");
    return false;
  }
  return true;
}

// The header starts white and from the first tick alternates between two shades once a second: red
// for place errors, green for pressure compensation, so the mode can be told from a distance.
void TKapriumPoverka::Timer1Timer() {
  blink_ = !blink_;
  const char* colour = model_.PlaceErrors() ? (blink_ ? "#FF8080" : "#FF0000") : (blink_ ? "#00FF00" : "#008000");
  LabelHeader->setStyleSheet(QString("background-color: black; color: %1; font-size: 18pt;").arg(colour));
}

// The file is written only when the model reports something to save; otherwise it is left alone
// and no message can appear.
void TKapriumPoverka::SaveEtalons() {
  TFastIniFile etalons(EtalonPath());
  if (model_.SaveEtalons(etalons) && !etalons.Save())
    foundation::MessageBoxText("Не удалось записать файл " + EtalonPath(), MB_OK | MB_ICONWARNING);
}

// Runs for both buttons and for the window's own close, so typed reference errors are kept even
// when the mode is cancelled. The boxes and the model are read here while they still exist.
void TKapriumPoverka::closeEvent(QCloseEvent* event) {
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, this);
    ParamsIni->WriteBool("KapriumPoverka", "Herm", CheckBoxHerm->isChecked());
    ParamsIni->WriteBool("KapriumPoverka", "QMax", CheckBoxQMax->isChecked());
    ParamsIni->WriteBool("KapriumPoverka", "QMid", CheckBoxQMid->isChecked());
    ParamsIni->WriteBool("KapriumPoverka", "QMin", CheckBoxQMin->isChecked());
  }
  SaveEtalons();
  QWidget::closeEvent(event);
}

// The stand window's side.

void TIrbasStend::mCompensationKapriumModeClick() { OpenCompensation(false); }

// The argument counts only when a window is created; one already open keeps its mode. The serials
// are sent on each call, so opening again also brings the places up to date.
void TIrbasStend::OpenCompensation(bool place_errors) {
  if (!KapriumPoverka) KapriumPoverka = new TKapriumPoverka(this, place_errors);
  SendPlacesToCompensation();
  KapriumPoverka->show();
  KapriumPoverka->raise();
}

// The point's numeric value serves as the flow index, so the order of FlowPoint must stay in step
// with the model's flows. With no window open the error is not passed on.
void TIrbasStend::PointErrorMeasured(gasstand::FlowPoint point, int n, double error) {
  if (KapriumPoverka) KapriumPoverka->SetError(static_cast<int>(point), n, error);
}

// Without the window the run's settings stay untouched. With it, the leak test, the three flows
// and the mode are gathered first and applied to the run in one call.
void TIrbasStend::TakeCompensationChoices(gasstand::STAND_SETTINGS& run) {
  if (!KapriumPoverka) return;
  gasstand::CompensationChoices choices;
  choices.leak_test = KapriumPoverka->LeakTestEnabled();
  for (int flow = 0; flow < 3; ++flow) choices.flows[static_cast<size_t>(flow)] = KapriumPoverka->FlowEnabled(flow);
  choices.place_errors = KapriumPoverka->Model().PlaceErrors();
  gasstand::ApplyCompensationChoices(choices, run);
  ShowCorrToCntChecks(false);
}

// The ramp follows the visible tab: 1 on its own tab, 2 on any other. Each of the eight serials
// may bring its own refusal message.
void TIrbasStend::SendPlacesToCompensation() {
  if (!KapriumPoverka) return;
  const int ramp = PageControl1->currentWidget() == TabSheetRampa1 ? 1 : 2;
  for (int n = 0; n < 8; ++n) KapriumPoverka->SetPlaceSerial(n, places_->Place(ramp, n).Serial);
}

// Without the setup menu neither the item nor its F12 shortcut exists, since the shortcut belongs
// to the action. This entry opens the pressure mode, not the place errors.
void TIrbasStend::InstallCompensationMenu() {
  QMenu* menu = SetupMenuOfBar();
  if (!menu) return;
  QAction* item = menu->addAction(U("Компенсация атмосферного давления..."));
  item->setObjectName("mCompensationKapriumMode");
  item->setShortcut(QKeySequence(Qt::Key_F12));
  connect(item, &QAction::triggered, this, [this] { mCompensationKapriumModeClick(); });
}

}  // namespace gasstand_ui
