/*
 * Runs one service window for either of two Modbus expansion modules; the register map given to
 * the constructor decides the title, log file, settings section, grid rows and lamps. Buttons,
 * menu items and lamps call into session_, which does the exchanges and keeps the results, and
 * FillGrid copies its grid and lamp colours to the widgets, while status texts, messages and
 * errors come back through callbacks. ReadModule is the shared path for the first showing, manual
 * refresh and timer ticks, and it decides at its end whether the timer goes on. While a firmware
 * update runs, reads and lamp clicks return at once. Settings are loaded in the constructor after
 * the menus are built and stored again on close.
 */
#include "engineering/ui/zbbus_io_module_form.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "controllers/firmware_files.h"
#include "devkit/stored_timeout.h"
#include "devkit/ui/family_kit.h"
#include "devkit/ui/param_grid.h"
#include "engineering/stored_speeds.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/stored_number.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace engineering_ui {

namespace {

// The restart key of register 100 (ZB-BUS) or 10 (ZB-DO3).
constexpr uint16_t kZbRestartKey = 0x3CC3;
// The answer time-out the window's box lets through (ms).
constexpr devkit::TimeoutRange kZbTimeOutRange{50, 2000};

// Gives the base window its timer, status panels and connection use. The two seconds here are just
// the starting interval, as ReadModule sets it anew after each read.
devkit::PollWindowSetup ZbWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer1";
  s.status_bar_name = "StatusBar1";
  s.timer_ms = 2000;
  // The message panel has room for the whole connection line ("Подключение: COM..:115200").
  s.panel_widths = {120, 130, 200};
  // Panel 0 holds the module address. ShowError and ShowUpdateMessage write to panels 1 and 2 by
  // literal number, so these two values and those calls must change together.
  s.error_panel = 1;
  s.message_panel = 2;
  s.holds_connection = true;
  return s;
}

void ZbBox(const std::string& caption, const std::string& text, unsigned flags) {
  foundation::MessageBoxCaption(caption, text, flags);
}

// Turns a 0x00BBGGRR colour into a style sheet's #RRGGBB by taking the lowest byte first. For
// 0x00FFFF the bytes come out as ff, ff, 00, giving #ffff00, yellow. The zero fill keeps two
// digits for each byte, so 0x008000 gives #008000.
QString ZbLampStyle(uint32_t bgr) {
  return QString("background: #%1%2%3; border: 1px solid #404040; border-radius: 8px;")
      .arg(bgr & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
      .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0'));
}

}  // namespace

// Names the settings section and also the window object. The strings are keys under which settings
// are already stored, so renaming one to match the window title would make the saved values
// unreachable.
std::string TFormZbModule::Section() const { return session_.map.inputs ? "FormBvDo2Dih6Di6" : "FormZbBus"; }

