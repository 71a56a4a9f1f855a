/*
 * Shows three sensors live and lets their calibration tables be edited, imported and exported. One
 * loop builds three like pages, and its index is the sensor number handed to Table, Code and the
 * row commands, so the caption and name arrays must keep the order of the Sensor enum. Typed rows
 * live in the grid alone until ApplyClick passes them to the table in the stand's store; Refill
 * copies the other way. A 500 ms timer reads codes and buttons from the stand's link. The stand
 * window's methods at the end guard this window with the setup password and add its menu item.
 */
#include "gasstand/ui/kaprium_sensors.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/string_list.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "gasstand/kalib_param.h"
#include "gasstand/ui/irbas_stend.h"
#include "gasstand/ui/stand_dialogs.h"
#include "foundation/ui/modal_runner.h"

namespace gasstand_ui {

using foundation::U;

TKapriumSensors* KapriumSensors = nullptr;

namespace {

constexpr const char* kKalibFilter = "Файл калибровочных данных (*.ini)|*.ini";

const char* const kPageCaptions[3] = {"Датчик давления", "Температура рампа 1", "Температура рампа 2"};
// Middle or tail of the object names of a page: "Temp1" gives LabelTemp1Adc, ValueListEditorTemp1,
// ButtonApplyTemp1 and pmDeleteTemp1.
const char* const kNames[3] = {"Press", "Temp1", "Temp2"};

// The text given here stands only until the constructor's closing Timer1Timer call writes the
// first reading over it.
QLabel* LiveLabel(QWidget* parent, const QString& name, const char* text) {
  auto* label = new QLabel(U(text), parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet("background-color: black; color: yellow; font-size: 20pt;");
  return label;
}

QLabel* Indicator(QWidget* parent, const char* name) {
  auto* shape = new QLabel(parent);
  shape->setObjectName(name);
  shape->setFixedSize(20, 20);
  shape->setStyleSheet("background-color: silver; border: 1px solid black;");
  return shape;
}

// setStyleSheet replaces the whole sheet, so both texts repeat the border; a colour alone would
// drop the frame.
void Light(QLabel* shape, bool on) {
  shape->setStyleSheet(on ? "background-color: lime; border: 1px solid black;"
                          : "background-color: silver; border: 1px solid black;");
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent, and the parent still deletes
// it. The stand must not be null: Refill reads its store while the pages are being built.
TKapriumSensors::TKapriumSensors(TIrbasStend* stand) : QWidget(stand, Qt::Window | Qt::WindowStaysOnTopHint), stand_(stand) {
  setObjectName("KapriumSensors");
  // Closing deletes the object, so a later OpenKapriumSensors builds a new window and refills the
  // grids from the tables.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(U("Состояние датчиков"));
  resize(443, 285);
  auto* outer = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setUsesScrollButtons(false);  // the window opens wide enough for every page's caption
  outer->addWidget(PageControl1);
  for (int s = 0; s < 3; ++s) {
    auto* page = new QWidget(PageControl1);
    auto* row = new QHBoxLayout(page);
    auto* live = new QVBoxLayout;
    auto* code_box = new QGroupBox(U("Код датчика"), page);
    (new QVBoxLayout(code_box))->addWidget(Pages[s].Adc = LiveLabel(code_box, QString("Label%1Adc").arg(kNames[s]), "65535"));
    auto* value_box = new QGroupBox(U("Значение параметра"), page);
    (new QVBoxLayout(value_box))
        ->addWidget(Pages[s].Value = LiveLabel(value_box, QString("Label%1Value").arg(kNames[s]), "-----"));
    live->addWidget(code_box);
    live->addWidget(value_box);
    row->addLayout(live);
    auto* table_box = new QGroupBox(U("Таблица калибровки"), page);
    auto* table_layout = new QVBoxLayout(table_box);
    QTableWidget* editor = Pages[s].Editor = new QTableWidget(0, 2, table_box);
    editor->setObjectName(QString("ValueListEditor%1").arg(kNames[s]));
    editor->setHorizontalHeaderLabels({U("Код"), U("Значение")});
    editor->verticalHeader()->hide();
    editor->setColumnWidth(0, 73);
    editor->setColumnWidth(1, 114);
    editor->setSelectionBehavior(QAbstractItemView::SelectRows);
    editor->setSelectionMode(QAbstractItemView::SingleSelection);
    editor->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The context menu in its shown order; an entry with a null name becomes a separator. The
    // handlers share one signature, so a single connect below serves them all with the page's
    // sensor number.
    const struct {
      const char* name;
      const char* text;
      void (TKapriumSensors::*handler)(int);
    } items[] = {{"pmDelete", "Удалить", &TKapriumSensors::DeleteRowClick},
                 {"pmAdd", "Добавить", &TKapriumSensors::AddRowClick},
                 {nullptr, nullptr, nullptr},
                 {"pmExport", "Экспорт...", &TKapriumSensors::ExportClick},
                 {"pmImport", "Импорт...", &TKapriumSensors::ImportClick}};
    for (const auto& item : items) {
      auto* action = new QAction(editor);
      if (!item.name) {
        action->setSeparator(true);
      } else {
        action->setText(U(item.text));
        action->setObjectName(QString(item.name) + kNames[s]);
        // Copied out because items is gone once the constructor returns, while the lambda runs at
        // a later click.
        const auto handler = item.handler;
        connect(action, &QAction::triggered, this, [this, handler, s] { (this->*handler)(s); });
      }
      editor->addAction(action);
    }
    table_layout->addWidget(editor);
    Pages[s].Apply = new QPushButton(U("Применить"), table_box);
    Pages[s].Apply->setObjectName(QString("ButtonApply%1").arg(kNames[s]));
    connect(Pages[s].Apply, &QPushButton::clicked, this, [this, s] { ApplyClick(s); });
    table_layout->addWidget(Pages[s].Apply);
    row->addWidget(table_box, 1);
    // A QLabel has no clicked signal; eventFilter turns a press on the code into AdcClick.
    Pages[s].Adc->installEventFilter(this);
    PageControl1->addTab(page, U(kPageCaptions[s]));
    // Needs Pages[s].Editor, which was set above.
    Refill(s);
  }
  auto* buttons = new QWidget(PageControl1);
  auto* grid = new QVBoxLayout(buttons);
  auto line = [&](QLabel* shape, QLabel* label) {
    auto* row = new QHBoxLayout;
    row->addWidget(shape);
    row->addWidget(label, 1);
    grid->addLayout(row);
  };
  line(ShapeStart1 = Indicator(buttons, "ShapeStart1"), new QLabel(U("Кнопка \"СТАРТ РАМПА1\""), buttons));
  line(ShapeStart2 = Indicator(buttons, "ShapeStart2"), new QLabel(U("Кнопка \"СТАРТ РАМПА2\""), buttons));
  line(ShapeStop = Indicator(buttons, "ShapeStop"), new QLabel(U("Кнопка \"СТОП\""), buttons));
  LabelBrelok = new QLabel(U("Радиобрелок..."), buttons);
  LabelBrelok->setObjectName("LabelBrelok");
  line(ShapeBrelok = Indicator(buttons, "ShapeBrelok"), LabelBrelok);
  grid->addStretch(1);
  PageControl1->addTab(buttons, U("Кнопки"));
  // Comes after all the pages are built and is the counterpart of StoreForm in closeEvent. Without
  // ParamsIni the window keeps the size set above.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, this);
  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  // The first timeout is half a second away; this call fills the labels before the window is
  // shown.
  Timer1Timer();
}

// A pointer left behind would make OpenKapriumSensors show a deleted window.
TKapriumSensors::~TKapriumSensors() {
  if (KapriumSensors == this) KapriumSensors = nullptr;
}

// Gives a reference into the stand's store, so FromStrings and LoadFromFile change the stand's own
// data at once. A number other than kPress or kTemp1 yields the second temperature table.
gasstand::KALIBPARAM& TKapriumSensors::Table(int sensor) const {
  auto& store = stand_->Store();
  return sensor == kPress ? store.pressure_table : sensor == kTemp1 ? store.temp1_table : store.temp2_table;
}

// Must choose by the same rule as Table, or Timer1Timer would look a code up in another sensor's
// table.
uint16_t TKapriumSensors::Code(int sensor) const {
  const auto& link = stand_->Link();
  return sensor == kPress ? link.PressureCode() : sensor == kTemp1 ? link.Temp1Code() : link.Temp2Code();
}

// Replaces the whole grid by the table's lines, so whatever was typed and not applied is lost. The
// row count is set first because setItem needs the row to exist.
void TKapriumSensors::Refill(int sensor) {
  TStringList lines;
  Table(sensor).ToStrings(lines);
  QTableWidget* editor = Pages[sensor].Editor;
  editor->setRowCount(lines.Count());
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    // Cut at the first "=": "100=2.5" gives "100" and "2.5". Without one, substr takes the whole
    // line as the code and the value stays empty.
    const size_t eq = line.find('=');
    editor->setItem(i, 0, new QTableWidgetItem(U(line.substr(0, eq))));
    editor->setItem(i, 1, new QTableWidgetItem(U(eq == std::string::npos ? std::string() : line.substr(eq + 1))));
  }
}

// Reads the grid as typed, not the table. Missing cells count as empty, so a freshly added row
// gives "=".
std::vector<std::string> TKapriumSensors::EditorRows(int sensor) const {
  std::vector<std::string> rows;
  const QTableWidget* editor = Pages[sensor].Editor;
  for (int i = 0; i < editor->rowCount(); ++i) {
    const auto text = [&](int column) {
      const QTableWidgetItem* item = editor->item(i, column);
      return item ? item->text().toStdString() : std::string();
    };
    rows.push_back(text(0) + "=" + text(1));
  }
  return rows;
}

void TKapriumSensors::ShowKeyFobPress(const std::string& text) {
  Light(ShapeBrelok, true);
  // Timer1Timer takes one off at each timeout and puts the lamp out at the third, 1 to 1.5 seconds
  // after the press. Another press starts the count again; the text stays.
  brelok_ticks_ = 3;
  LabelBrelok->setText(U(text));
}

void TKapriumSensors::Timer1Timer() {
  for (int s = 0; s < 3; ++s) {
    // Read once, so the code shown and the value worked out from it belong to the same reading.
    // The value comes from the table in the store, so rows not yet applied have no effect on it.
    const uint16_t code = Code(s);
    Pages[s].Adc->setText(QString::number(code));
    Pages[s].Value->setText(U(FormatFloat3(static_cast<float>(Table(s).Interpolate(code)))));
  }
  const uint8_t buttons = stand_->Link().Buttons();
  // One bit for each button: a value of 5 (binary 101) lights ShapeStart1 and ShapeStop.
  Light(ShapeStart1, buttons & 1);
  Light(ShapeStart2, buttons & 2);
  Light(ShapeStop, buttons & 4);
  // The count rests at 0, so the lamp is switched off once and not at each timeout.
  if (brelok_ticks_ > 0 && --brelok_ticks_ == 0) Light(ShapeBrelok, false);
}

void TKapriumSensors::AddRowClick(int sensor) {
  QTableWidget* editor = Pages[sensor].Editor;
  // rowCount has already grown when the next lines use it, so rowCount() - 1 is the new row.
  editor->insertRow(editor->rowCount());
  editor->setItem(editor->rowCount() - 1, 0, new QTableWidgetItem);
  editor->setItem(editor->rowCount() - 1, 1, new QTableWidgetItem);
}

void TKapriumSensors::DeleteRowClick(int sensor) {
  QTableWidget* editor = Pages[sensor].Editor;
  // currentRow is -1 when no cell is current. The row leaves the grid only; the table follows at
  // ApplyClick.
  if (editor->currentRow() >= 0) editor->removeRow(editor->currentRow());
}

// Puts the sensor's present code into the current row, so a point can be taken from the live
// reading. The code is read anew and may differ from the label, which can be half a second old.
void TKapriumSensors::AdcClick(int sensor) {
  QTableWidget* editor = Pages[sensor].Editor;
  const int row = editor->currentRow();
  if (row < 0) return;
  editor->setItem(row, 0, new QTableWidgetItem(QString::number(Code(sensor))));
}

void TKapriumSensors::ApplyClick(int sensor) {
  // Each row is its code, "=" and its value; a code cell holding a whole
  // "code=value" line counts as that line. A row that is no point (a code
  // or value that is no number) is refused with its row named: the table
  // stays as it was and the grid as typed.
  TStringList lines;
  const QTableWidget* editor = Pages[sensor].Editor;
  for (int i = 0; i < editor->rowCount(); ++i) {
    const QTableWidgetItem* code = editor->item(i, 0);
    const QTableWidgetItem* value = editor->item(i, 1);
    const std::string code_text = code ? code->text().toStdString() : std::string();
    // A key typed with its "=" and value in the code cell is one row.
    if (code_text.find('=') != std::string::npos || !value)
      lines.Add(code_text);
    else
      lines.Add(code_text + "=" + value->text().toStdString());
  }
  // An empty result means the rows were taken; otherwise it is the text to show.
  const std::string refused = Table(sensor).FromStrings(lines);
  if (!refused.empty()) {
    foundation::MessageBoxText(refused, MB_OK | MB_ICONERROR);
    return;
  }
  // Shows the rows as the table now holds them: "100=2.5" typed into one code cell comes back
  // split over two.
  Refill(sensor);
}

// Writes the table, not the grid: rows typed but not applied do not reach the file.
void TKapriumSensors::ExportClick(int sensor) {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = kKalibFilter;
  ask.value = "ini";
  // A window that stays on top could cover the file dialog.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  const DialogAnswer answer = foundation::RunDialog(ask);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Changing a window flag hides the window, so it is shown again before the answer is looked at,
  // on cancel too.
  show();
  if (answer.button != IDOK || answer.value.empty()) return;
  const gasstand::KALIBPARAM& table = Table(sensor);
  if (table.Count() == 0) {
    // An empty table is no calibration data: the file of that name goes.
    std::error_code ignored;
    // This overload reports failure through its argument instead of throwing, and a file that is
    // not there is no error to it.
    std::filesystem::remove(std::filesystem::u8path(answer.value), ignored);
    return;
  }
  if (!table.SaveToFile(answer.value))
    foundation::MessageBoxText("Не удалось записать файл " + answer.value, MB_OK | MB_ICONWARNING);
}

// The file goes straight into the stand's table with no ApplyClick between, and Refill then drops
// unapplied rows.
void TKapriumSensors::ImportClick(int sensor) {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = kKalibFilter;
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  const DialogAnswer answer = foundation::RunDialog(ask);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  if (answer.button != IDOK || answer.value.empty()) return;
  // A damaged file leaves the table shown.
  std::string damaged;
  if (!Table(sensor).LoadFromFile(answer.value, &damaged)) {
    foundation::MessageBoxText(damaged, MB_OK | MB_ICONERROR);
    return;
  }
  Refill(sensor);
}

void TKapriumSensors::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // A plain QWidget does not close on Escape by itself. close() goes through closeEvent, so the
    // form is stored this way too.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TKapriumSensors::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress)
    for (int s = 0; s < 3; ++s)
      if (watched == Pages[s].Adc) AdcClick(s);
  // The base call lets the press go on to the label; the filter only listens.
  return QWidget::eventFilter(watched, event);
}

void TKapriumSensors::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, this);
  QWidget::closeEvent(event);
}

