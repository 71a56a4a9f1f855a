/*
 * Asks for a terminal's address, port and protocol and starts a PuTTY session with them. Showing
 * the dialog fills it from the settings section; OK checks the port and stores the choice before
 * closing. OpenTerminalConnection runs the dialog, then reads the result through its getters and
 * launches the terminal. Without ParamsIni the dialog works with defaults and stores no choice.
 */
#include "network/ui/telnet_param_form.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/terminal_launcher.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"

namespace {

// Serves both as the dialog's object name and as its settings section, so renaming it loses the
// stored addresses and ports.
constexpr const char* kTelnetParamSection = "FormTelnetParam";

}  // namespace

TFormTelnetParam::TFormTelnetParam(QWidget* owner) : QDialog(owner) {
  setObjectName(kTelnetParamSection);
  setWindowTitle(foundation::U("Telnet подключение ..."));
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ComboBoxAdr = new QComboBox(this);
  ComboBoxAdr->setObjectName("ComboBoxAdr");
  ComboBoxAdr->setEditable(true);
  ComboBoxAdr->setMinimumWidth(200);
  ComboBoxPort = new QComboBox(this);
  ComboBoxPort->setObjectName("ComboBoxPort");
  ComboBoxPort->setEditable(true);
  form->addRow(foundation::U("Адрес"), ComboBoxAdr);
  form->addRow(foundation::U("Порт"), ComboBoxPort);
  root->addLayout(form);
  auto* group = new QGroupBox(foundation::U("Протокол"), this);
  group->setObjectName("RadioGroupTelnet");
  auto* radios = new QHBoxLayout(group);
  RadioRaw = new QRadioButton("Raw", group);
  RadioTelnet = new QRadioButton("Telnet", group);
  radios->addWidget(RadioRaw);
  radios->addWidget(RadioTelnet);
  RadioRaw->setChecked(true);
  root->addWidget(group);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
  // OK goes through OKButtonClick instead of straight to accept, so a refused port can keep the
  // dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { OKButtonClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  root->addWidget(buttons);
}

void TFormTelnetParam::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Runs at each show and replaces what the boxes held. The lists are filled first and the edit
// texts set last, because adding the first item to an empty combo box puts that item into its edit
// line.
void TFormTelnetParam::FormShow() {
  LoadFormParams(this, nullptr, 0);
  if (ParamsIni) {
    params_ = network::LoadTelnetParams(*ParamsIni, kTelnetParamSection);
  } else {
    // The default record has its port list replaced, so the usual ports are on offer even without
    // settings.
    params_ = {};
    params_.ports = {"23", "4001", "4002"};
  }
  ComboBoxAdr->clear();
  for (const std::string& a : params_.addresses) ComboBoxAdr->addItem(foundation::U(a));
  ComboBoxPort->clear();
  for (const std::string& p : params_.ports) ComboBoxPort->addItem(foundation::U(p));
  ComboBoxAdr->setEditText(foundation::U(params_.address));
  ComboBoxPort->setEditText(QString::number(params_.port));
  (params_.telnet ? RadioTelnet : RadioRaw)->setChecked(true);
}

std::string TFormTelnetParam::GetAddress() const { return ComboBoxAdr->currentText().trimmed().toStdString(); }

uint16_t TFormTelnetParam::GetPort() const { return network::TelnetPortOf(ComboBoxPort->currentText().toStdString()); }

bool TFormTelnetParam::IsTelnet() const { return RadioTelnet->isChecked(); }

void TFormTelnetParam::OKButtonClick() {
  const std::string port_text = ComboBoxPort->currentText().toStdString();
  // Checked before anything is stored: a port out of range gives the message with the allowed
  // limits and leaves the dialog open.
  if (network::TelnetPortOutOfRange(port_text)) {
    ShowErrorMessage("%s", foundation::FieldRangeMessage(port_text, 0, network::kLargestTelnetPort).c_str());
    return;
  }
  if (ParamsIni) {
    // params_ still holds the lists read by FormShow, which the new address and port are stored
    // with.
    network::StoreTelnetParams(*ParamsIni, kTelnetParamSection, params_, ComboBoxAdr->currentText().toStdString(),
                               ComboBoxPort->currentText().toStdString(), IsTelnet());
  }
  accept();
}

// accept and reject both end here, so the form's parameters are saved on Cancel too, while the
// address and port are stored by OK alone.
void TFormTelnetParam::done(int result) {
  SaveFormParams(this);
  QDialog::done(result);
}

void network::OpenTerminalConnection(QWidget* owner) {
  TFormTelnetParam dialog(owner);
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return;
  const std::string address = dialog.GetAddress();
  // The dialog itself accepts an empty address; it is refused here, after the dialog has closed.
  if (address.empty()) {
    ShowErrorMessage("%s", "Не задан адрес подключения !");
    return;
  }
  // A port of 0 means none was given and becomes 23 for Raw as well as for Telnet; 4001 stays
  // 4001.
  const int port = dialog.GetPort() == 0 ? 23 : dialog.GetPort();
  const bool started = dialog.IsTelnet() ? StartPuttyTelnetSession("ormixtelnet", address, port)
                                         : StartPuttyRawSession("ormixtelnet", address, port);
  if (!started) ShowErrorMessage("%s", "Не удалось запустить терминал...");
}
