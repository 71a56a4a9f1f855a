/*
 * Shows a UPS in a polled window: each timer tick lets the session object run its exchange, and
 * the values it leaves are copied into labels and bars. The buttons call the session directly for
 * tests and settings. The session reports back through callbacks set in the constructor, so these
 * must be in place before polling starts with the first show. RegisterApcWindows makes the window
 * reachable from the menu and the device lists.
 */
#include "engineering/ui/apc_ups_form.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "devkit/ui/family_kit.h"
#include "foundation/message_log.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/wait_cursor.h"
#include "instruments/device.h"
#include "instruments/device_types.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"
#include "ui_apc_ups_form.h"

namespace engineering_ui {

namespace {

constexpr uint8_t kApcUpsBlockKind = 31;
constexpr uint8_t kApcUpsTableType = 21;

devkit::PollWindowSetup ApcWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "Timer";
  s.status_bar_name = "StatusBar";
  // The starting pace only; TimerTimer slows the timer to 2000 ms once a tick reports the
  // identity.
  s.timer_ms = 200;
  s.holds_connection = true;
  return s;
}

void ApcSetText(QLabel* label, const std::string& text) { label->setText(foundation::U(text)); }

}  // namespace

TUpsTestForm::TUpsTestForm(QWidget* owner, uint8_t port)
    : devkit::TPollWindow(owner, ApcWindowSetup(),
                          Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TUpsTestForm>()) {
  // Must come first: the pointers taken below and the session's callbacks use the widgets it
  // creates.
  ui_->setupUi(this);
  setObjectName("UpsTestForm");
  ui_->UpsLayout->addWidget(StatusPanels());
  ALarmLB = ui_->ALarmLB;
  P1 = ui_->P1;
  P2 = ui_->P2;
  P1->setRange(0, 100);
  P2->setRange(0, 100);
  session_.port = port;
  session_.on_list_line = [this](const std::string& line) { ALarmLB->addItem(foundation::U(line)); };
  session_.on_beep = [] { QApplication::beep(); };
  session_.on_hint = [this](const std::string& hint) { SetHint(hint); };
  session_.on_status = [this](const std::string& text) { SetStatus(text); };
  session_.process_events = [] { QCoreApplication::processEvents(); };
  SetStatus("");

  connect(ui_->ButtonClose, &QPushButton::clicked, this, [this] { close(); });
  connect(ALarmLB, &QListWidget::itemDoubleClicked, this, [this] { ALarmLB->clear(); });
  connect(ui_->ButtonPanel, &QPushButton::clicked, this, [this] { ButtonPanelClick(); });
  connect(ui_->ButtonPowerFail, &QPushButton::clicked, this, [this] { ButtonPowerFailClick(); });
  connect(ui_->ButtonBattery, &QPushButton::clicked, this, [this] { ButtonBatteryClick(); });
  connect(ui_->ButtonResult, &QPushButton::clicked, this, [this] { ButtonResultClick(); });
  connect(ui_->ButtonCalibrate, &QPushButton::clicked, this, [this] { ButtonCalibrateClick(); });
  connect(ui_->ButtonA11, &QPushButton::clicked, this, [this] { ButtonA11Click(); });
  connect(ui_->ButtonA12, &QPushButton::clicked, this, [this] { ButtonA12Click(); });
  connect(ui_->ButtonA13, &QPushButton::clicked, this, [this] { ButtonA13Click(); });

  // Exhausted tries of a line exchange ask nobody while the window is open.
  if (CurrentConnection) used_ = CurrentConnection->BeginUse();
  // The caption names the port the window opened: a local port not yet
  // opened would be described by its default number, not the one chosen.
  session_.on_port_opened = [this] { ShowPortInCaption(); };
  ShowPortInCaption();
}

// Without a connection, or while it has no port to name, the caption ends in empty brackets. The
// constructor calls this once, and on_port_opened calls it again when the name is known.
void TUpsTestForm::ShowPortInCaption() {
  TZVDConnection* c = CurrentConnection;
  const bool named = c != nullptr && !c->PortForMessages().empty();
  const std::string port_text = named ? c->AdapterDescribe(50) : std::string();
  setWindowTitle(foundation::U("Блок бесперебойного питания APC UPS [" + port_text + "]"));
}

// Covers a window destroyed without FormClose, which ends the use itself and clears used_.
TUpsTestForm::~TUpsTestForm() {
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
}

