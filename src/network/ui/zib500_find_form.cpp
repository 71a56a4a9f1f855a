/*
 * Finds controllers on a chosen network interface, shows the selected one's record, and writes
 * changed network or general settings back to it. search_ holds the units found and does the
 * exchanges; a 50-ms timer calls its Tick, and ShowRow copies the unit at the returned index into
 * the grid. Grid row N always stands for unit N, so handlers go through CurrentRow before touching
 * a unit. ShowDetails fills the fields from the record, and UpdateWriteButtons compares them with
 * it after each edit. FormCreate must follow the constructor: it loads the saved settings and
 * starts the timer and the first search.
 */
#include "network/ui/zib500_find_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/link_settings.h"
#include "network/eth_search_thread.h"
#include "network/net_interfaces.h"
#include "network/ui/interface_box.h"

namespace {

constexpr const char* kZibFindSection = "FormFindZib";

// The edit is owned by its parent widget, so callers keep the returned pointer only to reach it
// and must not delete it.
QLineEdit* ZibEdit(QFormLayout* form, QWidget* parent, const char* caption, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  form->addRow(foundation::U(caption), edit);
  return edit;
}

QLabel* ZibLabel(QFormLayout* form, QWidget* parent, const char* caption) {
  auto* label = new QLabel(parent);
  form->addRow(foundation::U(caption), label);
  return label;
}

// Text that is no address gives a default IpAddress, so the result alone does not tell a slip from
// a real value. That suits the comparison in UpdateWriteButtons; WriteNetworkClick parses the
// fields itself before it sends anything.
IpAddress ZibEditIp(const QLineEdit* edit) {
  IpAddress ip;
  if (!TryStrToIp(edit->text().toStdString(), ip)) ip = IpAddress{};
  return ip;
}

// The controllers' password mask: 18 hexadecimal digits in params.ini,
// [Access] Zib500Mask.
std::array<uint8_t, 9> ZibMask() {
  // Read afresh on each call, so a changed setting counts from the next password check. With no
  // ParamsIni the mask is built from the same text as with a missing key.
  return network::Zib500MaskFromText(ParamsIni ? ParamsIni->ReadString("Access", "Zib500Mask", "") : "");
}

}  // namespace

// One set of hooks shared by every window, created on the first call and returned by reference so
// that assignments last. A hook may be unset: CheckAccess then uses its own prompt, and
// EthTestClick does nothing.
network::ZibWindowHooks& network::ZibHooks() {
  static ZibWindowHooks hooks;
  return hooks;
}

