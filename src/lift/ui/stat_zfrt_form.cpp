/*
 * Shows the live state of a lift block and runs its service commands, and offers the small chooser
 * from which this window, commissioning or the device file editor is opened. The core does the
 * exchanges and keeps the results as named lamps, texts and flags; ShowCore() paints them onto the
 * widgets of the same names, after a command and on every poll tick. The talk page is painted
 * apart, by ShowTalkPage(), only when it is opened or used. The constructor must read the block's
 * id before it adapts the pages, and it starts the poll last. The connection is taken once and
 * given back once, however the window ends.
 */
#include "lift/ui/stat_zfrt_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "lift/sig_names.h"
#include "lift/ui/pusko_nal_form.h"
#include "link/controller_connection.h"
#include "recorder/ui/recorder_editor.h"
#include "services/current_connection.h"
#include "site/site_list.h"
#include "ui_stat_zfrt_form.h"

// Set by the chooser once the window is built, so it is still null during the constructor; the
// destructor clears it.
TStatZfrt* StatZfrt = nullptr;

namespace {

// Yellow leaves the switch by break and shares the final return, which also gives a style to a
// value outside the listed ones.
const char* StatZfrtLampStyle(lift::Lamp look) {
  switch (look) {
    case lift::Lamp::kLime: return "background-color: #00FF00; border: 1px solid gray;";
    case lift::Lamp::kRed: return "background-color: #FF0000; border: 1px solid gray;";
    case lift::Lamp::kSilver: return "background-color: #C0C0C0; border: 1px solid gray;";
    case lift::Lamp::kMagenta: return "background-color: #FF00FF; border: 1px solid gray;";
    case lift::Lamp::kYellow: break;
  }
  return "background-color: #FFFF00; border: 1px solid gray;";
}

// The poll every second, the status bar of five panels (the last message,
// the poll counts, the КС and ЛК shares, the time of the last exchange) and
// the connection held for the window's life.
devkit::PollWindowSetup StatZfrtSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar";
  setup.timer_ms = 1000;
  setup.panel_widths = {250, 200, 100, 100, 50};
  setup.panel_names = {"StatusPanel0", "StatusPanel1", "StatusPanel2", "StatusPanel3", "StatusPanel4"};
  setup.error_panel = 0;
  setup.holds_connection = true;
  return setup;
}

// Lamps a mouse press acts on, with their tags.
constexpr const char* kStatZfrtCallLamps[] = {"LedCall1", "LedCall2", "LedCall3", "LedCall4"};
// A lamp's place in its array is its tag: ShapeRele1 passes 0 to ToggleRelay() and ShapeRele2
// passes 1, just as the call lamps pass 0 to 3 to ResetCall(). Reordering the names would redirect
// the clicks.
constexpr const char* kStatZfrtRelayLamps[] = {"ShapeRele1", "ShapeRele2"};

}  // namespace

