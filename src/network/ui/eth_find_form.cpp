/*
 * Searches for network devices from each local interface and lets the operator read and change
 * their settings in one modal window. An interface thread passes an answer to OnDeviceAnswer,
 * which matches it to a device by MAC, stores the parsed parameters and refreshes the list row;
 * the selected row fills the pages through ShowSelectedDevice. The write buttons pack records and
 * hand them to the device's thread through SendDeviceRequest, and the result is judged from the
 * flags in the device's next answer. List rows and pending_options_ hold plain pointers into
 * devices_, so they are dropped together with it. A one-second timer drives the delays of the
 * device test and the certificate button.
 */
#include "network/ui/eth_find_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>

#include "foundation/secret_store.h"
#include "foundation/access_password.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/https/serial_number_client.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/frame_graph.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/widget_functions.h"
#include "foundation/ui/window_params.h"
#include "network/search_v2_texts.h"
#include "platform/process.h"
#include "foundation/ui/qt_text.h"
#include "platform/record_file.h"

// The window now open, or null; ShowNetworkSearchWindow sets it for as long as the modal window
// runs.
TFormEthFind* FormEthFind = nullptr;

namespace {

constexpr const char* kSection = "FormEthFind";
// The service pages' code when params.ini names none ([Access] Find2Code).
constexpr std::string_view kFind2DefaultCode = "74639158";
// Graph colours (0x00BBGGRR).
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kSilver = 0xC0C0C0;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kGreen = 0x008000;
// With red in the lowest byte, 0x80 is half red; read as RRGGBB it would be a dark blue.
constexpr uint32_t kMaroon = 0x000080;
// Holds the address of the row's FIND2_DEVICE as a number in column 0. The row does not own the
// device, so the address is checked against devices_ or only compared, never used straight from
// the row.
constexpr int kDeviceRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;
// How long the option write waits for the device's fresh answer.
constexpr int kFreshAnswerMs = 2000;

using foundation::U;
std::string EthFindStd(const QString& text) { return text.toStdString(); }

// A number as the fields read it: a text that is no number reads as 0.
int ReadNumber(const QString& text) {
  // A number outside 32 bits reads as 0 as well, so to the callers 0 means that there is no usable
  // serial number.
  return static_cast<int>(foundation::ReadFieldInteger(text.toStdString(), INT32_MIN, INT32_MAX).value_or(0));
}

QLabel* AddLabelRow(QFormLayout* form, const char* caption, QWidget* page, const char* name) {
  auto* value = new QLabel(page);
  value->setObjectName(name);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(U(caption), value);
  return value;
}

// The caption is a label of its own and can be handed back through the last argument, because
// captions have to be hidden together with fields the device does not report.
QLineEdit* AddEdit(QFormLayout* form, const char* caption, QWidget* page, const char* name, QLabel** label = nullptr) {
  auto* edit = new QLineEdit(page);
  edit->setObjectName(name);
  auto* text = new QLabel(U(caption), page);
  form->addRow(text, edit);
  if (label) *label = text;
  return edit;
}

QPushButton* NewButton(const char* caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(U(caption), parent);
  button->setObjectName(name);
  return button;
}

int TabIndex(QTabWidget* tabs, QWidget* page) { return tabs->indexOf(page); }

}  // namespace

TFormEthFind::TFormEthFind(QWidget* owner) : ormix_dialog(owner) {
  setObjectName("FormEthFind");
  setWindowTitle(U("ETHERNET поиск v2"));
  BuildWindow();
  // The service, test and configuration pages stay hidden until FormKeyDown has accepted the
  // access code. Hidden tabs keep their widgets, so the code that fills them needs no special
  // case.
  PageControl1->setTabVisible(TabIndex(PageControl1, TabService), false);
  PageControl1->setTabVisible(TabIndex(PageControl1, TabTest), false);
  PageControl1->setTabVisible(TabIndex(PageControl1, TabConfig), false);
  PageControl1->setCurrentIndex(0);
  for (const char* name : network::TimeZoneNames()) ComboBoxTimeZone->addItem(QString::fromLatin1(name));
  // Set before FormCreate, which starts the search threads: their log handler may write at once.
  log_file_ = DataFolder + "EthFind.log";
  FormCreate();
  foundation::KeepGridColumnsFitted(this);
}

// The threads go first, since their handlers look devices up and change them. The global pointer
// is cleared only if it still names this window.
TFormEthFind::~TFormEthFind() {
  threads_.Clear();
  devices_.Clear();
  if (FormEthFind == this) FormEthFind = nullptr;
}