// Builds the widgets first and connects the signals afterwards, because the handlers use the
// member pointers without checking them. No settings are read and no search starts here; that is
// left to FormCreate.
TFormFindZib::TFormFindZib(QWidget* owner) : QDialog(owner) {
  setObjectName("FormFindZib");
  setWindowTitle(foundation::U("Поиск ЗИБ-500"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  setMinimumWidth(300);
  auto* root = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  QMenu* file = bar->addMenu(foundation::U("Файл"));
  file->addAction(foundation::U("Выход"), this, [this] { accept(); });
  QMenu* action = bar->addMenu(foundation::U("Действие"));
  action->addAction(foundation::U("Выполнить поиск"), this, [this] { SearchClick(); });
  action->addAction(foundation::U("Тест ETHERNET"), this, [this] { EthTestClick(); });
  QMenu* view = bar->addMenu(foundation::U("Вид"));
  mMessages = view->addAction(foundation::U("Сообщения"));
  mMessages->setCheckable(true);
  root->setMenuBar(bar);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(foundation::U("Интерфейс поиска"), this));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  top->addWidget(ComboBox1, 1);
  root->addLayout(top);

  auto* middle = new QHBoxLayout;
  // The 256 rows exist before any unit is found, so a blank row can be selected; CurrentRow
  // filters those out. ShowRow adds rows once more units than that turn up.
  StringGrid1 = new QTableWidget(256, 5, this);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({"N", foundation::U("Тип"), foundation::U("Текст"), "MAC", "IP"});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setStyleSheet("QHeaderView::section { background-color: rgb(239,239,239); color: black; }");
  StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  middle->addWidget(StringGrid1, 3);

  PageControl1 = new QTabWidget(this);
  TabNet = new QWidget;
  auto* nl = new QVBoxLayout(TabNet);
  auto* configured = new QGroupBox(foundation::U("Cетевые настройки"), TabNet);
  auto* cf = new QFormLayout(configured);
  EditIp = ZibEdit(cf, configured, "IP адрес:", "EditIp");
  EditMask = ZibEdit(cf, configured, "Маска:", "EditMask");
  EditGateway = ZibEdit(cf, configured, "Шлюз:", "EditGateway");
  EditDns = ZibEdit(cf, configured, "DNS сервер:", "EditDns");
  CheckBoxDhcp = new QCheckBox(foundation::U("Использовать DHCP"), configured);
  cf->addRow(CheckBoxDhcp);
  nl->addWidget(configured);
  auto* current = new QGroupBox(foundation::U("Текущие сетевые настройки"), TabNet);
  auto* uf = new QFormLayout(current);
  LabelIp = ZibLabel(uf, current, "Ip адрес:");
  LabelMask = ZibLabel(uf, current, "Маска:");
  LabelGateway = ZibLabel(uf, current, "Шлюз:");
  LabelDns = ZibLabel(uf, current, "DNS сервер:");
  LabelLink = ZibLabel(uf, current, "Подключено:");
  nl->addWidget(current);
  ButtonWriteNet = new QPushButton(foundation::U("Записать"), TabNet);
  ButtonWriteNet->setObjectName("ButtonWriteNet");
  nl->addWidget(ButtonWriteNet);
  nl->addStretch(1);
  PageControl1->addTab(TabNet, foundation::U(" Сеть "));
  TabSettings = new QWidget;
  auto* sl = new QFormLayout(TabSettings);
  LabelVersion = ZibLabel(sl, TabSettings, "Версия ПО:");
  LabelSerial = ZibLabel(sl, TabSettings, "S/N:");
  EditGroup = ZibEdit(sl, TabSettings, "Груп. адрес:", "EditGroup");
  EditModbus = ZibEdit(sl, TabSettings, "Адрес MB:", "EditModbus");
  EditName = ZibEdit(sl, TabSettings, "Имя:", "EditName");
  EditName->setMaxLength(16);
  MemoComment = new QPlainTextEdit(TabSettings);
  MemoComment->setObjectName("MemoComment");
  sl->addRow(foundation::U("Комментарий"), MemoComment);
  ButtonWriteSettings = new QPushButton(foundation::U("Записать"), TabSettings);
  ButtonWriteSettings->setObjectName("ButtonWriteSettings");
  sl->addRow(ButtonWriteSettings);
  PageControl1->addTab(TabSettings, foundation::U(" Настройки "));
  TabMessages = new QWidget;
  auto* ml = new QVBoxLayout(TabMessages);
  ListBox1 = new QListWidget(TabMessages);
  ListBox1->setObjectName("ListBox1");
  ml->addWidget(ListBox1);
  PageControl1->addTab(TabMessages, foundation::U(" Сообщения "));
  // The index 2 is the place of TabMessages in the order of the addTab calls. A tab inserted
  // before it would shift the index here and in the toggled handler below.
  PageControl1->setTabVisible(2, false);
  middle->addWidget(PageControl1, 2);
  root->addLayout(middle, 1);
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFrameShape(QFrame::StyledPanel);
  root->addWidget(StatusPanel0);

  // Also runs when FormCreate restores the saved check mark, so the page appears again without a
  // separate call.
  connect(mMessages, &QAction::toggled, this, [this](bool on) { PageControl1->setTabVisible(2, on); });
  connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(foundation::U("Выполнить поиск"), this, [this] { SearchClick(); });
    menu.addAction(foundation::U("Выполнить поиск по IP"), this, [this] { SearchByIpClick(); });
    menu.addAction(foundation::U("Выполнить перезапуск"), this, [this] { RestartClick(); });
    menu.addAction(foundation::U("Очистка таблицы MAC-адресов (ARP -D)"), this, [this] {
      if (ClearArp) ClearArp();
    });
    // For a scroll area such as the table, Qt gives the menu position in viewport coordinates,
    // hence the mapping through viewport() and not through the grid itself.
    menu.exec(StringGrid1->viewport()->mapToGlobal(at));
  });
  connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this] { ShowDetails(); });
  connect(ButtonWriteNet, &QPushButton::clicked, this, [this] { WriteNetworkClick(); });
  connect(ButtonWriteSettings, &QPushButton::clicked, this, [this] { WriteSettingsClick(); });
  for (QLineEdit* e : {EditIp, EditMask, EditGateway, EditDns, EditGroup, EditModbus, EditName})
    connect(e, &QLineEdit::textChanged, this, [this] { UpdateWriteButtons(); });
  connect(CheckBoxDhcp, &QCheckBox::toggled, this, [this] { UpdateWriteButtons(); });
  connect(MemoComment, &QPlainTextEdit::textChanged, this, [this] { UpdateWriteButtons(); });
  // Filling the box changes its current index too; filling_ keeps that from starting a search, so
  // only a later change of interface does.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) SearchClick();
  });
  search_.OnMessage = [this](const std::string& text) { AddMessage(text); };
  search_.OnStatus = [this](const std::string& text) { StatusPanel0->setText(foundation::U(text)); };
  // The menu item and F6 both go through this member, and both test it first, so it can be
  // replaced or emptied.
  ClearArp = [] { network::ClearArpCache(); };
  timer_ = new QTimer(this);
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  foundation::ColumnsFromContents(StringGrid1);  // the heads' widths; the devices found widen them
  resize(760, 480);
  // No unit exists yet, so this clears the fields and disables both write buttons.
  ShowDetails();
  foundation::KeepGridColumnsFitted(this);
}