// Builds the window in a fixed order: session callbacks, widgets, menus, then stored settings and
// the first fill of the grid. No exchange starts here; the first read waits for showEvent.
TFormZbModule::TFormZbModule(QWidget* owner, const engineering::ZbMap& map, const std::string& address_text,
                             uint8_t port)
    : devkit::TFw4087PollWindow(owner, ZbWindowSetup(),
                                // The ZB-DO3 window has the system menu only (no minimise or maximise).
                                map.inputs ? Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                 Qt::WindowCloseButtonHint
                                           : Qt::WindowFlags(Qt::Window)),
      session_(map),
      journal_(DataFolder + (map.inputs ? "BvDo3Dih6Di6.log" : "ZbBus.log")) {
  setObjectName(foundation::U(Section()));
  setWindowTitle(foundation::U(map.inputs ? "Модуль расширения ZB-DO3-DIH6-DI6" : "Модуль расширения ZB-БУС"));
  session_.port = port;
  session_.address =
      static_cast<uint8_t>(foundation::ParseTypedNumber(address_text, foundation::AtolRules()).value & 0xFF);
  session_.journal = &journal_;
  // These callbacks capture the window and use its widgets. ListBoxMsg is still null at this
  // point, so the session must not be asked for an exchange before the widgets below exist.
  session_.on_status = [this](int panel, const std::string& text) { SetPanel(panel, text); };
  session_.on_message = [this](const std::string& text) { ListBoxMsg->addItem(foundation::U(text)); };
  session_.on_error = [this](const std::string& text) { ShowError(text); };
  session_.on_caption = [this](const std::string& text) { setWindowTitle(foundation::U(text)); };
  // The result is kept so that the destructor ends the use of the connection only if it was begun
  // here.
  if (CurrentConnection) used_ = CurrentConnection->BeginUse();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  layout->setMenuBar(bar);
  auto* middle = new QHBoxLayout;
  auto* left = new QFrame(this);
  left->setObjectName("PanelLeft");
  left->setStyleSheet(
      "QFrame#PanelLeft { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f0f0f0, stop:1 #909090); }");
  auto* left_layout = new QVBoxLayout(left);
  auto* close_button = new QPushButton(foundation::U("Закрыть"), left);
  close_button->setObjectName("SpeedButtonClose");
  SpeedButtonRenew = new QPushButton(foundation::U("Обновить"), left);
  SpeedButtonRenew->setObjectName("SpeedButtonRenew");
  CheckBoxAuto = new QCheckBox(foundation::U("Авто"), left);
  CheckBoxAuto->setObjectName("CheckBoxAuto");
  CheckBoxAuto->setToolTip(foundation::U("Автообновление"));
  left_layout->addWidget(close_button);
  left_layout->addWidget(SpeedButtonRenew);
  auto* change_address = new QPushButton(foundation::U("Изменить адрес"), left);
  change_address->setObjectName("SpeedButtonAddress");
  change_address->setToolTip(foundation::U("Изменение адреса, хранимого в модуле"));
  left_layout->addWidget(change_address);
  connect(change_address, &QPushButton::clicked, this, [this] { ChangeAddressClick(); });
  ShapeInfo = new QLabel(left);
  ShapeInfo->setObjectName("ShapeInfo");
  ShapeInfo->setFixedSize(16, 16);
  left_layout->addWidget(ShapeInfo);
  SetShapeInfo(shape_info_colour_);
  left_layout->addWidget(CheckBoxAuto);
  left_layout->addStretch();
  middle->addWidget(left);
  StringGrid1 = new QTableWidget(this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setColumnCount(2);
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setColumnWidth(0, 208);
  StringGrid1->setColumnWidth(1, 200);
  StringGrid1->verticalHeader()->setDefaultSectionSize(20);
  // Both columns whole in view: they grow to their texts and the window
  // with them.
  foundation::KeepColumnsInView(StringGrid1);
  // The parameter grid painter: value cells green while the last read was
  // good, the heads and names grey.
  StringGrid1->setItemDelegate(new devkit::ParamCellDelegate(StringGrid1, [this] { return session_.data_valid; }));
  middle->addWidget(StringGrid1, 1);
  ListBoxMsg = new QListWidget(this);
  ListBoxMsg->setObjectName("ListBoxMsg");
  ListBoxMsg->hide();
  middle->addWidget(ListBoxMsg);
  layout->addLayout(middle, 1);

  // Builds one row of lamps and stores the buttons in Leds from index first on. With first 3,
  // count 6 and prefix DIH, the last pass has k = 5 and fills Leds[8] as DIH6. The indexes must
  // follow the order of session_.lamps, since FillGrid pairs the two arrays by index.
  const auto lamp_row = [&](const char* label, int first, int count, const char* prefix, int number_from) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(foundation::U(label), this));
    for (int k = 0; k < count; ++k) {
      auto* led = new QPushButton(this);
      led->setFixedSize(18, 18);
      led->setFlat(true);
      led->setStyleSheet(ZbLampStyle(engineering::kZbLampOff));
      Leds[static_cast<size_t>(first + k)] = led;
      const std::string name = std::string(prefix) + std::to_string(number_from + k);
      led->setObjectName(foundation::U("Led" + name));
      row->addWidget(led);
      row->addWidget(new QLabel(foundation::U(name), this));
    }
    row->addStretch();
    layout->addLayout(row);
  };
  lamp_row("Выходы DO", 0, 3, "DO", 1);
  {
    auto* hint = new QLabel(foundation::U("Нажмите для управления"), this);
    hint->setObjectName("LabelDoHint");
    layout->addWidget(hint);
  }
  // Just the three output lamps react to a click. Their indexes 0 to 2 become output numbers 1 to
  // 3, which LampClick expects.
  for (int k = 0; k < 3; ++k) connect(Leds[static_cast<size_t>(k)], &QPushButton::clicked, this, [this, k] { LampClick(k + 1); });
  // Without inputs, Leds 3 to 14 stay null, which is why FillGrid tests each pointer.
  if (map.inputs) {
    lamp_row("Входы DHI", 3, 6, "DIH", 1);
    lamp_row("Входы DI", 9, 6, "DI", 1);
  }
  layout->addWidget(StatusPanels());

  connect(close_button, &QPushButton::clicked, this, [this] { close(); });
  connect(SpeedButtonRenew, &QPushButton::clicked, this, [this] { ReadModule(); });
  // The flag is set before the read because ReadModule restarts the timer only when both the box
  // and auto_poll are on. Clearing the box just lowers the flag; the timer is then stopped at the
  // end of the next ReadModule.
  connect(CheckBoxAuto, &QCheckBox::toggled, this, [this](bool on) {
    session_.auto_poll = on;
    if (on) ReadModule();
  });
  // Must come before the settings are applied: it creates the mSpeed items and the journal menu
  // entries that are ticked below.
  BuildMenus(bar);
  // With no settings store the session keeps its own initial values, and the window still works.
  if (ParamsIni) {
    session_.timeout = devkit::ReadStoredTimeout(*ParamsIni, Section(), "TimeOut", 200, kZbTimeOutRange);
    session_.baud_index = engineering::LoadZbBaudIndex(*ParamsIni, Section());
    session_.attempts = foundation::ReadStoredBounded(*ParamsIni, Section(), "Attempts", 5, 1, 50);
    update_file_ = ParamsIni->ReadString(Section(), "UpdatePO", "");
    if (Journal().keep) Journal().keep->setChecked(ParamsIni->ReadBool(Section(), "Log", false));
    if (Journal().clear_on_renew)
      Journal().clear_on_renew->setChecked(ParamsIni->ReadBool(Section(), "ClearOnRenew", false));
  }
  if (!IsServiceCopy()) HideJournalMenu();
  loading_ = true;
  // Baud indexes in the order of the speed menu, with a gap at 9: position 5, 57600, is index 10.
  // ChooseSpeed holds the same list shifted by one for its tags, so both must change together. An
  // index missing from the list leaves no item ticked. While loading_ is set, ChooseSpeed returns
  // without storing or reading anything.
  static constexpr int kZbSpeedIndex[7] = {4, 5, 6, 7, 8, 10, 11};
  for (size_t k = 0; k < mSpeed.size(); ++k) mSpeed[k]->setChecked(kZbSpeedIndex[k] == session_.baud_index);
  loading_ = false;
  SetPanel(0, "Адрес: " + std::to_string(session_.address));
  FillGrid();
  resize(460, map.inputs ? 640 : 560);
}