// Builds the widgets in one pass and connects them; starting values, threads and timers come later
// in FormCreate.
void TFormEthFind::BuildWindow() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(2, 2, 2, 2);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  root->addWidget(Splitter1, 1);

  // Left: the devices found.
  auto* left = new QWidget(Splitter1);
  left->setObjectName("PanelLeft");
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  header->addWidget(new QLabel(U("Обнаруженные устройства"), left), 1);
  SpeedButtonSearch = new QToolButton(left);
  SpeedButtonSearch->setObjectName("SpeedButtonSearch");
  SpeedButtonSearch->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  SpeedButtonSearch->setToolTip(U("Выполнить поиск"));
  SpeedButtonClear = new QToolButton(left);
  SpeedButtonClear->setObjectName("SpeedButtonClear");
  SpeedButtonClear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  SpeedButtonClear->setToolTip(U("Очистить список"));
  header->addWidget(SpeedButtonSearch);
  header->addWidget(SpeedButtonClear);
  left_layout->addLayout(header);
  ListView1 = new QTreeWidget(left);
  ListView1->setObjectName("ListView1");
  ListView1->setColumnCount(4);
  ListView1->setHeaderLabels({U("Устройство"), U("Название"), U("IP"), U("MAC")});
  ListView1->setRootIsDecorated(false);
  ListView1->setAllColumnsShowFocus(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  foundation::ColumnsFromContents(ListView1);  // the heads' widths; the devices found widen them
  left_layout->addWidget(ListView1);
  PopupMenu1 = new QMenu(this);
  mStartSearch = PopupMenu1->addAction(U("Выполнить поиск"));
  mStartSearch->setObjectName("mStartSearch");
  mClear = PopupMenu1->addAction(U("Очистить"));
  mClear->setObjectName("mClear");
  mGraph = PopupMenu1->addAction(U("График"));
  mGraph->setObjectName("mGraph");
  mGraph->setCheckable(true);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });
  connect(mStartSearch, &QAction::triggered, this, [this] { mStartSearchClick(); });
  connect(SpeedButtonSearch, &QToolButton::clicked, this, [this] { mStartSearchClick(); });
  connect(mClear, &QAction::triggered, this, [this] { mClearClick(); });
  connect(SpeedButtonClear, &QToolButton::clicked, this, [this] { mClearClick(); });
  connect(mGraph, &QAction::triggered, this, [this] { mGraphClick(); });
  // Follows the selection rather than the mouse, so moving with the arrow keys refreshes the pages
  // too.
  connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { ListView1Click(); });
  connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });

  // Right: the pages and the write-password panel.
  auto* right = new QWidget(Splitter1);
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(right);
  PageControl1->setObjectName("PageControl1");
  right_layout->addWidget(PageControl1, 1);
  Splitter1->setStretchFactor(1, 1);

  TabInfo = new QWidget;
  TabInfo->setObjectName("TabInfo");
  {
    auto* form = new QFormLayout(TabInfo);
    LabelName = AddLabelRow(form, "Название:", TabInfo, "LabelName");
    LabelVersion = AddLabelRow(form, "Версия ПО:", TabInfo, "LabelVersion");
    LabelSerial = AddLabelRow(form, "Серийный номер:", TabInfo, "LabelSerial");
    LabelProdDate = AddLabelRow(form, "Дата производства:", TabInfo, "LabelProdDate");
    LabelIp = AddLabelRow(form, "Текущий IP:", TabInfo, "LabelIp");
    LabelMask = AddLabelRow(form, "Текущая маска:", TabInfo, "LabelMask");
    LabelGateway = AddLabelRow(form, "Текущий шлюз:", TabInfo, "LabelGateway");
    LabelInterface = AddLabelRow(form, "Интерфейс:", TabInfo, "LabelInterface");
    LabelTime = AddLabelRow(form, "Время UTC:", TabInfo, "LabelTime");
    LabelDrift = AddLabelRow(form, "Уход часов:", TabInfo, "LabelDrift");
    ButtonTime = NewButton("Установить время", TabInfo, "ButtonTime");
    form->addRow(QString(), ButtonTime);
    connect(ButtonTime, &QPushButton::clicked, this, [this] { ButtonTimeClick(); });
  }
  PageControl1->addTab(TabInfo, U("Информация"));

  TabNetwork = new QWidget;
  TabNetwork->setObjectName("TabNetwork");
  {
    auto* layout = new QVBoxLayout(TabNetwork);
    auto* form = new QFormLayout;
    EditNetName = AddEdit(form, "Сетевое имя:", TabNetwork, "EditNetName");
    EditIp = AddEdit(form, "IP:", TabNetwork, "EditIp");
    EditMask = AddEdit(form, "Маска подсети:", TabNetwork, "EditMask");
    EditGateway = AddEdit(form, "Шлюз:", TabNetwork, "EditGateway");
    EditDns1 = AddEdit(form, "DNS1:", TabNetwork, "EditDns1");
    EditDns2 = AddEdit(form, "DNS2:", TabNetwork, "EditDns2");
    layout->addLayout(form);
    RadioGroupDHCP = new QGroupBox(U(" Настройки сети "), TabNetwork);
    RadioGroupDHCP->setObjectName("RadioGroupDHCP");
    auto* radios = new QVBoxLayout(RadioGroupDHCP);
    RadioAuto = new QRadioButton(U("Получить автоматически"), RadioGroupDHCP);
    RadioAuto->setObjectName("RadioAuto");
    RadioManual = new QRadioButton(U("Назначить вручную"), RadioGroupDHCP);
    RadioManual->setObjectName("RadioManual");
    radios->addWidget(RadioAuto);
    radios->addWidget(RadioManual);
    layout->addWidget(RadioGroupDHCP);
    ButtonUpdateNetwork = NewButton("Записать", TabNetwork, "ButtonUpdateNetwork");
    layout->addWidget(ButtonUpdateNetwork, 0, Qt::AlignRight);
    layout->addStretch(1);
    connect(RadioAuto, &QRadioButton::clicked, this, [this] { RadioGroupDHCPClick(); });
    connect(RadioManual, &QRadioButton::clicked, this, [this] { RadioGroupDHCPClick(); });
    connect(ButtonUpdateNetwork, &QPushButton::clicked, this, [this] { ButtonUpdateNetworkClick(); });
  }
  PageControl1->addTab(TabNetwork, U("Сеть"));

  TabSystem = new QWidget;
  TabSystem->setObjectName("TabSystem");
  {
    auto* layout = new QVBoxLayout(TabSystem);
    auto* form = new QFormLayout;
    EditDescription = AddEdit(form, "Описание:", TabSystem, "EditDescription", &LabelDescription);
    EditLocation = AddEdit(form, "Размещение:", TabSystem, "EditLocation", &LabelLocation);
    ComboBoxTimeZone = new QComboBox(TabSystem);
    ComboBoxTimeZone->setObjectName("ComboBoxTimeZone");
    LabelTimeZone = new QLabel(U("Часовой пояс:"), TabSystem);
    form->addRow(LabelTimeZone, ComboBoxTimeZone);
    EditNtp1 = AddEdit(form, "NTP1:", TabSystem, "EditNtp1", &LabelNtp1);
    EditNtp2 = AddEdit(form, "NTP2:", TabSystem, "EditNtp2", &LabelNtp2);
    layout->addLayout(form);
    ButtonUpdateSystem = NewButton("Записать", TabSystem, "ButtonUpdateSystem");
    layout->addWidget(ButtonUpdateSystem, 0, Qt::AlignRight);
    layout->addStretch(1);
    connect(ButtonUpdateSystem, &QPushButton::clicked, this, [this] { ButtonUpdateSystemClick(); });
  }
  PageControl1->addTab(TabSystem, U("Система"));

  TabSecurity = new QWidget;
  TabSecurity->setObjectName("TabSecurity");
  {
    auto* layout = new QVBoxLayout(TabSecurity);
    auto* form = new QFormLayout;
    EditPassword = AddEdit(form, "Новый пароль:", TabSecurity, "EditPassword");
    EditPassword2 = AddEdit(form, "Повторите пароль:", TabSecurity, "EditPassword2", &LabelPassword2);
    layout->addLayout(form);
    CheckBoxShowPassword = new QCheckBox(U("Показать пароль"), TabSecurity);
    CheckBoxShowPassword->setObjectName("CheckBoxShowPassword");
    layout->addWidget(CheckBoxShowPassword);
    ButtonUpdatePassword = NewButton("Записать", TabSecurity, "ButtonUpdatePassword");
    layout->addWidget(ButtonUpdatePassword, 0, Qt::AlignRight);
    layout->addStretch(1);
    // Also fires when code clears the field, which ShowSelectedDevice has to allow for.
    connect(EditPassword, &QLineEdit::textChanged, this, [this] { EditPasswordChange(); });
    connect(EditPassword2, &QLineEdit::textChanged, this, [this] { EditPasswordChange(); });
    connect(CheckBoxShowPassword, &QCheckBox::clicked, this, [this] { CheckBoxShowPasswordClick(); });
    connect(ButtonUpdatePassword, &QPushButton::clicked, this, [this] { ButtonUpdatePasswordClick(); });
  }
  PageControl1->addTab(TabSecurity, U("Безопасность"));

  TabConfig = new QWidget;
  TabConfig->setObjectName("TabConfig");
  {
    auto* layout = new QVBoxLayout(TabConfig);
    for (int i = 0; i < 8; ++i) {
      // Box i stands for option bit i. It has no text until ShowServicePart finds a name for that
      // bit in the selected device.
      CheckBoxOption[i] = new QCheckBox(TabConfig);
      CheckBoxOption[i]->setObjectName(QString("CheckBoxOption%1").arg(i));
      CheckBoxOption[i]->setProperty("tag", i);
      layout->addWidget(CheckBoxOption[i]);
    }
    ButtonHwCfg = NewButton("Записать", TabConfig, "ButtonHwCfg");
    layout->addWidget(ButtonHwCfg, 0, Qt::AlignRight);
    layout->addStretch(1);
    connect(ButtonHwCfg, &QPushButton::clicked, this, [this] { ButtonHwCfgClick(); });
  }
  PageControl1->addTab(TabConfig, U("Конфигурация"));

  TabService = new QWidget;
  TabService->setObjectName("TabService");
  {
    auto* layout = new QGridLayout(TabService);
    auto* date_group = new QGroupBox(U("Дата производства"), TabService);
    auto* date_layout = new QGridLayout(date_group);
    auto date_field = [&](const char* caption, const char* name, int column) {
      auto* edit = new QLineEdit(date_group);
      edit->setObjectName(name);
      edit->setMaximumWidth(60);
      date_layout->addWidget(new QLabel(U(caption), date_group), 0, column);
      date_layout->addWidget(edit, 1, column);
      return edit;
    };
    EditDay = date_field("Число", "EditDay", 0);
    EditMonth = date_field("Месяц", "EditMonth", 1);
    EditYear = date_field("Год", "EditYear", 2);
    EditHour = date_field("Часы", "EditHour", 3);
    EditMinute = date_field("Минуты", "EditMinute", 4);
    ButtonWriteProdTime = NewButton("Записать", date_group, "ButtonWriteProdTime");
    ButtonNow = NewButton("Сегодня", date_group, "ButtonNow");
    date_layout->addWidget(ButtonWriteProdTime, 2, 3);
    date_layout->addWidget(ButtonNow, 2, 4);
    layout->addWidget(date_group, 0, 0, 1, 2);

    auto* serial_group = new QGroupBox(U("Серийный номер"), TabService);
    auto* serial_layout = new QHBoxLayout(serial_group);
    ShapeSerNum = new QFrame(serial_group);
    ShapeSerNum->setObjectName("ShapeSerNum");
    auto* shape_layout = new QHBoxLayout(ShapeSerNum);
    shape_layout->setContentsMargins(2, 2, 2, 2);
    EditSerNum = new QLineEdit(ShapeSerNum);
    EditSerNum->setObjectName("EditSerNum");
    shape_layout->addWidget(EditSerNum);
    serial_layout->addWidget(ShapeSerNum, 1);
    ButtonWriteSerNum = NewButton("Записать", serial_group, "ButtonWriteSerNum");
    ButtonGetSerNum = NewButton("Получить", serial_group, "ButtonGetSerNum");
    ButtonGetSerNum->setToolTip(U("Получить серийный номер от сервера"));
    serial_layout->addWidget(ButtonWriteSerNum);
    serial_layout->addWidget(ButtonGetSerNum);
    layout->addWidget(serial_group, 1, 0, 1, 2);

    auto* mac_group = new QGroupBox(U("МАС адрес"), TabService);
    auto* mac_layout = new QHBoxLayout(mac_group);
    EditMac = new QLineEdit(mac_group);
    EditMac->setObjectName("EditMac");
    // Typing has to be told apart from text set by code, so key presses are watched here rather
    // than changes of the text.
    EditMac->installEventFilter(this);
    ButtonWriteMac = NewButton("Записать", mac_group, "ButtonWriteMac");
    ButtonGetMac = NewButton("Получить", mac_group, "ButtonGetMac");
    ButtonGetMac->setToolTip(U("Получить MAC адрес от сервера"));
    mac_layout->addWidget(EditMac, 1);
    mac_layout->addWidget(ButtonWriteMac);
    mac_layout->addWidget(ButtonGetMac);
    layout->addWidget(mac_group, 2, 0, 1, 2);

    auto* engineer_group = new QGroupBox(U("Наладчик"), TabService);
    auto* engineer_layout = new QHBoxLayout(engineer_group);
    EditNaladchik = new QLineEdit(engineer_group);
    EditNaladchik->setObjectName("EditNaladchik");
    engineer_layout->addWidget(EditNaladchik);
    layout->addWidget(engineer_group, 3, 0);

    GroupBoxCert = new QGroupBox(U("Сертификаты VPN"), TabService);
    GroupBoxCert->setObjectName("GroupBoxCert");
    auto* cert_layout = new QHBoxLayout(GroupBoxCert);
    LabelCert = new QLabel(U("------"), GroupBoxCert);
    LabelCert->setObjectName("LabelCert");
    ButtonCert = NewButton("Записать сертификаты", GroupBoxCert, "ButtonCert");
    cert_layout->addWidget(LabelCert, 1);
    cert_layout->addWidget(ButtonCert);
    layout->addWidget(GroupBoxCert, 3, 1);

    CheckBoxUseLog = new QCheckBox(U("Протокол \"EthFind.log\""), TabService);
    CheckBoxUseLog->setObjectName("CheckBoxUseLog");
    layout->addWidget(CheckBoxUseLog, 4, 0, 1, 2);
    layout->setRowStretch(5, 1);

    connect(ButtonNow, &QPushButton::clicked, this, [this] { ButtonNowClick(); });
    connect(ButtonWriteProdTime, &QPushButton::clicked, this, [this] { ButtonWriteProdTimeClick(); });
    connect(ButtonWriteSerNum, &QPushButton::clicked, this, [this] { ButtonWriteSerNumClick(); });
    connect(ButtonGetSerNum, &QPushButton::clicked, this, [this] { ButtonGetSerNumClick(); });
    connect(EditSerNum, &QLineEdit::textChanged, this, [this] { EditSerNumChange(); });
    connect(ButtonWriteMac, &QPushButton::clicked, this, [this] { ButtonWriteMacClick(); });
    connect(ButtonGetMac, &QPushButton::clicked, this, [this] { ButtonGetMacClick(); });
    connect(CheckBoxUseLog, &QCheckBox::clicked, this, [this] { CheckBoxUseLogClick(); });
    connect(ButtonCert, &QPushButton::clicked, this, [this] { ButtonCertClick(); });
  }
  PageControl1->addTab(TabService, U("Наладка"));

  TabTest = new QWidget;
  TabTest->setObjectName("TabTest");
  {
    auto* layout = new QVBoxLayout(TabTest);
    layout->addWidget(new QLabel(U("    Результаты"), TabTest));
    auto* panel = new QHBoxLayout;
    LabelTestState = new QLabel(U("---"), TabTest);
    LabelTestState->setObjectName("LabelTestState");
    ButtonTest = NewButton("Тестирование", TabTest, "ButtonTest");
    panel->addWidget(LabelTestState, 1);
    panel->addWidget(ButtonTest);
    layout->addLayout(panel);
    MemoTest = new QPlainTextEdit(TabTest);
    MemoTest->setObjectName("MemoTest");
    MemoTest->setReadOnly(true);
    layout->addWidget(MemoTest, 1);
    connect(ButtonTest, &QPushButton::clicked, this, [this] { ButtonTestClick(); });
  }
  PageControl1->addTab(TabTest, U("Тест"));

  PanelPassword = new QWidget(right);
  PanelPassword->setObjectName("PanelPassword");
  {
    auto* layout = new QGridLayout(PanelPassword);
    auto* warning = new QLabel(U("ВНИМАНИЕ! Для записи требуется пароль"), PanelPassword);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    layout->addWidget(warning, 0, 0, 1, 3);
    layout->addWidget(new QLabel(U("Пароль для записи:"), PanelPassword), 1, 0);
    EditWritePassword = new QLineEdit(PanelPassword);
    EditWritePassword->setObjectName("EditWritePassword");
    EditWritePassword->setEchoMode(QLineEdit::Password);
    layout->addWidget(EditWritePassword, 1, 1);
    CheckBoxShowWrPass = new QCheckBox(U("Показать пароль"), PanelPassword);
    CheckBoxShowWrPass->setObjectName("CheckBoxShowWrPass");
    layout->addWidget(CheckBoxShowWrPass, 1, 2);
    connect(CheckBoxShowWrPass, &QCheckBox::clicked, this, [this] { CheckBoxShowWrPassClick(); });
  }
  right_layout->addWidget(PanelPassword);
  PanelPassword->hide();

  PanelGraph = new QWidget(this);
  PanelGraph->setObjectName("PanelGraph");
  PanelGraph->setMinimumHeight(60);
  auto* graph_layout = new QVBoxLayout(PanelGraph);
  graph_layout->setContentsMargins(0, 0, 0, 0);
  root->addWidget(PanelGraph);
  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar");
  StatusBar1 = new QLabel(status);
  StatusBar1->setObjectName("StatusBar1");
  status->addWidget(StatusBar1, 1);
  root->addWidget(status);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // One tick is one second, the unit of cert_countdown_ and repeat_countdown_.
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(50);
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
  resize(900, 560);
  Splitter1->setSizes({430, 470});
}

