/*
 * Lets an engineer edit one controller's settings and keeps the difference from what the
 * controller reported. FillFromInfo sets the serial and option controls and passes on to
 * FillGridFromInfo, which stores the answer as the baseline and fills the grid. Edits then lead to
 * CollectChanges: Edit reads the controls, network::CollectFnvMeChanges compares them with the
 * baseline, and PaintMarks colours what differs. The filling_ flag breaks the loop between writing
 * controls from code and the signals such writes emit. Nothing is sent to the controller here; the
 * caller reads the result through Changes.
 */
#include "network/ui/fnvme_set_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "network/found_block_list.h"

namespace {

constexpr const char* kFnvMeSetSection = "FnvMESet";
// The order is shared with kFnvMeSetRowMarks, the values array in FillGridFromInfo and the row
// numbers in Edit, so a row moved here must move in all of them. SetGridText and GridText count
// from 1: the MAC at index 6 is row 7.
const char* const kFnvMeSetRows[9] = {"Текст",         "Login",   "Password",
                                      "Собственный IP адрес", "Маска подсети", "IP Адрес шлюза",
                                      "MAC адрес",     "Адрес разрешенной сети", "Маска разрешенной сети"};
// The index is both the button id and the rate_index of FnvMeEdit, so the order carries meaning:
// id 6 is 9600, and the last, 16, is the entry for a rate outside the list.
const char* const kFnvMeSetRates[17] = {"115200", "57600", "38400", "28800", "19200", "14400",
                                        "9600",   "7200",  "4800",  "2400",  "1200",  "600",
                                        "300",    "150",   "100",   "50",    "Нестандартная"};
// The change mark of each grid row.
const network::FnvMeMark kFnvMeSetRowMarks[9] = {
    network::kFnvMeText, network::kFnvMeLogin, network::kFnvMePassword, network::kFnvMeIp, network::kFnvMeMask,
    network::kFnvMeGateway, network::kFnvMeMac, network::kFnvMeNet, network::kFnvMeNetMask};

// The same yellow is written out in the style sheet of FnvMeSetPaint; change both together so that
// rows and controls match.
const QColor kFnvMeSetChanged(225, 225, 0);

// An empty style sheet takes the mark off again. A declaration without a selector also reaches
// child widgets, so marking a group box tints the buttons or the field inside it.
void FnvMeSetPaint(QWidget* w, bool marked) {
  w->setAutoFillBackground(marked);
  w->setStyleSheet(marked ? "background-color: rgb(225,225,0);" : "");
}

}  // namespace