TFormFindZib::~TFormFindZib() = default;

void TFormFindZib::AddMessage(const std::string& text) { network::AddMessageLine(ListBox1, text); }

std::string TFormFindZib::Interface() const { return network::ChosenInterface(ComboBox1); }

void TFormFindZib::FormCreate() {
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kZibFindSection, this);
    // The current value is passed as the default, so a missing key leaves last_ip_ as it was.
    last_ip_ = ParamsIni->ReadString(kZibFindSection, "IP", last_ip_);
    mMessages->setChecked(ParamsIni->ReadBool(kZibFindSection, "Log", false));
  }
  filling_ = true;
  network::FillInterfaceBox(ComboBox1, LocalNetInterface);
  filling_ = false;
  timer_->start();
  // The signals raised while the box was filled were ignored, so the first search has to be
  // started explicitly, with the interface now chosen.
  SearchClick();
}

// accept() and reject() both end here, so the menu exit, Escape and the window's close button all
// stop the work and save the settings. The timer stops before the search so that no Tick follows
// Stop.
void TFormFindZib::done(int result) {
  timer_->stop();
  search_.Stop();
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kZibFindSection, this);
    ParamsIni->WriteString(kZibFindSection, "IP", last_ip_);
    ParamsIni->WriteBool(kZibFindSection, "Log", mMessages->isChecked());
  }
  QDialog::done(result);
}