// The order matters: use_log_ and interfaces_ are read by StartSearchThreads, the graph must exist
// before the first sample, and the timers start last, when everything their ticks touch is ready.
void TFormEthFind::FormCreate() {
  Graph = new TFrameGraph(PanelGraph);
  PanelGraph->layout()->addWidget(Graph);
  Graph->GetLabelText = [](int32_t, int32_t) -> const char* { return ""; };
  Graph->MaxValue = 127;
  // Only a run without a stored graph look gets kind 2; otherwise the call would override the look
  // the operator saved.
  const bool had_look = ParamsIni != nullptr && ParamsIni->SectionExists("GraphFIND2");
  Graph->LoadSettings("GraphFIND2");
  Graph->QHorLines = 1;
  if (!had_look) Graph->SetKind(2);
  mGraph->setChecked(ParamsIni && ParamsIni->ReadBool(kSection, "Graph", false));
  PanelGraph->setVisible(mGraph->isChecked());
  use_log_ = ParamsIni && ParamsIni->ReadBool(kSection, "UseLog", false);
  CheckBoxUseLog->setChecked(use_log_);
  interfaces_ = network::SearchInterfaceAddresses();
  ShowSelectedDevice();
  StartSearchThreads();
  // A red mark of full height, 127 being the graph's maximum, stands for the start of a search
  // here and in the other places that start one.
  GraphSample(127, kRed);
  if (ParamsIni) EditNaladchik->setText(U(ParamsIni->ReadString("FTP", "Naladchik", "")));
  StatusBar1->setText(U(network::SearchInterfacesText(interfaces_)));
  Timer1->start();
  Timer2->start();
}

// Makes one search thread for each local address. The handlers capture this window, so the threads
// must be cleared before it goes, which FormClose and the destructor both do.
void TFormEthFind::StartSearchThreads() {
  for (const std::string& address : interfaces_) {
    threads_.Add(address, [this](EthSearchThread* thread) {
      thread->Log = use_log_ ? 1 : 0;
      thread->OnReceive = [this](EthSearchThread* from, const uint8_t* data, int length) {
        OnDeviceAnswer(from, data, length);
      };
      thread->OnLog = [this](const std::string& text) { OnThreadLog(text); };
    });
  }
}

