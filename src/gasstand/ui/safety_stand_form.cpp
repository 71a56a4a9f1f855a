/*
 * Registers a test window with the line search and, on each show event, asks the stand at address_
 * who it is over CurrentConnection, turning the answer into the caption. The hold on the line
 * address is made with the window and released when it closes.
 */
#include "gasstand/ui/safety_stand_form.h"

#include <span>

#include "devkit/ui/family_kit.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/safety_stand.h"
#include "services/current_connection.h"

namespace gasstand_ui {

namespace {

devkit::PollWindowSetup SafetyStandSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.holds_connection = true;
  return setup;
}

}  // namespace

TFormVOrorad::TFormVOrorad(QWidget* owner, uint8_t address)
    : devkit::TPollWindow(owner, SafetyStandSetup()), address_(address), hold_(address) {
  setObjectName("FormVOrorad");
  setWindowTitle(QStringLiteral("Стенд электробезопасности"));
  resize(420, 120);
  LoadPlacement();
}

TFormVOrorad::~TFormVOrorad() = default;

void TFormVOrorad::FormShow() {
  const auto answer = gasstand::IdentifySafetyStand(CurrentConnection, address_);
  // No answer is a valid case: the nullopt text goes into the caption instead of a model.
  const std::string model = answer ? gasstand::SafetyStandModelText(std::span<const uint8_t>(*answer))
                                   : gasstand::SafetyStandModelText(std::nullopt);
  setWindowTitle(QString::fromStdString(gasstand::SafetyStandCaption(model, address_)));
}

void TFormVOrorad::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  FormShow();
}

void TFormVOrorad::FormClose() {
  // Released before the base class does its own closing.
  hold_.Release();
  devkit::TPollWindow::FormClose();
}

void RegisterSafetyStand() {
  devkit::AddLineBlockWindow(gasstand::kSafetyStandDeviceId, devkit::LineBlockCommand::kTest,
                             [](QWidget* owner, int32_t, uint8_t address) {
                               // Lives on the stack until ExecModal returns, so it must not delete
                               // itself on close.
                               TFormVOrorad form(owner, address);
                               return foundation::ExecModal(form);
                             });
}

}  // namespace gasstand_ui