void TFormFindZib::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (event->key() == Qt::Key_F6) {
    if (ClearArp) ClearArp();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormFindZib::SearchClick() { search_.Start(Interface()); }

// Offers the last address used and searches for the one entered. Any answer but a confirmed one
// leaves last_ip_ and a running search alone.
void TFormFindZib::SearchByIpClick() {
  std::string text = last_ip_;
  if (InputStringWithPrompt("Поиск по IP", "Введите IP адрес блока...", text, 300, 15, false, false) != 1) return;
  // Only the address typed is searched: 10.0.0.300 is refused, not asked as
  // 10.0.0.44.
  IpAddress ip;
  if (!TryStrToIp(text, ip)) {
    foundation::MessageBoxText("Неверный IP адрес: \"" + text + "\"", MB_OK | MB_ICONERROR);
    return;
  }
  last_ip_ = IpToStr(ip);
  if (ip.b[0] == 0) return;
  search_.Start(Interface(), &ip);
}

// Tick may add a unit, so the count is taken before it. With 3 units found, a returned row 3 and a
// new count of 4 mean a new unit, which is selected; a returned row 1 with the count unchanged
// only refreshes that row. ShowDetails is called in either case, because refreshing the selected
// row raises no cell-change signal.
void TFormFindZib::Timer1Timer() {
  const int before = Found();
  const int row = search_.Tick();
  if (row < 0) return;
  const bool added = Found() > before;
  ShowRow(row);
  StatusPanel0->setText(foundation::U("Найденo: " + std::to_string(Found())));
  if (added) StringGrid1->setCurrentCell(row, 1);
  ShowDetails();
}

// The row must be a valid index into search_.Units(). Row 256 is the first past the initial grid
// and grows it to 257 rows.
void TFormFindZib::ShowRow(int row) {
  const network::Zib500Unit& unit = search_.Units()[static_cast<size_t>(row)];
  if (row >= StringGrid1->rowCount()) StringGrid1->setRowCount(row + 1);
  const QString texts[5] = {" " + QString::number(row + 1), foundation::U(unit.Type()), foundation::U(unit.Name()),
                            foundation::U(MacToStr(unit.Mac())), foundation::U(IpToStr(unit.IpInUse()))};
  for (int c = 0; c < 5; ++c) {
    // The table takes ownership and deletes the item it replaces. A new item has no background, so
    // PaintRow must come after this loop.
    auto* item = new QTableWidgetItem(texts[c]);
    item->setTextAlignment(c == 1 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    StringGrid1->setItem(row, c, item);
  }
  PaintRow(row);
  foundation::FitColumnsNow(StringGrid1);  // the row shows whole at once
}

// Colours the unit's cells green, except that the MAC cell turns yellow when by_ip is set. Column
// 0 holds the row number and gets the grey of the headers.
void TFormFindZib::PaintRow(int row) {
  const network::Zib500Unit& unit = search_.Units()[static_cast<size_t>(row)];
  for (int c = 1; c < 5; ++c)
    if (QTableWidgetItem* item = StringGrid1->item(row, c))
      item->setBackground(c == 3 && unit.by_ip ? QColor(255, 255, 0) : QColor(0, 255, 0));
  if (QTableWidgetItem* item = StringGrid1->item(row, 0)) item->setBackground(QColor(239, 239, 239));
}

// Gives an index that is valid for search_.Units(), or -1. With 3 units found, rows 3 to 255 are
// blank and give -1, as does having no current cell.
int TFormFindZib::CurrentRow() const {
  const int row = StringGrid1->currentRow();
  return row >= 0 && row < Found() ? row : -1;
}

// Replaces whatever is in the fields, including text not yet written, with the selected unit's
// record. showing_ holds back UpdateWriteButtons, which each setText would otherwise trigger
// against half-filled fields; one call at the end sets the buttons.
void TFormFindZib::ShowDetails() {
  const int row = CurrentRow();
  showing_ = true;
  if (row < 0) {
    for (QLineEdit* e : {EditIp, EditMask, EditGateway, EditDns, EditGroup, EditModbus, EditName}) e->clear();
    for (QLabel* l : {LabelIp, LabelMask, LabelGateway, LabelDns, LabelLink, LabelVersion, LabelSerial}) l->clear();
    MemoComment->clear();
    CheckBoxDhcp->setChecked(false);
  } else {
    const network::Zib500Unit& u = search_.Units()[static_cast<size_t>(row)];
    // Offsets 14 to 26 hold the configured addresses, four bytes each, and 104 to 116 the ones in
    // use. UpdateWriteButtons compares against the same configured offsets, so the two places must
    // change together.
    EditIp->setText(foundation::U(IpToStr(u.At(14))));
    EditMask->setText(foundation::U(IpToStr(u.At(18))));
    EditGateway->setText(foundation::U(IpToStr(u.At(22))));
    EditDns->setText(foundation::U(IpToStr(u.At(26))));
    CheckBoxDhcp->setChecked(u.Dhcp());
    LabelIp->setText(foundation::U(IpToStr(u.At(104))));
    LabelMask->setText(foundation::U(IpToStr(u.At(108))));
    LabelGateway->setText(foundation::U(IpToStr(u.At(112))));
    LabelDns->setText(foundation::U(IpToStr(u.At(116))));
    LabelLink->setText(foundation::U(u.LinkText()));
    LabelVersion->setText(foundation::U(u.Version()));
    LabelSerial->setText(foundation::U(u.Serial()));
    EditGroup->setText(QString::number(u.record[38]));
    EditModbus->setText(QString::number(u.record[39]));
    EditName->setText(foundation::U(u.Name()));
    MemoComment->setPlainText(foundation::U(u.Comment()));
  }
  showing_ = false;
  UpdateWriteButtons();
}

network::Zib500Network TFormFindZib::EditedNetwork() const {
  network::Zib500Network net;
  net.ip = ZibEditIp(EditIp);
  net.mask = ZibEditIp(EditMask);
  net.gateway = ZibEditIp(EditGateway);
  net.dns = ZibEditIp(EditDns);
  net.dhcp = CheckBoxDhcp->isChecked();
  return net;
}

// Enables each write button only while its page differs from the unit's record, so a successful
// write that updates the record turns it off again through ShowDetails.
void TFormFindZib::UpdateWriteButtons() {
  if (showing_) return;
  const int row = CurrentRow();
  if (row < 0) {
    ButtonWriteNet->setEnabled(false);
    ButtonWriteSettings->setEnabled(false);
    return;
  }
  const network::Zib500Unit& u = search_.Units()[static_cast<size_t>(row)];
  const network::Zib500Network net = EditedNetwork();
  ButtonWriteNet->setEnabled(net.ip != u.At(14) || net.mask != u.At(18) || net.gateway != u.At(22) ||
                             net.dns != u.At(26) || net.dhcp != u.Dhcp());
  // A field that holds no byte counts as changed (the write then names it).
  const std::optional<int64_t> group = foundation::ReadFieldInteger(EditGroup->text().toStdString(), 0, 255);
  const std::optional<int64_t> modbus = foundation::ReadFieldInteger(EditModbus->text().toStdString(), 0, 255);
  // The tests for an empty optional must come before the dereferences. With 5 in record[38], "5"
  // is unchanged, while "300" gives no value and enables the button, so that WriteSettingsClick
  // can refuse it by name. The comment field has no length limit, so only its first 48 characters
  // are compared and typing beyond them does not count as a change.
  ButtonWriteSettings->setEnabled(!group || *group != u.record[38] || !modbus || *modbus != u.record[39] ||
                                  EditName->text().left(16).toStdString() != u.Name() ||
                                  MemoComment->toPlainText().left(48).toStdString() != u.Comment());
}

// Tells whether the unit may be written to, asking for its password if needed. Success is kept in
// unit.access, so later writes do not ask while that flag stays set. A cancelled prompt or a wrong
// password returns false without a message, and the next write asks again.
bool TFormFindZib::CheckAccess(int row) {
  network::Zib500Unit& unit = search_.Unit(static_cast<size_t>(row));
  if (unit.access) return true;
  const std::string password = network::Zib500Password(unit, ZibMask());
  // An empty expected password means there is nothing to ask for, so access is granted at once.
  if (password.empty()) {
    unit.access = true;
    return true;
  }
  std::string entered;
  bool confirmed = false;
  if (network::ZibHooks().ask_password) {
    confirmed = network::ZibHooks().ask_password(this, entered);
  } else {
    confirmed = InputStringWithPrompt("ЗИБ-500", "Введите пароль доступа...", entered, 300, 9, false, true) == 1;
  }
  if (!confirmed || entered != password) return false;
  unit.access = true;
  return true;
}

// All four fields are checked before the password is asked for, so a slip costs no prompt. They
// must hold valid addresses even when DHCP is ticked.
void TFormFindZib::WriteNetworkClick() {
  const int row = CurrentRow();
  if (row < 0) return;
  // An address is written as typed: a slip is refused, never sent as
  // 0.0.0.0 (the controller would take it as its address).
  for (const QLineEdit* edit : {EditIp, EditMask, EditGateway, EditDns}) {
    const std::string typed = edit->text().toStdString();
    IpAddress ip;
    if (TryStrToIp(typed, ip)) continue;
    foundation::MessageBoxText("Неверный IP адрес: \"" + typed + "\"", MB_OK | MB_ICONERROR);
    return;
  }
  if (!CheckAccess(row)) return;
  if (search_.WriteNetwork(Interface(), static_cast<size_t>(row), EditedNetwork())) ShowRow(row);
  // Runs after a failed write as well, so the fields go back to what the record holds. The earlier
  // returns skip it and leave the typed text for correction.
  ShowDetails();
}

void TFormFindZib::WriteSettingsClick() {
  const int row = CurrentRow();
  if (row < 0) return;
  // The group and the MODBUS address are one byte each: other text or a
  // number outside 0..255 is refused before anything is written.
  const std::string group_text = EditGroup->text().toStdString(), modbus_text = EditModbus->text().toStdString();
  const std::optional<int64_t> group = foundation::ReadFieldInteger(group_text, 0, 255);
  const std::optional<int64_t> modbus = foundation::ReadFieldInteger(modbus_text, 0, 255);
  if (!group || !modbus) {
    // Names the field that failed, the group first: with "300" and "abc" the message is about
    // "300", and "abc" is named only once the group is valid.
    foundation::MessageBoxCaption("ЗИБ-500", foundation::FieldRangeMessage(group ? modbus_text : group_text, 0, 255),
                                  MB_OK | MB_ICONWARNING);
    return;
  }
  if (!CheckAccess(row)) return;
  // Both numbers were limited to 0..255 above, so the casts to one byte lose nothing.
  if (search_.WriteSettings(Interface(), static_cast<size_t>(row), static_cast<uint8_t>(*group),
                            static_cast<uint8_t>(*modbus), EditName->text().toStdString(),
                            MemoComment->toPlainText().toStdString()))
    ShowRow(row);
  ShowDetails();
}

void TFormFindZib::RestartClick() {
  const int row = CurrentRow();
  if (row >= 0) search_.Restart(Interface(), static_cast<size_t>(row));
}

// The hook is tested before the socket is opened, so nothing is left open when no test is
// installed. The test only borrows the socket: it is closed as soon as the hook returns, so the
// hook must finish its work before that and keep no reference.
void TFormFindZib::EthTestClick() {
  const int row = CurrentRow();
  if (row < 0 || !network::ZibHooks().ethernet_test) return;
  if (!search_.OpenForRow(Interface(), static_cast<size_t>(row))) return;
  network::ZibHooks().ethernet_test(this, search_.Socket(), search_.Units()[static_cast<size_t>(row)].Mac());
  search_.Socket().Close();
}

// The window lives on the stack, so ExecModal must not return before the dialog is finished; the
// settings are saved in done(), before the window is destroyed.
void network::ShowZib500SearchWindow(QWidget* owner) {
  TFormFindZib window(owner);
  window.FormCreate();
  foundation::ExecModal(window);
}