void TFormEthFind::FormShow() {
  LoadFormParams(this, nullptr, 0);
  if (!ParamsIni) return;
  const int panel = ParamsIni->ReadInteger(kSection, "Panel", 0);
  // The right side is given at least 100 pixels: a stored 850 in a window 900 wide asks for 850
  // and 100, and the splitter scales the two to the room it has.
  if (panel > 0) Splitter1->setSizes({panel, std::max(100, width() - panel)});
  std::vector<int> widths;
  // The list is filled with the present widths before loading, and a stored width of zero or less
  // is skipped so that no column disappears.
  for (int i = 0; i < 4; ++i) widths.push_back(ListView1->columnWidth(i));
  if (ParamsIni->LoadColumnWidths(kSection, "ListView1", widths))
    for (int i = 0; i < 4 && i < static_cast<int>(widths.size()); ++i)
      if (widths[i] > 0) ListView1->setColumnWidth(i, widths[i]);
  foundation::FitColumnsNow(ListView1);  // a kept width never cuts a text
  // The same section, key and purpose text are used in FormClose; a change in one place alone
  // would lose the stored password.
  EditWritePassword->setText(U(foundation::ReadSettingSecret(*ParamsIni, kSection, "Pass", "ethernet-blocks/write")));
}

// Reached from both closeEvent and done(), since closing a QDialog leads on to done(). closed_
// makes the saving and stopping happen once.
void TFormEthFind::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (ParamsIni) {
    ParamsIni->WriteString("FTP", "Naladchik", EthFindStd(EditNaladchik->text()));
    Graph->SaveSettings("GraphFIND2");
    ParamsIni->WriteBool(kSection, "UseLog", use_log_);
    ParamsIni->WriteBool(kSection, "Graph", mGraph->isChecked());
    foundation::WriteSettingSecret(*ParamsIni, kSection, "Pass", "ethernet-blocks/write", EthFindStd(EditWritePassword->text()));
    std::vector<int> widths;
    for (int i = 0; i < 4; ++i) widths.push_back(ListView1->columnWidth(i));
    ParamsIni->StoreColumnWidths(kSection, "ListView1", widths);
    // An empty size list gives 0, which FormShow takes as nothing stored.
    ParamsIni->WriteInteger(kSection, "Panel", Splitter1->sizes().value(0));
  }
  SaveFormParams(this, nullptr, 0);
  Timer1->stop();
  Timer2->stop();
  // The threads stop before anything their handlers use goes.
  threads_.Clear();
  // The devices outlive their threads here. With the pointer cleared, SendDeviceRequest and
  // ButtonHwCfgClick return early instead of using a thread that is gone.
  for (int i = 0; i < devices_.Count(); ++i) devices_.Get(i)->Thread = nullptr;
}

void TFormEthFind::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TFormEthFind::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TFormEthFind::done(int result) {
  FormClose();
  ormix_dialog::done(result);
}

// The key is only looked at and then passed on, so the field still receives it.
bool TFormEthFind::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditMac && event->type() == QEvent::KeyPress)
    EditMacKeyDown(static_cast<QKeyEvent*>(event)->key());
  return QDialog::eventFilter(watched, event);
}

void TFormEthFind::keyPressEvent(QKeyEvent* event) {
  FormKeyDown(event->key(), event->modifiers());
  QDialog::keyPressEvent(event);
}

void TFormEthFind::GraphSample(int value, uint32_t color) {
  if (Graph) Graph->AddValue(value, color);
}

// The pending option write is dropped first because it points to a device about to go; a later
// answer could otherwise be matched to a stale address. Between the two clears the rows still hold
// old pointers, which SelectedDevice rejects. The pages are emptied before the new search is sent.
void TFormEthFind::mStartSearchClick() {
  pending_options_.device = nullptr;
  devices_.Clear();
  ListView1->clear();
  ShowSelectedDevice();
  threads_.SearchAll();
  GraphSample(127, kRed);
}

// Clears without searching. A device that answers after this is simply listed again as new.
void TFormEthFind::mClearClick() {
  pending_options_.device = nullptr;
  devices_.Clear();
  ListView1->clear();
  ShowSelectedDevice();
}

void TFormEthFind::mGraphClick() { PanelGraph->setVisible(mGraph->isChecked()); }

// An empty sample each 50 ms moves the graph on, so the distance between marks shows the time
// between events.
void TFormEthFind::Timer2Timer() { GraphSample(0, frame_graph::kNoColor); }

void TFormEthFind::WriteLog(const std::string& message, bool stamp) {
  if (!use_log_) return;
  // The message part is kept to 1000 bytes, at a letter's border.
  std::string line(network::CutUtf8(message, 1000));
  // Gives the short local date followed by a time such as 09:05:07.042. The milliseconds help to
  // put answers from several interfaces in order.
  if (stamp) {
    const QDateTime now = QDateTime::currentDateTime();
    char time[32];
    std::snprintf(time, sizeof time, " %02d:%02d:%02d.%03d  ", now.time().hour(), now.time().minute(),
                  now.time().second(), now.time().msec());
    line = EthFindStd(QLocale().toString(now.date(), QLocale::ShortFormat)) + time + line;
  }
  line += "\r\n";
  // A line that cannot be written is lost; the search goes on.
  [[maybe_unused]] const bool written = sys::AppendToLog(log_file_, line);
}

void TFormEthFind::OnThreadLog(const std::string& text) { WriteLog(text); }

// Qt can keep a current row that is not selected, so both are asked. The stored pointer is then
// searched for in devices_ before it is returned, which makes null the answer for a row whose
// device has been removed.
FIND2_DEVICE* TFormEthFind::SelectedDevice() const {
  QTreeWidgetItem* item = ListView1->currentItem();
  if (item == nullptr || !item->isSelected()) return nullptr;
  auto* device = reinterpret_cast<FIND2_DEVICE*>(item->data(0, kDeviceRole).value<quintptr>());
  return devices_.IndexOf(device) >= 0 ? device : nullptr;
}

// Compares addresses without reading the devices behind them, so rows that outlived their device
// do no harm. Gives null when the device has no row.
QTreeWidgetItem* TFormEthFind::RowOf(const FIND2_DEVICE* device) const {
  for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListView1->topLevelItem(i);
    if (reinterpret_cast<FIND2_DEVICE*>(item->data(0, kDeviceRole).value<quintptr>()) == device) return item;
  }
  return nullptr;
}

namespace {
void SetRowIcon(QTreeWidgetItem* item, int icon, QStyle* style) {
  item->setData(0, kIconRole, icon);
  item->setIcon(0, style->standardIcon(icon ? QStyle::SP_MessageBoxWarning : QStyle::SP_DriveNetIcon));
}
// The columns that are written anew with each answer; the name in column 0 is set once, in
// AddDeviceRow.
void FillRow(QTreeWidgetItem* item, const FIND2_DEVICE* device) {
  item->setText(1, U(FIND2_DEVICE::Utf8Text(device->Description)));
  item->setText(2, U(FIND2_DEVICE::IpText(device->CurrentIp)));
  item->setText(3, U(FIND2_DEVICE::MacText(device->Mac)));
}
}  // namespace

void TFormEthFind::AddDeviceRow(FIND2_DEVICE* device) {
  auto* item = new QTreeWidgetItem(ListView1);
  // The address is stored as an integer because QVariant holds one without registering the device
  // type. SelectedDevice and RowOf have to read it back as the same type.
  item->setData(0, kDeviceRole, QVariant::fromValue(reinterpret_cast<quintptr>(device)));
  item->setText(0, U(FIND2_DEVICE::Utf8Text(device->Name)));
  SetRowIcon(item, device->Flags.Value != 0 ? 1 : 0, style());
  FillRow(item, device);
  foundation::FitColumnsNow(ListView1);  // the row shows whole at once
}

void TFormEthFind::UpdateDeviceRow(FIND2_DEVICE* device) {
  QTreeWidgetItem* item = RowOf(device);
  if (item == nullptr) return;
  // For the selected device each answer refills the pages as well, so text typed but not yet
  // written is replaced by what the device reports.
  if (SelectedDevice() == device) ShowSelectedDevice();
  FillRow(item, device);
}

