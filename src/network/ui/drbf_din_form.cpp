/*
 * Shows the settings of a DIN-rail adapter on tab pages and turns them back into its record.
 * ShowFindInfo copies the record into record_, decodes it into a DinFormValues and fills the
 * controls from that. OkClick goes the other way: it reads the controls into a fresh DinFormValues
 * and has it encoded over record_. A refused value keeps the window open, so Record() and Values()
 * hold the edited settings once the dialog has been accepted.
 */
#include "network/ui/drbf_din_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "network/ui/relay_frames.h"

#include "foundation/message_log.h"
#include "foundation/ui/qt_text.h"

namespace {

using foundation::U;
std::string S(const QString& text) { return text.toStdString(); }

QLineEdit* Edit(QWidget* parent, const QString& name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

QComboBox* Choice(QWidget* parent, const QString& name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  return c;
}

}  // namespace

TFormDrbfEDin::TFormDrbfEDin(QWidget* owner) : QDialog(owner) {
  setObjectName("FormDrbfEDin");
  setWindowTitle(QString::fromUtf8("ДРБФ-E-DIN"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
  auto* root = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  root->addWidget(PageControl1);

  // The pages are made without a parent; addTab hands them to PageControl1, which then deletes
  // them together with the window.
  auto* main = new QWidget;
  auto* form = new QFormLayout(main);
  EditText = Edit(main, "EditText");
  EditSerNum = Edit(main, "EditSerNum");
  EditIP = Edit(main, "EditIP");
  EditSubNetMask = Edit(main, "EditSubNetMask");
  EditGateway = Edit(main, "EditGateway");
  EditMAC = Edit(main, "EditMAC");
  form->addRow(QString::fromUtf8("Имя:"), EditText);
  form->addRow(QString::fromUtf8("Сер.номер:"), EditSerNum);
  form->addRow("IP:", EditIP);
  form->addRow(QString::fromUtf8("Маска:"), EditSubNetMask);
  form->addRow(QString::fromUtf8("Шлюз:"), EditGateway);
  form->addRow("MAC:", EditMAC);
  CheckBoxDHCP = new QCheckBox(QString::fromUtf8("Разрешить DHCP"), main);
  CheckBoxDHCP->setObjectName("CheckBoxDHCP");
  CheckBoxSatFind = new QCheckBox(QString::fromUtf8("Сетевое обнаружение"), main);
  CheckBoxSatFind->setObjectName("CheckBoxSatFind");
  form->addRow(CheckBoxDHCP);
  form->addRow(CheckBoxSatFind);
  PageControl1->addTab(main, QString::fromUtf8(" Основные "));

  auto* access = new QWidget;
  auto* access_layout = new QVBoxLayout(access);
  for (size_t k = 0; k < 4; ++k) {
    FrameNet[k] = new TFrameAllowedNet(access);
    FrameNet[k]->setObjectName(QString("FrameNet%1").arg(k + 1));
    FrameNet[k]->SetCaption("Сеть " + std::to_string(k + 1));
    // These arrays point at controls the frame owns. They let ShowFindInfo and OkClick reach the
    // fields of a network by its index without going through the frame.
    EditNetIP[k] = FrameNet[k]->EditIP;
    EditNetMask[k] = FrameNet[k]->EditMask;
    CheckBoxEnable[k] = FrameNet[k]->CheckBoxEnable;
    access_layout->addWidget(FrameNet[k]);
  }
  PageControl1->addTab(access, QString::fromUtf8(" Список доступа "));
  PageControl1->addTab(MakePortPage(Rs232, "232", true), QString::fromUtf8(" RS-232 "));
  PageControl1->addTab(MakePortPage(Rs485, "485", false), QString::fromUtf8(" RS-485 "));
  auto* relay = new QWidget;
  CheckBoxRele = new QCheckBox(QString::fromUtf8("   Реле включено"), relay);
  CheckBoxRele->setObjectName("CheckBoxRele");
  (new QVBoxLayout(relay))->addWidget(CheckBoxRele);
  PageControl1->addTab(relay, QString::fromUtf8(" Реле "));

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8("Oтмена"), this);  // a Latin "O", as the system spells it
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  // OK runs OkClick instead of accept() because the values can still be refused.
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Builds the page of one port and stores its controls in `c`, so that one loop body can fill or
// read both ports. The suffix keeps the object names apart, as in "EditBaud232" and "EditBaud485".
// The caller's addTab takes the returned page over.
QWidget* TFormDrbfEDin::MakePortPage(PortControls& c, const char* suffix, bool console) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  const QString s = QString::fromLatin1(suffix);
  // The item index is what goes into the port's `type`, so the order must stay. The console is
  // appended last, which leaves indexes 0 to 2 with the same meaning on both pages.
  QStringList types = {"TCP", "UDP", "Vortan UDP"};
  if (console) types << QString::fromUtf8("Консоль");
  c.type = Choice(page, "RadioGroupType" + s, types);
  c.baud = Edit(page, "EditBaud" + s);
  c.port = Edit(page, "EditPort" + s);
  c.parity = Choice(page, "RadioGroupParity" + s, {"None", "Even", "Odd", "Space", "Mark"});
  c.flow = Choice(page, "RadioGroupFlow" + s, {"None", "RTS/CTS", "XON-XOFF"});
  // The index is kept, not the number shown: data_bits 1 stands for 7 bits, and stop_bits 1 for
  // two stop bits.
  c.bits = Choice(page, "RadioGroupLen7_" + s, {"8", "7"});
  c.stops = Choice(page, "RadioGroupStop" + s, {"1", "2"});
  c.delay = Edit(page, "EditDelay" + s);
  form->addRow(QString::fromUtf8("Тип сервера"), c.type);
  form->addRow(QString::fromUtf8("Скорость (бод)"), c.baud);
  form->addRow(QString::fromUtf8("Сетевой порт"), c.port);
  form->addRow(QString::fromUtf8("Чётность"), c.parity);
  form->addRow(QString::fromUtf8("Управление  потоком"), c.flow);
  form->addRow(QString::fromUtf8("Бит данных"), c.bits);
  form->addRow(QString::fromUtf8("Стоп-битов"), c.stops);
  form->addRow(QString::fromUtf8("Задержка (мс)"), c.delay);
  return page;
}

void TFormDrbfEDin::ShowFindInfo(const std::vector<uint8_t>& record) {
  // record_ keeps its 102 bytes whatever arrives: a longer record is cut, a shorter one leaves the
  // tail as it was.
  std::copy_n(record.begin(), std::min(record.size(), record_.size()), record_.begin());
  const network::DinFormValues f = network::DinFormFromRecord(record_);
  setWindowTitle(U("Настройка ДРБФ-E-DIN   Версия: " + std::to_string(f.version_major) + "." +
                   std::to_string(f.version_minor)));
  EditText->setText(U(f.text));
  EditSerNum->setText(U(f.serial));
  EditIP->setText(U(f.ip));
  EditSubNetMask->setText(U(f.mask));
  EditGateway->setText(U(f.gateway));
  EditMAC->setText(U(f.mac));
  CheckBoxDHCP->setChecked(f.dhcp);
  CheckBoxSatFind->setChecked(f.network_discovery);
  for (size_t k = 0; k < 4; ++k) {
    EditNetIP[k]->setText(U(f.net_ip[k]));
    EditNetMask[k]->setText(U(f.net_mask[k]));
    CheckBoxEnable[k]->setChecked(f.net_on[k]);
  }
  CheckBoxRele->setChecked(f.relay);
  // The pairs hold pointers, so copying them in the loop still reaches the real controls and
  // values.
  for (auto [c, p] : {std::pair{&Rs232, &f.rs232}, std::pair{&Rs485, &f.rs485}}) {
    // The RS-485 list has three items and no console, so a type of 3 read for it is shown as index
    // 2 instead of leaving the list without a selection.
    c->type->setCurrentIndex(std::min(p->type, c->type->count() - 1));
    c->baud->setText(U(p->baud));
    c->port->setText(U(p->port));
    c->delay->setText(U(p->delay));
    c->parity->setCurrentIndex(p->parity);
    c->flow->setCurrentIndex(p->flow);
    c->bits->setCurrentIndex(p->data_bits);
    c->stops->setCurrentIndex(p->stop_bits);
  }
}

// Collects the controls and closes the window when they can be encoded. DinRecordFromForm works on
// record_ itself and returns the reason for a refusal, or an empty string when the values were
// taken.
void TFormDrbfEDin::OkClick() {
  network::DinFormValues f;
  f.text = S(EditText->text());
  f.serial = S(EditSerNum->text());
  f.ip = S(EditIP->text());
  f.mask = S(EditSubNetMask->text());
  f.gateway = S(EditGateway->text());
  f.mac = S(EditMAC->text());
  f.dhcp = CheckBoxDHCP->isChecked();
  f.network_discovery = CheckBoxSatFind->isChecked();
  for (size_t k = 0; k < 4; ++k) {
    f.net_ip[k] = S(EditNetIP[k]->text());
    f.net_mask[k] = S(EditNetMask[k]->text());
    f.net_on[k] = CheckBoxEnable[k]->isChecked();
  }
  f.relay = CheckBoxRele->isChecked();
  for (auto [c, p] : {std::pair{&Rs232, &f.rs232}, std::pair{&Rs485, &f.rs485}}) {
    p->type = c->type->currentIndex();
    p->baud = S(c->baud->text());
    p->port = S(c->port->text());
    p->delay = S(c->delay->text());
    p->parity = c->parity->currentIndex();
    p->flow = c->flow->currentIndex();
    p->data_bits = c->bits->currentIndex();
    p->stop_bits = c->stops->currentIndex();
  }
  const std::string refused = network::DinRecordFromForm(f, record_);
  if (!refused.empty()) {
    // The reason goes through "%s" so that a percent sign in it is not read as a format.
    ShowErrorMessage("%s", refused.c_str());
    return;
  }
  // Kept before accept(), so the caller finds Values() in step with Record() as soon as the dialog
  // returns.
  values_ = f;
  accept();
}
