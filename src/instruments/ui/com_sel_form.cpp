/*
 * Asks the operator for a local COM port or a network serial converter and turns the answer into a
 * raw serial connection that is not yet opened. SelectDirectConnection creates the form, runs it
 * modally, reads the choice from its controls and destroys it. The constructor fills the controls
 * from the port list, the saved window parameters and the histories in ParamsIni. OK writes the
 * histories, and the destructor writes the last choice, so the form must be destroyed for that
 * choice to be kept. Page 0 is the local port, and any other page counts as the network one.
 */
#include "instruments/ui/com_sel_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "foundation/fast_ini_file.h"
#include "foundation/interface_language.h"
#include "foundation/message_log.h"
#include "foundation/typed_number.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/window_params.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "services/main_window_services.h"

TComSelForm* ComSelForm = nullptr;

namespace {

constexpr const char* kSection = "ComSelForm";
constexpr int kHistorySize = 10;
// In order: port row, page, protocol plus 2, address, port. The constructor reads and the
// destructor writes by position, so both must change together.
constexpr int kParamCount = 5;
// Port taken when the port box holds no port number.
constexpr int kDefaultNetworkPort = 4001;
// Ports that a protocol choice leaves as they are.
constexpr int kKeptPort = 4002;
// Default ports of the protocols UDP, TCP/IP and VortanUDP.
constexpr const char* kProtocolPorts[] = {"1030", "4001", "1030"};
// Must match the number of entries in kProtocolPorts and of radio buttons made in the constructor.
constexpr int kProtocolCount = 3;
// The protocol item's number in PARAM3 is the item index plus this.
constexpr int kProtocolParamBase = 2;

// A number the dialog itself kept (window parameters, history entries): the
// whole text as a decimal number; `fallback` when it is none.
int DecimalOr(const QString& text, int fallback) {
  return static_cast<int>(foundation::ReadFieldInteger(text.toStdString(), INT32_MIN, INT32_MAX).value_or(fallback));
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

QString English(int index) {
  std::string text;
  LoadEnglishString(text, index);
  return QString::fromStdString(text);
}

}  // namespace

// The filling order matters: the ports must be listed before the saved row can be selected, and
// the saved address and port must be in the boxes before the histories are added around them.
TComSelForm::TComSelForm(QWidget* owner) : QDialog(owner) {
  setObjectName(kSection);
  setWindowTitle(Utf8("Выбор COM порта"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), Utf8("О&К"), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  OKButton->setToolTip(Utf8("Подтвердить выбор последовательного порта"));
  CancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), Utf8("О&тменить"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setToolTip(Utf8("Отменить выбор последовательного порта"));

  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  TabSheetLocal = new QWidget;
  TabSheetLocal->setObjectName("TabSheetLocal");
  TabSheetNetwork = new QWidget;
  TabSheetNetwork->setObjectName("TabSheetNetwork");
  PageControl->addTab(TabSheetLocal, Utf8("Локальный порт"));
  PageControl->addTab(TabSheetNetwork, Utf8("Сетевой порт"));

  ListView = new QTreeWidget(TabSheetLocal);
  ListView->setObjectName("ListView");
  ListView->setRootIsDecorated(false);
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView->setSortingEnabled(false);
  ListView->header()->setSectionsClickable(false);
  ListView->setHeaderLabels({Utf8("Порт"), Utf8("Устройство")});
  ListView->setColumnWidth(0, 70);
  ListView->setColumnWidth(1, 160);
  auto* local_layout = new QVBoxLayout(TabSheetLocal);
  local_layout->addWidget(ListView);

  ProtoRG = new QGroupBox(Utf8("Протокол"), TabSheetNetwork);
  ProtoRG->setObjectName("ProtoRG");
  ProtoButtons = new QButtonGroup(ProtoRG);
  auto* proto_layout = new QVBoxLayout(ProtoRG);
  int id = 0;
  // The button ids 0, 1, 2 follow this order. kProtocolPorts, the saved protocol number and the
  // port kind in SelectDirectConnection are all derived from them, so the items cannot be
  // reordered alone.
  for (const char* item : {"UDP", "TCP/IP", "VortanUDP"}) {
    auto* button = new QRadioButton(Utf8(item), ProtoRG);
    ProtoButtons->addButton(button, id++);
    proto_layout->addWidget(button);
  }
  ProtoButtons->button(0)->setChecked(true);

  ParamsGroup = new QGroupBox(Utf8("Параметры"), TabSheetNetwork);
  ParamsGroup->setObjectName("ParamsGroup");
  AddrLabel = new QLabel(Utf8("Адрес узла:"), ParamsGroup);
  PortLabel = new QLabel(Utf8("Порт:"), ParamsGroup);
  ComboBoxRemoteCOMAddr = new QComboBox(ParamsGroup);
  ComboBoxRemoteCOMAddr->setObjectName("ComboBoxRemoteCOMAddr");
  ComboBoxRemotePort = new QComboBox(ParamsGroup);
  ComboBoxRemotePort->setObjectName("ComboBoxRemotePort");
  for (QComboBox* box : {ComboBoxRemoteCOMAddr, ComboBoxRemotePort}) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);  // the histories are kept by OK alone
  }
  ComboBoxRemoteCOMAddr->setEditText("192.168.1.200");
  AddrLabel->setBuddy(ComboBoxRemoteCOMAddr);
  PortLabel->setBuddy(ComboBoxRemotePort);
  auto* params_layout = new QGridLayout(ParamsGroup);
  params_layout->addWidget(AddrLabel, 0, 0);
  params_layout->addWidget(ComboBoxRemoteCOMAddr, 1, 0);
  params_layout->addWidget(PortLabel, 2, 0);
  params_layout->addWidget(ComboBoxRemotePort, 3, 0);
  params_layout->setRowStretch(4, 1);
  auto* network_layout = new QHBoxLayout(TabSheetNetwork);
  network_layout->addWidget(ProtoRG);
  network_layout->addWidget(ParamsGroup, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl, 1);
  layout->addLayout(buttons);
  resize(330, 260);