// Takes one answer through fixed steps: check the head, find or add the device, parse the records,
// refresh the row, then act on a write that waited for this answer. A malformed answer is logged,
// leaves a low silver mark and changes no device.
void TFormEthFind::OnDeviceAnswer(EthSearchThread* thread, const uint8_t* data, int length) {
  const std::string from = thread ? thread->InterfaceAddress() : std::string();
  MacAddress mac;
  unsigned declared = 0, direction = 0;
  const network::AnswerHead head =
      network::CheckAnswerHead(data, length > 0 ? static_cast<size_t>(length) : 0, &mac, &declared, &direction);
  char line[256];
  if (head == network::AnswerHead::kBadLength) {
    std::snprintf(line, sizeof line, "ERR:Thread %s: Error packet len=%d != (len=%d)", from.c_str(),
                  static_cast<int>(declared), length);
    WriteLog(line);
    GraphSample(32, kSilver);
    return;
  }
  if (head == network::AnswerHead::kBadDirection) {
    std::snprintf(line, sizeof line, "ERR:Thread %s: Error data[2]=%d", from.c_str(), static_cast<int>(direction));
    WriteLog(line);
    GraphSample(32, kSilver);
    return;
  }
  bool is_new = false;
  // The pending MAC is searched first: after a MAC write the device answers under its new address,
  // and a search by the old one alone would list it a second time. Once matched, the pending mark
  // is dropped.
  FIND2_DEVICE* device = devices_.FindByNewMac(mac);
  if (device) {
    device->NewMacSet = false;
  } else {
    device = devices_.FindByMac(mac);
    if (device == nullptr) {
      device = devices_.Add(mac);
      is_new = true;
      WriteLog("INF: New mac found " + MacToStr(mac), false);
    }
  }
  // Renewed with each answer, so requests go out through the interface that heard the device last.
  device->Thread = thread;
  // The subtraction needs length to be at least kHeadSize, which rests on the head check above; a
  // shorter answer would wrap to a huge size.
  device->Parse(data + network::kHeadSize, static_cast<size_t>(length) - network::kHeadSize);
  std::snprintf(line, sizeof line, "INF: Thread %s: Found %s (%s)", from.c_str(),
                FIND2_DEVICE::IpText(device->CurrentIp).c_str(), MacToStr(device->Mac.Value).c_str());
  WriteLog(line);
  // A known device without a row gets one too. New rows leave a higher black mark at 100,
  // refreshed ones a green mark at 64.
  if (is_new || RowOf(device) == nullptr) {
    AddDeviceRow(device);
    GraphSample(100, kBlack);
  } else {
    UpdateDeviceRow(device);
    GraphSample(64, kGreen);
  }
  // Comes after Parse because it reads the new flags, and after the row update so that the list is
  // already current when a message box holds the operator.
  JudgeWriteAnswer(device);
  // The answer just parsed is the fresh one the option write was waiting for.
  if (pending_options_.device == device) WritePendingOptions();
}

// WriteState 1 means a write was sent and this answer tells its result; 2 means a restart was sent
// and the next answer is passed over without a message; 0 means nothing is awaited.
void TFormEthFind::JudgeWriteAnswer(FIND2_DEVICE* device) {
  if (device->WriteState == 2) {
    device->WriteState = 0;
    return;
  }
  if (device->WriteState != 1) return;
  // Reset before a message box opens, because answers may still arrive while it is up and the same
  // write must not be judged twice.
  device->WriteState = 0;
  switch (network::JudgeWriteFlags(device->Flags.Value)) {
    case network::WriteOutcome::kWrongPassword:
      foundation::MessageBoxText("Не удалось записать в устройство...\nУказан неверный пароль!", MB_ICONERROR);
      return;
    case network::WriteOutcome::kRefused:
      foundation::MessageBoxText("Не удалось записать в устройство...", MB_ICONERROR);
      return;
    case network::WriteOutcome::kDone:
      foundation::MessageBoxText("Запись выполнена успешно...", MB_ICONINFORMATION);
      return;
    case network::WriteOutcome::kDoneRestartNeeded:
      if (foundation::MessageBoxText(
              "Запись выполнена успешно...\nДля применения параметров требуется перезагрузка! Перезагрузить ?",
              MB_YESNO | MB_ICONQUESTION) == IDYES) {
        network::RequestRecords restart;
        restart.AddBytes(network::kRestartType, nullptr, 0);
        // Sent without the write mark, or the answer after the restart would bring up a second
        // result message; state 2 is set instead.
        SendDeviceRequest(device, restart, false);
        device->WriteState = 2;
      }
      return;
  }
}

// A device without a thread gets nothing, and no message is shown. The write password is taken
// from its field at the moment of sending, even while its panel is hidden. Test and restart pass
// mark_write as false because their answers are not results of a write.
void TFormEthFind::SendDeviceRequest(FIND2_DEVICE* device, const network::RequestRecords& records, bool mark_write) {
  if (device == nullptr || device->Thread == nullptr) return;
  const std::vector<uint8_t> request =
      network::BuildDeviceRequest(*device, records, EthFindStd(EditWritePassword->text()));
  device->Thread->Tasks.PushSend(request.data(), static_cast<int>(request.size()));
  if (mark_write) device->WriteState = 1;
}

void TFormEthFind::ListView1Click() { ShowSelectedDevice(); }

void TFormEthFind::ListView1DblClick() {
  FIND2_DEVICE* device = SelectedDevice();
  if (device == nullptr) return;
  // The device's own web pages in the desktop's browser.
  sys::OpenDocument("http://" + FIND2_DEVICE::IpText(device->CurrentIp));
}

// Works in two passes: everything is first put back to the look without a device, then filled from
// the selected one. A parameter the new device does not report thus cannot keep the value of the
// device selected before.
void TFormEthFind::ShowSelectedDevice() {
  for (QLabel* label : {LabelName, LabelVersion, LabelSerial, LabelProdDate, LabelIp, LabelMask, LabelGateway,
                        LabelInterface, LabelTime, LabelDrift})
    label->clear();
  for (QLineEdit* edit : {EditNetName, EditIp, EditMask, EditGateway, EditDns1, EditDns2, EditDescription,
                          EditLocation, EditNtp1, EditNtp2})
    edit->clear();
  RadioManual->setChecked(true);
  for (QLineEdit* edit : {EditIp, EditMask, EditGateway, EditDns1, EditDns2}) edit->setEnabled(true);
  for (QPushButton* button : {ButtonUpdateNetwork, ButtonUpdateSystem, ButtonUpdatePassword}) button->setEnabled(false);
  // The element type is spelled out because the list mixes labels and line edits, from which the
  // compiler cannot deduce a common pointer type.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelDescription, EditDescription, LabelLocation, EditLocation,
                                                    LabelNtp1, EditNtp1, LabelNtp2, EditNtp2})
    w->show();
  LabelTimeZone->hide();
  ComboBoxTimeZone->hide();
  CheckBoxShowPassword->setChecked(false);
  EditPassword->clear();
  EditPassword2->clear();
  EditPassword->setEchoMode(QLineEdit::Password);
  EditPassword2->setEchoMode(QLineEdit::Password);
  LabelPassword2->show();
  EditPassword2->show();
  // Disabled once more: clearing the two password fields runs EditPasswordChange, which finds both
  // empty and equal and switches the button on.
  ButtonUpdatePassword->setEnabled(false);
  PanelPassword->hide();
  ButtonTime->hide();
  ResetServicePart();

  QTreeWidgetItem* item = ListView1->currentItem();
  if (item == nullptr || !item->isSelected()) {
    ListView1->clearSelection();
    return;
  }
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  // Bit 0 of the flags brings up the write-password panel and the warning icon: flags 3 do, flags
  // 2 do not.
  if (d->Flags.Value & 1) PanelPassword->show();
  SetRowIcon(item, d->Flags.Value & 1, style());

  LabelName->setText(U(FIND2_DEVICE::Utf8Text(d->Name)));
  LabelVersion->setText(U(FIND2_DEVICE::Utf8Text(d->Version)));
  LabelSerial->setText(U(FIND2_DEVICE::Text(d->SerialNumber)));
  if (d->ProductionTime.Reported) LabelProdDate->setText(U(FormatDeviceTime(d->ProductionTime.Value)));
  LabelIp->setText(U(FIND2_DEVICE::IpText(d->CurrentIp)));
  LabelMask->setText(U(FIND2_DEVICE::IpText(d->CurrentMask)));
  LabelGateway->setText(U(FIND2_DEVICE::IpText(d->Gateway)));
  if (d->Clock.Reported) {
    LabelTime->setText(U(FormatDeviceTime(d->Clock.Value)));
    LabelDrift->setText(U(network::DriftText(d->ClockDrift)));
    // Offered only when the drift is large enough by ClockNeedsSetting; a device that reports no
    // clock keeps the button hidden.
    ButtonTime->setVisible(network::ClockNeedsSetting(d->ClockDrift));
  }
  if (d->Thread) LabelInterface->setText(U(d->Thread->InterfaceAddress()));

  EditNetName->setText(U(FIND2_DEVICE::Text(d->NetName)));
  EditIp->setText(U(FIND2_DEVICE::IpText(d->Ip)));
  EditMask->setText(U(FIND2_DEVICE::IpText(d->Mask)));
  EditGateway->setText(U(FIND2_DEVICE::IpText(d->Gateway)));
  EditDns1->setText(U(FIND2_DEVICE::IpText(d->Dns1)));
  EditDns2->setText(U(FIND2_DEVICE::IpText(d->Dns2)));
  if (d->Dhcp.Value != 0)
    RadioAuto->setChecked(true);
  else
    RadioManual->setChecked(true);
  // Called by hand because setChecked does not emit clicked, the signal the handler is connected
  // to. It must follow the choice of radio button, since it enables the address fields by it.
  RadioGroupDHCPClick();
  ButtonUpdateNetwork->setEnabled(true);

  // The hidden state carries meaning beyond looks: ButtonUpdateSystemClick skips a hidden field,
  // so a parameter the device did not report is not sent to it.
  auto show_text = [](QLabel* label, QLineEdit* edit, bool reported, const std::string& text) {
    label->setVisible(reported);
    edit->setVisible(reported);
    edit->setText(U(text));
  };
  show_text(LabelDescription, EditDescription, d->Description.Reported, d->Description.Value);
  show_text(LabelLocation, EditLocation, d->Location.Reported, d->Location.Value);
  if (d->TimeZone.Reported) {
    LabelTimeZone->show();
    ComboBoxTimeZone->show();
    const int index = ComboBoxTimeZone->findText(U(d->TimeZone.Value));
    // A name the list does not hold leaves the selection as it was.
    if (!d->TimeZone.Value.empty() && index >= 0) ComboBoxTimeZone->setCurrentIndex(index);
  }
  show_text(LabelNtp1, EditNtp1, d->Ntp1.Reported, d->Ntp1.Value);
  show_text(LabelNtp2, EditNtp2, d->Ntp2.Reported, d->Ntp2.Value);
  ButtonUpdateSystem->setEnabled(true);
  // Both password fields are empty at this point and so equal, the same condition under which
  // EditPasswordChange enables the button.
  ButtonUpdatePassword->setEnabled(true);
  ShowServicePart(d);
}

