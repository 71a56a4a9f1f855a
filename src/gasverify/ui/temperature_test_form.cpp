/*
 * Runs the window of a temperature test: radio packets and the operator's clicks change one model,
 * `test_`, and the grid, list and status panels are filled from it. Steps that depend on the times
 * or the range first copy the edits into the model with TakeTexts, then call the model, then
 * redraw. Row numbers on screen serve directly as indexes into the model, so a change to its
 * meters must be followed by a redraw. A timer passes the time of day to the model. Settings and
 * the auto-saved test are read at opening and written at closing.
 */
#include "gasverify/ui/temperature_test_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/qt_text.h"
#include "gasverify/tpr_file.h"
#include "gasverify/ui/row_colour_delegate.h"
#include "gasverify/ui/temperature_protocol.h"
#include "radio/packet_format.h"
#include "radio/receive_path.h"

namespace gasverify_ui {

// The open window or null. OpenRadioTemperature sets it; closeEvent clears it before the window is
// deleted, so a new window can be made while the old one still waits for deletion.
TRadioTemperature* RadioTemperature = nullptr;

namespace {

using foundation::U;

constexpr const char* kTempSection = "RadioTemperature";
// Widths as the settings keep them; on the grid, column i gets width + i - 3, so 59 becomes 56 in
// column 0 and 101 becomes 102 in column 4.
constexpr int kTempHeadWidths[5] = {59, 119, 102, 120, 101};
constexpr const char* kTprFilter = "Файл температур (*.tpr)|*.tpr";

std::string TempTodayText() { return QDate::currentDate().toString("dd.MM.yy").toStdString() + " г."; }

// Gives the pressed button. The callers go on for IDYES alone, so any other way out of the box
// leaves the data as it is.
int TempAsk(const std::string& caption, const std::string& text) {
  DialogRequest ask;
  ask.caption = caption;
  ask.text = text;
  ask.flags = MB_YESNO | MB_ICONQUESTION;
  return foundation::RunDialog(ask).button;
}

void TempWarn(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONWARNING);
}

}  // namespace