// Qt sends a show event each time the window is shown, so started_ limits the placing and the
// start of polling to the first one.
void TUpsTestForm::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (started_) return;
  started_ = true;
  // With the owner's centre at (600, 400) and a window of 400 by 300, rect().center() is (199,
  // 149) and the window goes to (401, 251).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  StartPolling();
}

// Text and hint arrive separately but are drawn together, so both are kept; otherwise a new text
// would wipe the hint, and a new hint the text.
void TUpsTestForm::SetStatus(const std::string& text) {
  status_text_ = text;
  ShowStatus(status_text_, status_hint_);
}

void TUpsTestForm::SetHint(const std::string& hint) {
  status_hint_ = hint;
  ShowStatus(status_text_, status_hint_);
}

void TUpsTestForm::Tick() { TimerTimer(); }

void TUpsTestForm::TimerTimer() {
  bool identity = false;
  bool ran = false;
  {
    // The inner block limits the wait cursor to the exchange, before the widgets are filled.
    TWaitCursor wait;
    ran = session_.Tick(&identity);
  }
  // A tick that did not run leaves the widgets as they are.
  if (!ran) return;
  if (identity) PollTimer()->setInterval(2000);
  ShowValues();
}

void TUpsTestForm::ShowValues() {
  const engineering::ApcValues& v = session_.values;
  ApcSetText(ui_->Label, v.adapter_label);
  ApcSetText(ui_->A1, v.model);
  ApcSetText(ui_->A2, v.serial);
  ApcSetText(ui_->A6, v.min_line);
  ApcSetText(ui_->A8, v.max_line);
  ApcSetText(ui_->A11, v.sensitivity);
  ApcSetText(ui_->A12, v.low_transfer);
  ApcSetText(ui_->A13, v.high_transfer);
  ApcSetText(ui_->A14, v.battery_output);
  ApcSetText(ui_->Label16, v.self_test_interval);
  ApcSetText(ui_->A7, v.input);
  ApcSetText(ui_->A9, v.output);
  // The bar is held to its range while the text below keeps a larger figure: a load of 120 fills
  // the bar and reads 120%. A negative load shows as 0 in both; without std::max, -1 would print
  // as 4294967295.
  P2->setValue(std::clamp(v.load, 0, 100));
  char text[80];
  std::snprintf(text, sizeof text, "Текущая загрузка %u%%", static_cast<unsigned>(std::max(v.load, 0)));
  ApcSetText(ui_->Label15, text);
  ApcSetText(ui_->A3, v.battery_volts);
  ApcSetText(ui_->A5, v.frequency);
  ApcSetText(ui_->A4, v.temperature);
  ApcSetText(ui_->A10, v.runtime);
  P1->setValue(std::clamp(v.charge, 0, 100));
  std::snprintf(text, sizeof text, "Заряд батарей %u%%", static_cast<unsigned>(std::max(v.charge, 0)));
  ApcSetText(ui_->Label8, text);
  ApcSetText(ui_->LabelG, v.transfer);
  ui_->LabelG->setToolTip(
      foundation::U(std::string("Причина переключения: ") + engineering::ApcTransferReason(v.transfer)));
}

// The buttons wait for a tick that is running (its poll lets clicks in).
void TUpsTestForm::ButtonPanelClick() {
  // The click is dropped, not queued; an exchange started now would cut into the one the tick is
  // running.
  if (session_.ticking) return;
  // When the session returns no text, the label keeps its earlier one.
  if (auto text = session_.FrontPanelTest()) ApcSetText(ui_->ResLabel1, *text);
}

void TUpsTestForm::ButtonPowerFailClick() {
  if (session_.ticking) return;
  if (auto text = session_.PowerFailTest()) ApcSetText(ui_->ResLabel2, *text);
}

void TUpsTestForm::ButtonBatteryClick() {
  if (session_.ticking) return;
  if (auto text = session_.BatteryTest()) ApcSetText(ui_->ResLabel3, *text);
}

void TUpsTestForm::ButtonResultClick() {
  if (session_.ticking) return;
  // Shares its label with the battery test, so the result replaces the text shown by that button.
  if (auto text = session_.BatteryResult()) ApcSetText(ui_->ResLabel3, *text);
}

void TUpsTestForm::ButtonCalibrateClick() {
  if (session_.ticking) return;
  if (auto text = session_.Calibration()) ApcSetText(ui_->ResLabel4, *text);
}