void TFormEthFind::RadioGroupDHCPClick() {
  const bool manual = RadioManual->isChecked();
  // The enabled state also decides what is written: ButtonUpdateNetworkClick passes over disabled
  // address fields.
  for (QLineEdit* edit : {EditIp, EditMask, EditGateway, EditDns1, EditDns2}) edit->setEnabled(manual);
}

// Collects only what differs from the last answer, so a changed mask alone makes a request with
// one record. The record type comes from the device's own parameter, and the whole set goes out as
// one request or not at all.
void TFormEthFind::ButtonUpdateNetworkClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  network::RequestRecords records;
  const std::string name = EthFindStd(EditNetName->text());
  if (name != d->NetName.Value) records.AddCp1251(d->NetName.Type, name);
  const std::pair<QLineEdit*, FIND2_IP*> fields[] = {
      {EditIp, &d->Ip}, {EditMask, &d->Mask}, {EditGateway, &d->Gateway}, {EditDns1, &d->Dns1}, {EditDns2, &d->Dns2}};
  for (const auto& [edit, parameter] : fields) {
    if (!edit->isEnabled()) continue;
    // A typed address is taken whole: 10.0.0.300 is refused, not sent as
    // 10.0.0.44, and nothing of the request goes out.
    const std::string typed = EthFindStd(edit->text());
    // A field the device did not report (a device without DNS records)
    // shows empty: left empty it is no address typed, and nothing of it goes.
    if (!parameter->Reported && typed.empty()) continue;
    IpAddress ip;
    if (!TryStrToIp(typed, ip)) {
      edit->setFocus();
      foundation::MessageBoxText("Неверный IP адрес: \"" + typed + "\"", MB_OK | MB_ICONERROR);
      return;
    }
    if (ip != parameter->Value) records.AddIp(parameter->Type, ip);
  }
  // The automatic choice is 1. It is compared after the addresses, so switching to automatic sends
  // this record without the addresses, whose fields are disabled by then.
  const uint8_t dhcp = RadioAuto->isChecked() ? 1 : 0;
  if (dhcp != d->Dhcp.Value) records.AddByte(d->Dhcp.Type, dhcp);
  // With nothing changed no request goes out, and no result message follows.
  if (!records.Empty()) SendDeviceRequest(d, records);
}

void TFormEthFind::ButtonUpdateSystemClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  network::RequestRecords records;
  // isHidden asks for the field's own state, whereas isVisible would also be false whenever its
  // page is not showing. Description and location travel as UTF-8; the time servers and the time
  // zone go as CP1251.
  if (!EditDescription->isHidden() && EthFindStd(EditDescription->text()) != d->Description.Value)
    records.AddUtf8(d->Description.Type, EthFindStd(EditDescription->text()));
  if (!EditLocation->isHidden() && EthFindStd(EditLocation->text()) != d->Location.Value)
    records.AddUtf8(d->Location.Type, EthFindStd(EditLocation->text()));
  if (!EditNtp1->isHidden() && EthFindStd(EditNtp1->text()) != d->Ntp1.Value) records.AddCp1251(d->Ntp1.Type, EthFindStd(EditNtp1->text()));
  if (!EditNtp2->isHidden() && EthFindStd(EditNtp2->text()) != d->Ntp2.Value) records.AddCp1251(d->Ntp2.Type, EthFindStd(EditNtp2->text()));
  if (!ComboBoxTimeZone->isHidden() && EthFindStd(ComboBoxTimeZone->currentText()) != d->TimeZone.Value)
    records.AddCp1251(d->TimeZone.Type, EthFindStd(ComboBoxTimeZone->currentText()));
  if (!records.Empty()) SendDeviceRequest(d, records);
}

// Sends the new password without comparing it to anything: the match of the two fields is ensured
// by the button's enabled state. The present password is a separate value that SendDeviceRequest
// takes from its own field.
void TFormEthFind::ButtonUpdatePasswordClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  network::RequestRecords records;
  records.AddUtf8(d->Password.Type, EthFindStd(EditPassword->text()));
  SendDeviceRequest(d, records);
}

void TFormEthFind::EditPasswordChange() {
  // With the password shown in plain text the second field is hidden and need not match.
  ButtonUpdatePassword->setEnabled(CheckBoxShowPassword->isChecked() || EditPassword->text() == EditPassword2->text());
}

void TFormEthFind::CheckBoxShowPasswordClick() {
  const bool show = CheckBoxShowPassword->isChecked();
  EditPassword->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
  LabelPassword2->setVisible(!show);
  EditPassword2->setVisible(!show);
  // The condition changes with the box although no text did. With "abc" typed only in the first
  // field the button is enabled while the password is shown and disabled once it is hidden again.
  EditPasswordChange();
}

void TFormEthFind::CheckBoxShowWrPassClick() {
  EditWritePassword->setEchoMode(CheckBoxShowWrPass->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TFormEthFind::ButtonTimeClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  network::RequestRecords records;
  // The computer's local time is turned into UTC before it becomes Unix seconds, to match the
  // device's clock, which the page shows as UTC.
  records.AddU32(d->Clock.Type, DateTimeToUnixTime(LocalTimeToUtc(QDateTime::currentDateTime())));
  SendDeviceRequest(d, records);
}

// ---- Service pages ----

bool TFormEthFind::ServiceOpen() const { return PageControl1->isTabVisible(TabIndex(PageControl1, TabService)); }

void TFormEthFind::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // Ctrl+Shift+S, whether Alt is held or not.
  if (key != Qt::Key_S || !(modifiers & Qt::ControlModifier) || !(modifiers & Qt::ShiftModifier)) return;
  const std::string code = foundation::AccessCodeSetting("Find2Code", kFind2DefaultCode);
  std::string stored = ParamsIni ? foundation::ReadSettingSecret(*ParamsIni, kSection, "Find2Pass", "ethernet-search/access") : std::string();
  // The code accepted earlier is kept in the settings, so the question is asked only the first
  // time or after the configured code has changed.
  if (stored != code) {
    DialogRequest request;
    request.kind = "input";
    request.caption = "Проверка доступа";
    request.text = "Введите пароль для доступа";
    request.value = stored;
    request.password = true;
    const DialogAnswer answer = foundation::RunDialog(request);
    // Cancel and a wrong code end alike: no page opens, nothing is stored and no message appears.
    if (answer.button != IDOK || answer.value != code) return;
    if (ParamsIni) foundation::WriteSettingSecret(*ParamsIni, kSection, "Find2Pass", "ethernet-search/access", answer.value);
  }
  PageControl1->setTabVisible(TabIndex(PageControl1, TabService), true);
  PageControl1->setTabVisible(TabIndex(PageControl1, TabTest), true);
  // The configuration page opens only when the selected device reported named options, which
  // ShowServicePart expresses through the visibility of this button.
  if (!ButtonHwCfg->isHidden()) PageControl1->setTabVisible(TabIndex(PageControl1, TabConfig), true);
  PageControl1->setCurrentWidget(TabService);
}

