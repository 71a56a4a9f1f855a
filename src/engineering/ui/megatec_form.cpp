/*
 * Shows a UPS's state from the reports of a worker object and hands that worker commands. The
 * constructor ties six actions to buttons and handlers and starts the worker, whose reports are
 * queued to the window's thread and end in TakeReport. In the other direction a handler gives a
 * command text to Send, which disables the actions once the worker has taken it; a later report
 * enables them again. RegisterMegatecWindows ties the window to its device type and runs it
 * modally.
 */
#include "engineering/ui/megatec_form.h"

#include <QAction>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "instruments/device_connection.h"
#include "ui_megatec_form.h"

namespace engineering_ui {

namespace {

devkit::PollWindowSetup MegatecWindowSetup() {
  devkit::PollWindowSetup s;
  s.timer_name = "MegatecTimer";  // the worker polls, not a timer
  s.status_bar_name = "statusbar";
  s.holds_connection = true;
  return s;
}

}  // namespace

Tform_megatec::Tform_megatec(QWidget* owner, device_MEGATEC& ups)
    : devkit::TPollWindow(owner, MegatecWindowSetup(),
                          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::Tform_megatec>()) {
  ui_->setupUi(this);
  setObjectName("form_megatec");
  ui_->MegatecLayout->addWidget(StatusPanels());
  // The bar counts in percent; TakeReport clamps to the same limits.
  ui_->progress_current->setRange(0, 100);
  setWindowTitle(foundation::U("Megatec " + ups.connection.describe()));
  // The worker polls, not a timer: the placement kept at the last closing
  // is restored here.
  LoadPlacement();
  // The action comes by reference, so the public pointer in the class is the one filled. The
  // button triggers the action instead of calling the handler, so a disabled action stops both
  // ways in.
  const auto action = [this](QAction*& a, const char* name, const char* caption, QPushButton* button,
                             void (Tform_megatec::*handler)()) {
    a = new QAction(foundation::U(caption), this);
    a->setObjectName(name);
    addAction(a);
    // The handler pointer is captured by value, because the lambda's parameters are gone when the
    // signal arrives.
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    connect(button, &QPushButton::clicked, a, &QAction::trigger);
  };
  action(act_test10, "act_test10", "Выполнить 10-секундную проверку", ui_->button_test10,
         &Tform_megatec::act_test10Execute);
  action(act_toggle_beep, "act_toggle_beep", "Включить/выключить пищалку", ui_->button_toggle_beep,
         &Tform_megatec::act_toggle_beepExecute);
  action(act_test_batterylow, "act_test_batterylow", "Вполнять проверку пока не кончится батарея",
         ui_->button_test_batterylow, &Tform_megatec::act_test_batterylowExecute);
  action(act_test_time, "act_test_time", "Выполнять проверку определенное время", ui_->button_test_time,
         &Tform_megatec::act_test_timeExecute);
  action(act_test_cancel, "act_test_cancel", "Отменить тест", ui_->button_test_cancel,
         &Tform_megatec::act_test_cancelExecute);
  action(act_shutdown, "act_shutdown", "Shutdown", ui_->button_shutdown, &Tform_megatec::act_shutdownExecute);

  // Reports come from the worker's thread and are shown on this one; none
  // arrives once the window is gone.
  worker_ = std::make_unique<engineering::MegatecWorker>(ups, [this](const engineering::MegatecWorker::Report& r) {
    // The report is captured by value: the queued call runs after the worker's callback has
    // returned and its reference may no longer hold.
    QMetaObject::invokeMethod(this, [this, r] { TakeReport(r); }, Qt::QueuedConnection);
  });
  // Started last, when the widgets and actions that a report touches exist.
  worker_->Start();
}

Tform_megatec::~Tform_megatec() {
  // Covers a window destroyed without FormClose. After a normal closing this is the second call,
  // so Stop has to bear being called twice.
  if (worker_) worker_->Stop();
}

// Each part of a report is optional: an empty status, an empty memo or a negative load leaves what
// was shown before.
void Tform_megatec::TakeReport(const engineering::MegatecWorker::Report& r) {
  if (!r.status.empty()) {
    status_text_ = r.status;
    ShowStatus(r.status);
  }
  if (!r.memo.empty()) ui_->memo->setPlainText(foundation::U(r.memo));
  if (r.load >= 0) {
    // The bar is held within its range while the label shows the number as it came: a load of 130
    // fills the bar and reads 130%.
    ui_->progress_current->setValue(std::clamp(r.load, 0, 100));
    ui_->label_current->setText(QString::number(r.load) + "% ");
  }
  // A report can only enable the actions; disabling them is up to Send.
  if (r.enable_actions) SetActionsEnabled(true);
}

void Tform_megatec::SetActionsEnabled(bool on) {
  for (QAction* a : {act_test10, act_toggle_beep, act_test_batterylow, act_test_time, act_test_cancel, act_shutdown})
    a->setEnabled(on);
  for (QPushButton* b : {ui_->button_test10, ui_->button_toggle_beep, ui_->button_test_batterylow,
                         ui_->button_test_time, ui_->button_test_cancel, ui_->button_shutdown})
    b->setEnabled(on);
}

// One action speaks for the six, since SetActionsEnabled switches them together.
bool Tform_megatec::ActionsEnabled() const { return act_test10->isEnabled(); }

std::string Tform_megatec::MemoText() const { return ui_->memo->toPlainText().toStdString(); }

int Tform_megatec::LoadValue() const { return ui_->progress_current->value(); }

void Tform_megatec::Send(const std::string& command) {
  // The worker is asked last, so it gets nothing while the actions are disabled. If it refuses the
  // command, they stay enabled and the user can try again.
  if (!ActionsEnabled() || !worker_ || !worker_->SetCommand(command)) return;
  // The enabling report cannot overtake this line: it is queued to this thread and runs after the
  // handler has returned.
  SetActionsEnabled(false);
}

void Tform_megatec::act_test10Execute() { Send("T"); }
void Tform_megatec::act_toggle_beepExecute() { Send("Q"); }
void Tform_megatec::act_test_batterylowExecute() { Send("TL"); }
void Tform_megatec::act_test_cancelExecute() { Send("CT"); }

namespace {

// A typed number the UPS does not take: the range in a warning box; the
// status line keeps showing the poll.
void MegatecRefuse(const std::string& refusal) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
}

}  // namespace