TFnvMESet::TFnvMESet(QWidget* owner) : QDialog(owner) {
  setObjectName("FnvMESet");
  setWindowTitle(foundation::U("Настройка ФНВ-МЕ"));
  // No set minimum: the layout keeps the window as wide as its widest control.
  auto* root = new QVBoxLayout(this);
  StringGrid1 = new QTableWidget(9, 2, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({foundation::U("Параметр"), foundation::U("Значение")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  for (int r = 0; r < 9; ++r) {
    auto* label = new QTableWidgetItem(foundation::U(kFnvMeSetRows[r]));
    // Enabled alone, without the editable flag, keeps the engineer from changing the parameter
    // names.
    label->setFlags(Qt::ItemIsEnabled);
    label->setBackground(QColor(239, 239, 239));
    StringGrid1->setItem(r, 0, label);
    auto* value = new QTableWidgetItem;
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    StringGrid1->setItem(r, 1, value);
  }
  root->addWidget(StringGrid1, 1);

  RGBaud = new QGroupBox(foundation::U("Скорость последовательного порта (бит/c)"), this);
  RGBaud->setObjectName("RGBaud");
  auto* baud = new QGridLayout(RGBaud);
  BaudButtons = new QButtonGroup(this);
  for (int i = 0; i < 17; ++i) {
    auto* b = new QRadioButton(foundation::U(kFnvMeSetRates[i]), RGBaud);
    b->setObjectName(QString("RGBaud%1").arg(i));
    BaudButtons->addButton(b, i);
    // Four to a row: button 5 lands in row 1, column 1, and button 16 alone in row 4.
    baud->addWidget(b, i / 4, i % 4);
  }
  root->addWidget(RGBaud);
  auto* row2 = new QHBoxLayout;
  GroupBoxBaudVal = new QGroupBox(foundation::U("Нестандартная скорость (бит/c)"), this);
  GroupBoxBaudVal->setObjectName("GroupBoxBaudVal");
  auto* bv = new QVBoxLayout(GroupBoxBaudVal);
  EditBaudVal = new QSpinBox(GroupBoxBaudVal);
  EditBaudVal->setObjectName("EditBaudVal");
  // The spin box clamps to this range, for setValue from an answer as well as for typing.
  EditBaudVal->setRange(0, 2048000);
  bv->addWidget(EditBaudVal);
  row2->addWidget(GroupBoxBaudVal);
  RGParity = new QGroupBox(foundation::U("Четность"), this);
  RGParity->setObjectName("RGParity");
  auto* pl = new QHBoxLayout(RGParity);
  ParityButtons = new QButtonGroup(this);
  const char* parities[4] = {"None", "Odd", "Even", "Space"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(parities[i], RGParity);
    ParityButtons->addButton(b, i);
    pl->addWidget(b);
  }
  row2->addWidget(RGParity);
  RGKind = new QGroupBox(foundation::U("Тип интерфейса"), this);
  RGKind->setObjectName("RGKind");
  auto* kl = new QHBoxLayout(RGKind);
  KindButtons = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    auto* b = new QRadioButton(i == 0 ? "RS-232" : "RS-485", RGKind);
    // Id 1 means RS-485; Edit and FillFromInfo rely on it.
    KindButtons->addButton(b, i);
    kl->addWidget(b);
  }
  row2->addWidget(RGKind);
  root->addLayout(row2);

  auto* boxes = new QGridLayout;
  // The pointer is taken by reference so that each call fills the member itself, which the
  // connections below then use.
  auto check = [&](QCheckBox*& box, const char* name, const char* text, int r, int c) {
    box = new QCheckBox(foundation::U(text), this);
    box->setObjectName(name);
    boxes->addWidget(box, r, c);
  };
  check(CheckBoxAddStop, "CheckBoxAddStop", "Два стоп-бита", 0, 0);
  check(CheckBoxBroadCast, "CheckBoxBroadCast", "Разрешить Broadcast поиск", 0, 1);
  check(CheckBoxEnableCom, "CheckBoxEnableCom", "Разрешить работу последовательного порта*", 1, 0);
  check(CheckBoxTelnet, "CheckBoxTelnet", "Разрешить конфигурирование через Telnet", 1, 1);
  check(CheckBoxDebug, "CheckBoxDebug", "Включить отладочный режим", 2, 0);
  check(CheckBoxTerminator, "CheckBoxTerminator", "Включить встроенный терминатор", 2, 1);
  check(CheckBoxDHCP, "CheckBoxDHCP", "Разрешить DHCP клиент", 3, 0);
  // Stays hidden until ShowVersion accepts a reply that calls for it; while hidden, Edit gives
  // dhcp_shown as false.
  CheckBoxDHCP->hide();
  root->addLayout(boxes);
  LabelNote = new QLabel(foundation::U("* Последовательный порт доступен по протоколу TCP/IP на порту 3001"), this);
  LabelNote->setObjectName("LabelNote");
  LabelNote->setStyleSheet("color: blue;");
  root->addWidget(LabelNote);
  auto* buttons = new QHBoxLayout;
  ButtonOK = new QPushButton(foundation::U("&ОК"), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonCancel = new QPushButton(foundation::U("О&тменить"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addSpacing(16);
  buttons->addWidget(ButtonCancel);
  buttons->addStretch(1);
  root->addLayout(buttons);

  // Collects once more so that the verdict covers the controls as they stand now. A refused text
  // is shown and the window stays open for correction.
  connect(ButtonOK, &QPushButton::clicked, this, [this] {
    CollectChanges();
    if (!changes_.refused.empty()) {
      ShowErrorMessage("%s", changes_.refused.c_str());
      return;
    }
    accept();
  });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // itemChanged also fires when code sets a text or a background, hence the filling_ test.
  connect(StringGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_ && item->column() == 1) CollectChanges();
  });
  // idClicked, like clicked on the check boxes below, comes from a click and not from setChecked,
  // so these handlers need no filling_ test of their own.
  for (QButtonGroup* g : {BaudButtons, ParityButtons, KindButtons})
    connect(g, &QButtonGroup::idClicked, this, [this] { CollectChanges(); });
  for (QCheckBox* b :
       {CheckBoxAddStop, CheckBoxBroadCast, CheckBoxEnableCom, CheckBoxTelnet, CheckBoxDebug, CheckBoxTerminator,
        CheckBoxDHCP})
    connect(b, &QCheckBox::clicked, this, [this] { CollectChanges(); });
  // valueChanged fires for setValue too; without the test, loading an answer would count as typing
  // a rate and set rate_from_field_.
  connect(EditBaudVal, &QSpinBox::valueChanged, this, [this] {
    if (!filling_) EditBaudValChange();
  });
  // Needs the finished controls, so it comes last; the resize after it keeps either side from
  // being under 560.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, kFnvMeSetSection, this);
  resize(std::max(width(), 560), std::max(height(), 560));
}

// Rows outside 1..9 are ignored. Unless filling_ is set, setText leads through itemChanged to
// CollectChanges, so a single call already refreshes the marks.
void TFnvMESet::SetGridText(int row, const std::string& text) {
  if (row < 1 || row > 9) return;
  StringGrid1->item(row - 1, 1)->setText(foundation::U(text));
}

std::string TFnvMESet::GridText(int row) const {
  if (row < 1 || row > 9) return {};
  return StringGrid1->item(row - 1, 1)->text().toStdString();
}

void TFnvMESet::FillGridFromInfo(const network::FnvMeUnit& answer) {
  controller_ = answer;
  // The answer goes through the same FnvMeEdit form that Edit returns, so both sides of the later
  // comparison use one notation.
  const network::FnvMeEdit e = network::FnvMeEditFromAnswer(answer);
  filling_ = true;
  const std::string values[9] = {e.text, e.login, e.password, e.ip, e.mask, e.gateway, e.mac, e.net, e.net_mask};
  for (int r = 0; r < 9; ++r) SetGridText(r + 1, values[r]);
  filling_ = false;
  // The nine writes above were silent, so the marks are worked out once, with the whole grid in
  // place.
  CollectChanges();
}

void TFnvMESet::FillFromInfo(const network::FnvMeUnit& answer) {
  const network::FnvMeEdit e = network::FnvMeEditFromAnswer(answer);
  filling_ = true;
  // button() returns null for an unknown id, so the edit must hold a rate_index of 0..16 and a
  // parity of 0..3.
  BaudButtons->button(e.rate_index)->setChecked(true);
  EditBaudVal->setValue(e.rate);
  ParityButtons->button(e.parity)->setChecked(true);
  CheckBoxAddStop->setChecked(e.two_stop);
  KindButtons->button(e.rs485 ? 1 : 0)->setChecked(true);
  CheckBoxBroadCast->setChecked(e.broadcast);
  CheckBoxEnableCom->setChecked(e.com_enabled);
  CheckBoxTelnet->setChecked(e.telnet);
  CheckBoxDebug->setChecked(e.debug);
  CheckBoxTerminator->setChecked(e.terminator);
  CheckBoxDHCP->setChecked(e.dhcp);
  filling_ = false;
  // Must come last: it replaces the baseline and collects, by which time the serial controls
  // already show the new answer.
  FillGridFromInfo(answer);
}

// Clearing serial_shown_ also stops a later ShowVersion from bringing the DHCP box back. The
// changes are not collected here; the next CollectChanges takes the flag in.
void TFnvMESet::HideSerialControls() {
  serial_shown_ = false;
  for (QWidget* w : std::initializer_list<QWidget*>{RGBaud, RGKind, RGParity, GroupBoxBaudVal, LabelNote,
                                                     CheckBoxBroadCast, CheckBoxAddStop, CheckBoxDebug,
                                                     CheckBoxEnableCom, CheckBoxTelnet, CheckBoxTerminator,
                                                     CheckBoxDHCP})
    w->hide();
}

// A reply that does not start with 'V' is ignored. Otherwise bytes 'V', 6, 2, 7, 1 add " Id=6
// Ver=7.1 (2)" to the title; the text is appended, so each accepted reply adds another.
void TFnvMESet::ShowVersion(const network::FnvMeVersion& reply) {
  if (reply[0] != 'V') return;
  setWindowTitle(windowTitle() + foundation::U(" Id=" + std::to_string(reply[1]) + " Ver=" + std::to_string(reply[3]) +
                                               "." + std::to_string(reply[4]) + " (" + std::to_string(reply[2]) + ")"));
  if (serial_shown_ && (reply[3] == 7 || reply[1] == 6)) CheckBoxDHCP->show();
  // Showing the box changes dhcp_shown in Edit, so the comparison has to be made again.
  CollectChanges();
}

network::FnvMeEdit TFnvMESet::Edit() const {
  network::FnvMeEdit e;
  e.text = GridText(1);
  e.login = GridText(2);
  e.password = GridText(3);
  e.ip = GridText(4);
  e.mask = GridText(5);
  e.gateway = GridText(6);
  e.mac = GridText(7);
  e.net = GridText(8);
  e.net_mask = GridText(9);
  // checkedId is -1 while no button is chosen; max turns that into the first entry.
  e.rate_index = std::max(BaudButtons->checkedId(), 0);
  e.rate = EditBaudVal->value();
  e.rate_from_field = rate_from_field_;
  e.parity = std::max(ParityButtons->checkedId(), 0);
  e.two_stop = CheckBoxAddStop->isChecked();
  e.rs485 = KindButtons->checkedId() == 1;
  e.broadcast = CheckBoxBroadCast->isChecked();
  e.com_enabled = CheckBoxEnableCom->isChecked();
  e.telnet = CheckBoxTelnet->isChecked();
  e.debug = CheckBoxDebug->isChecked();
  e.terminator = CheckBoxTerminator->isChecked();
  e.dhcp = CheckBoxDHCP->isChecked();
  e.serial_shown = serial_shown_;
  // isHidden tells whether the box itself was hidden, so the answer is right even before the
  // window is on screen, when isVisible would be false.
  e.dhcp_shown = serial_shown_ && !CheckBoxDHCP->isHidden();
  return e;
}

void TFnvMESet::CollectChanges() {
  if (filling_) return;
  changes_ = network::CollectFnvMeChanges(controller_, Edit());
  PaintMarks();
}

// Records that the rate was set in the field, which Edit passes on as rate_from_field. Once set,
// the flag stays set for the life of the window.
void TFnvMESet::EditBaudValChange() {
  rate_from_field_ = true;
  CollectChanges();
}

// The baseline stays as it was, so factory values that differ from the controller's answer show up
// as changes.
void TFnvMESet::ApplyFactory(int number, const std::string& ip, bool serial_controls) {
  SetGridText(1, "Number " + std::to_string(number));
  SetGridText(7, network::FactoryMacText(network::kFnvMeSerialFamily, number));
  SetGridText(4, ip);
  if (serial_controls) {
    filling_ = true;
    CheckBoxDebug->setChecked(false);
    EditBaudVal->setValue(100);
    KindButtons->button(0)->setChecked(true);
    filling_ = false;
    // Set by hand because the valueChanged handler is muted by filling_ during setValue.
    rate_from_field_ = true;
  }
  CollectChanges();
}

void TFnvMESet::PaintMarks() {
  const auto& m = changes_.marks;
  // setBackground emits itemChanged; without the flag it would call CollectChanges, which paints
  // again without end.
  filling_ = true;
  for (int r = 0; r < 9; ++r)
    StringGrid1->item(r, 1)->setBackground(m[kFnvMeSetRowMarks[r]] ? kFnvMeSetChanged : QColor(Qt::white));
  filling_ = false;
  // Two marks share this box: another button chosen, or the non-standard setting changed.
  FnvMeSetPaint(RGBaud, m[network::kFnvMeRateIndex] || m[network::kFnvMeNonStandard]);
  FnvMeSetPaint(GroupBoxBaudVal, m[network::kFnvMeRateConstant]);
  FnvMeSetPaint(RGParity, m[network::kFnvMeParity]);
  FnvMeSetPaint(CheckBoxAddStop, m[network::kFnvMeTwoStop]);
  FnvMeSetPaint(RGKind, m[network::kFnvMeKind]);
  FnvMeSetPaint(CheckBoxBroadCast, m[network::kFnvMeBroadcast]);
  FnvMeSetPaint(CheckBoxEnableCom, m[network::kFnvMeComEnabled]);
  FnvMeSetPaint(CheckBoxTelnet, m[network::kFnvMeTelnet]);
  FnvMeSetPaint(CheckBoxDebug, m[network::kFnvMeDebug]);
  FnvMeSetPaint(CheckBoxTerminator, m[network::kFnvMeTerminator]);
  FnvMeSetPaint(CheckBoxDHCP, m[network::kFnvMeDhcp]);
}

void TFnvMESet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Accepting and rejecting both pass through here, so the form is stored after a cancel as well.
void TFnvMESet::done(int result) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, kFnvMeSetSection, this);
  QDialog::done(result);
}