TFormZbModule::~TFormZbModule() {
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
}

// Creates the menus and keeps their actions in menus_, which EnableControls uses to block them as
// a group. It also fills mSpeed and mOutputs. The items call the same handlers as the buttons
// where both exist.
void TFormZbModule::BuildMenus(QMenuBar* bar) {
  QMenu* file = bar->addMenu(foundation::U("&Файл"));
  menus_[0] = file->menuAction();
  mUpdatePO = file->addAction(foundation::U("Обновление ПО ..."));
  mUpdatePO->setObjectName("mUpdatePO");
  // Polling is stopped before the file dialog opens, so no timer read runs behind it. Unticking
  // the box also clears auto_poll through its toggled handler. After a cancelled dialog polling
  // stays off until the user ticks the box again.
  connect(mUpdatePO, &QAction::triggered, this, [this] {
    PollTimer()->stop();
    CheckBoxAuto->setChecked(false);
    DialogRequest request;
    request.kind = "openfile";
    request.caption = "Обновление ПО";
    request.text = "HEX file (*.hex)|*.hex";
    request.value = update_file_;
    const DialogAnswer answer = foundation::RunDialog(request);
    if (answer.button != IDOK || answer.value.empty()) return;
    StartUpdate(answer.value);
  });
  // The module has no test of its own to run from here: the item stays
  // greyed as on the module's other service tools.
  mTest = file->addAction(foundation::U("Тест ..."));
  mTest->setObjectName("mTest");
  mTest->setEnabled(false);
  mAbout = file->addAction(foundation::U("О модуле ..."));
  mAbout->setObjectName("mAbout");
  connect(mAbout, &QAction::triggered, this, [this] { mAboutClick(); });
  QAction* close_item = file->addAction(foundation::U("Закрыть"));
  close_item->setObjectName("mClose");
  connect(close_item, &QAction::triggered, this, [this] { close(); });
  QMenu* settings = bar->addMenu(foundation::U("Настройка"));
  menus_[1] = settings->menuAction();
  mWindowAddress = settings->addAction(foundation::U("Адрес модуля ..."));
  mWindowAddress->setObjectName("mWindowAddress");
  connect(mWindowAddress, &QAction::triggered, this, [this] { mWindowAddressClick(); });
  QMenu* speed = settings->addMenu(foundation::U("Скорость обмена"));
  auto* speeds = new QActionGroup(this);
  static const char* const kSpeedNames[7] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
  // Tags run from 1 to 7 while the arrays start at 0, hence the tag - 1 in each index. The tag,
  // not the speed text, is what ChooseSpeed receives.
  for (int tag = 1; tag <= 7; ++tag) {
    QAction* item = speed->addAction(QString::fromLatin1(kSpeedNames[tag - 1]));
    item->setCheckable(true);
    item->setObjectName(QString("mSpeed%1").arg(kSpeedNames[tag - 1]));
    speeds->addAction(item);
    mSpeed[static_cast<size_t>(tag - 1)] = item;
    connect(item, &QAction::triggered, this, [this, tag] { ChooseSpeed(tag); });
  }
  mTimeout = settings->addAction(foundation::U("Таймаут обмена..."));
  mTimeout->setObjectName("mTimeout");
  connect(mTimeout, &QAction::triggered, this, [this] { mTimeoutClick(); });
  mMessages = settings->addAction(foundation::U("Панель сообщений"));
  mMessages->setObjectName("mMessages");
  mMessages->setCheckable(true);
  // The flag also decides whether ShowUpdateMessage adds to the list. Hiding the panel empties it,
  // so earlier messages are gone when it is shown again.
  connect(mMessages, &QAction::toggled, this, [this](bool on) {
    session_.message_panel = on;
    ListBoxMsg->setVisible(on);
    if (!on) ListBoxMsg->clear();
  });
  QMenu* control = bar->addMenu(foundation::U("Управление"));
  menus_[2] = control->menuAction();
  mChangeAddress = control->addAction(foundation::U("Изменить адрес ..."));
  mChangeAddress->setObjectName("mChangeAddress");
  // Both modules' menu items do what the button and the lamps do.
  connect(mChangeAddress, &QAction::triggered, this, [this] { ChangeAddressClick(); });
  {
    for (int k = 0; k < 3; ++k) {
      QMenu* output = control->addMenu(foundation::U("Выход DO" + std::to_string(k + 1)));
      // Here on is the row in the submenu, not the output state: row 0 switches on and row 1 off,
      // so SwitchOutput is given on == 0. Unlike a lamp click, these items ask for a definite
      // state and do not depend on the last read.
      for (int on = 0; on < 2; ++on) {
        QAction* item = output->addAction(foundation::U(on == 0 ? "Включить" : "Выключить"));
        item->setObjectName(QString("mDO%1%2").arg(k + 1).arg(on == 0 ? "On" : "Off"));
        mOutputs[static_cast<size_t>(k)][static_cast<size_t>(on)] = item;
        connect(item, &QAction::triggered, this, [this, k, on] { session_.SwitchOutput(k + 1, on == 0); FillGrid(); });
      }
    }
  }
  mModuleSpeed = control->addAction(foundation::U("Изменить скорость ..."));
  mModuleSpeed->setObjectName("mModuleSpeed");
  connect(mModuleSpeed, &QAction::triggered, this, [this] { mSpeedClick(); });
  mSerial = control->addAction(foundation::U("Записать серийный номер ..."));
  mSerial->setObjectName("mSerial");
  // This item and the production date below stay hidden until Ctrl+Shift+S is pressed in the
  // window.
  mSerial->setVisible(false);
  connect(mSerial, &QAction::triggered, this, [this] { mSerialClick(); });
  mDate = control->addAction(foundation::U("Записать дату производства"));
  mDate->setObjectName("mDate");
  mDate->setVisible(false);
  connect(mDate, &QAction::triggered, this, [this] { mDateClick(); });
  mRestart = control->addAction(foundation::U("Перезапуск модуля"));
  mRestart->setObjectName("mRestart");
  connect(mRestart, &QAction::triggered, this, [this] { mRestartClick(); });
  const std::string log = session_.map.inputs ? "BvDo3Dih6Di6.log" : "ZbBus.log";
  const devkit::JournalMenu journal = AddJournalMenu(
      bar, &journal_, "Вести журнал обмена  (\"" + log + "\")",
      session_.map.inputs ? "Журнал обмена с модулем расширения ZB-DO3-DIH6-DI6"
                          : "Журнал обмена с модулем расширения ZB-БУС");
  // The slot stays null when no journal menu was made, so users of menus_ must test it.
  if (journal.menu) menus_[3] = journal.menu->menuAction();
}