TStatZfrt::TStatZfrt(QWidget* owner, uint8_t line_address, int32_t object_index)
    : devkit::TPollWindow(owner, StatZfrtSetup()), ui_(std::make_unique<Ui::TStatZfrt>()),
      core_(line_address, object_index) {
  ui_->setupUi(this);
  ui_->MainLayout->addWidget(StatusPanels());
  SigNamesFilePath = GetObjectFilePath(object_index, "SigNames.ini");
  LoadLiftTypeCount();
  // The connection is borrowed (busy) for the window's life, without the
  // retry question.
  if (CurrentConnection) borrowed_ = CurrentConnection->BeginUse();
  // ApplyBlockLook() branches on the id read here, so the two calls cannot change places.
  core_.ReadId();
  ApplyBlockLook();
  // Hidden until Ctrl+Shift+P is pressed, see keyPressEvent().
  ui_->PageControl->setTabVisible(lift::kPageKve, false);

  // Labels have no clicked signal, so their presses are caught in eventFilter(). The result of
  // findChild is used unchecked: every name in the arrays must exist in the form.
  for (const char* name : kStatZfrtCallLamps) findChild<QLabel*>(name)->installEventFilter(this);
  for (const char* name : kStatZfrtRelayLamps) findChild<QLabel*>(name)->installEventFilter(this);
  ui_->ShapeKveRele1->installEventFilter(this);
  ui_->ShapeKveRele2->installEventFilter(this);
  ui_->LabelSerNum->installEventFilter(this);
  // The first argument is not an on flag common to the commands: 0 goes with ТУО-Л switched on,
  // but with the OPEN relay switched off. ShowCore() follows at once, so the operator does not
  // wait for the next tick.
  connect(ui_->TUO_on, &QPushButton::clicked, this,
          [this] { core_.Control(0, 9, "ТУО-Л Включен...", "Ошибка ТУО-Л..."); ShowCore(); });
  connect(ui_->Button1, &QPushButton::clicked, this,
          [this] { core_.Control(1, 9, "ТУО-Л Выключен...", "Ошибка ТУО-Л..."); ShowCore(); });
  connect(ui_->ButtonTOIF, &QPushButton::clicked, this,
          [this] { core_.Control(5, 9, "ТОИФ Включен...", "Ошибка ТОИФ..."); ShowCore(); });
  connect(ui_->ButtonOpenOn, &QPushButton::clicked, this,
          [this] { core_.Control(1, 58, "Реле OPEN включено...", "Ошибка OPEN..."); ShowCore(); });
  connect(ui_->ButtonOpenOff, &QPushButton::clicked, this,
          [this] { core_.Control(0, 58, "Реле OPEN выключено...", "Ошибка OPEN..."); ShowCore(); });
  connect(ui_->ButtonWriteRegimKS, &QPushButton::clicked, this, [this] { ButtonWriteRegimKSClick(); });
  connect(ui_->BitBtnClose, &QPushButton::clicked, this, [this] { done(2); });
  // Each of these pages is read anew whenever it is opened; the other pages rely on the poll and
  // on their buttons.
  connect(ui_->PageControl, &QTabWidget::currentChanged, this, [this](int page) {
    if (page == lift::kPageKs) TabSheetKSShow();
    if (page == lift::kPageTest) TabSheetTKShow();
    if (page == lift::kPageTalk) TabSheetLocalSpeakShow();
  });
  ConnectServicePages();

  // FormCreate.
  ui_->PageControl->setCurrentIndex(lift::kPageKs);
  // The type and the mode are read explicitly, because currentChanged is not emitted when the
  // first page was already the current one.
  core_.ReadLiftType();
  TabSheetKSShow();
  ShowCore();

  // The placement, then the poll.
  StartPolling();
}

// Covers a window destroyed without FormClose(); after a normal close the call to Release() does
// nothing.
TStatZfrt::~TStatZfrt() {
  Release();
  if (StatZfrt == this) StatZfrt = nullptr;
}

// The base class finishes first, and only then is the connection given back.
void TStatZfrt::FormClose() {
  devkit::TPollWindow::FormClose();
  Release();
}

// Runs once, whichever of FormClose() and the destructor comes first. EndUse() is called only if
// BeginUse() succeeded, so a use held by someone else is not ended here.
void TStatZfrt::Release() {
  if (released_) return;
  released_ = true;
  if (borrowed_ && CurrentConnection) CurrentConnection->EndUse();
  retry_question_off_.Release();
}

// The form is designed for the ЗФР-Л; this changes what differs in the other blocks. For a ЗФР-2М
// the ЛК and УКЛ pages and the controls it does not use are hidden, for the ЮКВ variant only the
// block's caption changes, and any other id keeps the design.
void TStatZfrt::ApplyBlockLook() {
  if (core_.block_id == lift::kZfr2mId) {
    setWindowTitle(foundation::U("Состояние блока ЗФР-2М"));
    ui_->PageControl->setTabText(lift::kPageKs, foundation::U("Блок ЗФР-2М"));
    ui_->PageControl->setTabVisible(lift::kPageLk, false);
    ui_->PageControl->setTabVisible(lift::kPageUkl, false);
    ui_->ImageBlock->setText(foundation::U("ЗФР-2М"));
    ui_->GroupLk->hide();
    // Loop 3, for example, becomes "Шлейф 3 (X2.3)". The form must hold LabelLoop1 to LabelLoop5,
    // as the result is not checked.
    for (int i = 1; i <= 5; ++i)
      findChild<QLabel*>(QString("LabelLoop%1").arg(i))->setText(foundation::U("Шлейф ") + QString::number(i) +
                                                                  " (X2." + QString::number(i) + ")");
    ui_->LabelCall2->setText(foundation::U("Вызов (лифт)"));
    // The item's index is what the core gets as its intercom: 0 for the built-in one and 1 for the
    // one in the lift.
    ui_->ComboPU->clear();
    ui_->ComboPU->addItems({foundation::U("Встроенное ПУ"), foundation::U("Внешнее ПУ (лифт)")});
    ui_->CheckBoxOpen->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->LedCall3, ui_->LabelCall3, ui_->LedCall4, ui_->LabelCall4,
                                                      ui_->GroupTuo, ui_->GroupRegim})
      w->hide();
  } else if (core_.block_id == lift::kZfrUkvId) {
    ui_->ImageBlock->setText(foundation::U("ЗФР-Л (ЮКВ)"));
  }
}