  // The dialog closes only when OKButtonClick agrees; a refused port keeps it open.
  connect(OKButton, &QPushButton::clicked, this, [this] {
    if (OKButtonClick()) accept();
  });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListView, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewDblClick(); });
  // idClicked comes from a click, not from setChecked. Restoring the saved protocol below
  // therefore does not replace the saved port with a default one.
  connect(ProtoButtons, &QButtonGroup::idClicked, this, [this] { ProtoRGClick(); });

  // 1. The usable serial ports, one row each, the COM number as the row's data.
  TStringList ports;
  // Without usable ports the list stays empty, SelectedLocalPort gives -1 and the local page
  // yields no connection.
  if (services::MainWindow().UsablePorts(ports)) {
    for (const auto& port : ports.Items()) {
      auto* row = new QTreeWidgetItem(ListView);
      row->setText(0, QString("COM%1").arg(static_cast<int>(port.object)));
      row->setText(1, QString::fromStdString(port.text));
      row->setData(0, Qt::UserRole, static_cast<int>(port.object));
    }
  }

  // 2., 3. The last choice.
  std::string params[kParamCount];
  LoadFormParamsText(this, params, kParamCount);
  const int row = DecimalOr(QString::fromStdString(params[0]), 0);
  // The saved value is a row position, not a COM number; a position outside the present list
  // selects nothing.
  if (row >= 0 && row < ListView->topLevelItemCount()) {
    QTreeWidgetItem* item = ListView->topLevelItem(row);
    ListView->setCurrentItem(item);
    item->setSelected(true);
  }
  PageControl->setCurrentIndex(DecimalOr(QString::fromStdString(params[1]), 0));
  // PARAM3 is the protocol item plus 2; any other text leaves UDP.
  const int protocol = DecimalOr(QString::fromStdString(params[2]), 0) - kProtocolParamBase;
  // "3" gives 1, TCP/IP. An empty parameter reads as 0 and gives -2, which is out of range and
  // leaves the first button checked.
  if (protocol >= 0 && protocol < kProtocolCount) SetProtocolIndex(protocol);
  ComboBoxRemoteCOMAddr->setEditText(QString::fromStdString(params[3]));
  ComboBoxRemotePort->setEditText(QString::fromStdString(params[4]));

  // 4. The histories, up to the first empty entry.
  if (ParamsIni) {
    for (auto [box, key] : {std::pair{ComboBoxRemoteCOMAddr, "IpHist"}, std::pair{ComboBoxRemotePort, "PortHist"}}) {
      // The first item added to an empty combo box becomes current and overwrites the edit text,
      // so the restored text is put aside here and written back after the loop.
      const QString text = box->currentText();
      for (int i = 0; i < kHistorySize; ++i) {
        const std::string value = ParamsIni->ReadString(kSection, key + std::to_string(i), "");
        if (value.empty()) break;
        box->addItem(QString::fromStdString(value));
      }
      box->setEditText(text);
    }
  }

  // 5.
  if (EnglishUi) ApplyEnglishCaptions();
}