// Reads the module on the first showing only; hiding and showing the window again does not repeat
// it. shown_ is set before the read, so another show event arriving meanwhile cannot start a
// second one.
void TFormZbModule::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  ReadModule();
}

// A tick that arrives during a firmware update is dropped, keeping ordinary reads out of the
// update's exchange.
void TFormZbModule::Tick() {
  if (Updating()) return;
  ReadModule();
}

// Reads the module once, shows the result and sets up the next timer read. Returns false without
// touching anything while an update runs, otherwise the session's result. The grid and the timer
// are brought up to date after a failed read too, so automatic polling can go on past a failure.
bool TFormZbModule::ReadModule() {
  if (Updating()) return false;
  SetShapeInfo(0x00FFFF);  // yellow while the read runs
  // Clearing comes before the exchange, so the journal then holds this read and not the ones
  // before it.
  if (Journal().clear_on_renew && Journal().clear_on_renew->isChecked()) journal_.clear();
  const bool ok = session_.ReadModule();
  // The counter moves on good reads alone: the first finds 0 and shows dark green, the second
  // finds 1 and shows lime. A failed read leaves the lamp yellow and the counter as it was.
  if (ok) SetShapeInfo(shape_info_tag_++ % 2 != 0 ? 0x00FF00 : 0x008000);
  FillGrid();
  PollTimer()->setInterval(CheckBoxAuto->isChecked() ? 1000 : 2000);
  // Both conditions are needed, since the session's flag can differ from the box by the time the
  // read has ended.
  if (CheckBoxAuto->isChecked() && session_.auto_poll)
    PollTimer()->start();
  else
    PollTimer()->stop();
  // Brings the box into line when the session's flag is off. The toggled handler then runs with
  // false, so this does not start another read.
  if (!session_.auto_poll && CheckBoxAuto->isChecked()) CheckBoxAuto->setChecked(false);
  return ok;
}