void Tform_megatec::act_test_timeExecute() {
  std::string refusal;
  // MegatecTestCommand judges the typed text and gives either a command or the reason in refusal;
  // in the second case nothing reaches the worker.
  if (const auto command = engineering::MegatecTestCommand(ui_->edit_test_duration->text().toStdString(), &refusal))
    Send(*command);
  else
    MegatecRefuse(refusal);
}

void Tform_megatec::act_shutdownExecute() {
  std::string refusal;
  if (const auto command = engineering::MegatecShutdownCommand(ui_->edit_shutdown_delay->text().toStdString(), &refusal))
    Send(*command);
  else
    MegatecRefuse(refusal);
}

void Tform_megatec::FormClose() {
  // Polling ends before the base class closes the window.
  if (worker_) worker_->Stop();
  devkit::TPollWindow::FormClose();
}

void RegisterMegatecWindows() {
  engineering::RegisterMegatecDevice();
  devkit::AddWindowOpener(device_MEGATEC::kMegatecType, [](QWidget* main_window, rs_device& device, int32_t) {
    // The opener gets the general device type; a device of another class opens nothing.
    auto* ups = dynamic_cast<device_MEGATEC*>(&device);
    if (!ups) return;
    // The window lives on the stack for the length of the modal run, so its destructor stops the
    // worker on return.
    Tform_megatec window(main_window, *ups);
    foundation::ExecModal(window);
  });
}

}  // namespace engineering_ui