TComSelForm::~TComSelForm() {
  // Runs while the child controls still exist, since the base class deletes them after this body.
  // Cancel and the close button leave the earlier saved choice alone.
  if (result() != QDialog::Accepted) return;
  QTreeWidgetItem* focused = ListView->currentItem();
  // Same order as the constructor reads. TCP/IP, index 1, is stored as "3"; with no current row,
  // position 0 is stored.
  std::string params[kParamCount] = {
      std::to_string(focused ? ListView->indexOfTopLevelItem(focused) : 0),
      std::to_string(PageControl->currentIndex()),
      std::to_string(ProtocolIndex() + kProtocolParamBase),
      ComboBoxRemoteCOMAddr->currentText().toStdString(),
      ComboBoxRemotePort->currentText().toStdString(),
  };
  SaveFormParamsText(this, params, kParamCount);
}

// Runs last in the constructor and replaces the Russian texts set before. The tooltips are cleared
// rather than translated, and the protocol names are the same in both languages.
void TComSelForm::ApplyEnglishCaptions() {
  setWindowTitle(English(18));
  ProtoRG->setTitle(English(19));
  ParamsGroup->setTitle(English(20));
  AddrLabel->setText(English(21));
  PortLabel->setText(English(22));
  PageControl->setTabText(0, English(23));
  PageControl->setTabText(1, English(24));
  ListView->setHeaderLabels({English(25), English(26)});
  OKButton->setText(English(27));
  CancelButton->setText(English(28));
  OKButton->setToolTip(QString());
  CancelButton->setToolTip(QString());
}

// Uses the current row and not the selection; the COM number comes from the row's data, so the
// caption is not parsed.
int TComSelForm::SelectedLocalPort() const {
  QTreeWidgetItem* focused = ListView->currentItem();
  return focused ? focused->data(0, Qt::UserRole).toInt() : -1;
}

// Nullopt means "typed but unusable", which OK refuses; an empty box counts as the default. "5000"
// gives 5000, "0" and "" give 4001, "70000" gives nullopt.
std::optional<uint16_t> TComSelForm::TypedNetworkPort() const {
  const std::string text = ComboBoxRemotePort->currentText().toStdString();
  if (const std::optional<int64_t> port = foundation::ReadFieldInteger(text, 0, UINT16_MAX))
    return static_cast<uint16_t>(*port == 0 ? kDefaultNetworkPort : *port);
  // No number at all reads as 0, which is 4001.
  if (!foundation::ParseTypedNumber(text, foundation::NumberRules{}).digits) return kDefaultNetworkPort;
  return std::nullopt;
}

uint16_t TComSelForm::NetworkPortNumber() const { return TypedNetworkPort().value_or(kDefaultNetworkPort); }

int TComSelForm::ProtocolIndex() const { return ProtoButtons->checkedId(); }

void TComSelForm::SetProtocolIndex(int index) {
  if (QAbstractButton* button = ProtoButtons->button(index)) button->setChecked(true);
}

void TComSelForm::ProtoRGClick() {
  // A typed port that OK will refuse is left for the operator to see.
  const std::optional<uint16_t> port = TypedNetworkPort();
  // An empty box reads as 4001, so it is left empty too. With "1030" typed, choosing TCP/IP puts
  // in 4001; going back to UDP then leaves 4001 standing.
  if (!port || *port == kDefaultNetworkPort || *port == kKeptPort) return;
  const int index = ProtocolIndex();
  if (index < 0 || index >= kProtocolCount) return;
  ComboBoxRemotePort->setEditText(Utf8(kProtocolPorts[index]));
}