// The first pass of ShowSelectedDevice for the service pages: with no device selected this is how
// they stay. remembered_serial_ is left alone, so a number already fetched is not lost when the
// selection changes.
void TFormEthFind::ResetServicePart() {
  for (QLineEdit* edit : {EditSerNum, EditMac, EditDay, EditMonth, EditYear, EditHour, EditMinute}) {
    // Keeps EditSerNumChange from running and judging the empty text while the page is being
    // reset.
    const QSignalBlocker quiet(edit);
    edit->clear();
  }
  for (QPushButton* button : {ButtonWriteSerNum, ButtonGetSerNum, ButtonWriteMac, ButtonGetMac, ButtonWriteProdTime})
    button->setEnabled(false);
  ShapeSerNum->setStyleSheet(QString());
  ShapeSerNum->setProperty("marked", false);
  GroupBoxCert->hide();
  LabelCert->clear();
  for (QCheckBox* box : CheckBoxOption) box->hide();
  ButtonHwCfg->hide();
  PageControl1->setTabVisible(TabIndex(PageControl1, TabConfig), false);
  MemoTest->clear();
  LabelTestState->clear();
  ButtonTest->setEnabled(false);
}

namespace {
// The rule names the frame by its object name, so the line edit inside gets no border of its own;
// renaming the object would switch the red frame off.
void MarkSerialFrame(QFrame* frame, bool on) {
  frame->setProperty("marked", on);
  frame->setStyleSheet(on ? "QFrame#ShapeSerNum { border: 2px solid red; }" : QString());
}
}  // namespace

// The second pass for the service pages, after ResetServicePart. Fields are set with their signals
// blocked, because the buttons are decided here from the device and not from the text change.
void TFormEthFind::ShowServicePart(FIND2_DEVICE* d) {
  {
    const QSignalBlocker quiet(EditSerNum);
    EditSerNum->setText(U(FIND2_DEVICE::Text(d->SerialNumber)));
  }
  if (d->CertState.Reported) {
    GroupBoxCert->show();
    LabelCert->setText(U(network::CertificateStateText(d->CertState.Value)));
  }
  {
    const QSignalBlocker quiet(EditMac);
    EditMac->setText(U(FIND2_DEVICE::MacText(d->Mac)));
  }
  // The production date starts from the present moment and not from the date the device holds, so
  // pressing write without edits stores today.
  ButtonNowClick();
  // Three cases. A device with a number of its own ends the memory of a fetched one. Without its
  // own number, a fetched but unwritten number is shown again in a red frame and no second one may
  // be fetched. With neither, fetching is allowed.
  if (ReadNumber(EditSerNum->text()) != 0) {
    remembered_serial_.clear();
    MarkSerialFrame(ShapeSerNum, false);
  } else if (!remembered_serial_.empty()) {
    const QSignalBlocker quiet(EditSerNum);
    EditSerNum->setText(U(remembered_serial_));
    ButtonGetSerNum->setEnabled(false);
    MarkSerialFrame(ShapeSerNum, true);
  } else {
    ButtonGetSerNum->setEnabled(true);
    MarkSerialFrame(ShapeSerNum, false);
  }
  ButtonWriteSerNum->setEnabled(true);
  ButtonWriteMac->setEnabled(true);
  // Both sides are parsed before comparing, so the result does not depend on how MacText writes
  // the address. Fetching is offered at once only for this one address; for another, typing in the
  // field enables it.
  ButtonGetMac->setEnabled(StrToMac(EthFindStd(EditMac->text())) == StrToMac("02-00-00-00-00-00"));
  ButtonWriteProdTime->setEnabled(true);

  for (int i = 0; i < 8; ++i) {
    const std::string name = d->OptionName(i);
    // An unnamed option keeps its box hidden, and ButtonHwCfgClick skips it by the same test.
    if (name.empty()) continue;
    CheckBoxOption[i]->setText("  " + U(name));
    CheckBoxOption[i]->show();
    CheckBoxOption[i]->setChecked(d->OptionBit(i));
  }
  ButtonHwCfg->setVisible(d->HwConfig.Reported && !d->HwConfig.Names.empty());
  // Follows the line above, because it reads the visibility just given to the button. The page
  // needs both the named options and the opened service pages.
  PageControl1->setTabVisible(TabIndex(PageControl1, TabConfig), !ButtonHwCfg->isHidden() && ServiceOpen());

  // From here the state text follows the device's own report and no longer the "started" text that
  // ButtonTestClick showed.
  d->Test.CommandSent = false;
  LabelTestState->setText(U(d->TestText()));
  const uint8_t state = d->Test.State;
  // State 1 keeps the button off, and Timer1Timer goes on asking the device while it lasts.
  ButtonTest->setEnabled(state == 0 || state == 2 || state == 3);
  if (d->Test.Reported && state == 3) {
    MemoTest->setPlainText(foundation::CrLfToWidgetText(network::TestReportText(d->Test.Text)));
    // A result has arrived, so the repeated searches stop. With CommandSent cleared above and the
    // state no longer 1, the timer does not start them again.
    repeat_countdown_ = 0;
  } else if (d->Test.Reported && state == 2) {
    MemoTest->setPlainText("OK");
    repeat_countdown_ = 0;
  }
}

void TFormEthFind::ButtonNowClick() {
  const QDateTime now = QDateTime::currentDateTime();
  EditDay->setText(QString::number(now.date().day()));
  EditMonth->setText(QString::number(now.date().month()));
  EditYear->setText(QString::number(now.date().year()));
  EditHour->setText(QString::number(now.time().hour()));
  EditMinute->setText(QString::number(now.time().minute()));
}

void TFormEthFind::ButtonWriteProdTimeClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  // Each field one whole number of its range, or the first that is not is
  // refused with the range and nothing is written (a year of 2200 would not
  // fit the 32-bit seconds).
  const struct {
    QLineEdit* edit;
    int min, max;
  } fields[] = {{EditYear, network::kFirstProductionYear, network::kLastProductionYear},
                {EditMonth, 1, 12}, {EditDay, 1, 31}, {EditHour, 0, 23}, {EditMinute, 0, 59}};
  // Filled in the order of the table, year to minute, which is also the order in which
  // ProductionDateSeconds takes them. The year is therefore the first field to be refused.
  int values[5] = {};
  for (size_t i = 0; i < std::size(fields); ++i) {
    const std::string text = EthFindStd(fields[i].edit->text());
    const std::optional<int64_t> value = foundation::ReadFieldInteger(text, fields[i].min, fields[i].max);
    if (!value) {
      fields[i].edit->setFocus();
      foundation::MessageBoxText(foundation::FieldRangeMessage(text, fields[i].min, fields[i].max), MB_ICONERROR);
      return;
    }
    values[i] = static_cast<int>(*value);
  }
  uint32_t seconds = 0;
  // The range checks cannot see a date that does not exist: day 30 and month 2 both pass, and the
  // combination is refused here. An ignored entry ends without a message.
  switch (network::ProductionDateSeconds(values[0], values[1], values[2], values[3], values[4], &seconds)) {
    case network::DateEntry::kIgnored: return;
    case network::DateEntry::kNoSuchDate:
      foundation::MessageBoxText("Invalid argument to date encode", MB_ICONERROR);
      return;
    case network::DateEntry::kOk: break;
  }
  network::RequestRecords records;
  records.AddU32(d->ProductionTime.Type, seconds);
  SendDeviceRequest(d, records);
}

void TFormEthFind::ButtonWriteSerNumClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  network::RequestRecords records;
  records.AddCp1251(d->SerialNumber.Type, EthFindStd(EditSerNum->text()));
  SendDeviceRequest(d, records);
  // The fetched number has been sent, so it is forgotten, and the next answer shows what the
  // device really holds. Fetching a MAC, held back since the number was fetched, is allowed again.
  remembered_serial_.clear();
  ButtonGetMac->setEnabled(true);
}