// The order matters: BuildMenus needs the layout, grid and list to exist, and the signals are
// connected before LoadSettings, so that changes it makes to the check box and menu items reach
// `test_` through their handlers. The timer starts last, on a window that is complete.
TRadioTemperature::TRadioTemperature(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("RadioTemperature");
  setWindowTitle(U("Температурные испытания"));
  data_folder = DataFolder;
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(2, 2, 2, 2);

  auto* panel1 = new QHBoxLayout;
  CheckBoxNewData = new QCheckBox(U("Принимать новые данные"), this);
  CheckBoxNewData->setObjectName("CheckBoxNewData");
  CheckBoxNewData->setChecked(true);
  EditFrom = new QLineEdit(U("10-01"), this);
  EditFrom->setObjectName("EditFrom");
  EditTo = new QLineEdit(U("10-999"), this);
  EditTo->setObjectName("EditTo");
  SpeedButtonUpdateList = new QPushButton(U("Обновить"), this);
  SpeedButtonUpdateList->setObjectName("SpeedButtonUpdateList");
  SpeedButtonClose = new QPushButton(U("X"), this);
  SpeedButtonClose->setObjectName("SpeedButtonClose");
  SpeedButtonClose->setToolTip(U("Закрыть окно испытаний"));
  panel1->addWidget(CheckBoxNewData);
  panel1->addWidget(new QLabel(U("Счётчики от "), this));
  panel1->addWidget(EditFrom);
  panel1->addWidget(new QLabel(U("до "), this));
  panel1->addWidget(EditTo);
  panel1->addWidget(SpeedButtonUpdateList);
  panel1->addStretch();
  panel1->addWidget(SpeedButtonClose);

  auto* panel2 = new QHBoxLayout;
  LabelDate = new QLabel(U("---"), this);
  LabelDate->setObjectName("LabelDate");
  LabelDate->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* today = new QAction(U("Текущая дата"), LabelDate);
  LabelDate->addAction(today);
  connect(today, &QAction::triggered, this, [this] { LabelDateDblClick(); });
  // QLabel has no double-click signal, so the event filter watches for it.
  LabelDate->installEventFilter(this);
  EditStart = new QLineEdit(U("13:30"), this);
  EditStart->setObjectName("EditStart");
  EditEnd = new QLineEdit(U("14:30"), this);
  EditEnd->setObjectName("EditEnd");
  EditTemperature = new QLineEdit(U("-20,0"), this);
  EditTemperature->setObjectName("EditTemperature");
  for (QLineEdit* e : {EditStart, EditEnd, EditTemperature}) e->setMinimumWidth(64);
  Lamp = new QLabel(this);
  Lamp->setObjectName("Lamp");
  Lamp->setFixedSize(14, 14);
  Lamp->setStyleSheet("background: #20c020; border-radius: 7px;");
  Lamp->setVisible(false);
  panel2->addWidget(new QLabel(U("Дата проведения испытаний"), this));
  panel2->addWidget(LabelDate);
  panel2->addWidget(new QLabel(U("Время начала измерений"), this));
  panel2->addWidget(EditStart);
  panel2->addWidget(new QLabel(U("Время окончания измерений"), this));
  panel2->addWidget(EditEnd);
  panel2->addWidget(new QLabel(U("Температура испытания"), this));
  panel2->addWidget(EditTemperature);
  panel2->addWidget(new QLabel(U("°C"), this));
  panel2->addWidget(Lamp);
  panel2->addStretch();

  auto* middle = new QHBoxLayout;
  StringGrid1 = new QTableWidget(1, 5, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels(
      {U("№пп"), U("Номер счётчика"), U("Время измер."), U("Темп.,°C"), U("Абс.погр.,°C")});
  StringGrid1->verticalHeader()->setVisible(false);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The grid must be the delegate's parent, as paint reads the row colours through it. No fixed
  // rows are needed, because the headings live in the header view and row 0 is already a data row.
  StringGrid1->setItemDelegate(new RowColourDelegate(StringGrid1, true, 0, gasverify::kTempRowGrey));
  for (int i = 0; i < 5; ++i) StringGrid1->setColumnWidth(i, kTempHeadWidths[i] + i - 3);
  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  StringGrid1->installEventFilter(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setToolTip(U("Доступные счетчики..Двойной клик - добавить..."));
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  ListBox1->setMaximumWidth(140);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
  BitBtnAdd = new QPushButton(U("Добавить"), this);
  BitBtnAdd->setObjectName("BitBtnAdd");
  auto* right = new QVBoxLayout;
  right->addWidget(ListBox1);
  right->addWidget(BitBtnAdd);
  middle->addWidget(StringGrid1, 1);
  middle->addLayout(right);

  auto* bar1 = new QHBoxLayout;
  auto* bar2 = new QHBoxLayout;
  const int widths1[2] = {200, 50};
  for (int i = 0; i < 2; ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setObjectName(QString("StatusBar1_%1").arg(i));
    StatusBar1[i]->setMinimumWidth(widths1[i]);
    bar1->addWidget(StatusBar1[i], i == 1 ? 1 : 0);
  }
  const int widths2[3] = {150, 150, 50};
  for (int i = 0; i < 3; ++i) {
    StatusBar2[i] = new QLabel(this);
    StatusBar2[i]->setObjectName(QString("StatusBar2_%1").arg(i));
    StatusBar2[i]->setMinimumWidth(widths2[i]);
    bar2->addWidget(StatusBar2[i], i == 2 ? 1 : 0);
  }
  top->addLayout(panel1);
  top->addLayout(panel2);
  top->addLayout(middle, 1);
  top->addLayout(bar1);
  top->addLayout(bar2);
  BuildMenus();

  connect(SpeedButtonUpdateList, &QPushButton::clicked, this, [this] { SpeedButtonUpdateListClick(); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, [this] { close(); });
  connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
  connect(CheckBoxNewData, &QCheckBox::toggled, this, [this](bool on) { test_.accept_new_data = on; });
  connect(EditTemperature, &QLineEdit::textChanged, this, [this] { EditTemperatureChange(); });
  for (QLineEdit* e : {EditStart, EditEnd, EditFrom, EditTo})
    connect(e, &QLineEdit::textChanged, this, [this] {
      // While the code itself fills the edits, a half-filled set must not go back to the model:
      // setting EditStart would otherwise have TakeTexts write the old EditEnd over a freshly
      // loaded end time.
      if (showing_texts_) return;
      TakeTexts();
      ShowTestGrid();
    });

  test_.date_text = TempTodayText();
  LabelDate->setText(U(test_.date_text));
  resize(820, 520);
  LoadSettings();

  // The lamp and the check box follow the clock in steps of ten seconds, so either can change that
  // much late.
  timer_ = new QTimer(this);
  timer_->setInterval(10000);
  connect(timer_, &QTimer::timeout, this,
          [this] { IntervalTick(QTime::currentTime().msecsSinceStartOfDay()); });
  timer_->start();
}

TRadioTemperature::~TRadioTemperature() {
  // A closed window is deleted later, when another may already be open; the check keeps it from
  // clearing the pointer to that one.
  if (RadioTemperature == this) RadioTemperature = nullptr;
}

void TRadioTemperature::BuildMenus() {
  auto* bar = new QMenuBar(this);
  layout()->setMenuBar(bar);
  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TRadioTemperature::*run)()) {
    QAction* a = menu->addAction(U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    return a;
  };
  QMenu* file = bar->addMenu(U("Файл"));
  item(file, "mOpen", "Открыть...", &TRadioTemperature::mOpenClick);
  item(file, "mSaveAs", "Сохранить как..", &TRadioTemperature::mSaveAsClick);
  // Has no handler: LoadSettings, closeEvent and StoreSettings read its state directly, unlike
  // mStopAtEnd and mAutoSort, which copy theirs into `test_`.
  mAutoSave = file->addAction(U("Автосохранение"));
  mAutoSave->setObjectName("mAutoSave");
  mAutoSave->setCheckable(true);
  mAutoSave->setChecked(true);
  QMenu* export_menu = file->addMenu(U("Экспорт"));
  item(export_menu, "mMicrosoftExcel", "Microsoft Excel", &TRadioTemperature::mMicrosoftExcelClick);
  item(export_menu, "mText", "Текстовый файл", &TRadioTemperature::mTextClick);
  item(export_menu, "mCSV", "Файл CSV (OpenOffice или Microsoft Excel)", &TRadioTemperature::mCSVClick);
  QAction* exit = file->addAction(U("Выход"));
  exit->setObjectName("mExit");
  connect(exit, &QAction::triggered, this, [this] { close(); });

  QMenu* setup = bar->addMenu(U("Настройка"));
  item(setup, "mAdd", "Добавить радиоблок", &TRadioTemperature::BitBtnAddClick);
  item(setup, "mDel", "Удалить радиоблок", &TRadioTemperature::mDelClick);
  mStopAtEnd = setup->addAction(U("Прекращать прием во время окончания измерений"));
  mStopAtEnd->setObjectName("mStopAtEnd");
  mStopAtEnd->setCheckable(true);
  mStopAtEnd->setChecked(true);
  connect(mStopAtEnd, &QAction::toggled, this, [this](bool on) { test_.stop_at_end = on; });
  mAutoSort = setup->addAction(U("Сортировать при добавлении"));
  mAutoSort->setObjectName("mAutoSort");
  mAutoSort->setCheckable(true);
  mAutoSort->setChecked(true);
  connect(mAutoSort, &QAction::toggled, this, [this](bool on) { test_.auto_sort = on; });
  item(setup, "mLink", "Создать ярлык окна на рабочем столе", &TRadioTemperature::mLinkClick);

  auto grid_item = [this](const char* name, const char* caption, void (TRadioTemperature::*run)()) {
    QAction* a = new QAction(U(caption), StringGrid1);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    StringGrid1->addAction(a);
  };
  grid_item("pmAddAllEnabled", "Добавить все счётчики разрешенного диапазона", &TRadioTemperature::pmAddAllEnabledClick);
  grid_item("pmSort", "Упорядочить счетчики по возрастанию номера", &TRadioTemperature::pmSortClick);
  grid_item("pmBackSort", "Упорядочить счетчики по убыванию номера", &TRadioTemperature::pmBackSortClick);
  grid_item("pmDelOne", "Удалить один счетчик", &TRadioTemperature::mDelClick);
  grid_item("pmDelAll", "Удалить все счетчики", &TRadioTemperature::pmDelAllClick);
  grid_item("pmDelTData", "Удалить данные о температуре", &TRadioTemperature::pmDelTDataClick);
  grid_item("pmExcel", "Экспорт в Microsoft Excel", &TRadioTemperature::mMicrosoftExcelClick);

  auto list_item = [this](const char* name, const char* caption, void (TRadioTemperature::*run)()) {
    QAction* a = new QAction(U(caption), ListBox1);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    ListBox1->addAction(a);
  };
  list_item("pmAddOne", "Добавить счетчик", &TRadioTemperature::ListBox1DblClick);
  list_item("pmAddAll", "Добавить все", &TRadioTemperature::pmAddAllClick);
  list_item("pmClearRb", "Очистить", &TRadioTemperature::pmClearRbClick);
  list_item("pmRBSort", "Упорядочить по возрастанию номеров", &TRadioTemperature::pmRBSortClick);
}

// Restores the window from the settings, or without them just applies the temperature in its edit.
// The auto-saved test is loaded before the single values, so start, end and temperature from the
// settings win: a file with an end of 14:30 and a stored End of 15:00 give 15:00.
void TRadioTemperature::LoadSettings() {
  if (!ParamsIni) {
    EditTemperatureChange();
    return;
  }
  TFastIniFile& ini = *ParamsIni;
  foundation::LoadForm(ini, kTempSection, this);
  for (int i = 0; i < 5; ++i) {
    const int w = std::clamp(ini.ReadInteger(kTempSection, "H" + std::to_string(i), kTempHeadWidths[i]), 10, 2000);
    StringGrid1->setColumnWidth(i, std::max(5, w + i - 3));
  }
  mAutoSave->setChecked(ini.ReadBool(kTempSection, "AutoSave", true));
  if (mAutoSave->isChecked()) {
    std::string refused;
    // A refusal is shown when it carries this marker; other failures pass quietly. The marker has
    // to match the wording LoadTemperatureFile uses, and mOpenClick relies on it too.
    if (!gasverify::LoadTemperatureFile(test_, data_folder + "AutoSave.tpr", &refused) &&
        refused.find(" не загружен: ") != std::string::npos)
      TempWarn("Ошибка", refused);
    ShowTexts();
  }
  mAutoSort->setChecked(ini.ReadBool(kTempSection, "AutoSort", true));
  mStopAtEnd->setChecked(ini.ReadBool(kTempSection, "StopAtEnd", true));
  // Holds back the handler of the time and range edits until all are filled; TakeTexts below then
  // hands them over in one go. The temperature edit has its own handler and is not held back.
  showing_texts_ = true;
  EditTemperature->setText(U(ini.ReadString(kTempSection, "Temperature", "-20,0")));
  EditStart->setText(U(ini.ReadString(kTempSection, "Start", "13:30")));
  EditEnd->setText(U(ini.ReadString(kTempSection, "End", "14:30")));
  CheckBoxNewData->setChecked(ini.ReadBool(kTempSection, "NewData", CheckBoxNewData->isChecked()));
  EditFrom->setText(U(ini.ReadString(kTempSection, "From", EditFrom->text().toStdString())));
  EditTo->setText(U(ini.ReadString(kTempSection, "To", EditTo->text().toStdString())));
  showing_texts_ = false;
  TakeTexts();
  // setText with an unchanged text sends no signal, so the temperature is applied once more by
  // hand, which also draws the loaded rows.
  EditTemperatureChange();
}

void TRadioTemperature::StoreSettings() {
  if (!ParamsIni) return;
  TFastIniFile& ini = *ParamsIni;
  foundation::StoreForm(ini, kTempSection, this);
  // Undoes the offset of LoadSettings: a grid width of 102 in column 4 is stored as 102 - 4 + 3 =
  // 101, so widths do not creep from one run to the next.
  for (int i = 0; i < 5; ++i) ini.WriteInteger(kTempSection, "H" + std::to_string(i), StringGrid1->columnWidth(i) - i + 3);
  ini.WriteBool(kTempSection, "AutoSort", mAutoSort->isChecked());
  ini.WriteBool(kTempSection, "StopAtEnd", mStopAtEnd->isChecked());
  ini.WriteBool(kTempSection, "NewData", CheckBoxNewData->isChecked());
  ini.WriteBool(kTempSection, "AutoSave", mAutoSave->isChecked());
  ini.WriteString(kTempSection, "Temperature", EditTemperature->text().toStdString());
  ini.WriteString(kTempSection, "Start", EditStart->text().toStdString());
  ini.WriteString(kTempSection, "End", EditEnd->text().toStdString());
  ini.WriteString(kTempSection, "From", EditFrom->text().toStdString());
  ini.WriteString(kTempSection, "To", EditTo->text().toStdString());
}

// Saves, gives up the global pointer, then lets Qt delete the window through WA_DeleteOnClose,
// which is set here and not earlier. The timer stops first, so no tick changes the test while a
// warning box is open. A failed save is told but does not keep the window open.
void TRadioTemperature::closeEvent(QCloseEvent* event) {
  timer_->stop();
  if (mAutoSave->isChecked() && !gasverify::SaveTemperatureFile(test_, data_folder + "AutoSave.tpr"))
    TempWarn("Ошибка", "Ошибка записи в файл \"" + data_folder + "AutoSave.tpr\" !");
  StoreSettings();
  if (RadioTemperature == this) RadioTemperature = nullptr;
  setAttribute(Qt::WA_DeleteOnClose, true);
  QWidget::closeEvent(event);
}

bool TRadioTemperature::eventFilter(QObject* watched, QEvent* event) {
  // Delete in the grid removes the current meter without a question, unlike mDelClick in the
  // menus. The key is consumed even when no row is current.
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    const int row = CurrentTestRow();
    if (row >= 0) test_.RemoveAt(static_cast<size_t>(row));
    ShowTestGrid();
    return true;
  }
  if (watched == LabelDate && event->type() == QEvent::MouseButtonDblClick) {
    LabelDateDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Runs before steps that use the times, date or range. The temperature is not copied here: it goes
// through SetTemperatureText in EditTemperatureChange.
void TRadioTemperature::TakeTexts() {
  test_.start_text = EditStart->text().toStdString();
  test_.end_text = EditEnd->text().toStdString();
  test_.from_text = EditFrom->text().toStdString();
  test_.to_text = EditTo->text().toStdString();
  test_.date_text = LabelDate->text().toStdString();
}

void TRadioTemperature::ShowTexts() {
  showing_texts_ = true;
  CheckBoxNewData->setChecked(test_.accept_new_data);
  EditStart->setText(U(test_.start_text));
  EditEnd->setText(U(test_.end_text));
  LabelDate->setText(U(test_.date_text));
  EditTemperature->setText(U(test_.temperature_text));
  showing_texts_ = false;
}

void TRadioTemperature::EditTemperatureChange() {
  test_.SetTemperatureText(EditTemperature->text().toStdString());
  ShowTestGrid();
}

// Gives an index into `test_.tests`, or -1. The row is checked against the model and not the grid,
// because callers use it to reach into `tests` directly.
int TRadioTemperature::CurrentTestRow() const {
  const int row = StringGrid1->currentRow();
  return row >= 0 && row < static_cast<int>(test_.tests.size()) ? row : -1;
}

// A packet the test does not take changes nothing on screen. For one it takes, grid and list are
// redrawn just when the answer says they changed, which spares a full rebuild per packet.
void TRadioTemperature::AddPacket(std::span<const uint8_t> packet) {
  const gasverify::TemperatureTest::Intake in = test_.AddPacket(packet, radio::LocalTDateTimeNow());
  if (!in.taken) return;
  StatusBar1[0]->setText(U(in.counter_text));
  StatusBar1[1]->setText(U(in.last_text));
  if (in.grid_changed) ShowTestGrid();
  if (in.available_changed) ShowAvailableMeters();
}

// Fills all rows from the model but reuses existing items. The selection is kept by position: with
// row 3 current, a sort leaves row 3 current, whichever meter now stands there.
void TRadioTemperature::ShowTestGrid() {
  const std::vector<gasverify::TemperatureRow> rows = test_.Rows();
  const int current = StringGrid1->currentRow();
  StringGrid1->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < 5; ++c) {
      QTableWidgetItem* item = StringGrid1->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        StringGrid1->setItem(r, c, item);
      }
      item->setText(U(rows[static_cast<size_t>(r)].cells[c]));
    }
    SetRowColour(StringGrid1, r, rows[static_cast<size_t>(r)].colour);
  }
  if (current >= 0 && current < StringGrid1->rowCount()) StringGrid1->setCurrentCell(current, 0);
  ShowSummary();
  // The colour sits in the item of column 1, so changing it makes Qt repaint just that cell; the
  // whole viewport is updated so that the other columns follow.
  StringGrid1->viewport()->update();
}

