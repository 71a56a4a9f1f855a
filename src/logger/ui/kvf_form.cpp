/*
 * Shows and edits the settings of a data-collection device in a paged window built entirely in
 * code. One record, config_, stands between the pages and the device: a read fills it block by
 * block, keeps a copy in config_base_ and hands it to ShowConfig. A write goes the other way
 * through NumberFieldsRead, CollectConfig and a merge with a fresh read before the blocks and the
 * save command are sent. Writing is refused until a read or a file load has set config_known_.
 * Once the first read is over, a timer polls the loop states while the main page is in front. The
 * server check reports back through queued calls, so its results reach the widgets in the window's
 * own thread.
 */
#include "logger/ui/kvf_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>
#include <cstdlib>
#include <utility>

#include "channels/channel_utils.h"
#include "devkit/port_texts.h"
#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "link/controller_connection.h"
#include "link/serial_log.h"
#include "logger/kvf_frames.h"
#include "logger/ui/kvf_frame_widgets.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

namespace logger_ui {

// Holds no ownership. The destructor resets it only while it still points at the window being
// destroyed, so a newer window that has taken the place stays reachable.
TFormKvf* FormKvf = nullptr;

namespace {

// The same section keeps the window's placement, the journal flag "Log" and the memo rule
// "MemoToNew"; under another name the saved values of all three would no longer be found.
constexpr const char* kKvfSection = "FormKvf";
// The position in this table is also the item number in ComboBoxBaudRate. ShowConfigFields and
// CollectConfig use the fixed count 12 and the fixed item 11 (115200) as the fallback, so a speed
// added or moved here has to be followed there.
const uint32_t kKvfSpeeds[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The use codes of each loop's "Назначение" items (index 0 = U1). U5's
// third item stands for the output codes of its output group.
const std::vector<uint8_t> kKvfLoopCodes[8] = {
    {255, 254, 253},           {255, 254, 253, 246, 245, 244}, {255, 254, 251}, {255, 254, 251, 246, 245, 244},
    {255, 254, 249},           {255, 254, 247},                {255, 254, 252, 246, 245, 244},
    {255, 254, 247},
};

// The 200 ms here is only the starting period; Timer1Timer stretches it to 2000 ms at its first
// poll. Of the three panels, 0 names the connection, 1 carries progress and errors, and 2 shows
// the repeat count and the results of the modem buttons. ReportError writes to panel 1, the same
// one that error_panel names.
devkit::PollWindowSetup KvfWindowSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar1";
  setup.timer_ms = 200;
  setup.panel_widths = {250, 240, 50};
  setup.error_panel = 1;
  setup.holds_connection = true;
  return setup;
}

// The width is an upper limit, so a layout may still make the field narrower. The object name goes
// through fromLatin1 and therefore has to be plain Latin text.
QLineEdit* KvfEdit(QWidget* parent, const char* name, int width = 90) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaximumWidth(width);
  return edit;
}

// Unlike the object name, the caption is passed through foundation::U, because the captions hold
// Cyrillic text that fromLatin1 would garble. The other builders below follow the same split.
QCheckBox* KvfCheck(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(foundation::U(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QToolButton* KvfButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(foundation::U(caption));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// The grid layout is part of the contract: KvfRow and several page builders cast box->layout() to
// QGridLayout without checking, so a group made with another layout would break them.
QGroupBox* KvfGroup(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QGroupBox(foundation::U(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  new QGridLayout(box);
  return box;
}

// Appends below whatever the grid holds. Qt counts one row in an empty grid, so the first field
// lands in row 1 and row 0 stays empty; the next call sees two rows and uses row 2.
void KvfRow(QGroupBox* box, const char* label, QWidget* field) {
  auto* grid = static_cast<QGridLayout*>(box->layout());
  const int row = grid->rowCount();
  grid->addWidget(new QLabel(foundation::U(label), box), row, 0);
  grid->addWidget(field, row, 1);
}

std::string KvfText(const QLineEdit* edit) { return edit->text().toStdString(); }

// A number field's value once NumberFieldsRead has taken it (0 otherwise).
int64_t KvfFieldInteger(const QLineEdit* edit) {
  // The bounds are deliberately far wider than those of the record's fields. The real range was
  // tested by NumberFieldsRead, and the narrowing casts in CollectLoops and CollectConfig rely on
  // that test having passed.
  return foundation::ReadFieldInteger(KvfText(edit), INT64_MIN / 2, INT64_MAX / 2).value_or(0);
}
// The callers narrow the result to float or scale it. NumberFieldsRead has already held these
// fields within 1e9 either way, which a float can represent in magnitude.
double KvfFieldDecimal(const QLineEdit* edit) {
  return foundation::ReadFieldDecimal(KvfText(edit), -DBL_MAX, DBL_MAX).value_or(0);
}

// The production date typed as "hh:mm:ss dd/mm/yyyy"; none when it breaks
// the form or a range (a year below 2022 included).
std::optional<uint32_t> KvfProductionSeconds(const std::string& text) {
  // One read position shared by both lambdas below. They must run strictly from left to right,
  // which the short-circuit evaluation of the long condition guarantees.
  size_t at = 0;
  // Takes at most nine digits, so the value cannot exceed 999999999 and cannot overflow a 32-bit
  // long. No digit at all is a failure; "5" and "05" both give 5. A tenth digit is left in place,
  // where the separator expected next refuses it.
  const auto number = [&](long& value) {
    const size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9) value = value * 10 + (text[at++] - '0');
    return at > start;
  };
  // Moves past the character even when it does not match. That does no harm, because the first
  // failure ends the whole parse with nullopt.
  const auto separator = [&](char c) { return at < text.size() && text[at++] == c; };
  long hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  if (!number(hour) || hour > 23 || !separator(':') || !number(minute) || minute > 59 || !separator(':') ||
      !number(second) || second > 59 || !separator(' ') || !number(day) || day < 1 || day > 31 ||
      !separator('/') || !number(month) || month < 1 || month > 12 || !separator('/') || !number(year))
    return std::nullopt;
  // The record keeps the year as an offset from 2000 in one byte, so the accepted years are 2022
  // to 2255. For example 2024 gives 24 and passes, 2021 gives 21 and is refused, and 2300 gives
  // 300, which passes the remainder test (44) but is refused by the upper limit.
  const long since = year - 2000;
  if (since < 0 || since % 256 < 22 || since > 255) return std::nullopt;
  SDateRecord date;
  // Each part has been checked against its range above, so these casts to one byte lose nothing.
  date.second = static_cast<uint8_t>(second);
  date.minute = static_cast<uint8_t>(minute);
  date.hour = static_cast<uint8_t>(hour);
  date.day = static_cast<uint8_t>(day);
  date.month = static_cast<uint8_t>(month);
  date.year = static_cast<uint8_t>(since);
  return DateRecordToSeconds(date);
}

// The colour words keep red in the lowest byte, the opposite of the usual RGB notation. 0xFF0000
// therefore splits into red 0, green 0, blue 255 and is shown as blue.
QColor KvfColour(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

}  // namespace

// Builds everything before any exchange takes place; the first read is started by showEvent. The
// order matters: the journal and the link come first because the menu and the later handlers use
// them, then the pages, then the signal for page changes, and last the saved flags, which need the
// menu actions to exist.
TFormKvf::TFormKvf(QWidget* owner, uint8_t port)
    : devkit::TPollWindow(owner, KvfWindowSetup(),
                          Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      port_(port) {
  setObjectName(QStringLiteral("FormKvf"));
  setWindowTitle(foundation::U("Устройство сбора данных ЕЗМ-GSM"));
  setModal(true);
  resize(760, 600);
  // The window also opens with no current connection, so each use of connection_ outside the link
  // is guarded. BeginUse is matched by one EndUse, either in FormClose or in the destructor.
  connection_ = CurrentConnection;
  if (connection_) connection_->BeginUse();
  log_ = std::make_unique<SERIAL_LOG>(DataFolder + "Kvf.log");
  log_->show_characters = 1;
  // The link is given raw pointers to the connection and the journal, so both have to be set up
  // before it. A null connection is passed on as it is.
  link_ = std::make_unique<logger::KvfLink>(connection_, log_.get());
  config_.ClearChannels();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  mFile = MainMenu1->addMenu(foundation::U("&Файл"));
  mFile->setObjectName(QStringLiteral("mFile"));
  mSaveSettings = mFile->addAction(foundation::U("Сохранить настройки ..."));
  mSaveSettings->setObjectName(QStringLiteral("mSaveSettings"));
  mLoadSettings = mFile->addAction(foundation::U("Загрузить настройки ..."));
  mLoadSettings->setObjectName(QStringLiteral("mLoadSettings"));
  mFile->addSeparator();
  mExit = mFile->addAction(foundation::U("Выход"));
  mExit->setObjectName(QStringLiteral("mExit"));
  connect(mSaveSettings, &QAction::triggered, this, [this] { mSaveSettingsClick(); });
  connect(mLoadSettings, &QAction::triggered, this, [this] { mLoadSettingsClick(); });
  connect(mExit, &QAction::triggered, this, &QWidget::close);
  const devkit::JournalMenu journal =
      AddJournalMenu(MainMenu1, log_.get(), "Вести журнал обмена  (\"Kvf.log\")", "Журнал обмена с устройством KVF");
  journal.menu->setTitle(foundation::U("&Журнал обмена"));
  journal.clear_on_renew->setVisible(false);
  column->setMenuBar(MainMenu1);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("PanelTop"));
  auto* top_row = new QHBoxLayout(top);
  SpeedButtonRead = KvfButton(top, "SpeedButtonRead", "Прочитать");
  ShapeRead = new KvfLamp(top, "ShapeRead");
  SpeedButtonWrite = KvfButton(top, "SpeedButtonWrite", "Записать");
  ShapeWrite = new KvfLamp(top, "ShapeWrite");
  top_row->addWidget(SpeedButtonRead);
  top_row->addWidget(ShapeRead);
  top_row->addSpacing(20);
  top_row->addWidget(SpeedButtonWrite);
  top_row->addWidget(ShapeWrite);
  top_row->addStretch();
  column->addWidget(top);
  connect(SpeedButtonRead, &QToolButton::clicked, this, [this] { SpeedButtonReadClick(); });
  connect(SpeedButtonWrite, &QToolButton::clicked, this, [this] { SpeedButtonWriteClick(); });

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setUsesScrollButtons(false);  // the window opens wide enough for every page's caption
  column->addWidget(PageControl1, 1);
  BuildMainPage();
  BuildSettingsPage();
  for (int loop = 1; loop <= 8; ++loop) BuildLoopPage(loop);
  BuildOutPage();
  BuildRsPage();
  BuildGprsPage();
  BuildServiceParts();
  column->addWidget(StatusPanels());
  // Connected only after the pages are in place. QTabWidget reports a current page as soon as the
  // first one is added, and with an earlier connection PageChanged would run while members it
  // compares with were still being built.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });

  // The pages as the window opens: the first one, the modem panel, the
  // device groups and the Modbus frame hidden, the GPRS labels empty.
  PageControl1->setCurrentIndex(0);
  PanelModem->hide();
  FrameKvfModbus->hide();
  PanelModbus->hide();
  GroupBoxCE318->hide();
  GroupBoxEmeterCheck->hide();
  GroupBoxCE303->hide();
  GroupBoxAkron->hide();
  // No polling yet: showEvent starts it after the configuration has been read, so the state
  // requests do not mix with that read. The short period makes the first state appear soon after
  // the start.
  PollTimer()->stop();
  PollTimer()->setInterval(200);

  // FormCreate: the journal flag and the memo's caret rule.
  bool log_on = false;
  // Without ParamsIni the journal stays off and the caret rule keeps the checked state that
  // BuildGprsPage gave it.
  if (ParamsIni) {
    log_on = ParamsIni->ReadBool(kKvfSection, "Log", false);
    pmMemoToNew->setChecked(ParamsIni->ReadBool(kKvfSection, "MemoToNew", true));
  }
  journal.keep->setChecked(log_on);
  // Hiding the menu does not cancel the saved flag: the line below still turns the journal on if
  // it was kept on before.
  if (!IsServiceCopy()) HideJournalMenu();
  if (journal.keep->isChecked()) log_->enable(true);
}

// The server check is stopped first because it holds a raw pointer to link_ and reports to this
// window. After a normal close FormClose has already set connection_ to null, so EndUse is not
// called a second time.
TFormKvf::~TFormKvf() {
  StopServerCheck();
  CloseServiceWindows();
  if (FormKvf == this) FormKvf = nullptr;
  if (connection_) connection_->EndUse();
}

void TFormKvf::BuildMainPage() {
  TabSheetMain = new QWidget(PageControl1);
  TabSheetMain->setObjectName(QStringLiteral("TabSheetMain"));
  PageControl1->addTab(TabSheetMain, foundation::U(" Основные "));
  auto* grid = new QGridLayout(TabSheetMain);
  QGroupBox* device = KvfGroup(TabSheetMain, "GroupBoxDevice", "");
  EditSerNum = KvfEdit(device, "EditSerNum");
  // The serial number and the production date are read-only for ordinary use; EnterServiceMode
  // enables them. For the date the enabled state has a second role: CollectConfig takes the typed
  // date only from an enabled field.
  EditSerNum->setEnabled(false);
  KvfRow(device, "Серийный номер", EditSerNum);
  EditProdTime = KvfEdit(device, "EditProdTime", 150);
  EditProdTime->setEnabled(false);
  KvfRow(device, "Дата изготовления", EditProdTime);
  FrameHMSPeriod = new TFrameHMS(device, "FrameHMSPeriod");
  KvfRow(device, "Период передачи", FrameHMSPeriod);
  EditSrvPort = KvfEdit(device, "EditSrvPort");
  KvfRow(device, "Порт", EditSrvPort);
  EditPrefix = KvfEdit(device, "EditPrefix", 150);
  EditPrefix->setMaxLength(15);
  KvfRow(device, "Префикс каналов", EditPrefix);
  grid->addWidget(device, 0, 0);
  QGroupBox* server = KvfGroup(TabSheetMain, "GroupBoxServer", "Сервер GorKev");
  EditSrvName = KvfEdit(server, "EditSrvName", 220);
  EditSrvName->setMaxLength(63);
  KvfRow(server, "Адрес", EditSrvName);
  EditLogin = KvfEdit(server, "EditLogin", 220);
  EditLogin->setMaxLength(39);
  KvfRow(server, "Логин", EditLogin);
  EditPassword = KvfEdit(server, "EditPassword", 220);
  EditPassword->setMaxLength(19);
  // The server password is shown masked; it is edited like any text.
  EditPassword->setEchoMode(QLineEdit::Password);
  KvfRow(server, "Пароль", EditPassword);
  grid->addWidget(server, 1, 0);
  QGroupBox* loops = KvfGroup(TabSheetMain, "GroupBoxState", "");
  auto* lgrid = static_cast<QGridLayout*>(loops->layout());
  auto* head = new QWidget(loops);
  auto* head_row = new QHBoxLayout(head);
  head_row->setContentsMargins(2, 0, 2, 0);
  for (const char* caption : {"Шлейф", "Тип", "Состояние", "Авария"}) {
    auto* label = new QLabel(foundation::U(caption), head);
    label->setFixedWidth(80);
    head_row->addWidget(label);
  }
  ShapeReadAll = new KvfLamp(head, "ShapeReadAll");
  head_row->addWidget(ShapeReadAll);
  lgrid->addWidget(head, 0, 0);
  // Widget names count from 1 and the array from 0, so the frame named "FrameKvfState1" is element
  // 0. ShowState is later called with the zero-based number.
  for (int i = 0; i < 8; ++i) {
    const std::string name = "FrameKvfState" + std::to_string(i + 1);
    FrameKvfState[static_cast<size_t>(i)] = new TFrameKvfState(loops, name.c_str(), i + 1);
    lgrid->addWidget(FrameKvfState[static_cast<size_t>(i)], i + 1, 0);
  }
  grid->addWidget(loops, 0, 1, 2, 1);
  // LabelTimeError gets its text from ReadTime, and the button is hidden at the start of each
  // configuration read until the device's clock has been read.
  QGroupBox* time = KvfGroup(TabSheetMain, "GroupBoxTime", "Время");
  ButtonSetTime = new QPushButton(foundation::U("Установить время"), time);
  ButtonSetTime->setObjectName(QStringLiteral("ButtonSetTime"));
  LabelTimeError = new QLabel(time);
  LabelTimeError->setObjectName(QStringLiteral("LabelTimeError"));
  static_cast<QGridLayout*>(time->layout())->addWidget(ButtonSetTime, 0, 0);
  static_cast<QGridLayout*>(time->layout())->addWidget(LabelTimeError, 0, 1);
  connect(ButtonSetTime, &QPushButton::clicked, this, [this] { ButtonSetTimeClick(); });
  grid->addWidget(time, 2, 0);
  QGroupBox* info = KvfGroup(TabSheetMain, "GroupBoxInfo", "Информация");
  LabelVersion = new QLabel(info);
  LabelVersion->setObjectName(QStringLiteral("LabelVersion"));
  LabelPlata = new QLabel(info);
  LabelPlata->setObjectName(QStringLiteral("LabelPlata"));
  static_cast<QGridLayout*>(info->layout())->addWidget(LabelVersion, 0, 0);
  static_cast<QGridLayout*>(info->layout())->addWidget(LabelPlata, 1, 0);
  grid->addWidget(info, 2, 1);
  grid->setRowStretch(3, 1);
}

void TFormKvf::BuildSettingsPage() {
  TabSheetSettings = new QWidget(PageControl1);
  TabSheetSettings->setObjectName(QStringLiteral("TabSheetSettings"));
  PageControl1->addTab(TabSheetSettings, foundation::U("Настройки"));
  auto* grid = new QGridLayout(TabSheetSettings);
  QGroupBox* analog = KvfGroup(TabSheetSettings, "GroupBoxAnalog", "Аналоговые входы");
  FrameHMSAnPeriod = new TFrameHMS(analog, "FrameHMSAnPeriod");
  KvfRow(analog, "Период опроса", FrameHMSAnPeriod);
  EditAnU24OnTime = KvfEdit(analog, "EditAnU24OnTime");
  KvfRow(analog, "Длительность запитки +24, мс", EditAnU24OnTime);
  grid->addWidget(analog, 0, 0);
  QGroupBox* extra = KvfGroup(TabSheetSettings, "GroupBoxFlags", "Дополнительные каналы GorKev");
  // The order is the bit order: caption n belongs to bit n of the record's Flags, bits 0 to 14.
  // Moving a caption without moving its bit would make the operator switch a different channel.
  static const char* const kFlagCaptions[15] = {
      "Значение уровня GSM сигнала", "Время работы модема", "Количество GPRS сеансов с ошибкой",
      "Данные геолокации", "Код GSM провайдера", "IMSI сим карты", "Номер последней GPRS ошибки",
      "Значение напряжения батареи", "Значение канала АЦП_1", "Значение канала АЦП_2", "Значение канала АЦП_VREF",
      "Значение напряжения 3.3 В", "Счётчик наработки устройства", "Индекс SIM карты",
      "Время работы после перезапуска"};
  for (int bit = 0; bit < 15; ++bit) {
    const std::string name = "CheckBoxFlag" + std::to_string(bit);
    CheckBoxFlag[static_cast<size_t>(bit)] = KvfCheck(extra, name.c_str(), kFlagCaptions[bit]);
    static_cast<QGridLayout*>(extra->layout())->addWidget(CheckBoxFlag[static_cast<size_t>(bit)], bit, 0);
  }
  grid->addWidget(extra, 0, 1, 4, 1);
  QGroupBox* other = KvfGroup(TabSheetSettings, "GroupBoxOther", "");
  // These five boxes continue the Flags word, but not in one run: they stand for bits 15, 16, 17,
  // 22 and 23 in this order. Bits 18 to 21 between them belong to the two radio groups below.
  CheckBoxSim2 = KvfCheck(other, "CheckBoxSim2", "Использовать карту SIM2");
  CheckBoxGreenLed = KvfCheck(other, "CheckBoxGreenLed", "Запретить работу зелёного светодиода");
  CheckBoxRedLed = KvfCheck(other, "CheckBoxRedLed", "Запретить работу красного светодиода");
  CheckBoxEmeter = KvfCheck(other, "CheckBoxEmeter", "Передавать текущие параметры электросчётчика");
  CheckBoxDebug = KvfCheck(other, "CheckBoxDebug", "Режим отладки");
  int row = 0;
  for (QCheckBox* box : {CheckBoxSim2, CheckBoxGreenLed, CheckBoxRedLed, CheckBoxEmeter, CheckBoxDebug})
    static_cast<QGridLayout*>(other->layout())->addWidget(box, row++, 0);
  grid->addWidget(other, 1, 0);
  // The item number is stored as it is in two bits, 20 and 21 of Flags, so this group cannot grow
  // beyond four items without a change to the record.
  RadioGroupFCounter = new KvfRadioGroup(TabSheetSettings, "RadioGroupFCounter",
                                         foundation::U("Частота опроса счётных каналов"),
                                         {foundation::U("2 Гц"), foundation::U("5 Гц"), foundation::U("10 Гц"),
                                          foundation::U("20 Гц")},
                                         4);
  grid->addWidget(RadioGroupFCounter, 2, 0);
  // Spread over two separate bits: item 1 sets bit 18, item 2 sets bit 19, and item 0 leaves both
  // clear.
  RadioGroupEnergy = new KvfRadioGroup(TabSheetSettings, "RadioGroupEnergy", foundation::U("Режим энергопотребления"),
                                       {foundation::U("Внешний блок питания"), foundation::U("Экономия батареи"),
                                        foundation::U("Сверхнизкое потребление")});
  grid->addWidget(RadioGroupEnergy, 3, 0);
  grid->setRowStretch(4, 1);
}

// Builds the page for one loop, numbered 1 to 8, while the member arrays are indexed from 0. Every
// page has the use group, a dry-contact frame and a history box; the analog, counter, output and
// temperature parts are added only for the loops that offer such a use.
void TFormKvf::BuildLoopPage(int loop) {
  const size_t i = static_cast<size_t>(loop - 1);
  auto* page = new QWidget(PageControl1);
  page->setObjectName(QStringLiteral("TabSheetU%1").arg(loop));
  TabSheetLoop[i] = page;
  PageControl1->addTab(page, foundation::U("Шлейф " + std::to_string(loop)));
  auto* grid = new QGridLayout(page);
  const QString unused = foundation::U("Не используется"), dry = foundation::U("Сухой контакт");
  const QString dtr = QStringLiteral("DTR"), de = QStringLiteral("DE (RS-485)"), re = QStringLiteral("RE (RS-485)");
  std::vector<QString> items;
  // Each list has to match kKvfLoopCodes item by item, since the item number is the index of the
  // code that is stored. On loop 2, item 3 is "DTR" and stands for code 246. Loop 5 is the
  // exception at item 2, whose code comes from RadioGroupU5Output.
  switch (loop) {
    case 1: items = {unused, dry, foundation::U("Аналоговый вход")}; break;
    case 2: items = {unused, dry, foundation::U("Аналоговый вход"), dtr, de, re}; break;
    case 3: items = {unused, dry, foundation::U("Cчётчик импульсов")}; break;
    case 4: items = {unused, dry, foundation::U("Cчётчик импульсов"), dtr, de, re}; break;
    case 5: items = {unused, dry, foundation::U("ВЫХОД")}; break;
    case 6: items = {unused, dry, QStringLiteral("RS-232/RS-485 RX")}; break;
    case 7: items = {unused, dry, foundation::U("Датчик температуры DS"), dtr, de, re}; break;
    default: items = {unused, dry, QStringLiteral("RS-232/RS-485 TX")}; break;
  }
  const std::string type_name = "RadioGroupTypeU" + std::to_string(loop);
  RadioGroupType[i] = new KvfRadioGroup(page, type_name.c_str(), foundation::U("Назначение"), items);
  grid->addWidget(RadioGroupType[i], 0, 0, 2, 1);
  const std::string sk_name = "FrameKvfSK" + std::to_string(loop);
  FrameKvfSK[i] = new TFrameKvfSK(page, sk_name.c_str());
  grid->addWidget(FrameKvfSK[i], 0, 1);
  // Analog frames exist for loops 1 and 2 only, so FrameKvfAnalog may be indexed with 0 or 1 and
  // nothing else. The later methods test the loop number before they touch it.
  if (loop <= 2) {
    const std::string name = "FrameKvfAnalog" + std::to_string(loop);
    FrameKvfAnalog[i] = new TFrameKvfAnalog(page, name.c_str());
    grid->addWidget(FrameKvfAnalog[i], 0, 2);
  }
  if (loop == 3 || loop == 4) {
    QGroupBox* counter = KvfGroup(page, loop == 3 ? "GroupBoxU3" : "GroupBoxU4", "");
    QLineEdit* mul = KvfEdit(counter, loop == 3 ? "EditMulU3" : "EditMulU4");
    KvfRow(counter, "Множитель счётчика", mul);
    (loop == 3 ? GroupBoxU3 : GroupBoxU4) = counter;
    (loop == 3 ? EditMulU3 : EditMulU4) = mul;
    grid->addWidget(counter, 0, 2);
  }
  if (loop == 5) {
    RadioGroupU5Output = new KvfRadioGroup(page, "RadioGroupU5Output", foundation::U("Настройка выхода"),
                                           {foundation::U("Выход тегулятора температуры"),
                                            foundation::U("Выход общего назначения (управляемый канал)"),
                                            foundation::U("Включение +24 Вольта (питание аналоговых датчиков)")});
    grid->addWidget(RadioGroupU5Output, 0, 2);
  }
  if (loop == 7) {
    FrameKvfTemp1 = new TFrameKvfTemp(page, "FrameKvfTemp1");
    grid->addWidget(FrameKvfTemp1, 0, 2);
  }
  const std::string history_name = "CheckBoxHistory" + std::to_string(loop);
  CheckBoxHistory[i] = KvfCheck(page, history_name.c_str(), "Записывать изменение канала");
  grid->addWidget(CheckBoxHistory[i], 1, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(3, 1);
  // Attached once all parts of this page exist, because RadioGroupTypeClick hides and shows them.
  // Selecting item 0 afterwards starts the page as an unused loop.
  RadioGroupType[i]->OnClick = [this, loop] { RadioGroupTypeClick(loop); };
  RadioGroupType[i]->SetItemIndex(0);
  if (loop <= 2)
    connect(FrameKvfAnalog[i]->ButtonKalib, &QPushButton::clicked, this, [this, loop] { OpenCalibration(loop - 1); });
}

// These four items are not stored by number: CollectConfig turns them into the codes 255, 249, 250
// and 248. The page is hidden at the start of a read and comes back only if the firmware's major
// version is 2 or higher.
void TFormKvf::BuildOutPage() {
  TabSheetOut = new QWidget(PageControl1);
  TabSheetOut->setObjectName(QStringLiteral("TabSheetOut"));
  PageControl1->addTab(TabSheetOut, foundation::U("Выход"));
  auto* grid = new QGridLayout(TabSheetOut);
  RadioGroupOutType = new KvfRadioGroup(TabSheetOut, "RadioGroupOutType", foundation::U("Настройка выхода OUT"),
                                        {foundation::U("Не используется"), foundation::U("Выход регулятора температуры"),
                                         foundation::U("Выход общего назначения (управляемый канал)"),
                                         foundation::U("Включение +24 Вольта (питание аналоговых датчиков)")});
  grid->addWidget(RadioGroupOutType, 0, 0);
  CheckBoxOutHistory = KvfCheck(TabSheetOut, "CheckBoxOutHistory", "Записывать изменение канала");
  grid->addWidget(CheckBoxOutHistory, 1, 0);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
}

void TFormKvf::BuildRsPage() {
  TabSheetRS = new QWidget(PageControl1);
  TabSheetRS->setObjectName(QStringLiteral("TabSheetRS"));
  PageControl1->addTab(TabSheetRS, QStringLiteral("RS-232/485"));
  auto* grid = new QGridLayout(TabSheetRS);
  // The item number is the record's DeviceType, so the order here is fixed: 0 none, 1 MODBUS-RTU,
  // 2 CE318, 3 CE303/301, 4 Акрон-01. MaxDeviceType decides whether the last one is accepted by
  // the firmware that was read.
  RadioGroupDeviceType = new KvfRadioGroup(
      TabSheetRS, "RadioGroupDeviceType", foundation::U("Устройство"),
      {foundation::U("Не подключено"), QStringLiteral("MODBUS-RTU"), QStringLiteral("CE318"),
       QStringLiteral("CE303/301"), foundation::U("Акрон-01")});
  grid->addWidget(RadioGroupDeviceType, 0, 0);
  QGroupBox* line = KvfGroup(TabSheetRS, "GroupBoxLine", "");
  ComboBoxBaudRate = new QComboBox(line);
  ComboBoxBaudRate->setObjectName(QStringLiteral("ComboBoxBaudRate"));
  for (uint32_t speed : kKvfSpeeds) ComboBoxBaudRate->addItem(QString::number(speed));
  KvfRow(line, "Скорость", ComboBoxBaudRate);
  ComboBoxParity = new QComboBox(line);
  ComboBoxParity->setObjectName(QStringLiteral("ComboBoxParity"));
  // Parity and stop bits are stored as item numbers. For the stop bits this means that the choice
  // "2" is written as 1 and the choice "1" as 0.
  ComboBoxParity->addItems({QStringLiteral("None"), QStringLiteral("Even"), QStringLiteral("Odd")});
  KvfRow(line, "Чётность", ComboBoxParity);
  ComboBoxStopBits = new QComboBox(line);
  ComboBoxStopBits->setObjectName(QStringLiteral("ComboBoxStopBits"));
  ComboBoxStopBits->addItems({QStringLiteral("1"), QStringLiteral("2")});
  KvfRow(line, "Стоп битов", ComboBoxStopBits);
  FrameHMSDevicePeriod = new TFrameHMS(line, "FrameHMSDevicePeriod");
  KvfRow(line, "Период опроса", FrameHMSDevicePeriod);
  grid->addWidget(line, 1, 0);
  // The groups for the different devices share one column, and RadioGroupDeviceTypeClick shows
  // those that belong to the chosen device.
  auto* groups = new QWidget(TabSheetRS);
  auto* groups_column = new QVBoxLayout(groups);
  PanelModbus = new QWidget(groups);
  PanelModbus->setObjectName(QStringLiteral("PanelModbus"));
  auto* modbus_row = new QHBoxLayout(PanelModbus);
  modbus_row->addWidget(new QLabel(QStringLiteral("Slave"), PanelModbus));
  EditModbusSlave = KvfEdit(PanelModbus, "EditModbusSlave", 60);
  modbus_row->addWidget(EditModbusSlave);
  modbus_row->addStretch();
  groups_column->addWidget(PanelModbus);
  GroupBoxCE318 = KvfGroup(groups, "GroupBoxCE318", "Электросчётчик CE318");
  EditCE318Adr = KvfEdit(GroupBoxCE318, "EditCE318Adr", 120);
  KvfRow(GroupBoxCE318, "Адрес (серийный номер)", EditCE318Adr);
  groups_column->addWidget(GroupBoxCE318);
  GroupBoxEmeterCheck = KvfGroup(groups, "GroupBoxEmeterCheck", "Проверка");
  groups_column->addWidget(GroupBoxEmeterCheck);
  GroupBoxCE303 = KvfGroup(groups, "GroupBoxCE303", "Электросчётчик CE303/301");
  EditCE303Adr = KvfEdit(GroupBoxCE303, "EditCE303Adr", 200);
  EditCE303Adr->setMaxLength(31);
  KvfRow(GroupBoxCE303, "Адрес", EditCE303Adr);
  groups_column->addWidget(GroupBoxCE303);
  GroupBoxAkron = KvfGroup(groups, "GroupBoxAkron", "Расходомер Акрон-01");
  EditAkronSlave = KvfEdit(GroupBoxAkron, "EditAkronSlave", 60);
  KvfRow(GroupBoxAkron, "Slave", EditAkronSlave);
  // Again in bit order: caption n is bit n of the flags that ShowAkronFlags and GetAkronFlags
  // translate, so a new caption belongs at the end.
  static const char* const kAkronCaptions[9] = {"Тип прибора",   "Версия ПО",    "Заводской номер",
                                                "Скорость, м/c", "Расход, м3/ч", "Объём, м3",
                                                "Ммножитель объёма", "Время работы, мин", "Код неисправности"};
  // The flags below the "Slave" row (an empty grid counts one row already).
  auto* akron_grid = static_cast<QGridLayout*>(GroupBoxAkron->layout());
  const int first_flag_row = akron_grid->rowCount();
  for (int bit = 0; bit < 9; ++bit) {
    const std::string name = "CheckBoxAkron" + std::to_string(bit);
    CheckBoxAkron[static_cast<size_t>(bit)] = KvfCheck(GroupBoxAkron, name.c_str(), kAkronCaptions[bit]);
    akron_grid->addWidget(CheckBoxAkron[static_cast<size_t>(bit)], first_flag_row + bit, 0, 1, 2);
  }
  groups_column->addWidget(GroupBoxAkron);
  BuildRsFieldParts(groups);
  groups_column->addStretch();
  grid->addWidget(groups, 0, 1, 2, 1);
  FrameKvfModbus = new TFrameKvfModbus(TabSheetRS, "FrameKvfModbus");
  FrameKvfModbus->OnNameChange = [this](const std::string& name) { ModbusChannelRenamed(name); };
  connect(FrameKvfModbus->SpeedButtonReadModbusChan, &QToolButton::clicked, this,
          [this] { FrameKvfModbusSpeedButtonReadModbusChanClick(); });
  grid->addWidget(FrameKvfModbus, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  RadioGroupDeviceType->OnClick = [this] { RadioGroupDeviceTypeClick(); };
}

void TFormKvf::BuildGprsPage() {
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  PageControl1->addTab(TabSheet1, QStringLiteral("GPRS"));
  auto* grid = new QGridLayout(TabSheet1);
  ButtonCheckServer = new QPushButton(foundation::U("Проверить подключение к серверу"), TabSheet1);
  ButtonCheckServer->setObjectName(QStringLiteral("ButtonCheckServer"));
  grid->addWidget(ButtonCheckServer, 0, 0);
  // The items are numbered from 0 while the captions count from 1: item 0 is the card "1". The
  // server check and TabSheet1Enter both use the zero-based number.
  RadioGroupSim = new KvfRadioGroup(TabSheet1, "RadioGroupSim", foundation::U("SIM карта"),
                                    {QStringLiteral("1"), QStringLiteral("2")}, 2);
  grid->addWidget(RadioGroupSim, 1, 0);
  LabelIP = new QLabel(TabSheet1);
  LabelIP->setObjectName(QStringLiteral("LabelIP"));
  LabelGKS = new QLabel(TabSheet1);
  LabelGKS->setObjectName(QStringLiteral("LabelGKS"));
  LabelGsmLevel = new QLabel(TabSheet1);
  LabelGsmLevel->setObjectName(QStringLiteral("LabelGsmLevel"));
  grid->addWidget(LabelIP, 2, 0);
  grid->addWidget(LabelGsmLevel, 3, 0);
  grid->addWidget(LabelGKS, 4, 0);
  PanelModem = new QWidget(TabSheet1);
  PanelModem->setObjectName(QStringLiteral("PanelModem"));
  auto* modem = new QVBoxLayout(PanelModem);
  SpeedButtonModemOn = KvfButton(PanelModem, "SpeedButtonModemOn", "Включить модем");
  SpeedButtonModemOff = KvfButton(PanelModem, "SpeedButtonModemOff", "Выключить модем");
  SpeedButton2 = KvfButton(PanelModem, "SpeedButton2", "ATE0I");
  SpeedButtonModemReady = KvfButton(PanelModem, "SpeedButtonModemReady", "Готов?");
  SpeedButtonModemAnswer = KvfButton(PanelModem, "SpeedButtonModemAnswer", "Ответ?");
  SpeedButton3 = KvfButton(PanelModem, "SpeedButton3", "AT+CPIN?");
  SpeedButton4 = KvfButton(PanelModem, "SpeedButton4", "AT+CREG=2");
  for (QToolButton* b : {SpeedButtonModemOn, SpeedButtonModemOff, SpeedButton2, SpeedButtonModemReady,
                         SpeedButtonModemAnswer, SpeedButton3, SpeedButton4})
    modem->addWidget(b);
  modem->addStretch();
  grid->addWidget(PanelModem, 5, 0);
  connect(SpeedButtonModemOn, &QToolButton::clicked, this, [this] { SpeedButtonModemOnClick(); });
  connect(SpeedButtonModemOff, &QToolButton::clicked, this, [this] { SpeedButtonModemOffClick(); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
  connect(SpeedButtonModemReady, &QToolButton::clicked, this, [this] { SpeedButtonModemReadyClick(); });
  connect(SpeedButtonModemAnswer, &QToolButton::clicked, this, [this] { SpeedButtonModemAnswerClick(); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  RichEdit1 = new QTextEdit(TabSheet1);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setReadOnly(true);
  RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->addWidget(RichEdit1, 0, 1, 7, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(6, 1);
  PopupMenuMemo = new QMenu(this);
  mMemoClear = PopupMenuMemo->addAction(foundation::U("Очистить"));
  mMemoClear->setObjectName(QStringLiteral("mMemoClear"));
  mMemoCopy = PopupMenuMemo->addAction(foundation::U("Копировать"));
  mMemoCopy->setObjectName(QStringLiteral("mMemoCopy"));
  pmMemoToNew = PopupMenuMemo->addAction(foundation::U("Перемещать указатель на новую строку"));
  pmMemoToNew->setObjectName(QStringLiteral("pmMemoToNew"));
  pmMemoToNew->setCheckable(true);
  // The default for a missing ParamsIni; with one, the constructor replaces it by the stored
  // value.
  pmMemoToNew->setChecked(true);
  connect(RichEdit1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenuMemo->popup(RichEdit1->mapToGlobal(at)); });
  connect(mMemoClear, &QAction::triggered, this, [this] { RichEdit1->clear(); });
  // Copies the whole log as plain text, whatever part of it is selected; the colours are lost.
  connect(mMemoCopy, &QAction::triggered, this,
          [this] { QApplication::clipboard()->setText(RichEdit1->toPlainText()); });
  // Bound to triggered, which follows a choice by the operator but not setChecked. Restoring the
  // stored value in the constructor therefore does not write it back.
  connect(pmMemoToNew, &QAction::triggered, this, [](bool on) {
    if (ParamsIni) ParamsIni->WriteBool(kKvfSection, "MemoToNew", on);
  });
  connect(ButtonCheckServer, &QPushButton::clicked, this, [this] { StartServerCheck(); });
}

// Does nothing without ParamsIni, which leaves the 760 by 600 size from the constructor.
void TFormKvf::LoadPlacement() {
  if (ParamsIni) foundation::LoadForm(*ParamsIni, kKvfSection, this);
}

void TFormKvf::SavePlacement() const {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, kKvfSection, this);
}

// Qt sends a show event each time the window comes back on screen. first_show_ is cleared before
// the read is queued, so restoring the window neither repeats the read, which would discard the
// operator's edits, nor starts a second poll.
void TFormKvf::showEvent(QShowEvent* event) {
  devkit::TPollWindow::showEvent(event);
  if (!first_show_) return;
  first_show_ = false;
  // The configuration is read as soon as the window is on screen; the
  // pin-state poll starts behind it.
  // Its waits for a silent logger take the window's events, as the poll's
  // do; a window closed meanwhile starts no poll.
  QTimer::singleShot(0, this, [this] {
    // The zero-delay timer lets the window finish its show event before the exchange begins. The
    // timer is tied to this object, so the call is dropped if the window is destroyed first.
    devkit::RunWithPumpedWaits(*this, [this] { SpeedButtonReadClick(); });
    if (ClosingFlag()->load()) return;
    StartPolling();
  });
}

// Stops everything that may still use the connection before giving it back: first the server
// check, then the two other timers and the service windows. Placement and the journal flag are
// saved while the widgets still exist.
void TFormKvf::FormClose() {
  StopServerCheck();
  Timer2->stop();
  Timer3->stop();
  CloseServiceWindows();
  SavePlacement();
  if (ParamsIni && Journal().keep) ParamsIni->WriteBool(kKvfSection, "Log", Journal().keep->isChecked());
  if (connection_) connection_->EndUse();
  // Marks the connection as given back. The destructor tests this pointer, and without the reset
  // it would call EndUse once more for a single BeginUse.
  connection_ = nullptr;
}

void TFormKvf::keyPressEvent(QKeyEvent* event) {
  // Only Ctrl and Shift are kept, so Alt and the keypad mark do not count. A digit typed on the
  // numeric pad with Ctrl works like one from the main row.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
  if (event->key() == Qt::Key_S && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    EnterServiceMode();
    return;
  }
  if (mods == Qt::ControlModifier && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_6) {
    // Turns the key into a guide number from 1 to 6: for Ctrl+3 the difference to Key_1 is 2, and
    // adding 1 gives 3.
    OpenTestGuide(event->key() - Qt::Key_1 + 1);
    return;
  }
  // F8 reads a Modbus channel only while the RS-232/485 page is in front; on the other pages the
  // key goes on to the base class.
  if (event->key() == Qt::Key_F8 && mods == Qt::NoModifier && PageControl1->currentWidget() == TabSheetRS) {
    FrameKvfModbusSpeedButtonReadModbusChanClick();
    return;
  }
  devkit::TPollWindow::keyPressEvent(event);
}

// Opens the fields and panels that are closed in ordinary use. Enabling EditProdTime also changes
// what a write does, since CollectConfig then takes the date from the field instead of leaving the
// record's own.
void TFormKvf::EnterServiceMode() {
  EditSerNum->setEnabled(true);
  EditProdTime->setEnabled(true);
  EditSerNum->setContextMenuPolicy(Qt::CustomContextMenu);
  EditProdTime->setContextMenuPolicy(Qt::CustomContextMenu);
  PanelModem->show();
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheetMemory), true);
}

// The journal and the status panel are filled before the box opens, because the box waits for the
// operator. Callers only have to return false or leave after this: the message has been shown, and
// a second report would give the operator two boxes for one error.
void TFormKvf::ReportError(const std::string& text) {
  link_->Log(text);
  SetPanel(1, text);
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONERROR);
}

// May be called before every operation. The port is opened and described only when it is not
// already held; later calls come straight to the purge at the end. Returns false only after the
// error has been reported.
bool TFormKvf::InitPort() {
  if (!link_layer::AdapterPortHeld(port_open_, connection_)) {
    // A missing connection takes the same error path as a failed opening; the message then simply
    // has no driver text behind the colon.
    if (!connection_ || !connection_->AdapterOpen(port_, 11, 0, 0, 0)) {
      ReportError(devkit::NamingPort(std::string("Не удалось инициализировать последовательный порт: ") + (connection_ ? connection_->GetLastErrorText() : std::string()), connection_));
      return false;
    }
    port_open_ = true;
    link_->Log("Установка параметров обмена ...");
    const std::string description = connection_->AdapterDescribe(100);
    connection_->AdapterPurge();
    setWindowTitle(foundation::U("Устройство сбора данных ЕЗМ-GSM [" + description + "]"));
    const std::string line = "Подключение: " + description + ": 115200 8N1";
    link_->Log(line);
    SetPanel(0, line);
  }
  // Runs for a port that was already open too, so that bytes left from an earlier exchange are not
  // taken for the start of the next answer.
  connection_->AdapterPurge();
  return true;
}

// The data of the answer start behind its first byte, so answer_length has to be at least one more
// than the size of `into`. The answer is collected in a buffer of its own, and a failed exchange
// leaves `into` as it was.
bool TFormKvf::ReadPiece(char letter, std::span<uint8_t> into, size_t answer_length) {
  std::vector<uint8_t> answer(answer_length);
  std::string error;
  if (!link_->Exchange(logger::KvfBareRequest(letter), answer, error)) {
    ReportError(error);
    return false;
  }
  std::copy(answer.begin() + 1, answer.begin() + 1 + static_cast<long>(into.size()), into.begin());
  return true;
}

bool TFormKvf::ReadModbusChannel(uint8_t index) { return ReadModbusChannelInto(index, config_); }

// Reads one channel into the record given by the caller, which lets a write fetch the device's
// present state without disturbing config_.
bool TFormKvf::ReadModbusChannelInto(uint8_t index, logger::KVF_CONFIG& into) {
  std::vector<uint8_t> answer(logger::kKvfChannelAnswerLength);
  std::string error;
  if (!link_->Exchange(logger::KvfChannelReadRequest(index), answer, error)) {
    ReportError(error);
    return false;
  }
  // The second byte of the answer repeats the channel number. A late answer to another request
  // would otherwise be stored under the wrong channel; it is reported instead, and the record
  // stays unchanged.
  if (answer[1] != index) {
    ReportError("Ошибка индекса");
    return false;
  }
  const std::span<uint8_t> record = into.ChannelBytes(index);
  // Two bytes precede the channel's data, one more than in ReadPiece, because the channel number
  // follows the first byte.
  std::copy(answer.begin() + 2, answer.begin() + 2 + static_cast<long>(record.size()), record.begin());
  return true;
}

void TFormKvf::SpeedButtonReadClick() {
  // Cleared before anything is sent. If the read breaks off, config_ may hold some new blocks and
  // some old ones, and this flag is what keeps SpeedButtonWriteClick from sending such a mixture.
  config_known_ = false;
  ShapeRead->SetColour(Qt::red);
  SetPanel(2, "");
  EditSerNum->clear();
  EditProdTime->clear();
  // The pages are emptied first, so that after a failed read the operator does not take the
  // previous device's values for those of the present one.
  for (KvfRadioGroup* group : RadioGroupType) group->SetItemIndex(0);
  RadioGroupU5Output->SetItemIndex(1);
  LabelVersion->clear();
  LabelPlata->clear();
  LabelTimeError->clear();
  ButtonSetTime->hide();
  for (QCheckBox* box : CheckBoxHistory) box->setChecked(false);
  EditMulU3->clear();
  EditMulU4->clear();
  // filling_ marks a change made by the program. It has to be set around this setText, as the
  // address fields otherwise write their text into the record.
  filling_ = true;
  EditCE318Adr->setText(QStringLiteral("0"));
  filling_ = false;
  RadioGroupEnergy->SetItemIndex(0);
  // Whether this page applies depends on the firmware version, which is not known until
  // ReadVersion has run; ShowConfigFields shows it again.
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheetOut), false);
  // The RS-232 loop test belongs to the second firmware generation: shown
  // again only once the read has found one.
  GroupBoxTest232->hide();

  // From here on, a failed step returns at once, leaving the lamp red and config_known_ false.
  if (!InitPort()) return;
  SetPanel(1, "Чтение конфигурации ...");
  // Lets the panel's new text be painted before the long exchange. User input is held back, so a
  // second click cannot start another read in the middle of this one.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  link_->Log("Чтение конфигурации ...");
  if (!ReadPiece('C', config_.MainBlock(), logger::kKvfMainAnswerLength)) return;
  if (!ReadPiece('E', config_.InterfaceBlock(), logger::kKvfInterfaceAnswerLength)) return;
  for (uint8_t n = 0; n < logger::kKvfChannelCount; ++n)
    if (!ReadModbusChannel(n)) return;
  // The version has to be known before ShowConfig runs: it decides which uses U5 offers, whether
  // the OUT page is shown and which device types are accepted.
  if (!ReadVersion()) return;
  if (!ReadTime()) return;
  SetPanel(1, "Данные получены...");
  link_->Log("Данные получены...");
  // Repeated requests are worth showing even after a successful read, as a sign of a poor line;
  // with none the panel is emptied.
  SetPanel(2, link_->Repeats != 0 ? "Повторов: " + std::to_string(link_->Repeats.load()) : std::string());
  // The record as read, before the pages show it: what the pages change of
  // it on their own (a second-generation firmware's unused U5, a device type
  // the firmware does not take) is what the operator sees, and is written.
  config_base_ = config_;
  ShowConfig();
  config_from_file_ = false;
  // Set only after every block has arrived and the pages have been filled; from now on a write is
  // allowed.
  config_known_ = true;
  ShapeRead->SetColour(QColor(0x00, 0xFF, 0x00));
}

// Unpacks four bytes from one word, lowest first: minor version, major version, board number,
// board kind. The word 0x01070105 gives minor 5, major 1, board 7 and kind 1, shown as version
// "1.5" and board "KVF-716-7". Kind 0 is shown as 582, and a kind other than 0 and 1 by its own
// number.
bool TFormKvf::ReadVersion() {
  link_->Log("Чтение версии ПО");
  uint32_t value = 0;
  std::string error;
  if (!link_->ReadValue(logger::kKvfVersionValue, value, error)) return false;
  VerMinor = static_cast<uint8_t>(value);
  VerMajor = static_cast<uint8_t>(value >> 8);
  BoardNumber = static_cast<uint8_t>(value >> 16);
  BoardKind = static_cast<uint8_t>(value >> 24);
  LabelVersion->setText(foundation::U("Версия ПО: " + std::to_string(VerMajor) + "." + std::to_string(VerMinor)));
  const std::string kind =
      BoardKind == 0 ? std::string("582-") : BoardKind == 1 ? std::string("716-") : std::to_string(BoardKind) + "-";
  LabelPlata->setText(foundation::U("Плата: KVF-" + kind + std::to_string(BoardNumber)));
  return true;
}

bool TFormKvf::ReadTime() {
  link_->Log("Чтение времени");
  uint32_t clock = 0;
  std::string error;
  if (!link_->ReadValue(logger::kKvfClockValue, clock, error)) {
    ReportError(error);
    return false;
  }
  // The subtraction is done unsigned and then read as signed, so both directions come out right.
  // With the computer at 1000 and the device at 1005 the result wraps to 0xFFFFFFFB and becomes
  // -5. A positive number means that the device is behind.
  TimeDifference = static_cast<int32_t>(NowSecondsSince2000() - clock);
  LabelTimeError->setText(foundation::U("Ошибка времени: " + std::to_string(TimeDifference) + " c"));
  // The button is offered only once the clock has answered; SpeedButtonReadClick hides it before
  // each read.
  ButtonSetTime->show();
  return true;
}

// Returns false without a message box, since it is called by the timer. Timer1Timer shows the
// failure by the colour of the lamp, where a box would come up again with every poll of a silent
// device.
bool TFormKvf::ReadState() {
  link_->Log("Чтение состояния...");
  std::vector<uint8_t> answer(logger::kKvfStateAnswerLength);
  std::string error;
  if (!link_->Exchange(logger::KvfBareRequest('S'), answer, error)) return false;
  for (size_t i = 0; i < PinStates.size(); ++i) {
    // The entries follow each other behind the first byte of the answer, one per loop. Within an
    // entry byte 0 is the use, byte 1 the alarm, and bytes 2 to 5 the value, which is copied
    // undecoded.
    const uint8_t* at = &answer[1 + i * logger::kKvfPinStateSize];
    PinStates[i].Use = at[0];
    PinStates[i].Alarm = at[1];
    std::copy(at + 2, at + 6, PinStates[i].Value);
  }
  return true;
}

// The highest device type the firmware takes; the fifth item, type 4, needs a newer one. Version
// 1.5 gives 4 and 1.4 gives 3, while 2.2 gives 4 and 2.1 gives 3. The answer rests on the version
// stored by the last ReadVersion.
int TFormKvf::MaxDeviceType() const {
  return ((VerMajor == 1 && VerMinor >= 5) || (VerMajor != 1 && VerMinor >= 2)) ? 4 : 3;
}

// Hides every optional part of the page and then shows the ones for the chosen use, so no part of
// the previous choice stays behind. What is hidden here matters for the data as well: CollectLoops
// ignores a history box that is hidden. Items from 3 on (DTR, DE, RE) have no settings and show
// nothing.
void TFormKvf::RadioGroupTypeClick(int loop) {
  const size_t i = static_cast<size_t>(loop - 1);
  const int item = RadioGroupType[i]->ItemIndex();
  FrameKvfSK[i]->hide();
  CheckBoxHistory[i]->hide();
  // The null tests here and below allow the handler to run while the pages are still being built
  // and some parts do not exist yet.
  if (FrameKvfAnalog[0] && loop <= 2) FrameKvfAnalog[i]->hide();
  if (loop == 3 && GroupBoxU3) GroupBoxU3->hide();
  if (loop == 4 && GroupBoxU4) GroupBoxU4->hide();
  if (loop == 5 && RadioGroupU5Output) RadioGroupU5Output->hide();
  if (loop == 7 && FrameKvfTemp1) FrameKvfTemp1->hide();
  if (item == 1) {
    FrameKvfSK[i]->show();
    CheckBoxHistory[i]->show();
  } else if (item == 2) {
    switch (loop) {
      case 1:
      case 2:
        if (FrameKvfAnalog[i]) FrameKvfAnalog[i]->show();
        CheckBoxHistory[i]->show();
        break;
      case 3:
        if (GroupBoxU3) GroupBoxU3->show();
        break;
      case 4:
        if (GroupBoxU4) GroupBoxU4->show();
        break;
      case 5:
        if (RadioGroupU5Output) RadioGroupU5Output->show();
        break;
      case 7:
        if (FrameKvfTemp1) FrameKvfTemp1->show();
        CheckBoxHistory[i]->show();
        break;
      default:
        break;
    }
  }
}

// Hides all the device groups first and shows those of the selected item; item 0 shows none.
// ShowConfigFields calls it directly after selecting the item, so the groups match the record that
// was just shown.
void TFormKvf::RadioGroupDeviceTypeClick() {
  PanelModbus->hide();
  GroupBoxEmeterCheck->hide();
  GroupBoxCE318->hide();
  GroupBoxCE303->hide();
  GroupBoxAkron->hide();
  switch (RadioGroupDeviceType->ItemIndex()) {
    case 1:
      // Filled before it is shown, so the operator does not see the previous values for a moment.
      FillModbusPanel();
      PanelModbus->show();
      break;
    case 2:
      GroupBoxCE318->show();
      GroupBoxEmeterCheck->show();
      break;
    case 3:
      GroupBoxCE303->show();
      break;
    case 4:
      GroupBoxAkron->show();
      ClearAkronLabels();
      break;
    default:
      break;
  }
}

void TFormKvf::ShowAkronFlags(uint16_t mask) {
  for (size_t bit = 0; bit < CheckBoxAkron.size(); ++bit) CheckBoxAkron[bit]->setChecked((mask >> bit) & 1);
}

// The inverse of ShowAkronFlags. There are nine boxes, so bits 9 to 15 of the result are always 0.
uint16_t TFormKvf::GetAkronFlags() const {
  uint16_t mask = 0;
  for (size_t bit = 0; bit < CheckBoxAkron.size(); ++bit)
    if (CheckBoxAkron[bit]->isChecked()) mask = static_cast<uint16_t>(mask | (1u << bit));
  return mask;
}

void TFormKvf::ShowConfig() {
  // The address fields filled below do not write back into the record.
  const bool was_filling = std::exchange(filling_, true);
  ShowConfigFields();
  filling_ = was_filling;
}

// Besides showing the record this corrects it: an unset device period, an unsupported device type,
// and parity or stop bits out of range are replaced in config_ itself. That is why the read copies
// config_ to config_base_ before coming here; the merge can then tell these corrections from the
// values as read.
void TFormKvf::ShowConfigFields() {
  logger::KVF_CONFIG& c = config_;
  // U5's uses and the OUT page by the firmware's generation.
  std::vector<QString> u5{foundation::U("Не используется"), foundation::U("Сухой контакт")};
  // Firmware before major version 2 offers the output on U5; from version 2 on it has a page of
  // its own. The list must be set before ShowLoops selects an item in it.
  if (VerMajor < 2) u5.push_back(foundation::U("ВЫХОД"));
  RadioGroupType[4]->SetItems(u5);
  const int out_tab = PageControl1->indexOf(TabSheetOut);
  if (VerMajor < 2) {
    PageControl1->setTabVisible(out_tab, false);
  } else {
    PageControl1->setTabVisible(out_tab, true);
    // Translates the stored code to an item: 249 to 1, 250 to 2, 248 to 3 and any other value to
    // 0, "Не используется". CollectConfig holds the opposite table, and the two have to be changed
    // together.
    RadioGroupOutType->SetItemIndex(c.OutType == 248 ? 3 : c.OutType == 249 ? 1 : c.OutType == 250 ? 2 : 0);
    // The value 90 alone means that history is on. A write stores 255 for off.
    CheckBoxOutHistory->setChecked(c.OutHistory == 90);
    GroupBoxTest232->show();
  }
  EditSerNum->setText(QString::number(static_cast<int32_t>(c.SerNum)));
  EditProdTime->clear();
  if (c.ProdTime != logger::kKvfNotSet) {
    SDateRecord date;
    SecondsToDateRecord(c.ProdTime, date);
    // The year counts from 2000, so 24 is shown as 2024, and a date up to the year 2020 leaves the
    // field empty. With an empty field CollectConfig keeps the stored date.
    if (date.year > 20)
      EditProdTime->setText(QString::asprintf("%02d:%02d:%02d %02d/%02d/%04d", date.hour, date.minute, date.second,
                                              date.day, date.month, date.year + 2000));
  }
  // The mark for "not set" is replaced by zero before the time frame gets it, as it would
  // otherwise be shown as an enormous period.
  if (c.DevicePeriod == logger::kKvfNotSet) c.DevicePeriod = 0;
  FrameHMSPeriod->SetSeconds(c.Period);
  FrameHMSAnPeriod->SetSeconds(c.AnPeriod);
  FrameHMSDevicePeriod->SetSeconds(c.DevicePeriod);
  FrameKvfTemp1->FrameHMS1->SetSeconds(c.TPeriod);
  EditSrvPort->setText(QString::number(c.SrvPort));
  EditPrefix->setText(foundation::U(c.GetPrefix()));
  EditSrvName->setText(foundation::U(c.GetSrvName()));
  EditLogin->setText(foundation::U(c.GetLogin()));
  EditPassword->setText(foundation::U(c.GetPassword()));
  ShowLoops();
  // A type the present firmware does not take is shown as not connected, and the record is changed
  // to agree with what the operator sees.
  if (c.DeviceType > MaxDeviceType()) c.DeviceType = 0;
  if (c.Parity > 2) c.Parity = 0;
  if (c.StopBits > 1) c.StopBits = 0;
  // A speed that is not in the table is shown as item 11, which is 115200.
  int speed_item = 11;
  for (int i = 0; i < 12; ++i)
    if (kKvfSpeeds[i] == c.BaudRate) speed_item = i;
  ComboBoxBaudRate->setCurrentIndex(speed_item);
  ComboBoxParity->setCurrentIndex(c.Parity);
  ComboBoxStopBits->setCurrentIndex(c.StopBits);
  for (size_t bit = 0; bit < CheckBoxFlag.size(); ++bit) CheckBoxFlag[bit]->setChecked((c.Flags >> bit) & 1);
  CheckBoxSim2->setChecked((c.Flags >> 15) & 1);
  CheckBoxGreenLed->setChecked((c.Flags >> 16) & 1);
  CheckBoxRedLed->setChecked((c.Flags >> 17) & 1);
  CheckBoxEmeter->setChecked((c.Flags >> 22) & 1);
  CheckBoxDebug->setChecked((c.Flags >> 23) & 1);
  // The radio group can show only one state, so bit 18 wins if both bits are set.
  RadioGroupEnergy->SetItemIndex((c.Flags >> 18) & 1 ? 1 : (c.Flags >> 19) & 1 ? 2 : 0);
  // Two bits hold the item number: a Flags value of 0x200000 gives 2, the item "10 Гц".
  RadioGroupFCounter->SetItemIndex(static_cast<int>((c.Flags >> 20) & 3));
  EditAnU24OnTime->setText(QString::number(c.AnU24OnTime));
  // In Attrib, bit 0 is the alarm, bit 1 the kind of contact and bit 2 the history; the other two
  // are shown by ShowLoops.
  for (size_t i = 0; i < 8; ++i) CheckBoxHistory[i]->setChecked((c.Attrib[i] >> 2) & 1);
  EditCE318Adr->setText(QString::number(c.DeviceAdr));
  if (c.DeviceType == 3) EditCE303Adr->setText(foundation::U(c.GetCE303Adr()));
  // Starting values for a device that is not an Акрон-01, so that choosing it later begins with a
  // usable address. The mask 160 is 128 + 32, bits 7 and 5, which ticks the working time and the
  // volume. For type 4 the record's own values replace both.
  EditAkronSlave->setText(QStringLiteral("1"));
  ShowAkronFlags(160);
  if (c.DeviceType == 4) {
    ShowAkronFlags(c.GetAkronFlags());
    EditAkronSlave->setText(QString::number(c.DeviceAdr));
  }
  // Selected last, after the type has been limited above. The handler is then called directly, so
  // that the groups match even when the item number has not changed.
  RadioGroupDeviceType->SetItemIndex(c.DeviceType);
  RadioGroupDeviceTypeClick();
}

void TFormKvf::ShowLoops() {
  logger::KVF_CONFIG& c = config_;
  // Firmware from major version 2 on can use U5 only as a dry contact. Any other code, such as an
  // output set by older settings, is turned into "unused" in the record.
  if (VerMajor > 1 && c.Type[4] != logger::kKvfDryContact) c.Type[4] = logger::kKvfUnused;
  for (size_t i = 0; i < 8; ++i) {
    const uint8_t code = c.Type[i];
    int item = 0;
    if (i == 4) {
      if (code == logger::kKvfDryContact) item = 1;
      // Three different codes share the item "ВЫХОД", and the output group tells them apart:
      // general is its item 1, +24 V its item 2 and the regulator its item 0.
      if (code == logger::kKvfOutU24 || code == logger::kKvfOutRegulator || code == logger::kKvfOutGeneral) {
        item = 2;
        RadioGroupU5Output->SetItemIndex(code == logger::kKvfOutU24 ? 2 : code == logger::kKvfOutRegulator ? 0 : 1);
      }
    } else {
      const std::vector<uint8_t>& codes = kKvfLoopCodes[i];
      // Starts at 1 because item 0 is also the answer for an unknown code. On loop 2 the code 245
      // is found at position 4 and selects "DE (RS-485)".
      for (size_t k = 1; k < codes.size(); ++k)
        if (codes[k] == code) item = static_cast<int>(k);
    }
    RadioGroupType[i]->SetItemIndex(item);
    // Called directly so that the right parts are shown even if the selection stayed the same.
    RadioGroupTypeClick(static_cast<int>(i) + 1);
    FrameKvfSK[i]->RadioGroupType->SetItemIndex((c.Attrib[i] >> 1) & 1);
    FrameKvfSK[i]->CheckBoxAlarm->setChecked(c.Attrib[i] & 1);
  }
  for (size_t i = 0; i < 2; ++i) {
    TFrameKvfAnalog* frame = FrameKvfAnalog[i];
    // The same bit as the alarm of the dry-contact frame. Both boxes are filled from it, but
    // CollectLoops reads back only the one that belongs to the chosen use.
    frame->CheckBoxAlarm->setChecked(c.Attrib[i] & 1);
    frame->EditAnHighLimit->setText(foundation::U(KvfFloatText("0.000##", c.AnHighLimit[i])));
    frame->EditAnLowLimit->setText(foundation::U(KvfFloatText("0.000##", c.AnLowLimit[i])));
    frame->EditAnDelta->setText(foundation::U(KvfFloatText("0.000##", c.AnDelta[i])));
    frame->EditAnK->setText(foundation::U(KvfFloatText("0.000##", c.AnDiv[i])));
    frame->EditAnZero->setText(QString::number(c.AnZero[i]));
  }
  EditMulU3->setText(foundation::U(KvfFloatText("0.0###", c.MulU3)));
  EditMulU4->setText(foundation::U(KvfFloatText("0.0###", c.MulU4)));
  FrameKvfTemp1->EditTHighLimit->setText(QString::number(c.THighLimit));
  FrameKvfTemp1->EditTLowLimit->setText(QString::number(c.TLowLimit));
  FrameKvfTemp1->EditTRegHigh->setText(QString::number(c.TRegHigh));
  FrameKvfTemp1->EditTRegLow->setText(QString::number(c.TRegLow));
  // Stored in tenths: the value 3 is shown as "0.3", and CollectLoops multiplies by ten again.
  FrameKvfTemp1->EditTDelta->setText(foundation::U(KvfFloatText("0.0", c.TDelta * 0.1)));
}

// Takes only the settings of the use that is chosen for each loop. The limits and factors of the
// other uses stay in the record as they were, so switching a loop to another use and back does not
// lose them.
void TFormKvf::CollectLoops() {
  logger::KVF_CONFIG& c = config_;
  for (size_t i = 0; i < 8; ++i) {
    const int item = RadioGroupType[i]->ItemIndex();
    uint8_t code = logger::kKvfUnused;
    if (i == 4) {
      if (item == 1) code = logger::kKvfDryContact;
      if (item == 2) {
        const int out = RadioGroupU5Output->ItemIndex();
        // Item 0 and a group without a selection both give the regulator code.
        code = out == 1 ? logger::kKvfOutGeneral : out == 2 ? logger::kKvfOutU24 : logger::kKvfOutRegulator;
      }
    } else if (item > 0 && static_cast<size_t>(item) < kKvfLoopCodes[i].size()) {
      code = kKvfLoopCodes[i][static_cast<size_t>(item)];
    }
    c.Type[i] = code;
  }
  for (size_t i = 0; i < 8; ++i) {
    // Rebuilt from nothing, so a bit from the previous use cannot remain. Bits 0, 1 and 2 are the
    // ones that can be set below.
    c.Attrib[i] = 0;
    const int item = RadioGroupType[i]->ItemIndex();
    if (item == 1) {
      if (FrameKvfSK[i]->RadioGroupType->ItemIndex() == 1) c.Attrib[i] |= 2;
      if (FrameKvfSK[i]->CheckBoxAlarm->isChecked()) c.Attrib[i] |= 1;
    }
    if (i < 2 && item == 2) {
      TFrameKvfAnalog* frame = FrameKvfAnalog[i];
      if (frame->CheckBoxAlarm->isChecked()) c.Attrib[i] |= 1;
      c.AnZero[i] = static_cast<int16_t>(KvfFieldInteger(frame->EditAnZero));
      c.AnDiv[i] = static_cast<float>(KvfFieldDecimal(frame->EditAnK));
      c.AnHighLimit[i] = static_cast<float>(KvfFieldDecimal(frame->EditAnHighLimit));
      c.AnLowLimit[i] = static_cast<float>(KvfFieldDecimal(frame->EditAnLowLimit));
      c.AnDelta[i] = static_cast<float>(KvfFieldDecimal(frame->EditAnDelta));
    }
    if (i == 2 && item == 2) c.MulU3 = static_cast<float>(KvfFieldDecimal(EditMulU3));
    if (i == 3 && item == 2) c.MulU4 = static_cast<float>(KvfFieldDecimal(EditMulU4));
    if (i == 6 && item == 2) {
      // NumberFieldsRead has held these four fields within -128 to 127, so the cast to one signed
      // byte keeps the value.
      c.THighLimit = static_cast<int8_t>(KvfFieldInteger(FrameKvfTemp1->EditTHighLimit));
      c.TLowLimit = static_cast<int8_t>(KvfFieldInteger(FrameKvfTemp1->EditTLowLimit));
      c.TRegHigh = static_cast<int8_t>(KvfFieldInteger(FrameKvfTemp1->EditTRegHigh));
      c.TRegLow = static_cast<int8_t>(KvfFieldInteger(FrameKvfTemp1->EditTRegLow));
      c.TPeriod = static_cast<uint16_t>(FrameKvfTemp1->FrameHMS1->GetSeconds());
      // Rounded, so that a step shown as "0.3" is written back as 3.
      c.TDelta = static_cast<uint16_t>(std::lround(std::fabs(10.0 * KvfFieldDecimal(FrameKvfTemp1->EditTDelta))));
    }
    // isHidden asks whether the box was hidden by RadioGroupTypeClick, not whether it can be seen
    // now. isVisible would be false for every loop whose page is not in front, and their history
    // flags would be lost on a write.
    if (!CheckBoxHistory[i]->isHidden() && CheckBoxHistory[i]->isChecked()) c.Attrib[i] |= 4;
  }
}

// Checks the fields that CollectConfig is about to read, and has to succeed before it is called.
// Fields of a use or device that is not chosen are left out, so an old text in a hidden field does
// not block the operator. The first refused field is named in a box and ends the check.
bool TFormKvf::NumberFieldsRead() {
  struct Field {
    QLineEdit* edit;
    double min, max;
    bool decimal;
  };
  // A float field takes any number a person types into it.
  constexpr double kFloat = 1e9;
  std::vector<Field> fields = {{EditSerNum, 0, 4294967295.0, false},
                               {EditSrvPort, 0, 65535, false},
                               {EditAnU24OnTime, 0, 65535, false}};
  for (size_t i = 0; i < 8; ++i) {
    const int item = RadioGroupType[i]->ItemIndex();
    if (i < 2 && item == 2) {
      TFrameKvfAnalog* frame = FrameKvfAnalog[i];
      // The zero is stored as a signed 16-bit number, hence these limits.
      fields.push_back({frame->EditAnZero, -32768, 32767, false});
      for (QLineEdit* e : {frame->EditAnK, frame->EditAnHighLimit, frame->EditAnLowLimit, frame->EditAnDelta})
        fields.push_back({e, -kFloat, kFloat, true});
    }
    if (i == 2 && item == 2) fields.push_back({EditMulU3, -kFloat, kFloat, true});
    if (i == 3 && item == 2) fields.push_back({EditMulU4, -kFloat, kFloat, true});
    if (i == 6 && item == 2) {
      for (QLineEdit* e : {FrameKvfTemp1->EditTHighLimit, FrameKvfTemp1->EditTLowLimit, FrameKvfTemp1->EditTRegHigh,
                           FrameKvfTemp1->EditTRegLow})
        fields.push_back({e, -128, 127, false});
      // The upper limit follows from the storage in tenths: 6553.5 becomes 65535, the largest
      // value of the 16-bit field.
      fields.push_back({FrameKvfTemp1->EditTDelta, 0, 6553.5, true});
    }
  }
  const int device = RadioGroupDeviceType->ItemIndex();
  if (device == 1) fields.push_back({EditModbusSlave, 0, 255, false});
  if (device == 2) fields.push_back({EditCE318Adr, 0, 4294967295.0, false});
  // The AKRON-01 slave is one byte, as its read here takes it.
  if (device == 4) fields.push_back({EditAkronSlave, 0, 255, false});
  // The time frames: each part one number, the whole within its field.
  const std::pair<TFrameHMS*, uint32_t> times[] = {{FrameHMSPeriod, UINT32_MAX},
                                                   {FrameHMSAnPeriod, 65535},
                                                   {FrameHMSDevicePeriod, UINT32_MAX},
                                                   {FrameKvfTemp1->FrameHMS1, 65535}};
  // The time frames are checked before the plain numbers. Each frame supplies its own refusal
  // text, and the limit of 65535 seconds belongs to the two periods stored in 16 bits.
  for (const auto& [frame, max] : times) {
    std::string refusal;
    if (frame->ReadSeconds(max, &refusal)) continue;
    foundation::MessageBoxCaption("Неправильные данные", refusal, MB_OK | MB_ICONWARNING);
    return false;
  }
  for (const Field& f : fields) {
    const std::string text = KvfText(f.edit);
    // The limits are kept as double for both kinds of field. The whole-number ones, up to
    // 4294967295, are represented exactly, so the casts do not shift them.
    const bool read = f.decimal ? foundation::ReadFieldDecimal(text, f.min, f.max).has_value()
                                : foundation::ReadFieldInteger(text, static_cast<int64_t>(f.min),
                                                               static_cast<int64_t>(f.max))
                                      .has_value();
    if (read) continue;
    foundation::MessageBoxCaption("Неправильные данные",
                                  foundation::FieldRangeMessage(text, f.min, f.max, f.decimal ? 1 : 0),
                                  MB_OK | MB_ICONWARNING);
    f.edit->setFocus();
    return false;
  }
  return true;
}

// Moves the pages into config_ without sending anything; both a write and a save to a file use it.
// Values not shown on any page are left as they are, which is why the record has to come from a
// read or a file before it may be written.
void TFormKvf::CollectConfig() {
  logger::KVF_CONFIG& c = config_;
  // The fields were read by NumberFieldsRead: each holds one number of its
  // range, so nothing below is cut to fewer bits.
  c.SerNum = static_cast<uint32_t>(foundation::ReadFieldInteger(KvfText(EditSerNum), 0, UINT32_MAX).value_or(0));
  // The stored date is replaced only by a text that is complete and valid in an enabled field. An
  // empty or refused text leaves it alone.
  if (EditProdTime->isEnabled() && !EditProdTime->text().isEmpty())
    if (const std::optional<uint32_t> seconds = KvfProductionSeconds(KvfText(EditProdTime))) c.ProdTime = *seconds;
  c.Period = FrameHMSPeriod->GetSeconds();
  c.SrvPort = static_cast<uint32_t>(KvfFieldInteger(EditSrvPort));
  // A port of 0 is not stored; 3000 takes its place.
  if (c.SrvPort == 0) c.SrvPort = 3000;
  c.SetPrefix(KvfText(EditPrefix));
  c.SetSrvName(KvfText(EditSrvName));
  c.SetLogin(KvfText(EditLogin));
  c.SetPassword(KvfText(EditPassword));
  CollectLoops();
  // Rebuilt from nothing so that an unticked box really clears its bit. The lines below cover bits
  // 0 to 23; higher bits end up as 0.
  c.Flags = 0;
  for (size_t bit = 0; bit < CheckBoxFlag.size(); ++bit)
    if (CheckBoxFlag[bit]->isChecked()) c.Flags |= 1u << bit;
  if (CheckBoxSim2->isChecked()) c.Flags |= 1u << 15;
  if (CheckBoxGreenLed->isChecked()) c.Flags |= 1u << 16;
  if (CheckBoxRedLed->isChecked()) c.Flags |= 1u << 17;
  if (CheckBoxEmeter->isChecked()) c.Flags |= 1u << 22;
  if (CheckBoxDebug->isChecked()) c.Flags |= 1u << 23;
  if (RadioGroupEnergy->ItemIndex() == 1) c.Flags |= 1u << 18;
  if (RadioGroupEnergy->ItemIndex() == 2) c.Flags |= 1u << 19;
  // With nothing selected the index is -1, which max turns into 0. Item 3 gives 3 << 20, that is
  // 0x300000.
  c.Flags |= static_cast<uint32_t>(std::max(0, RadioGroupFCounter->ItemIndex()) & 3) << 20;
  c.AnPeriod = static_cast<uint16_t>(FrameHMSAnPeriod->GetSeconds());
  c.AnU24OnTime = static_cast<uint16_t>(KvfFieldInteger(EditAnU24OnTime));
  const int device = RadioGroupDeviceType->ItemIndex();
  c.DeviceType = static_cast<uint16_t>(device > MaxDeviceType() || device < 0 ? 0 : device);
  const int speed = ComboBoxBaudRate->currentIndex();
  // No selection gives 19200. Item 8 is 19200 in the table as well, so leaving it out of the
  // condition does not change its result.
  c.BaudRate = speed >= 0 && speed < 12 && speed != 8 ? kKvfSpeeds[speed] : 19200;
  c.Parity = static_cast<uint8_t>(std::max(0, ComboBoxParity->currentIndex()));
  c.StopBits = static_cast<uint8_t>(std::max(0, ComboBoxStopBits->currentIndex()));
  c.DevicePeriod = FrameHMSDevicePeriod->GetSeconds();
  // Decided by the type just stored, not by the selected item: a type reduced to 0 leaves
  // DeviceAdr untouched. Type 3 has its address as text in a field of its own.
  switch (c.DeviceType) {
    case 1:
      c.DeviceAdr = static_cast<uint32_t>(KvfFieldInteger(EditModbusSlave));
      break;
    case 2:
      c.DeviceAdr = static_cast<uint32_t>(KvfFieldInteger(EditCE318Adr));
      break;
    case 3:
      c.SetCE303Adr(KvfText(EditCE303Adr));
      break;
    case 4:
      c.SetAkronFlags(GetAkronFlags());
      c.DeviceAdr = static_cast<uint32_t>(KvfFieldInteger(EditAkronSlave));
      break;
    default:
      break;
  }
  // Older firmware has no OUT page, so its bytes stay as they were read instead of being set from
  // widgets that the operator cannot see.
  if (VerMajor > 1) {
    const int out = RadioGroupOutType->ItemIndex();
    c.OutType = out == 1 ? 249 : out == 2 ? 250 : out == 3 ? 248 : 255;
    c.OutHistory = CheckBoxOutHistory->isChecked() ? 90 : 255;
  }
}

// A completed exchange is not yet a success: the device confirms a block by returning the
// command's letter as the first byte, and another byte there is reported as a refusal.
bool TFormKvf::WriteBlock(char letter, std::span<const uint8_t> block) {
  uint8_t answer[logger::kKvfAckLength] = {};
  std::string error;
  if (!link_->Exchange(logger::KvfBlockRequest(letter, block), answer, error)) {
    ReportError(error);
    return false;
  }
  if (answer[0] != static_cast<uint8_t>(letter)) {
    ReportError(std::string("Ошибка контрольной суммы (команда ") + letter + ")...");
    return false;
  }
  return true;
}

void TFormKvf::SpeedButtonWriteClick() {
  // The record holds more than the pages show: it goes to the logger only
  // once it was read whole from it or loaded from a file.
  if (!config_known_) {
    SetPanel(1, "Конфигурация не прочитана: запись не выполнена");
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Конфигурация не прочитана: запись не выполнена", MB_OK | MB_ICONWARNING);
    return;
  }
  // Before the first exchange, so that a mistyped number stops the write while the device's
  // settings are still untouched.
  if (!NumberFieldsRead()) return;
  SetPanel(1, "Запись конфигурации ...");
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Red until the very end: each return below leaves it red, and only a stored configuration turns
  // it green.
  ShapeWrite->SetColour(Qt::red);
  if (!InitPort()) return;
  // The logger's record as it is now: what another operator or the logger
  // changed since the read and was not edited here goes back unchanged.
  link_->Log("Чтение конфигурации ...");
  // A separate copy, so that the values behind the pages survive the read. It begins as config_
  // and is overwritten piece by piece; it is used only if every piece has arrived.
  logger::KVF_CONFIG present = config_;
  // The && stops at the first failure, and the loop below does not start then. ReadPiece and
  // ReadModbusChannelInto have already shown the error, so only the status panel is set
  // afterwards.
  bool read = ReadPiece('C', present.MainBlock(), logger::kKvfMainAnswerLength) &&
              ReadPiece('E', present.InterfaceBlock(), logger::kKvfInterfaceAnswerLength);
  for (uint8_t n = 0; read && n < logger::kKvfChannelCount; ++n) read = ReadModbusChannelInto(n, present);
  if (!read) {
    SetPanel(1, "Конфигурация не прочитана: запись не выполнена");
    return;
  }
  // Comes after the fresh read and before the merge, which needs three records: config_base_ as it
  // was first read, config_ with the operator's edits, and the device's present one. Comparing the
  // first two shows what was edited here.
  CollectConfig();
  // A record loaded from a file goes as the file holds it, edits included.
  if (!config_from_file_) config_ = logger::KvfMergeRecord(config_base_, config_, present);
  link_->Log("Запись конфигурации...");
  // The blocks go out in a fixed order: main, interface, then the channels, and the save command
  // last. A failure on the way returns before that command is sent, although the earlier blocks
  // have already been accepted.
  if (!WriteBlock('W', config_.MainBlock())) return;
  if (!WriteBlock('X', config_.InterfaceBlock())) return;
  for (uint8_t n = 0; n < logger::kKvfChannelCount; ++n) {
    // The channel's number goes in front of its bytes, matching the number that a channel read
    // finds in its answer.
    std::vector<uint8_t> record{n};
    const std::span<uint8_t> bytes = config_.ChannelBytes(n);
    record.insert(record.end(), bytes.begin(), bytes.end());
    uint8_t answer[logger::kKvfAckLength] = {};
    std::string error;
    if (!link_->Exchange(logger::KvfBlockRequest('U', record), answer, error)) {
      ReportError(error);
      return;
    }
    if (answer[0] != 'U') {
      ReportError("Ошибка U");
      return;
    }
  }
  std::string error;
  // The word sent with the save command comes from the settings file if there is one, otherwise
  // the built-in one is used.
  const uint32_t save_word = ParamsIni ? logger::KvfStoredSaveWord(*ParamsIni) : logger::kKvfSaveWord;
  if (!link_->SetValue(logger::kKvfSaveValue, save_word, error)) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", "Не удалось записи конфигурацию в FLASH...\n" + error,
                                  MB_OK | MB_ICONERROR);
    return;
  }
  // The pages show the record the logger now holds.
  config_base_ = config_;
  config_from_file_ = false;
  ShowConfig();
  SetPanel(1, "Данные записаны ...");
  link_->Log("Данные записаны ...");
  ShapeWrite->SetColour(QColor(0x00, 0xFF, 0x00));
}

void TFormKvf::mSaveSettingsClick() {
  DialogRequest request;
  request.kind = "savefile";
  request.text = "Настройки УСПД (*.uspd)|*.uspd";
  request.value = "uspd";
  const DialogAnswer answer = foundation::RunDialog(request);
  // A cancelled dialog or an empty name ends here, before the record is touched.
  if (answer.button != IDOK || answer.value.empty()) return;
  // The record as the pages show it now.
  if (!NumberFieldsRead()) return;
  // This updates config_ itself, while config_base_ stays as read. Edits saved to a file are
  // therefore still recognised as edits by a later write.
  CollectConfig();
  const services::FileSave saved = config_.SaveToFile(answer.value);
  if (!saved) {
    foundation::MessageBoxCaption("ВНИМАНИЕ",
                                  "Не удалось сохранить настройки в файл \"" + answer.value + "\": " + saved.reason,
                                  MB_OK | MB_ICONERROR);
  }
}

void TFormKvf::mLoadSettingsClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.text = "Настройки УСПД (*.uspd)|*.uspd";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  std::string error;
  if (config_.LoadFromFile(answer.value, &error)) {
    ShowConfig();
    // Tells the write to skip the merge and send the record as the file and the later edits give
    // it. config_known_ below allows that write even if nothing has been read from the device.
    config_from_file_ = true;
    config_known_ = true;
  } else if (!error.empty()) {
    // A damaged file changes nothing; the box names its line.
    foundation::MessageBoxCaption("ВНИМАНИЕ", error, MB_OK | MB_ICONERROR);
  }
}

void TFormKvf::ButtonSetTimeClick() {
  link_->Log("Установка времени...");
  std::string error;
  if (link_->SetValue(logger::kKvfClockValue, NowSecondsSince2000(), error)) {
    // Reads the clock back instead of assuming success, so the label shows the difference that is
    // really left.
    ReadTime();
    return;
  }
  foundation::MessageBoxCaption("ВНИМАНИЕ", "Не удалось установить время...\n" + error, MB_OK | MB_ICONERROR);
}

void TFormKvf::Timer1Timer() {
  // The other pages do not show the states, so nothing is asked while one of them is in front. The
  // timer keeps running, and the polling goes on when the operator returns.
  if (PageControl1->currentWidget() != TabSheetMain) return;
  // The first tick comes after 200 ms, the following ones every 2 seconds.
  PollTimer()->setInterval(2000);
  if (ReadState()) {
    for (size_t i = 0; i < 8; ++i) FrameKvfState[i]->ShowState(static_cast<int>(i), &PinStates[i]);
    // The lamp alternates between two greens with each good answer, so the operator sees that the
    // polling is alive even if no state changes. Yellow means that the last poll failed, and the
    // frames then get a null state in place of the old values.
    state_blink_ = !state_blink_;
    ShapeReadAll->SetColour(state_blink_ ? QColor(0x00, 0xFF, 0x00) : QColor(0x00, 0x80, 0x00));
  } else {
    for (size_t i = 0; i < 8; ++i) FrameKvfState[i]->ShowState(static_cast<int>(i), nullptr);
    ShapeReadAll->SetColour(Qt::yellow);
  }
}

// Writes through a cursor of its own at the end of the document, so the operator's selection stays
// where it is unless the caret rule below moves it. It touches widgets directly and so belongs to
// the window's thread; the server check goes through ShowLine.
void TFormKvf::AddMemoLine(const std::string& text, uint32_t colour) {
  QTextCursor cursor(RichEdit1->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(KvfColour(colour));
  // Each line end of the text starts a new line of the log.
  std::string line;
  // An empty document already has one empty paragraph. The first line goes into it, and without
  // this test the log would begin with a blank line.
  bool first = RichEdit1->document()->isEmpty();
  const auto put = [&] {
    if (!first) cursor.insertBlock();
    first = false;
    cursor.insertText(foundation::U(line), format);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    // The pair CR LF counts as one line end, so its second character is skipped; a single CR or LF
    // counts as one too. "A\r\n\r\nB" gives the three lines A, an empty one and B.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      put();
      ++i;
    } else if (text[i] == '\r' || text[i] == '\n') {
      put();
    } else {
      line.push_back(text[i]);
    }
  }
  // Writes what is left behind the last line end. A text such as "OK\r\n" gives one line and no
  // blank one after it, while an entirely empty text still gives one blank line.
  if (!line.empty() || text.empty() || (text.back() != '\n' && text.back() != '\r')) put();
  if (pmMemoToNew->isChecked()) {
    RichEdit1->moveCursor(QTextCursor::End);
    RichEdit1->ensureCursorVisible();
  }
}

// This and the five methods below may be called from outside the window's thread. Each copies its
// text into a queued call, which runs later in the window's thread; Qt drops calls still waiting
// when the window is destroyed.
void TFormKvf::ShowLine(const std::string& text, uint32_t colour) {
  QMetaObject::invokeMethod(this, [this, text, colour] { AddMemoLine(text, colour); }, Qt::QueuedConnection);
}
void TFormKvf::ShowIp(const std::string& text) {
  QMetaObject::invokeMethod(this, [this, text] { LabelIP->setText(foundation::U(text)); }, Qt::QueuedConnection);
}
void TFormKvf::ShowServer(const std::string& text) {
  QMetaObject::invokeMethod(this, [this, text] { LabelGKS->setText(foundation::U(text)); }, Qt::QueuedConnection);
}
void TFormKvf::ShowSignal(const std::string& text) {
  QMetaObject::invokeMethod(this, [this, text] { LabelGsmLevel->setText(foundation::U(text)); },
                            Qt::QueuedConnection);
}
void TFormKvf::ShowStatus(const std::string& text) {
  QMetaObject::invokeMethod(this, [this, text] { SetPanel(1, text); }, Qt::QueuedConnection);
}
// Only gives the modem buttons back. The finished check object stays in check_ until
// StopServerCheck removes it at the next start, on leaving the page or on closing.
void TFormKvf::Finished() {
  QMetaObject::invokeMethod(this, [this] { ModemButtonsEnabled(true); }, Qt::QueuedConnection);
}

void TFormKvf::ModemButtonsEnabled(bool on) {
  for (QToolButton* b : {SpeedButtonModemOn, SpeedButtonModemOff, SpeedButton2, SpeedButtonModemReady,
                         SpeedButtonModemAnswer, SpeedButton3, SpeedButton4})
    b->setEnabled(on);
}

// A check still running is stopped first, so there is at most one. Without a server name nothing
// is started and nothing is reported.
void TFormKvf::StartServerCheck() {
  StopServerCheck();
  if (EditSrvName->text().isEmpty()) return;
  // The port is one whole number of its field (70000 is not port 4464).
  const std::string port_text = KvfText(EditSrvPort);
  const std::optional<int64_t> port = foundation::ReadFieldInteger(port_text, 0, 65535);
  if (!port) {
    foundation::MessageBoxCaption("Неправильные данные", foundation::FieldRangeMessage(port_text, 0, 65535),
                                  MB_OK | MB_ICONWARNING);
    EditSrvPort->setFocus();
    return;
  }
  // The check gets raw pointers to the link and to this window, so it has to be stopped before
  // either goes away. All it needs from the fields is copied into it before Start, so it does not
  // have to read widgets while it runs.
  check_ = std::make_unique<logger::TKvfThread>(link_.get(), this);
  // No selection counts as the first card, and the mask keeps the index at 0 or 1.
  check_->SimIndex = static_cast<uint8_t>(std::max(0, RadioGroupSim->ItemIndex()) & 1);
  check_->ServerName = KvfText(EditSrvName);
  check_->ServerPort = static_cast<uint16_t>(*port);
  check_->Login = KvfText(EditLogin);
  check_->Password = KvfText(EditPassword);
  // The modem buttons would share the line with the check: off while it runs.
  ModemButtonsEnabled(false);
  check_->Start();
}

// May be called at any time, as it does nothing without a check. Stop comes before the object is
// released, and the buttons are enabled here as well because a stopped check need not have
// reported its end.
void TFormKvf::StopServerCheck() {
  if (!check_) return;
  check_->Stop();
  check_.reset();
  ModemButtonsEnabled(true);
}

void TFormKvf::TabSheet1Enter() {
  link_->Log("Чтение SIM карты");
  uint32_t value = 0;
  std::string error;
  if (!link_->ReadValue(logger::kKvfSimValue, value, error)) {
    ReportError(error);
    return;
  }
  // Only the lowest bit chooses the card: a value of 1 selects item 1, whose caption is "2".
  RadioGroupSim->SetItemIndex(static_cast<int>(value & 1));
}

// The signal names only the new page, so page_ remembers the one being left. Leaving is handled
// before entering: the server check is stopped before the next page may use the same link. A
// negative page_ means that there is no page to leave.
void TFormKvf::PageChanged(int index) {
  QWidget* left = page_ >= 0 ? PageControl1->widget(page_) : nullptr;
  page_ = index;
  if (left == TabSheet1) StopServerCheck();
  if (left == TabSheetRS) TabSheetRSExit();
  if (PageControl1->widget(index) == TabSheet1) TabSheet1Enter();
  if (PageControl1->widget(index) == TabSheetTerminal) TabSheetTerminalEnter();
}

void TFormKvf::SpeedButtonModemOnClick() {
  std::string error;
  if (link_->SetModemPower(true, error)) {
    SetPanel2("Модем ВКЛ");
    return;
  }
  SetPanel2(error);
  foundation::MessageBoxText("Управление модемом не удалось...", MB_OK | MB_ICONERROR);
}

void TFormKvf::SpeedButtonModemOffClick() {
  std::string error;
  if (link_->SetModemPower(false, error)) {
    SetPanel2("Модем ВЫКЛ");
    return;
  }
  foundation::MessageBoxText("Управление модемом не удалось...", MB_OK | MB_ICONERROR);
}

namespace {

// Shared by the fixed command buttons. The command is put in the log before it is sent, so it
// stands above any answer, and the carriage return that ends it is made visible there. "OK" in the
// panel means that the command was passed on; the modem's own reply is fetched by
// SpeedButtonModemAnswerClick.
void KvfModemButton(TFormKvf* form, const std::string& command) {
  form->AddMemoLine(">" + logger::MarkLineBreaks(command + "\r"), logger::kKvfBlue);
  std::string error;
  form->SetPanel(2, form->Link().SendModemCommand(command + "\r", error) ? "OK " + command
                                                                          : "Ошибка команды " + command);
}

}  // namespace

void TFormKvf::SpeedButton2Click() { KvfModemButton(this, "ATE0I"); }
void TFormKvf::SpeedButton3Click() { KvfModemButton(this, "AT+CPIN?"); }
void TFormKvf::SpeedButton4Click() { KvfModemButton(this, "AT+CREG=2"); }

void TFormKvf::SpeedButtonModemReadyClick() {
  link_->Log("Чтение готовности модема...");
  // Kept apart from the return value: a failed exchange says nothing about the modem, while a
  // successful one may still find it not ready.
  bool ready = false;
  std::string error;
  if (!link_->ReadModemStatus(ready, error)) {
    SetPanel2("Ошибка команды P");
    return;
  }
  SetPanel2(ready ? "Модем готов..." : "Модем НЕ готов...");
}

void TFormKvf::SpeedButtonModemAnswerClick() {
  std::string text, error;
  if (!link_->ReadModemAnswer(text, error)) {
    SetPanel2("Ошибка команды R");
    return;
  }
  // The mark "<" and the green colour set answers apart from the commands, which KvfModemButton
  // logs with ">" in blue.
  AddMemoLine("<" + logger::MarkLineBreaks(text), logger::kKvfGreen);
}

}  // namespace logger_ui