void TFormEthFind::ButtonGetSerNumClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  SERVER_SER_NUM service;
  bool ok = false;
  {
    // The block ends the wait cursor before a message box can open.
    TWaitCursor wait;
    ok = service.get_number(d->Name.Value, EthFindStd(EditNaladchik->text()), -1);
  }
  if (!ok) {
    foundation::MessageBoxText("Не удалось получить номер:\n" + service.error_text(), MB_ICONERROR);
    return;
  }
  // Kept in the window because the device does not know the number yet: the next answer refills
  // the field from the device and would otherwise wipe it.
  remembered_serial_ = service.reply_line();
  {
    const QSignalBlocker quiet(EditSerNum);
    EditSerNum->setText(U(remembered_serial_));
  }
  ButtonGetSerNum->setEnabled(false);
  ButtonGetMac->setEnabled(false);
  MarkSerialFrame(ShapeSerNum, true);
}

void TFormEthFind::EditSerNumChange() {
  const QString text = EditSerNum->text().trimmed();
  // A text that reads as 0, such as 000, allows fetching a number; 125 does not.
  ButtonGetSerNum->setEnabled(!text.isEmpty() && ReadNumber(text) == 0);
}

// The counterpart is in OnDeviceAnswer, which finds the device by NewMac and clears NewMacSet when
// it answers under the new address. The pending MAC is set before sending, so the answer cannot
// come too early for it.
void TFormEthFind::ButtonWriteMacClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  const MacAddress mac = StrToMac(EthFindStd(EditMac->text()));
  network::RequestRecords records;
  records.AddMac(d->Mac.Type, mac);
  // The next answer carries the new MAC in its head: it is matched to this
  // device through the pending MAC. The request's head keeps the old one.
  d->NewMac = mac;
  d->NewMacSet = true;
  SendDeviceRequest(d, records);
}

void TFormEthFind::ButtonGetMacClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  SERVER_SER_NUM service;
  bool ok = false;
  {
    TWaitCursor wait;
    // Uses the same service as the serial number, with "MAC" added to the device name: a device
    // named X is asked for as XMAC.
    ok = service.get_number(d->Name.Value + "MAC", EthFindStd(EditNaladchik->text()), -1);
  }
  if (!ok) {
    foundation::MessageBoxText("Не удалось получить MAC:\n" + service.error_text(), MB_ICONERROR);
    return;
  }
  {
    const QSignalBlocker quiet(EditMac);
    // Unlike a fetched serial number this one is not remembered: the next refresh of the page puts
    // the device's own MAC back, so it has to be written before that.
    EditMac->setText(U(service.reply_line()));
  }
  ButtonGetMac->setEnabled(false);
}

void TFormEthFind::EditMacKeyDown(int key) {
  // Qt gives the same key code for upper and lower case, so a to f are covered too. Arrow keys and
  // the like leave the button as it is.
  const bool hex = (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_F);
  if (hex || key == Qt::Key_Minus) ButtonGetMac->setEnabled(true);
}

void TFormEthFind::CheckBoxUseLogClick() {
  use_log_ = CheckBoxUseLog->isChecked();
  // The threads hold their own log flag, so those already running have to be told. The choice is
  // saved when the window closes.
  threads_.SetLog(use_log_);
}

void TFormEthFind::ButtonCertClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr || !d->CertState.Reported) return;
  // State 0 means the device has what it needs, so replacing the certificates asks first; any
  // other reported state goes ahead directly.
  if (d->CertState.Value == 0 &&
      foundation::MessageBoxText("Все необходимые сертификаты уже настроены, вы точно хотите записать новые?",
                                 MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  SERVER_SER_NUM service;
  bool ok = false;
  {
    TWaitCursor wait;
    ok = service.set_cert(d->Name.Value, FIND2_DEVICE::IpText(d->CurrentIp), EthFindStd(EditWritePassword->text()));
  }
  if (!ok) {
    foundation::MessageBoxText("Не удалось установить сертификаты:\n" + service.error_text(), MB_ICONERROR);
    return;
  }
  LabelCert->setText(U("Сертификаты ОК ..."));
  ButtonCert->setEnabled(false);
  // The button stays off for five timer ticks, about five seconds, so a second press cannot follow
  // at once.
  cert_countdown_ = 5;
}

// Only notes which options were changed and asks the device for a fresh answer; the write itself
// follows in WritePendingOptions when that answer comes.
void TFormEthFind::ButtonHwCfgClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr || d->Thread == nullptr) return;
  // The boxes the operator changed from what the device reported; an
  // option without a name has no box and is not the operator's.
  uint8_t mask = 0, values = 0;
  for (int i = 0; i < 8; ++i) {
    if (d->OptionName(i).empty()) continue;
    const bool on = CheckBoxOption[i]->isChecked();
    if (on == d->OptionBit(i)) continue;
    // The mask marks each changed option, and values holds the new bit for those switched on. An
    // option switched off is thus set in the mask and clear in values.
    mask = static_cast<uint8_t>(mask | 1u << i);
    if (on) values = static_cast<uint8_t>(values | 1u << i);
  }
  // They go over the options as the device holds them now: its answer to
  // a fresh find.
  const int generation = pending_options_.generation + 1;
  pending_options_ = {d, mask, values, generation};
  d->Thread->Tasks.PushFind();
  // Runs only while this window exists. If the answer came in time, the device pointer is null by
  // then and the timer does nothing.
  QTimer::singleShot(kFreshAnswerMs, this, [this, generation] {
    if (pending_options_.device == nullptr || pending_options_.generation != generation) return;
    pending_options_.device = nullptr;
    foundation::MessageBoxText("Не удалось прочитать конфигурацию устройства перед записью.\nНичего не записано.",
                               MB_ICONERROR);
  });
}

void TFormEthFind::WritePendingOptions() {
  FIND2_DEVICE* d = pending_options_.device;
  // Cleared before sending, so that the answer to this write does not set off another one.
  pending_options_.device = nullptr;
  // Changed bits come from the operator, the rest from the device. With options 0x41, bit 0
  // switched off and bit 3 switched on, the mask is 0x09 and values 0x08: 0x41 without 0x09 is
  // 0x40, and the byte sent is 0x48.
  const uint8_t options =
      static_cast<uint8_t>((d->HwConfig.Options & ~pending_options_.mask) | pending_options_.values);
  network::RequestRecords records;
  records.AddByte(d->HwConfig.Type, options);
  SendDeviceRequest(d, records);
}

void TFormEthFind::ButtonTestClick() {
  FIND2_DEVICE* d = SelectedDevice();
  if (d == nullptr) return;
  if (foundation::MessageBoxText(
          "Выполните необходимые подключения\nи нажмите \"Да\" для начала теста\nили \"Нет\" для отмены ...",
          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  network::RequestRecords records;
  records.AddBytes(network::kTestType, nullptr, 0);
  SendDeviceRequest(d, records, false);
  // The timer sends a search when it finds the count at 2, so from 10 the first check of the
  // result goes out on the ninth tick.
  repeat_countdown_ = 10;
  // Keeps Timer1Timer asking even while the last report still shows the state from before the
  // start; the next refresh of the page clears it.
  d->Test.CommandSent = true;
  LabelTestState->setText(U("Тест запущен ..."));
  MemoTest->clear();
  ButtonTest->setEnabled(false);
  GraphSample(127, kMaroon);
}

// Counts down the certificate button's pause and the polling of a device under test. Polling is
// tied to the selected device: with none selected the count runs out and is not started again.
void TFormEthFind::Timer1Timer() {
  if (!ButtonCert->isEnabled() && cert_countdown_ > 0) {
    if (--cert_countdown_ == 0) ButtonCert->setEnabled(true);
  }
  if (repeat_countdown_ > 0) {
    const int before = repeat_countdown_--;
    // The value before the decrement is tested, so the search goes out one tick ahead of the end
    // and its answer can arrive before the count is judged at 0.
    if (before == 2) {
      threads_.SearchAll();
      GraphSample(127, kRed);
    }
  }
  FIND2_DEVICE* d = SelectedDevice();
  // Restarts from 6 in the tick that reached 0, so searches repeat each 6 seconds while the device
  // reports state 1 or the command is unanswered. Selecting a device already in state 1 starts the
  // polling as well.
  if (repeat_countdown_ == 0 && d != nullptr && d->Test.Reported && (d->Test.State == 1 || d->Test.CommandSent))
    repeat_countdown_ = 6;
}

namespace network {

void ShowNetworkSearchWindow(QWidget* owner) {
  auto* form = new TFormEthFind(owner);
  // Set before the modal loop starts, so that code running inside the loop can reach the window,
  // and cleared once the window is deleted.
  FormEthFind = form;
  foundation::ExecModal(*form);
  delete form;
  FormEthFind = nullptr;
}

}  // namespace network