// Off is silver in both helpers; only the lit colour differs.
void TStatZfrt::SetLampGreen(QLabel* lamp, bool on) {
  lamp->setStyleSheet(StatZfrtLampStyle(on ? lift::Lamp::kLime : lift::Lamp::kSilver));
}
void TStatZfrt::SetLampRed(QLabel* lamp, bool on) {
  lamp->setStyleSheet(StatZfrtLampStyle(on ? lift::Lamp::kRed : lift::Lamp::kSilver));
}
void TStatZfrt::SetLampYellow(QLabel* lamp) { lamp->setStyleSheet(StatZfrtLampStyle(lift::Lamp::kYellow)); }

// The core addresses widgets by object name. A name with no matching widget in the form is
// skipped, so renaming a widget silently stops its updates.
void TStatZfrt::ShowCore() {
  for (const auto& [name, look] : core_.lamps)
    if (auto* lamp = findChild<QLabel*>(foundation::U(name))) {
      lamp->setStyleSheet(StatZfrtLampStyle(look));
      // Keeps the look as a number too, so it can be read back without parsing the style sheet.
      lamp->setProperty("lampLook", static_cast<int>(look));
    }
  for (const auto& [name, text] : core_.texts)
    if (auto* label = findChild<QLabel*>(foundation::U(name))) label->setText(foundation::U(text));
  for (const auto& [name, visible] : core_.shown)
    if (auto* w = findChild<QWidget*>(foundation::U(name))) w->setVisible(visible);
  // The captions have no names of their own in the core's map; they follow the visibility of their
  // relay lamps.
  ui_->LabelRele1->setVisible(core_.shown["ShapeRele1"]);
  ui_->LabelRele2->setVisible(core_.shown["ShapeRele2"]);
  for (size_t i = 0; i < core_.panels.size(); ++i) SetPanel(static_cast<int>(i), core_.panels[i]);
  ShowServicePages();
}

void TStatZfrt::ShowServicePages() {
  // Keys: new lines are added, the last one selected.
  while (ui_->ListKeys->count() > static_cast<int>(core_.key_lines.size())) delete ui_->ListKeys->takeItem(0);
  // With three rows and four lines, rows 0 to 2 are rewritten and the fourth line is added.
  // Surplus rows were deleted above; takeItem() hands over ownership, hence the delete.
  for (int i = 0; i < static_cast<int>(core_.key_lines.size()); ++i) {
    const QString line = foundation::U(core_.key_lines[static_cast<size_t>(i)]);
    if (i < ui_->ListKeys->count()) ui_->ListKeys->item(i)->setText(line);
    else ui_->ListKeys->addItem(line);
  }
  // This runs on each tick as well, so a row picked by hand gives way to the last one within about
  // a second.
  if (ui_->ListKeys->count() > 0) ui_->ListKeys->setCurrentRow(ui_->ListKeys->count() - 1);
  // The value serves as a one-time request: it is cleared after the beep, or each tick would beep
  // again. The system beep takes no pitch.
  if (core_.beep_hz) {
    QApplication::beep();
    core_.beep_hz = 0;
  }
  ui_->LabelTkResult->setText(foundation::U(core_.test_result));
  // The threshold edits take the page's texts only when a read gave them
  // anew: the poll never types over what the operator is typing.
  if (kve_painted_ != core_.kve_shown_count) {
    kve_painted_ = core_.kve_shown_count;
    ui_->EditKveBreak->setText(foundation::U(core_.kve_edits[0]));
    ui_->EditKveDiode->setText(foundation::U(core_.kve_edits[1]));
    ui_->EditKveShort->setText(foundation::U(core_.kve_edits[2]));
  }
}

