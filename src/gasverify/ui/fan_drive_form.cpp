/*
 * Builds the fan control window and turns its buttons and menu choices into one-byte control
 * values for a FanDrive that works on a COM port owned by the window. The speed commands clear the
 * running mode and the lamps, then go through Send, which passes the byte to the drive and copies
 * the drive's state to the status line and bar. A 500 ms timer runs the drive's tick and refreshes
 * the same display. Settings are read from ParamsIni in the constructor and written back on close,
 * so the close event must run for changes to last. FPomp holds the single window between OpenFPomp
 * and its closing.
 */
#include "gasverify/ui/fan_drive_form.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/serial_port.h"
#include "foundation/typed_number.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"

namespace gasverify_ui {

// Set only by OpenFPomp, and cleared by closeEvent or the destructor, so it must be checked for
// null before use.
TFPomp* FPomp = nullptr;

namespace {

using foundation::U;

using gasverify::kFanSection;
// Index i of the keys and defaults belongs to EditQ[i]: 0 is Qmax, 1 is 0.2 Qmax, 2 is Qmin.
// Reordering one array without the others would store a preset under another's key.
constexpr const char* const* kFanKeys = gasverify::kFanPresetKeys;
constexpr const int* kFanDefaults = gasverify::kFanPresetDefaults;

void FanRefusal(const std::string& caption, const std::string& text) {
  foundation::MessageBoxCaption(caption, text, MB_OK | MB_ICONWARNING);
}

}  // namespace

TFPomp::TFPomp(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint) {
  setObjectName("FPomp");
  setWindowTitle(U("Управление MK100/1100-2012"));
  port_ = std::make_unique<COM>();
  // The drive keeps working on *port_, so the port has to be created first. Members are destroyed
  // in reverse order of declaration, so the drive also goes before the port.
  drive_ = std::make_unique<gasverify::FanDrive>(*port_);
  auto* top = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  top->setMenuBar(bar);
  QMenu* file = bar->addMenu(U("Файл"));
  file->addAction(U("Закрыть"))->setObjectName("mClose");  // no action, as the original menu
  QMenu* setup = bar->addMenu(U("Настройка"));
  QMenu* speed = bar->addMenu(U("Скорость"));
  // The lambda drops the checked flag that triggered carries, so handlers without parameters can
  // be bound by member pointer.
  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TFPomp::*run)()) {
    QAction* a = menu->addAction(U(caption));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
  };
  item(setup, "mCom", "COM порт", &TFPomp::mComClick);
  item(setup, "mMaxCtrl", "Максимальное управление", &TFPomp::mMaxCtrlClick);
  item(speed, "mMax", "Максимальная", &TFPomp::mMaxClick);
  item(speed, "mRandom", "Случайная", &TFPomp::mRandomClick);
  item(speed, "mVariable", "Переменная", &TFPomp::mVariableClick);
  speed->addSeparator();
  item(speed, "mFullMax", "Максимально возможная", &TFPomp::mFullMaxClick);

  static const char* kGroups[3] = {"Qmax", "0.2 Qmax", "Qmin"};
  static const char* kNames[3] = {"GroupBoxQmax", "GroupBox02Qmax", "GroupBoxQmin"};
  static const char* kButtons[3] = {"SpeedButtonQmax", "SpeedButton02Qmax", "SpeedButtonQmin"};
  auto* presets = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    auto* group = new QGroupBox(U(kGroups[i]), this);
    group->setObjectName(kNames[i]);
    auto* g = new QHBoxLayout(group);
    EditQ[i] = new QSpinBox(group);
    EditQ[i]->setObjectName(QString("EditQ%1").arg(i));
    // This range makes the uint8_t cast in StartPreset lossless: 255 is sent as 255, while 256
    // would wrap to 0 and stop the fan.
    EditQ[i]->setRange(0, 255);
    EditQ[i]->setValue(kFanDefaults[i]);
    ButtonStart[i] = new QPushButton(U("ПУСК"), group);
    ButtonStart[i]->setObjectName(kButtons[i]);
    Indicator[i] = new QLabel(group);
    Indicator[i]->setObjectName(QString("Indicator%1").arg(i));
    Indicator[i]->setFixedSize(10, 10);
    Indicator[i]->setStyleSheet("background: #00c000;");
    Indicator[i]->setVisible(false);
    g->addWidget(EditQ[i]);
    g->addWidget(ButtonStart[i]);
    g->addWidget(Indicator[i]);
    presets->addWidget(group);
    connect(ButtonStart[i], &QPushButton::clicked, this, [this, i] { StartPreset(i); });
  }
  top->addLayout(presets);
  SpeedButtonStop = new QPushButton(U(std::string(23, ' ') + "СТОП"), this);
  SpeedButtonStop->setObjectName("SpeedButtonStop");
  connect(SpeedButtonStop, &QPushButton::clicked, this, [this] { SpeedButtonStopClick(); });
  top->addWidget(SpeedButtonStop);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setToolTip(U("Скорость вращения вентилятора"));
  top->addWidget(ProgressBar1);
  auto* status = new QHBoxLayout;
  const int widths[3] = {110, 110, 50};
  for (int i = 0; i < 3; ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setObjectName(QString("StatusBar1_%1").arg(i));
    StatusBar1[i]->setMinimumWidth(widths[i]);
    status->addWidget(StatusBar1[i], i == 2 ? 1 : 0);
  }
  top->addLayout(status);

  // Without an ini the window still works, with the default presets set above and the drive's own
  // port and limit.
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kFanSection, this);
    const gasverify::FanSettings stored = gasverify::LoadFanSettings(*ParamsIni);
    // Runs after LoadForm, so the boxes end up with the presets from LoadFanSettings. A spin box
    // clamps what it is given: 300 would show as 255.
    for (int i = 0; i < 3; ++i) EditQ[i]->setValue(stored.presets[static_cast<size_t>(i)]);
    drive_->SetMaxControl(stored.max_control);
    drive_->port_number = stored.port;
  }
  // Opened only after the stored port number is in the drive; earlier, the stored number would not
  // yet apply.
  drive_->OpenFanPort();
  ShowState();
  timer_ = new QTimer(this);
  timer_->setInterval(500);
  connect(timer_, &QTimer::timeout, this, [this] { TimerTick(); });
  // Started last, since a tick uses the drive and writes to the labels and the bar.
  timer_->start();
}