void TFormZbModule::SetShapeInfo(uint32_t colour) {
  shape_info_colour_ = colour;
  ShapeInfo->setStyleSheet(ZbLampStyle(colour));
  // repaint draws at once, where update would only queue the drawing. ReadModule goes straight
  // from setting yellow to the exchange, so a queued paint could come too late to show it.
  ShapeInfo->repaint();
}

// Copies the session's rows and lamp colours to the widgets without any exchange. Each call makes
// new items; the table owns them and deletes the ones they replace.
void TFormZbModule::FillGrid() {
  const auto& grid = session_.grid;
  // The row count depends on the map and must not exceed the rows held in session_.grid, which is
  // indexed directly below.
  const int rows = session_.map.inputs ? 22 : 10;
  StringGrid1->setRowCount(rows);
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < 2; ++c)
      StringGrid1->setItem(row, c, new QTableWidgetItem(foundation::U(grid[static_cast<size_t>(row)][static_cast<size_t>(c)])));
  StringGrid1->viewport()->update();
  for (size_t k = 0; k < Leds.size(); ++k)
    if (Leds[k]) Leds[k]->setStyleSheet(ZbLampStyle(session_.lamps[k]));
}

// Takes the column first, while the table's own item call takes the row first. A cell with no
// item, or one outside the table, gives an empty string.
std::string TFormZbModule::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