void TRadioTemperature::ShowSummary() {
  const std::vector<std::string> panels = test_.Summary();
  for (int i = 0; i < 3; ++i) StatusBar2[i]->setText(U(panels[static_cast<size_t>(i)]));
}

void TRadioTemperature::ShowAvailableMeters() {
  int selected = ListBox1->currentRow();
  ListBox1->clear();
  for (uint32_t id : test_.available) ListBox1->addItem(U(radio::BlockIdToText(BLOCK_ID::FromValue(id))));
  // Clearing the list loses the selection, so it is put back by position: with row 4 selected and
  // three meters left, row 2 is chosen; an empty list gives -1 and selects nothing.
  if (selected >= ListBox1->count()) selected = ListBox1->count() - 1;
  if (selected >= 0) ListBox1->setCurrentRow(selected);
}

void TRadioTemperature::AfterAdd(bool available_changed) {
  if (available_changed) ShowAvailableMeters();
  ShowTestGrid();
}

// Adds one meter by its typed number, offering the one selected in the list or "10-0". The limit
// is checked before the operator is asked. A cancel, an empty text, a bad number and a duplicate
// each end the call without a redraw.
void TRadioTemperature::BitBtnAddClick() {
  if (test_.tests.size() >= gasverify::kTemperatureTestLimit) {
    TempWarn("Добавление", "Слишком много счетчиков!\nДопускается только 150 счетчиков!");
    return;
  }
  const int selected = ListBox1->currentRow();
  std::string text = selected >= 0 && selected < static_cast<int>(test_.available.size())
                         ? radio::BlockIdToText(BLOCK_ID::FromValue(test_.available[static_cast<size_t>(selected)]))
                         : std::string("10-0");
  if (InputStringWithPrompt("Номера счетчика", "Введите новый номер...", text, 0, 0, false, false) != IDOK ||
      text.empty())
    return;
  // The number is the operator's: one year 0..255 and number 0..65535,
  // never a wrapped one.
  const std::optional<BLOCK_ID> id = gasverify::ReadTypedBlockId(text);
  if (!id) {
    TempWarn("Номера счетчика", "Неверный номер счетчика \"" + text + "\": год 0..255, номер 0..65535");
    return;
  }
  if (test_.AddByHand(id->Value()) == gasverify::TemperatureTest::AddResult::kDuplicate) {
    TempWarn(radio::BlockIdToText(*id), "Такой счетчик уже в таблице!");
    return;
  }
  AfterAdd(true);
}