void TComSelForm::ListViewDblClick() {
  if (ListView->currentItem() != nullptr) accept();
}

bool TComSelForm::OKButtonClick() {
  // A bad port matters only on the network page. The check comes before both histories are saved,
  // so a refusal changes neither of them.
  if (!TypedNetworkPort() && PageControl->currentIndex() != 0) {
    ComboBoxRemotePort->setFocus();
    ShowErrorMessage("%s",
                     foundation::FieldRangeMessage(ComboBoxRemotePort->currentText().toStdString(), 0, UINT16_MAX)
                         .c_str());
    return false;
  }
  SaveAddressHistory();
  // On the local page an unreadable port box is not used: no port is kept.
  if (TypedNetworkPort()) SavePortHistory();
  return true;
}

// Moves the address to the front: with A, B, C in the list, choosing B gives B, A, C. The match is
// case-sensitive, so another spelling is a separate entry, and entries past the tenth are dropped.
void TComSelForm::SaveAddressHistory() {
  QComboBox* box = ComboBoxRemoteCOMAddr;
  const QString text = box->currentText();
  const int present = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (present >= 0) box->removeItem(present);
  box->insertItem(0, text);
  while (box->count() > kHistorySize) box->removeItem(kHistorySize);
  // Removing and inserting items can change the current item and with it the edit text, which
  // SelectDirectConnection reads later.
  box->setEditText(text);
  if (!ParamsIni) return;
  for (int i = 0; i < box->count(); ++i) {
    const std::string entry = box->itemText(i).toStdString();
    // Reading stops at the first empty entry, so writing does as well. An empty address box puts
    // an empty entry first, and then no key is written.
    if (entry.empty()) break;
    ParamsIni->WriteString(kSection, "IpHist" + std::to_string(i), entry);
  }
}

// Stores the number in use, not the text: an empty box is kept as "4001". A port already in the
// list leaves both the order and the stored keys as they are.
void TComSelForm::SavePortHistory() {
  QComboBox* box = ComboBoxRemotePort;
  const QString port = QString::number(NetworkPortNumber());
  if (box->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
  const QString text = box->currentText();
  box->insertItem(0, port);
  while (box->count() > kHistorySize) box->removeItem(kHistorySize);
  box->setEditText(text);
  if (!ParamsIni) return;
  for (int i = 0; i < box->count(); ++i) {
    // An entry that is no number reads as 0 and ends the writing.
    const int entry = DecimalOr(box->itemText(i), 0);
    if (entry == 0) break;
    ParamsIni->WriteString(kSection, "PortHist" + std::to_string(i), std::to_string(entry));
  }
}

// `*port` and `*current` are written together at the end, so a refusal or a cancel leaves both as
// they were. On success the caller's pointer owns the connection.
bool SelectDirectConnection(int* port, TZVDConnection** current) {
  if (*current != nullptr) {
    ShowErrorMessage("Подключение занято !\nОтключитесь от ФНВ и попробуйте снова.");
    return false;
  }
  auto form = std::make_unique<TComSelForm>(nullptr);
  ComSelForm = form.get();
  int chosen = -1;
  std::unique_ptr<TZVDConnection> connection;
  if (foundation::ExecModal(*form) == QDialog::Accepted) {
    if (form->PageControl->currentIndex() != 0) {
      // The button id becomes the port kind by adding the first network kind: with UDP as 2,
      // TCP/IP with id 1 gives 3.
      const int kind = form->ProtocolIndex() + kPortRawUdp;
      connection = std::make_unique<TRawRS232Connection>(
          kind, form->ComboBoxRemoteCOMAddr->currentText().toStdString(), form->NetworkPortNumber());
      chosen = 1;
    } else {
      chosen = form->SelectedLocalPort();
      // The connection is not told the COM number; the caller gets it in `*port`. Without a
      // focused row it stays null, and the call ends as a cancel does.
      if (chosen != -1) connection = std::make_unique<TRawRS232Connection>();
    }
  }
  // The destructor saves the choice here. Everything needed from the controls has been copied by
  // now.
  form.reset();
  ComSelForm = nullptr;
  if (!connection) return false;
  *port = chosen;
  *current = connection.release();
  return true;
}
