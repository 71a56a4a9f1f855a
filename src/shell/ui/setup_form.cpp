/*
 * Edits the program's settings in a dialog without writing to the values it was given. The
 * constructor fills the controls, Values reads them back, and OKButtonClick accepts only after the
 * check and, for a changed broadcast adapter, after the new one has been applied. The caller
 * therefore has to take Values() once the dialog is accepted.
 */
#include "shell/ui/setup_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/network_adapters.h"
#include "foundation/ui/qt_text.h"
#include "platform/net_adapters.h"

namespace {
using foundation::U;
}  // namespace

TSetupForm::TSetupForm(QWidget* owner, const SSetupValues& values) : QDialog(owner) {
  setObjectName("SetupForm");
  setWindowTitle(U("Настройки программы"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  TestOprosEdit = new QSpinBox(this);
  TestOprosEdit->setObjectName("TestOprosEdit");
  // The range has to come before the value, because a spin box clamps to the range it has: under
  // the default 0 to 99 a stored 120 would be cut to 99.
  TestOprosEdit->setRange(1, 255);
  TestOprosEdit->setValue(values.TestOpros);
  form->addRow(U("Число попыток обмена с устройствами в луче:"), TestOprosEdit);
  DetectDRBFCB = new QCheckBox(U("Определять тип ДРБФ при поиске устройств"), this);
  DetectDRBFCB->setObjectName("DetectDRBFCB");
  DetectDRBFCB->setChecked(values.DetectDRBF);
  form->addRow(DetectDRBFCB);
  LocalNetInterfaceEdit = new QLineEdit(QString::fromStdString(values.LocalNetInterface), this);
  LocalNetInterfaceEdit->setObjectName("LocalNetInterfaceEdit");
  LocalNetInterfaceEdit->setToolTip(U("IP адрес локального сетевого интерфейса (0.0.0.0 - любой)"));
  form->addRow(U("Локальный сетевой интерфейс:"), LocalNetInterfaceEdit);
  TcpConnectionTimeoutEdit = new QSpinBox(this);
  TcpConnectionTimeoutEdit->setObjectName("TcpConnectionTimeoutEdit");
  // A stored value outside the range is pulled to the nearer end, and Values then returns that
  // one: 900 becomes 600.
  TcpConnectionTimeoutEdit->setRange(1, 600);
  TcpConnectionTimeoutEdit->setValue(values.TcpConnectionTimeout);
  form->addRow(U("Таймаут подключения TCP, сек:"), TcpConnectionTimeoutEdit);
  DebugRS232CB = new QCheckBox(U("Протокол обмена по последовательным портам (RS*.TXT)"), this);
  DebugRS232CB->setObjectName("DebugRS232CB");
  DebugRS232CB->setChecked(values.DebugRS232);
  form->addRow(DebugRS232CB);
  BroadcastInterfaceCombo = new QComboBox(this);
  BroadcastInterfaceCombo->setObjectName("BroadcastInterfaceCombo");
  BroadcastInterfaceCombo->addItem(U("По умолчанию (выбирает система)"), QString());
  List<NetworkInterfaceId> adapters;
  std::string error;
  // When the adapters cannot be listed the dialog still opens, with the default entry and, if
  // needed, the stored setting.
  if (Load(adapters, &error)) {
    for (int i = 0; i < adapters.Count(); ++i)
      if (adapters[i])
        BroadcastInterfaceCombo->addItem(U(adapters[i]->DisplayText), U(adapters[i]->AdapterName));
  }
  broadcast_interface_ = values.BroadcastInterface;
  // The search goes by item data, the adapter name, and not by the caption shown; -1 means that no
  // entry has it.
  int chosen = BroadcastInterfaceCombo->findData(U(broadcast_interface_));
  if (chosen < 0) {
    // A setting whose adapter is not there now stays as it is unless changed.
    BroadcastInterfaceCombo->addItem(U(broadcast_interface_), U(broadcast_interface_));
    // The new entry was appended, so it is the last one: with 4 entries now, its index is 3.
    chosen = BroadcastInterfaceCombo->count() - 1;
  }
  BroadcastInterfaceCombo->setCurrentIndex(chosen);
  form->addRow(U("Сетевой интерфейс для широковещательных запросов:"), BroadcastInterfaceCombo);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton(U("О&К"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = new QPushButton(U("О&тменить"), this);
  CancelButton->setObjectName("CancelButton");
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

SSetupValues TSetupForm::Values() const {
  SSetupValues values;
  values.TestOpros = TestOprosEdit->value();
  values.DetectDRBF = DetectDRBFCB->isChecked();
  values.LocalNetInterface = LocalNetInterfaceEdit->text().trimmed().toStdString();
  values.TcpConnectionTimeout = TcpConnectionTimeoutEdit->value();
  values.DebugRS232 = DebugRS232CB->isChecked();
  // Takes the entry's data, since the visible text is only a description of the adapter.
  values.BroadcastInterface = BroadcastInterfaceCombo->currentData().toString().toStdString();
  return values;
}

void TSetupForm::OKButtonClick() {
  // An empty text from the check means that the values are good.
  const std::string problem = shell::CheckSetupValues(Values());
  if (!problem.empty()) {
    foundation::MessageBoxText(problem, MB_OK | MB_ICONERROR);
    return;
  }
  const std::string broadcast = Values().BroadcastInterface;
  // An unchanged choice is not applied again, so a stored adapter that is absent now does not keep
  // the other settings from being accepted.
  if (broadcast != broadcast_interface_) {
    std::string error;
    if (broadcast.empty()) {
      sys::SetBroadcastInterface(std::string());
    } else if (!SetBroadcastRouteInterface(broadcast, &error)) {
      foundation::MessageBoxText(error, MB_OK | MB_ICONERROR);
      // broadcast_interface_ still holds the old name here, so another OK with the same choice
      // tries again.
      return;
    }
    broadcast_interface_ = broadcast;
  }
  accept();
}