void TUpsTestForm::ButtonA11Click() {
  if (session_.ticking) return;
  // The dots are painted before the exchange starts. If no answer comes, the earlier sensitivity
  // is still in session_.values and returns with the next ShowValues.
  ApcSetText(ui_->A11, "...");
  QCoreApplication::processEvents();
  if (auto answer = session_.StepSetting('s')) {
    // Stored as well as shown, because ShowValues redraws from session_.values and would bring the
    // old text back. The two transfer settings below do the same.
    session_.values.sensitivity = engineering::ApcSensitivityText(*answer);
    ApcSetText(ui_->A11, session_.values.sensitivity);
  }
}

void TUpsTestForm::ButtonA12Click() {
  if (session_.ticking) return;
  if (auto answer = session_.StepSetting('l')) {
    session_.values.low_transfer = *answer;
    ApcSetText(ui_->A12, *answer);
  }
}

void TUpsTestForm::ButtonA13Click() {
  if (session_.ticking) return;
  if (auto answer = session_.StepSetting('u')) {
    session_.values.high_transfer = *answer;
    ApcSetText(ui_->A13, *answer);
  }
}

void TUpsTestForm::FormClose() {
  devkit::TPollWindow::FormClose();
  if (used_ && CurrentConnection) CurrentConnection->EndUse();
  // The destructor tests the same flag, so the BeginUse of the constructor is ended only once.
  used_ = false;
}

namespace {

// The window is a local object and is destroyed before this returns, so a caller may then release
// the port.
int ApcShowWindow(QWidget* owner, uint8_t port) {
  TUpsTestForm window(owner, port);
  return foundation::ExecModal(window);
}

// Looks the type up by class name, so no type number is fixed here. Going through std::string
// compares the characters and not the pointers; types without a name are skipped. 0 means not
// found.
uint32_t ApcInstrumentType() {
  for (uint32_t type = 0; type < kDeviceTypeCount; ++type) {
    const char* name = instruments::GetDeviceClassName(type);
    if (name && std::string(name) == "device_APCSUPS") return type;
  }
  return 0;
}

}  // namespace

// Opens five ways to the window, each passing a port or address number on as the constructor's
// port. The first two give a new window to their caller to own; the other three run it modally
// through ApcShowWindow.
void RegisterApcWindows() {
  devkit::DirectToolEntry tool;
  tool.status = "UPS Подключен...";
  tool.make_window = [](QWidget* owner, const std::string&, uint8_t port) -> std::unique_ptr<QDialog> {
    return std::make_unique<TUpsTestForm>(owner, port);
  };
  devkit::MenuPath ups(devkit::kDevicesMenu);
  ups.submenu_name = "UpsMenu";
  ups.submenu_caption = "Блоки бесперебойного питания";
  devkit::AddDirectToolEntry(ups, "aDirectAPC", foundation::U("Тест APC Smart UPS ..."), tool);
  devkit::AddAdapterInstrumentWindow("TUpsTestForm",
                                     [](QWidget* owner, const std::string&, uint8_t address) -> std::unique_ptr<QDialog> {
                                       return std::make_unique<TUpsTestForm>(owner, address);
                                     });
  devkit::AddLineBlockWindow(kApcUpsBlockKind, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) { return ApcShowWindow(owner, address); });
  devkit::AddTableRowWindow(kApcUpsTableType, devkit::TableRowAction::kTest,
                            [](QWidget* owner, const devkit::TableRowDevice& row) {
                              return ApcShowWindow(owner, row.address);
                            });
  // When the class is not in the type list, the opener is left out and the other four ways remain.
  if (const uint32_t type = ApcInstrumentType()) {
    devkit::AddWindowOpener(type, [](QWidget* main_window, rs_device& device, int32_t) {
      std::string error;
      int32_t port = 0;
      // The device must be connected first, as this call supplies the port number. On failure the
      // error is shown and no window opens.
      if (!device.connect_main(&error, &port)) {
        // Passed through %s so that a percent sign in the error is not read as a format.
        ShowErrorMessage("%s", error.c_str());
        return;
      }
      ApcShowWindow(main_window, static_cast<uint8_t>(port));
      // Reached only after the window has closed; disconnecting earlier would take the connection
      // away from its polling.
      device.disconnect_main();
    });
  }
}

}  // namespace engineering_ui