// The comparison matters because a closed window is deleted later: by then FPomp may already point
// to a newer window, which must stay registered.
TFPomp::~TFPomp() {
  if (FPomp == this) FPomp = nullptr;
}

void TFPomp::closeEvent(QCloseEvent* event) {
  // Stopped before the port is closed below, so no tick works on a closed port.
  timer_->stop();
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kFanSection, this);
    // Presets reach the ini only here, and so do the port and the limit: neither mComClick nor
    // mMaxCtrlClick writes it.
    for (int i = 0; i < 3; ++i) ParamsIni->WriteInteger(kFanSection, kFanKeys[i], EditQ[i]->value());
    ParamsIni->WriteInteger(kFanSection, "Com", drive_->port_number);
    ParamsIni->WriteInteger(kFanSection, "MaxCtrl", drive_->max_control);
  }
  // No stop command on closing: the fan keeps what it was last sent.
  port_->Close();
  // Cleared now rather than in the destructor, because deletion is deferred and OpenFPomp could
  // otherwise show a window about to vanish.
  if (FPomp == this) FPomp = nullptr;
  // Qt looks at this attribute after the close event returns, so setting it here is early enough
  // to have the window deleted.
  setAttribute(Qt::WA_DeleteOnClose, true);
  QWidget::closeEvent(event);
}

void TFPomp::ShowState() {
  StatusBar1[0]->setText(U(drive_->port_panel));
  StatusBar1[1]->setText(U(drive_->speed_panel));
  StatusBar1[2]->setText(U(drive_->control_panel));
  // QProgressBar ignores values outside its 0..100 range and keeps the previous one.
  ProgressBar1->setValue(drive_->bar);
}

void TFPomp::Send(uint8_t value) {
  drive_->SendFanControl(value);
  ShowState();
}

// The old mode is reset before the new value goes out, so a changing speed does not carry on over
// the preset. The lamp shows which preset was chosen last, not a reply from the fan.
void TFPomp::StartPreset(int preset) {
  drive_->ResetFanMode();
  for (QLabel* lamp : Indicator) lamp->setVisible(false);
  Send(static_cast<uint8_t>(EditQ[preset]->value()));
  Indicator[preset]->setVisible(true);
}

void TFPomp::SpeedButtonQmaxClick() { StartPreset(0); }
void TFPomp::SpeedButton02QmaxClick() { StartPreset(1); }
void TFPomp::SpeedButtonQminClick() { StartPreset(2); }

void TFPomp::SpeedButtonStopClick() {
  drive_->ResetFanMode();
  for (QLabel* lamp : Indicator) lamp->setVisible(false);
  Send(0);
}

// Uses the limit the operator set, unlike mFullMaxClick, which sends 255 whatever the limit is.
void TFPomp::mMaxClick() {
  drive_->ResetFanMode();
  for (QLabel* lamp : Indicator) lamp->setVisible(false);
  Send(drive_->max_control);
}

void TFPomp::mRandomClick() {
  drive_->ResetFanMode();
  for (QLabel* lamp : Indicator) lamp->setVisible(false);
  Send(drive_->RandomControl());
}

void TFPomp::mVariableClick() {
  mRandomClick();
  // Set after mRandomClick, because that call resets the fan mode first. The random value just
  // sent is the starting speed.
  drive_->variable = true;
}

void TFPomp::mFullMaxClick() {
  drive_->ResetFanMode();
  for (QLabel* lamp : Indicator) lamp->setVisible(false);
  Send(255);
}

void TFPomp::mComClick() {
  std::string text = std::to_string(drive_->port_number);
  if (InputStringWithPrompt("СОМ порт", "Введите номер порта 1..255", text, 0, 0, false, false) != IDOK) return;
  const std::optional<int64_t> number = foundation::ReadFieldInteger(text, 0, 255);
  if (!number) {
    FanRefusal("СОМ порт", foundation::FieldRangeMessage(text, 1, 255));
    return;
  }
  drive_->ChoosePort(static_cast<int>(*number));
  ShowState();
}

// Cancelling or a refused entry, such as 34, leaves the old limit in force. A new limit is not
// sent as a speed from here, so it shows in the next "Максимальная" command.
void TFPomp::mMaxCtrlClick() {
  std::string text = std::to_string(drive_->max_control);
  if (InputStringWithPrompt("Макс.управление", "Введите максимальное управление 35..255", text, 0, 0, false, false) !=
      IDOK)
    return;
  const std::optional<int64_t> value = foundation::ReadFieldInteger(text, 35, 255);
  if (!value) {
    FanRefusal("Макс.управление", foundation::FieldRangeMessage(text, 35, 255));
    return;
  }
  drive_->SetMaxControl(static_cast<int>(*value));
}

void TFPomp::TimerTick() {
  drive_->Tick();
  ShowState();
}

// The owner counts only when the window is created; later calls raise the existing one and ignore
// the argument.
TFPomp* OpenFPomp(QWidget* owner) {
  if (!FPomp) FPomp = new TFPomp(owner);
  FPomp->show();
  FPomp->raise();
  return FPomp;
}

}  // namespace gasverify_ui
