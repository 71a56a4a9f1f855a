/*
 * Settles a serial number and an IP address for one controller and remembers both in the ini file.
 * The constructor builds the widgets, wires them and then fills them through FormCreate, so the
 * fields are ready before the dialog is run. The OK handler accepts only after the address has
 * parsed and the values have been written; the opener then reads them with Number and Ip, which
 * look at the live widgets. Without ParamsIni the dialog works from built-in defaults and stores
 * nothing.
 */
#include "network/ui/fnvme_def_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/ui/qt_text.h"
#include "network/fnvme_settings.h"
#include "network/ip_address.h"

namespace {

constexpr const char* kFnvmeDefSection = "FnvmeDef";

}  // namespace

TFnvmeDef::TFnvmeDef(QWidget* owner, uint16_t number) : QDialog(owner), number_(number) {
  setObjectName("FnvmeDef");
  setWindowTitle(foundation::U("Заводские установки ФНВ-МЕ"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* root = new QVBoxLayout(this);
  auto* num_group = new QGroupBox(foundation::U("Серийный порядковый номер"), this);
  auto* nl = new QVBoxLayout(num_group);
  LabelPrev = new QLabel(num_group);
  LabelPrev->setObjectName("LabelPrev");
  nl->addWidget(LabelPrev);
  EditNum = new QSpinBox(num_group);
  EditNum->setObjectName("EditNum");
  EditNum->setRange(0, 65535);
  nl->addWidget(EditNum);
  root->addWidget(num_group);
  auto* ip_group = new QGroupBox(foundation::U("IP адрес"), this);
  auto* il = new QHBoxLayout(ip_group);
  EditIp = new QLineEdit(ip_group);
  EditIp->setObjectName("EditIp");
  il->addWidget(EditIp, 1);
  UpIp = new QToolButton(ip_group);
  UpIp->setArrowType(Qt::UpArrow);
  DownIp = new QToolButton(ip_group);
  DownIp->setArrowType(Qt::DownArrow);
  il->addWidget(UpIp);
  il->addWidget(DownIp);
  root->addWidget(ip_group);
  BitBtnOK = new QPushButton("OK", this);
  BitBtnOK->setObjectName("BitBtnOK");
  BitBtnOK->setDefault(true);
  root->addWidget(BitBtnOK, 0, Qt::AlignHCenter);
  connect(UpIp, &QToolButton::clicked, this, [this] { UpDownIpClick(true); });
  connect(DownIp, &QToolButton::clicked, this, [this] { UpDownIpClick(false); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  FormCreate();
}

void TFnvmeDef::FormCreate() {
  const int last = ParamsIni ? network::FnvmeLastNumber(*ParamsIni) : 0;
  const std::string ip = ParamsIni ? ParamsIni->ReadString(kFnvmeDefSection, "IP", "192.168.1.201") : "192.168.1.201";
  LabelPrev->setText(foundation::U("Предыдущий номер: " + std::to_string(last)));
  // The proposal stops at the top of the spin box's range: a last number of 41 gives 42, while
  // 65535 stays 65535.
  EditNum->setValue(std::min(last + 1, 65535));
  EditIp->setText(foundation::U(ip));
  // A number handed in replaces the proposal and its label, so this has to come after them; with 0
  // the proposal stands.
  if (number_ != 0) {
    EditNum->setValue(number_);
    LabelPrev->setText(foundation::U("Номер получен по FTP...Использование обязательно!"));
  }
}

void TFnvmeDef::UpDownIpClick(bool up) {
  IpAddress ip;
  if (!TryStrToIp(EditIp->text().toStdString(), ip)) return;  // no address to step from
  ip.b[3] = static_cast<uint8_t>(ip.b[3] + (up ? 1 : -1));
  EditIp->setText(foundation::U(IpToStr(ip)));
}

int TFnvmeDef::Number() const { return EditNum->value(); }

std::string TFnvmeDef::Ip() const { return EditIp->text().toStdString(); }

void TFnvmeDef::BitBtnOKClick() {
  IpAddress typed;
  // A text that does not parse leaves the dialog open and the ini file untouched, so it can be
  // corrected in place.
  if (!TryStrToIp(Ip(), typed)) {
    ShowErrorMessage("Неверный IP адрес: \"%s\"", Ip().c_str());
    return;
  }
  if (ParamsIni) {
    ParamsIni->WriteInteger(kFnvmeDefSection, "Num", Number());
    // Stored as typed; FormCreate offers this text the next time.
    ParamsIni->WriteString(kFnvmeDefSection, "IP", Ip());
  }
  accept();
}

void TFnvmeDef::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}