// Not called from ShowCore(), so the poll does not reset the minutes while the operator is
// changing them.
void TStatZfrt::ShowTalkPage() {
  ui_->LabelTalkUpdate->setVisible(core_.talk_update_label);
  for (QWidget* w : {static_cast<QWidget*>(ui_->BitBtnLiftX3), static_cast<QWidget*>(ui_->BitBtnX3Lift),
                     static_cast<QWidget*>(ui_->BitBtnX3MP), static_cast<QWidget*>(ui_->BitBtnMPX3)})
    w->setVisible(core_.x3_talk_shown);
  ui_->ImageTalkLink->setVisible(core_.talk_link_y >= 0);
  // A negative position means there is no link to show, and the former linkY is then left in the
  // property.
  if (core_.talk_link_y >= 0) ui_->ImageTalkLink->setProperty("linkY", core_.talk_link_y);
  ui_->RadioGroupLocalSpeak->setVisible(core_.talk_mode_shown);
  {
    // Showing the mode is not choosing it: nothing is written here.
    QRadioButton* items[4] = {ui_->RadioTalk0, ui_->RadioTalk1, ui_->RadioTalk2, ui_->RadioTalk3};
    const QSignalBlocker block0(items[0]), block1(items[1]), block2(items[2]), block3(items[3]);
    // A mode outside the four buttons is brought to the nearest one: -1 selects the first and 5
    // the last.
    items[std::clamp(core_.talk_mode_item, 0, 3)]->setChecked(true);
  }
  ui_->LabelTalkMode->setText(foundation::U(core_.talk_mode_text));
  ui_->GroupTalkDuration->setVisible(core_.talk_duration_shown);
  const QSignalBlocker a(ui_->CheckBoxPPP), b(ui_->SpinTalkMinutes);
  ui_->CheckBoxPPP->setChecked(core_.talk_always);
  ui_->SpinTalkMinutes->setValue(core_.talk_minutes);
}

// The block is asked first and the box set afterwards, because its visibility and its mark both
// come from the core. A ЗФР-2М has no such box, see ApplyBlockLook().
void TStatZfrt::TabSheetTKShow() {
  if (core_.IsZfr2m()) return;
  core_.ShowTestPage();
  ui_->CheckBoxOpen->setVisible(core_.open_box_visible);
  ui_->CheckBoxOpen->setChecked(core_.open_box_checked);
}

void TStatZfrt::TabSheetLocalSpeakShow() {
  core_.ShowLocalTalkPage();
  ShowTalkPage();
}

void TStatZfrt::ConnectServicePages() {
  // Wraps a command in a fixed order: the edits go into the core, the step runs, the speed comes
  // back from the core, and the whole state is painted. Without the first part the step would work
  // with old input.
  auto run = [this](QPushButton* button, std::function<void()> step) {
    connect(button, &QPushButton::clicked, this, [this, step] {
      core_.ukl_speed_text = ui_->EditUklSpeed->text().toStdString();
      core_.intercom = ui_->ComboPU->currentIndex();
      step();
      ui_->EditUklSpeed->setText(foundation::U(core_.ukl_speed_text));
      ShowCore();
    });
  };
  run(ui_->ButtonGetBaudX, [this] { core_.ReadUklSpeed(); });
  run(ui_->ButtonWriteX, [this] { core_.WriteUklSpeed(); });
  run(ui_->Button3, [this] { core_.StandardUklSpeed(); });
  run(ui_->ButtonReadCode, [this] { core_.ReadKeyCode(); });
  // Only the core's lines are dropped; the ShowCore() call in run() then empties the list itself.
  run(ui_->Button4, [this] { core_.key_lines.clear(); });
  run(ui_->ButtonTK, [this] { core_.TestControl(); });
  run(ui_->ButtonNo1, [this] { core_.SilenceLevel(); });
  run(ui_->Button1kHz, [this] { core_.ToneLevel(); });
  run(ui_->ButtonFraza, [this] { core_.Phrase(); });
  // These two values are stored as they change, so a command finds them ready without gathering.
  connect(ui_->SpinUklLift, &QSpinBox::valueChanged, this, [this](int v) { core_.ukl_lift = v; });
  connect(ui_->CheckBoxOpenDoor, &QCheckBox::toggled, this, [this](bool on) { core_.open_door = on; });
  // Kept out of run(): the thresholds are taken from the edits only on a write, and after a
  // refusal the typed texts stay in place to be corrected.
  connect(ui_->Button2, &QPushButton::clicked, this, [this] {
    core_.kve_edits = {ui_->EditKveBreak->text().toStdString(), ui_->EditKveDiode->text().toStdString(),
                       ui_->EditKveShort->text().toStdString()};
    std::string error;
    if (!core_.WriteKveThresholds(&error)) {
      foundation::MessageBoxCaption("Внимание", error, MB_OK | MB_ICONWARNING);
    }
  });
  // The two directions between the same ends carry the same digits swapped, as in 0x42 and 0x24.
  // The stop button goes the same way with 0.
  const std::pair<QPushButton*, uint8_t> talks[] = {
      {ui_->BitBtnLiftX3, 0x42}, {ui_->BitBtnX3Lift, 0x24}, {ui_->BitBtnMPLift, 0x21}, {ui_->BitBtnLiftMP, 0x12},
      {ui_->BitBtnX3MP, 0x14},   {ui_->BitBtnMPX3, 0x41},   {ui_->SpeedButtonStop, 0}};
  for (const auto& [button, pair] : talks)
    connect(button, &QPushButton::clicked, this, [this, pair = pair] {
      core_.StartLocalTalk(pair);
      ShowTalkPage();
    });
  QRadioButton* items[4] = {ui_->RadioTalk0, ui_->RadioTalk1, ui_->RadioTalk2, ui_->RadioTalk3};
  // The signal is clicked and not toggled, so a mode is written only on the operator's action and
  // not when ShowTalkPage() sets the button.
  for (int i = 0; i < 4; ++i)
    connect(items[i], &QRadioButton::clicked, this, [this, i] {
      core_.ChooseTalkMode(i);
      ShowTalkPage();
    });
  connect(ui_->CheckBoxPPP, &QCheckBox::clicked, this, [this](bool on) {
    // The minutes are taken first: ShowTalkPage() writes the core's value into the spin box and
    // would otherwise discard the number just entered.
    core_.talk_minutes = ui_->SpinTalkMinutes->value();
    core_.SetTalkAlways(on);
    ShowTalkPage();
  });
}