void TRadioTemperature::mDelClick() {
  const int row = CurrentTestRow();
  if (row < 0) {
    ShowTestGrid();
    return;
  }
  if (TempAsk(radio::BlockIdToText(test_.tests[static_cast<size_t>(row)].id), "Действительно удалить?") != IDYES) return;
  test_.RemoveAt(static_cast<size_t>(row));
  ShowTestGrid();
}

void TRadioTemperature::pmAddAllEnabledClick() {
  // The range comes from the edits, so they are read before the model adds by it.
  TakeTexts();
  test_.AddWholeRange();
  AfterAdd(true);
}

void TRadioTemperature::pmSortClick() {
  test_.SortTests(false);
  ShowTestGrid();
}

void TRadioTemperature::pmBackSortClick() {
  test_.SortTests(true);
  ShowTestGrid();
}

void TRadioTemperature::pmDelAllClick() {
  if (TempAsk("Удаление...", "Действительно удалить всё?") != IDYES) return;
  test_.RemoveAll();
  ShowTestGrid();
}

void TRadioTemperature::pmDelTDataClick() {
  if (TempAsk("Удаление...", "Действительно удалить температурные данные?") != IDYES) return;
  test_.ClearReadings();
  ShowTestGrid();
}

// Also run by the popup entry pmAddOne, so it works on the list's current row and not on a clicked
// item; with no row it does nothing.
void TRadioTemperature::ListBox1DblClick() {
  const int selected = ListBox1->currentRow();
  if (selected < 0 || selected >= static_cast<int>(test_.available.size())) return;
  test_.AddAvailableAt(static_cast<size_t>(selected));
  AfterAdd(true);
}

