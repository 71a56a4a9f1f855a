/*
 * Fills the server settings dialog from a RADIOSERVER and writes the fields back to one.
 * ShowServer belongs before the dialog is shown and ApplyServer after it was accepted; Button1
 * accepts only when the port field parses, so a mistyped port keeps the dialog open. ApplyServer
 * only sets values: RADIOSERVER::ApplySettings, a separate call, restarts the server with them.
 */
#include "radio/server/ui/pack_server_form.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "radio/server/radio_server.h"
#include "ui_pack_server_form.h"

TFormPackServer* FormPackServer = nullptr;

namespace {

// The port as typed: one decimal number of 0..65535, an empty field 0 (the
// server takes 0 as its default port); nothing for any other text.
std::optional<uint16_t> PackServerPortOf(const QString& text) {
  const std::string typed = text.toStdString();
  // True for an empty field and for one of blanks only, as npos means that no other character was
  // found.
  if (typed.find_first_not_of(' ') == std::string::npos) return uint16_t{0};
  const std::optional<int64_t> value = foundation::ReadFieldInteger(typed, 0, 65535);
  if (!value) return std::nullopt;
  // The range check has already capped the value at 65535, so the cast loses nothing.
  return static_cast<uint16_t>(*value);
}

}  // namespace

TFormPackServer::TFormPackServer(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TFormPackServer>()) {
  ui_->setupUi(this);
  // These pointers are shortcuts to widgets that exist only once setupUi has run. Qt deletes them
  // with the dialog, so nothing here may delete them.
  PageAccess = ui_->PageAccess;
  TabSheetSetup = ui_->TabSheetSetup;
  TabSheet1 = ui_->TabSheet1;
  TabSheetConnections = ui_->TabSheetConnections;
  CheckBoxEnabled = ui_->CheckBoxEnabled;
  EditPort = ui_->EditPort;
  UpDownMaxClients = ui_->UpDownMaxClients;
  EditLogin = ui_->EditLogin;
  EditPassword = ui_->EditPassword;
  EditLoginFull = ui_->EditLoginFull;
  EditPasswordFull = ui_->EditPasswordFull;
  ListBox1 = ui_->ListBox1;
  Button1 = ui_->Button1;
  // The passwords are typed, not shown.
  EditPassword->setEchoMode(QLineEdit::Password);
  EditPasswordFull->setEchoMode(QLineEdit::Password);
  // The client list's menu: its items do nothing; the list shows the
  // clients as they were when the dialog opened.
  auto* popup = new QMenu(this);
  popup->setObjectName("PopupMenu1");
  popup->addAction(foundation::U("Обновить список"));
  popup->addSeparator();
  popup->addAction(foundation::U("Отключить клиента"));
  popup->addAction(foundation::U("Отключить всех клиентов"));
  // popup() takes a screen position, hence the mapping. The menu is a child of the dialog, so it
  // lives as long as the dialog does.
  connect(ListBox1, &QWidget::customContextMenuRequested, this,
          [this, popup](const QPoint& at) { popup->popup(ListBox1->mapToGlobal(at)); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    // A port of 70000 is refused, not kept as its low 16 bits or as 0.
    if (!PackServerPortOf(EditPort->text())) {
      ShowErrorMessage("%s", foundation::FieldRangeMessage(EditPort->text().toStdString(), 0, 65535).c_str());
      return;
    }
    accept();
  });
}

TFormPackServer::~TFormPackServer() {
  // The comparison keeps a dialog being destroyed from clearing the pointer to another one.
  if (FormPackServer == this) FormPackServer = nullptr;
}

void TFormPackServer::ShowServer(const radio_server::RADIOSERVER& server) {
  EditLogin->setText(foundation::U(server.GetLogin()));
  EditPassword->setText(foundation::U(server.GetPassword()));
  EditLoginFull->setText(foundation::U(server.GetLoginFull()));
  EditPasswordFull->setText(foundation::U(server.GetPasswordFull()));
  EditPort->setText(QString::number(server.GetPort()));
  UpDownMaxClients->setValue(server.GetMaxClients());
  CheckBoxEnabled->setChecked(server.GetEnabled());
}

void TFormPackServer::ApplyServer(radio_server::RADIOSERVER& server) const {
  server.SetLogin(EditLogin->text().toStdString());
  server.SetPassword(EditPassword->text().toStdString());
  server.SetLoginFull(EditLoginFull->text().toStdString());
  server.SetPasswordFull(EditPasswordFull->text().toStdString());
  // The fallback 0 matters only when this is called without acceptance through Button1, which
  // refuses text that does not parse.
  server.SetPort(PackServerPortOf(EditPort->text()).value_or(0));
  // The value must stay within 0..255: 256 would be cast to 0.
  server.SetMaxClients(static_cast<uint8_t>(UpDownMaxClients->value()));
  server.SetEnabled(CheckBoxEnabled->isChecked());
}

void TFormPackServer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}