// The core gets the index of the open page, so the order of the tabs must agree with the
// lift::kPage constants.
void TStatZfrt::Timer1Timer() {
  core_.Tick(ui_->PageControl->currentIndex());
  ShowCore();
}

// The mode read from the block decides which of the ЛК and УКЛ pages is offered and how the lift
// group is labelled. An empty answer clears the selection and leaves the pages as they were.
void TStatZfrt::TabSheetKSShow() {
  if (core_.IsZfr2m()) {
    ui_->GroupRegim->hide();
    return;
  }
  const std::string item = core_.ReadKsMode();
  if (item.empty()) {
    ui_->ComboRegimKS->setCurrentIndex(-1);
    return;
  }
  // Both are hidden first and at most one comes back, so a change of mode leaves no page of the
  // former one; with MODBUS neither is shown.
  ui_->PageControl->setTabVisible(lift::kPageLk, false);
  ui_->PageControl->setTabVisible(lift::kPageUkl, false);
  if (item == "УКЛ") {
    ui_->ComboRegimKS->setCurrentIndex(1);
    ui_->PageControl->setTabVisible(lift::kPageUkl, true);
    ui_->GroupLk->setTitle(foundation::U("Лифт УКЛ"));
    ui_->LabelLedLK->setText(foundation::U("Синхропосылка"));
  } else if (item == "MODBUS") {
    ui_->ComboRegimKS->setCurrentIndex(2);
    ui_->GroupLk->setTitle(foundation::U("Лифт MODBUS"));
    ui_->LabelLedLK->setText(foundation::U("Лифт подключен"));
  } else {
    ui_->ComboRegimKS->setCurrentIndex(0);
    ui_->PageControl->setTabVisible(lift::kPageLk, true);
    ui_->GroupLk->setTitle(foundation::U("Подключение ЛК"));
    ui_->LabelLedLK->setText(foundation::U("ЛК подключен"));
  }
}

// The index uses the same numbering as TabSheetKSShow(): 0 for ЛК, 1 for УКЛ, 2 for MODBUS. With
// nothing selected there is nothing to write.
void TStatZfrt::ButtonWriteRegimKSClick() {
  const int item = ui_->ComboRegimKS->currentIndex();
  if (item < 0) return;
  // After a failed write the selection is cleared, so the box does not show a mode the block did
  // not take.
  if (!core_.WriteKsMode(item)) {
    ui_->ComboRegimKS->setCurrentIndex(-1);
    return;
  }
  foundation::MessageBoxCaption("Внимание", "Для смены режима работы\nтребуется снятие питания с КС...",
                                MB_OK | MB_ICONINFORMATION);
  // Reads the mode back, so the pages follow the block's answer and not the choice in the box.
  TabSheetKSShow();
}