void TRadioTemperature::pmAddAllClick() {
  TakeTexts();
  test_.AddAllAvailable();
  AfterAdd(true);
}

void TRadioTemperature::pmClearRbClick() {
  test_.ClearAvailable();
  ShowAvailableMeters();
}

void TRadioTemperature::pmRBSortClick() {
  test_.SortAvailable();
  ShowAvailableMeters();
}

// Label and model are set together, since the next TakeTexts copies the label back into the model
// and would undo a change made to the model alone.
void TRadioTemperature::LabelDateDblClick() {
  test_.date_text = TempTodayText();
  LabelDate->setText(U(test_.date_text));
}

void TRadioTemperature::SpeedButtonUpdateListClick() {
  TakeTexts();
  test_.DropAvailableOutsideRange();
  ShowAvailableMeters();
}

void TRadioTemperature::mLinkClick() {
  // `create_shortcut` is a hook; while it is empty the menu entry does nothing.
  if (create_shortcut) create_shortcut("Температурные испытания", " -irbastemp");
}

// Takes the time as milliseconds since midnight, so 13:30 is 48600000, and can therefore run
// without the real clock.
void TRadioTemperature::IntervalTick(int64_t time_of_day_ms) {
  TakeTexts();
  // The model can change the intake by itself during the tick; the check box then follows, and its
  // handler writes the same value back.
  const bool was_accepting = test_.accept_new_data;
  Lamp->setVisible(test_.IntervalTick(time_of_day_ms));
  if (was_accepting != test_.accept_new_data) CheckBoxNewData->setChecked(test_.accept_new_data);
}