// Answers from the session's data rather than from the button, so it also works for lamps this map
// does not draw. The lamp number must be within 0 to 14.
uint32_t TFormZbModule::LampColour(int lamp) const { return session_.lamps[static_cast<size_t>(lamp)]; }

// The journal and the status panel are written before the message box, so the text is already
// recorded while the box waits for the user.
void TFormZbModule::ShowError(const std::string& text) {
  journal_.write_text(text);
  SetPanel(1, text);
  ZbBox("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

// The status panel is updated in either case; the list gets the text only while the message panel
// is switched on.
void TFormZbModule::ShowUpdateMessage(const std::string& text) {
  SetPanel(2, text);
  if (session_.message_panel) ListBoxMsg->addItem(foundation::U(text));
}

// Asks for the opposite of the output's bit in session_.outputs. With outputs = 5 (binary 101),
// output 2 gives 5 >> 1 = 2, whose lowest bit is 0, so it is switched on; output 3 gives 1, so it
// is switched off. Numbers outside 1 to 3 and clicks during an update are ignored.
void TFormZbModule::LampClick(int output) {
  if (Updating() || output < 1 || output > 3) return;
  const bool on = !((session_.outputs >> (output - 1)) & 1);
  session_.SwitchOutput(output, on);
  FillGrid();
}

// An empty text from the session counts as a failed read. In that case the clipboard keeps its
// previous contents, as copying happens only after this test.
void TFormZbModule::mAboutClick() {
  const std::string text = session_.DeviceIdText();
  if (text.empty()) {
    ZbBox("MODBUS", "Не удалось прочитать информацию (функция 43) ...", MB_OK | MB_ICONWARNING);
    return;
  }
  CopyTextToClipboard(text);
  ZbBox("MODBUS", text, MB_OK);
}

void TFormZbModule::keyPressEvent(QKeyEvent* event) {
  // The modifiers are compared for equality, so the combination with Alt added does not match. The
  // key is consumed here and not passed to the base window.
  if (event->key() == Qt::Key_S && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    mSerial->setVisible(true);
    mDate->setVisible(true);
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

namespace {

// "Введите MODBUS адрес 1...247" preset with the address (1 when it is 0 or
// above 247): the typed address, or nothing (cancelled, or refused with its
// range).
std::optional<uint8_t> ZbAskAddress(uint8_t current) {
  std::string typed = std::to_string(current == 0 || current > 247 ? 1 : current);
  if (InputString("Введите MODBUS адрес 1...247", typed, 3, true, false) != IDOK) return std::nullopt;
  // An empty result means the text is not a number from 1 to 247; 0 and 248 are both refused with
  // the range message. This check makes the narrowing to one byte below lossless.
  const auto value = foundation::ReadFieldInteger(typed, 1, 247);
  if (!value) {
    ZbBox("ВНИМАНИЕ", foundation::FieldRangeMessage(typed, 1, 247), MB_OK | MB_ICONWARNING);
    return std::nullopt;
  }
  return static_cast<uint8_t>(*value);
}

}  // namespace

// Points the window at another module and writes nothing to the device. The session's address is
// changed before the read, so that read already goes to the new module.
void TFormZbModule::mWindowAddressClick() {
  const auto address = ZbAskAddress(session_.address);
  if (!address) return;
  session_.address = *address;
  SetPanel(0, "Адрес: " + std::to_string(*address));
  ReadModule();
}

// Hands the new address to the session to be written into the module. A cancelled or refused entry
// returns before any exchange.
void TFormZbModule::ChangeAddressClick() {
  const auto address = ZbAskAddress(session_.address);
  if (!address) return;
  session_.WriteModuleAddress(*address);
}

void TFormZbModule::mTimeoutClick() {
  // The time-out the window works with, which is the stored one within its
  // range.
  std::string typed = std::to_string(session_.timeout);
  if (InputString("Введите таймаут 50...2000 мс", typed, 4, true, false) != IDOK) return;
  const auto value = foundation::ReadFieldInteger(typed, kZbTimeOutRange.min_ms, kZbTimeOutRange.max_ms);
  if (!value) {
    ZbBox("ВНИМАНИЕ", foundation::FieldRangeMessage(typed, kZbTimeOutRange.min_ms, kZbTimeOutRange.max_ms),
          MB_OK | MB_ICONWARNING);
    return;
  }
  // The new value is used from the next exchange and stored at once, without waiting for the
  // window to close.
  session_.timeout = static_cast<int32_t>(*value);
  if (ParamsIni) ParamsIni->WriteInteger(Section(), "TimeOut", session_.timeout);
}

// Sets the speed on the computer's side from a menu tag. Tag 6, 57600, gives index 10, and the
// unused 0 at the front lets the tag index the table directly. The item is ticked here as well, so
// a call from code leaves the menu in step.
void TFormZbModule::ChooseSpeed(int tag) {
  if (loading_ || tag < 1 || tag > 7) return;
  static constexpr int kZbTagIndex[8] = {0, 4, 5, 6, 7, 8, 10, 11};
  mSpeed[static_cast<size_t>(tag - 1)]->setChecked(true);
  session_.baud_index = kZbTagIndex[tag];
  if (ParamsIni) ParamsIni->WriteInteger(Section(), "Baud", session_.baud_index);
  // The port is marked as not open before the read, because the speed it was opened with no longer
  // applies.
  session_.port_open = false;
  ReadModule();
}

void TFormZbModule::mSerialClick() {
  DialogRequest request;
  request.kind = "input";
  request.caption = "Введите сер.номер ";
  request.value = "21-00001";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  // A failed write shows a box here only when the session filled in a refusal text; otherwise this
  // handler adds no message of its own.
  std::string refusal;
  if (!session_.WriteSerial(answer.value, &refusal) && !refusal.empty())
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
}

// Offers seven speeds as radio buttons, with item as the row ticked at first. A value outside 0 to
// 6 falls back to row 3, 19200, so one button is ticked from the start. Buttons sharing the group
// box exclude one another.
TFormBv02Baud::TFormBv02Baud(QWidget* owner, int item) : QDialog(owner) {
  setObjectName("FormBv02Baud");
  setWindowTitle(foundation::U("Скорость обмена"));
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(foundation::U("Скорость, бод"), this);
  auto* group_layout = new QVBoxLayout(group);
  static const char* const kNames[7] = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
  for (size_t k = 0; k < Items.size(); ++k) {
    Items[k] = new QRadioButton(QString::fromLatin1(kNames[k]), group);
    group_layout->addWidget(Items[k]);
  }
  Items[static_cast<size_t>(item >= 0 && item < 7 ? item : 3)]->setChecked(true);
  layout->addWidget(group);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(foundation::U("Отмена"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// Gives the ticked row, 0 to 6, or -1 if none is ticked, which mSpeedClick treats like a cancelled
// dialog.
int TFormBv02Baud::Item() const {
  for (size_t k = 0; k < Items.size(); ++k)
    if (Items[k]->isChecked()) return static_cast<int>(k);
  return -1;
}

// Turns the window's baud index back into a dialog row, the reverse of the table in ChooseSpeed.
// Index 7 has no case because it is row 3, the preset, which also serves for an index not listed.
void TFormZbModule::mSpeedClick() {
  int item = 3;
  switch (session_.baud_index) {
    case 4: item = 0; break;
    case 5: item = 1; break;
    case 6: item = 2; break;
    case 8: item = 4; break;
    case 10: item = 5; break;
    case 11: item = 6; break;
    default: break;
  }
  TFormBv02Baud dialog(this, item);
  if (foundation::ExecModal(dialog) != QDialog::Accepted || dialog.Item() < 0) return;
  // The code written is the row plus one: 19200 is row 3 and is sent as 4, 115200 is row 6 and is
  // sent as 7. session_.baud_index is left alone here.
  session_.WriteSpeedCode(static_cast<uint16_t>(dialog.Item() + 1));
}

void TFormZbModule::mDateClick() { session_.WriteDate(engineering::ZbSession::Today()); }

void TFormZbModule::mRestartClick() { session_.Restart(kZbRestartKey); }

// The box is unticked for both values of on, which also clears auto_poll. Polling therefore does
// not resume when the controls are enabled again; the user has to tick the box.
void TFormZbModule::EnableControls(bool on) {
  SpeedButtonRenew->setEnabled(on);
  CheckBoxAuto->setChecked(false);
  for (QAction* menu : menus_)
    if (menu) menu->setEnabled(on);
}

// Loads a HEX file, has the session check it and passes the verdict on with the image. Polling is
// stopped first. The result is that of BeginFw4087Update, or false at once if an update is already
// running.
bool TFormZbModule::StartUpdate(const std::string& path) {
  if (Updating()) return false;
  PollTimer()->stop();
  CheckBoxAuto->setChecked(false);
  // The path is remembered before the image is checked, so even a refused file is offered the next
  // time and is stored on close.
  update_file_ = path;
  devkit::Fw4087Image image;
  // Bytes the HEX file does not supply stay 0xFF instead of being undefined, so the check and the
  // update work on a fully set buffer.
  image.fill(0xFF);
  uint8_t config[32] = {};
  const int32_t length = LoadHexImage(image.data(), config, path, devkit::kFw4087ImageSize);
  const devkit::Fw4087Verdict verdict = session_.CheckImage(image, length);
  return BeginFw4087Update(verdict, session_.map.profile(), image, length, session_.UpdatePort());
}

// Ends the update before anything else, then stores the settings, and calls the base class last.
// The values are read from the session and the menu items, so both must still exist here.
void TFormZbModule::FormClose() {
  EndFw4087Update();
  if (ParamsIni) {
    ParamsIni->WriteInteger(Section(), "TimeOut", session_.timeout);
    ParamsIni->WriteInteger(Section(), "Baud", session_.baud_index);
    ParamsIni->WriteInteger(Section(), "Attempts", session_.attempts);
    ParamsIni->WriteString(Section(), "UpdatePO", update_file_);
    if (Journal().keep) ParamsIni->WriteBool(Section(), "Log", Journal().keep->isChecked());
    if (Journal().clear_on_renew) ParamsIni->WriteBool(Section(), "ClearOnRenew", Journal().clear_on_renew->isChecked());
  }
  devkit::TPollWindow::FormClose();
}

// Adds one menu entry for each register map. The entries differ in their texts, their data key and
// the map passed to the window.
void RegisterZbWindows() {
  const devkit::MenuPath devices(devkit::kDevicesMenu);
  const auto add = [&](const engineering::ZbMap& map, const char* name, const char* caption, const char* key,
                       const char* status) {
    devkit::DirectToolEntry tool;
    tool.prompt = "MODBUS адрес модуля";
    tool.max_length = 20;
    tool.data_key = key;
    tool.default_address = "1";
    tool.status = status;
    // An address the module cannot have is refused with its range, not cut
    // to its low byte (300 would reach module 44).
    tool.make_window = [&map](QWidget* owner, const std::string& address, uint8_t port) -> std::unique_ptr<QDialog> {
      // The check runs before the window is made, so a refused address opens nothing and the null
      // result stands for no window. The lambda holds a reference to map, so the map objects must
      // live as long as the menu entries.
      if (!foundation::ReadFieldInteger(address, 1, 247)) {
        ZbBox("ВНИМАНИЕ", foundation::FieldRangeMessage(address, 1, 247), MB_OK | MB_ICONWARNING);
        return nullptr;
      }
      return std::make_unique<TFormZbModule>(owner, map, address, port);
    };
    devkit::AddDirectToolEntry(devices, name, foundation::U(caption), tool);
  };
  add(engineering::ZbBusMap(), "aZbBus", "Модуль расширения ZB-БУС ...", "ZbBus", "Работа c модулем ZB-БУС ...");
  add(engineering::ZbDo3Map(), "aBVDO2DIH6DI6", "Модуль расширения ZB-DO3-DIH6-DI6 ...", "BVDO2DIH6DI6",
      "Работа c модулем BV-DO2-DIH6-DI6 ...");
}

}  // namespace engineering_ui