// Handles the labels registered in the constructor. Returning true ends the event here; everything
// else goes on to the base class.
bool TStatZfrt::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    for (int tag = 0; tag < 4; ++tag)
      if (watched->objectName() == kStatZfrtCallLamps[tag]) {
        core_.ResetCall(tag);
        return true;
      }
    // Each relay has a lamp on two pages, and both give the same tag: ShapeRele2 and ShapeKveRele2
    // both toggle relay 1.
    for (int tag = 0; tag < 2; ++tag)
      if (watched->objectName() == kStatZfrtRelayLamps[tag] ||
          watched == (tag == 0 ? ui_->ShapeKveRele1 : ui_->ShapeKveRele2)) {
        core_.ToggleRelay(tag);
        ShowCore();
        return true;
      }
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched == ui_->LabelSerNum) {
    core_.NewKsSerial();
    return true;
  }
  return devkit::TPollWindow::eventFilter(watched, event);
}

// Nothing hides the page again, so it stays available until the window is closed.
void TStatZfrt::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_P && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)) {
    ui_->PageControl->setTabVisible(lift::kPageKve, true);
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

TFSelZfr::TFSelZfr(QWidget* owner, uint8_t line_address, int32_t object_index)
    : QDialog(owner), address_(line_address), object_index_(object_index) {
  setObjectName("FSelZfr");
  setWindowTitle(foundation::U("Выбор функции"));
  auto* layout = new QVBoxLayout(this);
  auto add = [this, layout](const char* name, const char* caption) {
    auto* b = new QPushButton(foundation::U(caption), this);
    b->setObjectName(name);
    layout->addWidget(b);
    return b;
  };
  BitBtnState = add("BitBtnState", "      Состояние ");
  BitBtnPuskoNal = add("BitBtnPuskoNal", "Пуско-наладка");
  BitBtnDevice = add("BitBtnDevice", "        Device.ini");
  BitBtnClose = add("BitBtnClose", "Закрыть");
  connect(BitBtnState, &QPushButton::clicked, this, [this] { BitBtnStateClick(); });
  connect(BitBtnPuskoNal, &QPushButton::clicked, this, [this] { BitBtnPuskoNalClick(); });
  connect(BitBtnDevice, &QPushButton::clicked, this, [this] { BitBtnDeviceClick(); });
  connect(BitBtnClose, &QPushButton::clicked, this, [this] { done(2); });
  // Comes after the object name and the buttons are set; the destructor stores the parameters
  // again, whichever way the chooser ends.
  LoadFormParams(this);
}

TFSelZfr::~TFSelZfr() { SaveFormParams(this); }

// The chooser is only hidden, not closed: it owns the window being run and must outlive it. The
// callers end it afterwards with done(2).
void TFSelZfr::RunFunction(QDialog& window) {
  hide();
  foundation::ExecModal(window);
}

// The inner block destroys the window before the chooser ends, so the connection has been given
// back by then.
void TFSelZfr::BitBtnStateClick() {
  {
    auto window = std::make_unique<TStatZfrt>(this, address_, object_index_);
    StatZfrt = window.get();
    RunFunction(*window);
  }
  done(2);
}

void TFSelZfr::BitBtnPuskoNalClick() {
  {
    // The object index comes before the address here, the reverse of TStatZfrt. Both are integers,
    // so the compiler would accept them swapped.
    auto window = std::make_unique<TPuskoNal>(this, object_index_, address_);
    PuskoNal = window.get();
    RunFunction(*window);
    // Cleared by hand while the window still exists, so the pointer is not left dangling after the
    // block.
    PuskoNal = nullptr;
  }
  done(2);
}

void TFSelZfr::BitBtnDeviceClick() {
  {
    auto window = std::make_unique<recorder::TFDiEdit>(this, false, object_index_, address_);
    RunFunction(*window);
  }
  done(2);
}

namespace lift_ui {

// The parameters come in the order the line block table expects and are swapped for the chooser's
// constructor. The chooser lives on the stack until the selected function has ended.
int OpenLiftFunctionChooser(QWidget* owner, int32_t object_index, uint8_t line_address) {
  TFSelZfr chooser(owner, line_address, object_index);
  return foundation::ExecModal(chooser);
}

}  // namespace lift_ui