void TRadioTemperature::mOpenClick() {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = kTprFilter;
  ask.value = data_folder;
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  TakeTexts();
  std::string refused;
  if (!gasverify::LoadTemperatureFile(test_, answer.value, &refused)) {
    TempWarn("Ошибка", refused.find(" не загружен: ") != std::string::npos ? refused
                                                                        : "Ошибка открытия файла: " + answer.value);
    return;
  }
  ShowTexts();
  // Needed even after ShowTexts: if the file has the same temperature text as the edit, no signal
  // comes and the newly loaded rows would stay undrawn.
  EditTemperatureChange();
}

void TRadioTemperature::mSaveAsClick() {
  std::string name = QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat)).toStdString();
  // The short date and time become part of a file name, where a slash would mean a folder and a
  // colon is not allowed on Windows: "05.03.24 14:30" becomes "05_03_24 14_30".
  for (char& c : name)
    if (c == '.' || c == ':' || c == '/') c = '_';
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = kTprFilter;
  ask.value = data_folder + name + ".tpr";
  const DialogAnswer answer = foundation::RunDialog(ask);
  if (answer.button != IDOK || answer.value.empty()) return;
  TakeTexts();
  if (!gasverify::SaveTemperatureFile(test_, answer.value))
    TempWarn("Ошибка", "Ошибка записи в файл \"" + answer.value + "\" !");
}

void TRadioTemperature::mMicrosoftExcelClick() {
  TakeTexts();
  // The empty name means no save is requested. The result can be dropped, because a failure was
  // already told in a box.
  MakeTemperatureProtocol(test_, data_folder, std::string());
}

// Both exports work on the grid as it stands and not on the model, so no TakeTexts comes first;
// the last argument chooses CSV.
void TRadioTemperature::mTextClick() { ExportGridToFile(this, StringGrid1, false); }

void TRadioTemperature::mCSVClick() { ExportGridToFile(this, StringGrid1, true); }

// An open window is shown again and `owner` is then ignored. After a close a fresh one is built,
// since closeEvent has cleared the pointer.
TRadioTemperature* OpenRadioTemperature(QWidget* owner) {
  if (!RadioTemperature) RadioTemperature = new TRadioTemperature(owner);
  RadioTemperature->show();
  RadioTemperature->raise();
  return RadioTemperature;
}

}  // namespace gasverify_ui