// The stand is used only when a window is created; while one is open, a call just brings it to the
// front.
TKapriumSensors* OpenKapriumSensors(TIrbasStend* stand) {
  if (!KapriumSensors) KapriumSensors = new TKapriumSensors(stand);
  KapriumSensors->show();
  KapriumSensors->raise();
  return KapriumSensors;
}

}  // namespace gasstand_ui

namespace gasstand_ui {

void TIrbasStend::mSensorsClick() {
  if (!SetupPasswordConfirmed()) return;
  OpenKapriumSensors(this);
}

bool TIrbasStend::SetupPasswordConfirmed() {
  // An empty password lets the user in but leaves setup_unlocked_ false, so a password set later
  // is asked for at the next entry. mSetupClick shares this gate and the flag.
  if (setup_unlocked_ || store_.window.SetupPassword.empty()) return true;
  TFormPass dialog(this);
  dialog.Password = U(store_.window.SetupPassword);
  // Confirmed once, the window stays unlocked until it is closed.
  setup_unlocked_ = foundation::ExecModal(dialog) == kModalOk;
  return setup_unlocked_;
}

// Adds a menu of its own without looking for one, while InstallSetupMenu looks for this caption
// first. Run before it, the two share one menu; run after it, the bar would show the caption
// twice.
void TIrbasStend::InstallSensorsMenu() {
  auto* bar = findChild<QMenuBar*>("MainMenu1");
  if (!bar) return;
  QMenu* setup = bar->addMenu(U("Настройка"));
  QAction* sensors = setup->addAction(U("&Датчики..."));
  sensors->setObjectName("mSensors");
  connect(sensors, &QAction::triggered, this, [this] { mSensorsClick(); });
}

}  // namespace gasstand_ui
