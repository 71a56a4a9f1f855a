/*
 * Runs the workbench window for a floor radio block: received packets, tasks, radio settings and
 * the menus around them. Receiver threads put packets into ring_ and post a call to the window's
 * thread, where TakePackets hands them to receive_ and copies the accepted rows into the grid.
 * Outgoing packets travel from tasks_ through send_path_, which looks up a receiver or client
 * through callbacks. Widgets and menus must exist before FormCreate loads the settings into them,
 * and FormClose copies their state back. The destructor stops the threads before the objects they
 * use go away.
 */
#include "radio/bench/ui/gpne_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "devkit/ui/family_kit.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/program_globals.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/serial_log.h"
#include "platform/safe_file.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "radio/bench/packet_file_io.h"
#include "radio/bench/task_from_packet.h"
#include "radio/packet_files.h"
#include "radio/bench/ui/block_dialogs.h"
#include "radio/bench/ui/register_radio.h"
#include "radio/bench/ui/tdve_lst.h"
#include "radio/server/ui/radio_server_test.h"
#include "radio/server/ui/server_tools.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"
#include "site/site_list.h"

// The open workbench, or null. ShowTdveWorkbench sets and clears it and uses it to refuse a second
// window.
TGpnE* GpnE = nullptr;

namespace {

constexpr uint32_t kGpnETdveInstrumentType = 21;
constexpr uint8_t kGpnETdveKind = 41;

// Milliseconds of the steady clock cut to 32 bits, so setting the system time does not disturb it.
// It wraps after about 49.7 days; an unsigned difference of two ticks stays right across one wrap.
uint32_t GpnETick() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An index outside the site table, such as the -1 of a window opened without a site, gives an
// empty name.
std::string GpnESiteName(int index) {
  return index >= 0 && index < SiteCount ? SiteRecords[index].Name : std::string();
}

}  // namespace

// A null connection or ini and empty folder names fall back to the program's globals. ini_ may
// still be null after that, so its users test it.
TGpnE::TGpnE(QWidget* owner, uint8_t line_address, int site_index, TZVDConnection* connection, TFastIniFile* ini,
             const std::string& program_folder, const std::string& data_folder)
    : QDialog(owner),
      bench_(connection ? connection : CurrentConnection, line_address),
      site_index_(site_index),
      ini_(ini ? ini : ParamsIni),
      program_folder_(program_folder.empty() ? ProgramFolder : program_folder),
      data_folder_(data_folder.empty() ? DataFolder : data_folder) {
  setObjectName(radio::kWorkbenchSection);
  setWindowTitle(foundation::U("ТДВ-Э  (Этажный)"));
  setWindowFlag(Qt::Window);
  BuildForm();
  BuildMenus();

  // The block's identification; a silent block leaves the caption as it is.
  if (bench_.Identify()) {
    setWindowTitle(windowTitle() + foundation::U(bench_.caption_suffix()));
    StatusBar1[1]->setText(foundation::U(bench_.version_text()));
  }
  StatusBar1[2]->setText(foundation::U(bench_.QualityText()));
  // Hidden at first to match mShowSend, which BuildMenus creates unchecked.
  SetPageVisible(TabSheetSend, false);
  PageControl1->setCurrentWidget(TabSheetState);

  // Has to exist before FormCreate, which clears the journal and toggles mLog, whose handler uses
  // log_ without a test.
  log_ = std::make_unique<SERIAL_LOG>(data_folder_ + "ТДВ-К.log");
  log_->show_characters = 1;
  packets_path_ = data_folder_ + "Packets.dat";
  // Comes before FormCreate, which starts the receivers that feed the packet store.
  radio::RotatePacketStore(data_folder_);
  radio::WriteTestResHeader(program_folder_, QDate::currentDate());
  FormCreate();
}

TGpnE::~TGpnE() {
  // FormDestroy: the threads go before the ring and the lists they use.
  if (!closed_) FormClose();
  // The call hands back the host that was set. If it belongs to another window, it is put back;
  // this window's own host must not stay registered once its member is gone.
  if (const auto* other = radio_viewer_ui::SetViewerCommandHost(nullptr); other != &viewer_commands_)
    radio_viewer_ui::SetViewerCommandHost(other);
  // The server's line handler calls into send_path_, so the server goes while that member is still
  // alive.
  server_.reset();
  // The receivers hold a pointer to ring_, a member of this window, so they are stopped before the
  // members are destroyed.
  if (receivers_) receivers_->StopAll();
  receivers_.reset();
  // Last of these, because the send and receive callbacks write through it.
  log_.reset();
}

// Creates the menu bar, panels and grid that BuildMenus connects to, so it has to run first. The
// timers are set up here but start at the end of FormCreate, when what their handlers use is in
// place.
void TGpnE::BuildForm() {
  resize(1016, 588);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  top->setMenuBar(MainMenu1);
  auto* middle = new QHBoxLayout();
  top->addLayout(middle, 1);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedWidth(121);
  auto* left = new QVBoxLayout(Panel1);
  SpeedButtonClose = new QPushButton(foundation::U("Закрыть"), Panel1);
  SpeedButtonClose->setObjectName("SpeedButtonClose");
  left->addWidget(SpeedButtonClose);
  left->addWidget(new QLabel(foundation::U("Фильтр"), Panel1));
  CheckBoxFilter = new QCheckBox(foundation::U("Включить"), Panel1);
  CheckBoxFilter->setObjectName("CheckBoxFilter");
  left->addWidget(CheckBoxFilter);
  EditFilter1 = new QLineEdit("8", Panel1);
  EditFilter1->setObjectName("EditFilter1");
  left->addWidget(EditFilter1);
  EditFilter2 = new QLineEdit("000", Panel1);
  EditFilter2->setObjectName("EditFilter2");
  left->addWidget(EditFilter2);
  for (QLineEdit* edit : {EditFilter1, EditFilter2})
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[^*+/-]*"), edit));
  connect(CheckBoxFilter, &QCheckBox::toggled, this, [this] { ReadFilter(); });
  connect(EditFilter1, &QLineEdit::textChanged, this, [this] { ReadFilter(); });
  connect(EditFilter2, &QLineEdit::textChanged, this, [this] { ReadFilter(); });
  left->addWidget(new QLabel(foundation::U("Пакетов"), Panel1));
  LabelPacketCounter = new QLabel("0", Panel1);
  LabelPacketCounter->setObjectName("LabelPacketCounter");
  left->addWidget(LabelPacketCounter);
  PanelErrorCRC = new QWidget(Panel1);
  PanelErrorCRC->setObjectName("PanelErrorCRC");
  auto* crc = new QVBoxLayout(PanelErrorCRC);
  crc->addWidget(new QLabel(foundation::U("Ошибок CRC"), PanelErrorCRC));
  LabelErrorCRC = new QLabel("0", PanelErrorCRC);
  LabelErrorCRC->setObjectName("LabelErrorCRC");
  crc->addWidget(LabelErrorCRC);
  left->addWidget(PanelErrorCRC);
  left->addStretch();
  middle->addWidget(Panel1);

  auto* right = new QVBoxLayout();
  middle->addLayout(right, 1);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  right->addWidget(PageControl1, 1);
  // Tabs stand in the order of these calls. Later code hides a page instead of removing it, so the
  // page pointers and indexes stay usable.
  auto page = [this](const char* name, const char* caption) {
    auto* w = new QWidget(PageControl1);
    w->setObjectName(name);
    PageControl1->addTab(w, foundation::U(caption));
    return w;
  };
  TabSheetState = page("TabSheetState", "Состояние");
  TabSheetPackets = page("TabSheetPackets", "Прием пакетов");
  TabSheetTdve = page("TabSheetTdve", "Настройка ТДВ-Э");
  TabSheetFnvPk = page("TabSheetFnvPk", "Настройка ФНВ-ПК-RF");
  TabSheetSend = page("TabSheetSend", "Послать радиопакет");
  TabSheetNet = page("TabSheetNet", "Радиосеть");

  auto* state = new QVBoxLayout(TabSheetState);
  // Text i belongs to indicator i. ShowTdveState later replaces the texts of 0 and 2; the others
  // keep theirs and change colour alone.
  const char* const state_texts[8] = {"Крышка блока закрыта",
                                      "Не получен байт из приемного буфера",
                                      "Внешний тампер замкнут",
                                      "Есть байты в приемнике",
                                      "Есть байты в передатчике",
                                      "Принимался пакет с ошибочной CRC",
                                      "Радиоинтерфейс инициализирован",
                                      "Переполнен буфер приемника  (утерян пакет)"};
  for (int i = 0; i < 8; ++i) {
    StateBits[i] = new QLabel(foundation::U(state_texts[i]), TabSheetState);
    StateBits[i]->setObjectName(i == 0 ? "LabelTamperKont" : i == 2 ? "LabelTamperEx" : QString("LabelState%1").arg(i));
    // Without this a label does not paint its background, and the colour set by ShowTdveState
    // would not be seen.
    StateBits[i]->setAutoFillBackground(true);
    state->addWidget(StateBits[i]);
  }
  state->addStretch();

  auto* packets = new QHBoxLayout(TabSheetPackets);
  // Both real headers are hidden, so row 0 carries the titles and rows 1..100 the packets. Row
  // numbers of receive_ are used directly as grid rows.
  StringGrid1 = new QTableWidget(101, 7, TabSheetPackets);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->hide();
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A double-click on a packet opens it in a packet viewer.
  connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ViewPacketAtRow(row); });
  packets->addWidget(StringGrid1, 1);
  PanelDevice = new QWidget(TabSheetPackets);
  PanelDevice->setObjectName("PanelDevice");
  PanelDevice->hide();
  packets->addWidget(PanelDevice);
  PanelTasks = new QWidget(TabSheetPackets);
  PanelTasks->setObjectName("PanelTasks");
  PanelTasks->setFixedWidth(180);
  packets->addWidget(PanelTasks);

  PanelGraph = new QWidget(this);
  PanelGraph->setObjectName("PanelGraph");
  PanelGraph->setFixedHeight(187);
  right->addWidget(PanelGraph);

  auto* status = new QHBoxLayout();
  for (size_t i = 0; i < StatusBar1.size(); ++i) {
    StatusBar1[i] = new QLabel(this);
    StatusBar1[i]->setObjectName(QString("StatusBar1_%1").arg(i));
    // Cell 3 takes the free width; the messages of the send path appear there.
    status->addWidget(StatusBar1[i], i == 3 ? 1 : 0);
  }
  top->addLayout(status);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  Timer2 = new QTimer(this);
  Timer2->setInterval(3000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { tasks_.Timer2Tick(); });
  connect(SpeedButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The check is set before the caller connects anything, so the starting state raises no handler.
QAction* TGpnE::AddCheck(QMenu* menu, const char* name, const char* caption, bool checked) {
  QAction* a = menu->addAction(foundation::U(caption));
  a->setObjectName(name);
  a->setCheckable(true);
  a->setChecked(checked);
  return a;
}

void TGpnE::BuildMenus() {
  mFile = MainMenu1->addMenu(foundation::U("&Файл"));
  mFile->setObjectName("mFile");
  QAction* save = mFile->addAction(foundation::U("Записать в файл..."));
  save->setObjectName("mSaveToFile");
  connect(save, &QAction::triggered, this, [this] { mSaveToFileClick(); });
  QAction* open = mFile->addAction(foundation::U("Открыть файл..."));
  open->setObjectName("mOpenFile");
  connect(open, &QAction::triggered, this, [this] { mOpenFileClick(); });
  mFile->addSeparator();
  QAction* exit = mFile->addAction(foundation::U("Выход"));
  exit->setObjectName("mExit");
  connect(exit, &QAction::triggered, this, &QDialog::reject);

  mView = MainMenu1->addMenu(foundation::U("Просмотр"));
  mView->setObjectName("mView");
  mPanelTasks = AddCheck(mView, "mPanelTasks", "Панель заданий", true);
  mPanelGraph = AddCheck(mView, "mPanelGraph", "График", true);
  // toggled also follows setChecked, so the panels react to stored settings as well as to clicks.
  connect(mPanelTasks, &QAction::toggled, PanelTasks, &QWidget::setVisible);
  connect(mPanelGraph, &QAction::toggled, PanelGraph, &QWidget::setVisible);

  mSettings = MainMenu1->addMenu(foundation::U("&Настройки"));
  mSettings->setObjectName("mSettings");
  mNewPacket = AddCheck(mSettings, "mNewPacket", "Перемещать указатель на последний пакет", true);
  mLog = AddCheck(mSettings, "mLog", "Вести журнал принимаемых пакетов", false);
  mSendEND = AddCheck(mSettings, "mSendEND", "Отвечать на служебный пакет закрывающим пакетом", false);
  mBeep = AddCheck(mSettings, "mBeep", "Звук при приеме пакета", false);
  mAutoWindow = AddCheck(mSettings, "mAutoWindow", "Автоматически открывать дополнительные окна", false);
  mClearLogOnStart = AddCheck(mSettings, "mClearLogOnStart", "Очищать журнал при запуске программы", true);
  mEnableRetrans = AddCheck(mSettings, "mEnableRetrans", "Принимать радиопакеты от ретрансляторов", true);
  mSettings->addSeparator();
  mFr1 = AddCheck(mSettings, "mFr1", "Частота просыпания 1 (439.00 мГц)", true);
  mFr2 = AddCheck(mSettings, "mFr2", "Частота просыпания 2  (434.32 мГц)", false);
  // A click flips the item's own check first, so clicking the chosen frequency again would clear
  // it. Setting both items leaves exactly one of the pair checked.
  connect(mFr1, &QAction::triggered, this, [this] {
    mFr1->setChecked(true);
    mFr2->setChecked(false);
  });
  connect(mFr2, &QAction::triggered, this, [this] {
    mFr2->setChecked(true);
    mFr1->setChecked(false);
  });
  mSettings->addSeparator();
  auto item = [this](QMenu* menu, const char* name, const char* caption, void (TGpnE::*run)()) {
    QAction* a = menu->addAction(foundation::U(caption));
    a->setObjectName(name);
    // The member pointer is copied into the handler, since the helper's arguments are gone by the
    // time the item is clicked.
    connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
    return a;
  };
  item(mSettings, "mPassword", "Пароль...", &TGpnE::mPasswordClick);
  item(mSettings, "pmNaladchik", "Фамилия наладчика...", &TGpnE::pmNaladchikClick);
  item(mSettings, "pmPassFTP", "Пароль FTP...", &TGpnE::pmPassFTPClick);
  item(mSettings, "mPeriod", "Период опроса...", &TGpnE::mPeriodClick);
  mTdveList = item(mSettings, "mTdveList", "Дополнительные приёмники ТДВ-Э...", &TGpnE::mTdveListClick);
  mOprosTdve = AddCheck(mSettings, "mOprosTdve", "Выполнять опрос дополнительных приёмников ТДВ-Э", false);
  // Uses triggered, not toggled: FormCreate sets the check before receivers_ exists and starts the
  // polling itself later.
  connect(mOprosTdve, &QAction::triggered, this, [this] { mOprosTdveClick(); });
  mNeedRetrans = AddCheck(mSettings, "mNeedRetrans", "Доступ через ретранслятор", false);
  QAction* radio_server_item = mSettings->addAction(foundation::U("Сервер радиопакетов..."));
  radio_server_item->setObjectName("mRadioServer");
  connect(radio_server_item, &QAction::triggered, this, [this] {
    // The server is created in FormCreate, after this menu.
    if (server_) server_->OpenSettings(0);
  });

  mRun = MainMenu1->addMenu(foundation::U("&Выполнить"));
  mRun->setObjectName("mRun");
  item(mRun, "mRtrAskRadio", "Настройка радиоинтерфейса", &TGpnE::mRtrAskRadioClick);
  item(mRun, "mStatRF", "Статистика по радиопакетам в ТДВ-Э", &TGpnE::mStatRFClick);
  mShowSend = AddCheck(mRun, "mShowSend", "Послать радиопакет", false);
  connect(mShowSend, &QAction::triggered, this, [this] { mShowSendClick(); });

  mJournal = MainMenu1->addMenu(foundation::U("&Журнал"));
  mJournal->setObjectName("mJournal");
  QAction* view = mJournal->addAction(foundation::U("Просмотр журнала"));
  view->setObjectName("mLogView");
  connect(view, &QAction::triggered, this,
          [this] { log_->show(this, "Журнал ТДВ-К и принятых пакетов ..."); });
  QAction* clear = mJournal->addAction(foundation::U("Очистить журнал"));
  clear->setObjectName("mLogClear");
  connect(clear, &QAction::triggered, this, [this] { log_->clear(); });
  // Follows setChecked too, so restoring or forcing the check in FormCreate switches the journal
  // with it.
  connect(mLog, &QAction::toggled, this, [this](bool on) { log_->enable(on); });

  StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
  QAction* clear_grid = new QAction(foundation::U("Очистить таблицу"), StringGrid1);
  clear_grid->setObjectName("mSGClear");
  StringGrid1->addAction(clear_grid);
  connect(clear_grid, &QAction::triggered, this, [this] { mSGClearClick(); });
}

// Works in a fixed order: settings into the widgets, callbacks into the send path, task queue and
// receive path, then the server, the receivers and at last the timers. Thus the first packet or
// timer tick meets complete wiring. New callbacks belong before StartMain.
void TGpnE::FormCreate() {
  // Timer1 ticks every 100 ms, so 30 ticks make 3 s.
  send_path_.busy_countdown = 30;
  if (ini_) {
    foundation::LoadForm(*ini_, this);
    settings_.Load(*ini_);
  }
  mNewPacket->setChecked(settings_.new_packet);
  mLog->setChecked(settings_.log);
  mBeep->setChecked(settings_.beep);
  mSendEND->setChecked(settings_.send_end);
  mAutoWindow->setChecked(settings_.auto_window);
  mClearLogOnStart->setChecked(settings_.clear_log_on_start);
  if (settings_.clear_log_on_start) log_->clear();
  mFr1->setChecked(settings_.fr1);
  // Only the first item's state is stored; the second is its opposite.
  mFr2->setChecked(!settings_.fr1);
  mOprosTdve->setChecked(settings_.opros_tdve);
  mNeedRetrans->setChecked(settings_.need_retrans);
  mPanelTasks->setChecked(settings_.panel_tasks);
  mPanelGraph->setChecked(settings_.panel_graph);
  // toggled fires on a change alone, so a setting equal to the menu's starting state would not
  // reach the panel without these calls.
  PanelTasks->setVisible(settings_.panel_tasks);
  PanelGraph->setVisible(settings_.panel_graph);
  // A stored width of 0 leaves the default. Column 0 is left out because its width is measured
  // from the font below, with room for a row number and its marker.
  for (int c = 1; c < 6; ++c)
    if (settings_.col_width[c] > 0) StringGrid1->setColumnWidth(c, settings_.col_width[c]);
  StringGrid1->setColumnWidth(0, StringGrid1->fontMetrics().horizontalAdvance("   99>>  "));

  if (IsServiceCopy()) {
    mJournal->menuAction()->setVisible(true);
  } else {
    // Unchecking runs the toggled handler and so passes false to the journal, which a stored
    // setting may have switched on a moment ago. FormClose then stores the setting as off.
    mLog->setChecked(false);
    mJournal->menuAction()->setVisible(false);
  }
  if (mLog->isChecked()) log_->enable(true);

  // The send path and the task queue of this window.
  send_path_.line_address = bench_.line_address();
  // Copied once from bench_, so Identify has to have run before FormCreate.
  send_path_.firmware_major = bench_.firmware_major();
  send_path_.first_wake_frequency = settings_.fr1;
  send_path_.password = settings_.password;
  send_path_.send_color = static_cast<uint32_t>(settings_.send_packet_color);
  // Without a site the index is -1, which the cast alone would turn into 255; source 0 is used
  // instead.
  send_path_.default_source = static_cast<uint8_t>(site_index_ < 0 ? 0 : site_index_);
  send_path_.FindReceiver = [this](uint8_t source) -> radio::TdveSender* {
    // Looked up at the time of the call: receivers_ is made further down and stays null when there
    // is no receiver host.
    return receivers_ ? receivers_->FindReceiver(source) : nullptr;
  };
  send_path_.FindClient = [this](std::string_view name) -> radio::RadioClientSender* {
    return receivers_ ? receivers_->FindClient(name) : nullptr;
  };
  send_path_.ShowStatus = [this](const std::string& text) { StatusBar1[3]->setText(foundation::U(text)); };
  send_path_.LogLine = [this](const std::string& text) {
    if (log_->on()) log_->write_text(text);
  };
  // Blocks the calling thread. If a send started by a Timer2 tick sleeps, the window handles no
  // events meanwhile.
  send_path_.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  tasks_.password = settings_.password;
  tasks_.auto_delete_done = settings_.auto_delete_task;
  tasks_.auto_delete_after_3min = settings_.auto_del_3min;
  tasks_.Tick = &GpnETick;
  tasks_.SendPacket = [this](const TTDVE& route, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR& r) {
    return send_path_.SendPacket(route, p, n, r);
  };
  tasks_.DefaultSendInfo = [this] { return send_path_.DefaultSendInfo(); };
  tasks_.ShowPacketsPage = [this] { PageControl1->setCurrentWidget(TabSheetPackets); };
  tasks_.ChooseRetransmitter = [this](const radio::RETRANS_ADDR& r) { return ChooseRetransmitter(r); };
  // An empty optional means the dialog was cancelled, which keeps it apart from an empty text
  // confirmed with OK.
  tasks_.AskPassword = [](const std::string& current) -> std::optional<std::string> {
    DialogRequest request;
    request.kind = "input";
    request.caption = "Введите восемь символов!";
    request.text = "Ошибка длины пароля";
    request.value = current;
    const DialogAnswer answer = foundation::RunDialog(request);
    if (answer.button != IDOK) return std::nullopt;
    return answer.value;
  };

  // The receive path.
  receive_.store_path = packets_path_;
  // The position in this list equals the site index. Names are copied, so later changes of the
  // site table do not show here.
  for (int i = 0; i < SiteCount; ++i) receive_.site_names.push_back(SiteRecords[i].Name);
  receive_.password = settings_.password;
  receive_.tasks = &tasks_;
  receive_.sender = &send_path_;
  // The connections that follow such flags report later changes only, so the starting values are
  // taken from the menu here.
  receive_.enable_retrans = mEnableRetrans->isChecked();
  receive_.send_end = mSendEND->isChecked();
  receive_.LogPacket = [this](const BUFFER_PACKET& p) {
    // Both the menu check and the journal's own state must allow it.
    if (!mLog->isChecked() || !log_->on()) return;
    log_->write_text(" Принят пакет длиной: " + std::to_string(p.Length()) + " Уровень: " +
                     std::to_string(p.Info.Level) + " (" + radio::RssiToText(p.Info.Level, true) + ") от " +
                     radio::PacketSourceText(p.Info, receive_.site_names));
    log_->write_in_bytes(p.Packet, p.Bytes().size());
  };
  connect(mEnableRetrans, &QAction::toggled, this, [this](bool on) { receive_.enable_retrans = on; });
  answers_.send_end = receive_.send_end;
  // Wall-clock milliseconds, unlike GpnETick: the value can jump when the system time is set.
  answers_.NowMs = [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
  receive_.windows.TaskAnswer = [this](const BUFFER_PACKET& p, bool, const radio::RETRANS_ADDR& via) {
    answers_.OnPacket(p, via);
  };
  // One menu item feeds two flags, which have to agree, so they are set together.
  connect(mSendEND, &QAction::toggled, this, [this](bool on) { receive_.send_end = answers_.send_end = on; });
  CheckBoxFilter->setChecked(settings_.filter);
  EditFilter1->setText(QString::number(settings_.filter1));
  EditFilter2->setText(QString::number(settings_.filter2));
  // The three setters above raise ReadFilter only where they change a value, and an early call
  // still sees the old state of the other fields. This last call takes all three as loaded.
  ReadFilter();

  // The radio packet server: other copies hear what this one hears.
  server_ = std::make_unique<radio_server_ui::WorkbenchServer>(
      this, ini_, program_folder_, [this](const std::string& block) { send_path_.HandleServerSendLine(block); });
  receive_.ServerRunning = [this] { return server_ && server_->Running(); };
  receive_.SendToAll = [this](const std::string& line) { server_->SendToAll(line); };

  InstallViewerCommands();

  // The receivers, through the seam their threads plug into.
  receivers_ = radio::MakeReceiverHost();
  PanelErrorCRC->setVisible(settings_.error_crc);
  if (receivers_) {
    radio::MainReceiverSetup setup;
    setup.site_index = site_index_;
    setup.site_name = GpnESiteName(site_index_).substr(0, 40);
    setup.line_address = bench_.line_address();
    setup.connection = bench_.connection();
    // Borrowed by the receiver side, which pushes while TakePackets pops; the destructor therefore
    // stops the receivers before ring_ dies.
    setup.ring = &ring_;
    setup.quality = bench_.quality();
    setup.count_crc_errors = settings_.error_crc;
    // Taken once at the start; a period entered later in mPeriodClick does not reach receivers
    // already running.
    setup.poll_period_ms = settings_.period;
    // Queued because the notice can come from a receiver thread and widgets may be touched only in
    // the window's thread. With this as context, Qt drops calls still pending when the window is
    // destroyed.
    setup.packets_ready = [this] { QMetaObject::invokeMethod(this, [this] { TakePackets(); }, Qt::QueuedConnection); };
    setup.server_notice = [this](const std::string& text) {
      // The text is captured by value, since the caller's string may be gone when the queued call
      // runs. server_ is tested at that moment.
      QMetaObject::invokeMethod(this, [this, text] { if (server_) server_->ShowNotice(text); }, Qt::QueuedConnection);
    };
    receivers_->StartMain(setup);
    if (settings_.opros_tdve) StartListPolling();
  } else {
    StatusBar1[3]->setText(foundation::U("Приемники радиопакетов не подключены"));
  }
  // Hides the setup page of the other device, so one of the two remains.
  if (bench_.fnv_pk_rf()) {
    SetPageVisible(TabSheetTdve, false);
  } else {
    SetPageVisible(TabSheetFnvPk, false);
  }
  // Creates the titles and the items of column 0, which TakePackets dereferences without a test.
  FormResize();
  Timer1->start();
  Timer2->start();
}

void TGpnE::SetPageVisible(QWidget* page, bool visible) {
  PageControl1->setTabVisible(PageControl1->indexOf(page), visible);
}

// Does nothing without a receiver host or an ini. The plan is built from the ini on each call, so
// changes to the receiver list count from the next call.
void TGpnE::StartListPolling() {
  if (!receivers_ || !ini_) return;
  std::vector<std::string> names;
  for (int i = 0; i < SiteCount; ++i) names.push_back(SiteRecords[i].Name);
  const auto plan = radio::PlanTdveReceivers(*ini_, GpnESiteName(site_index_), bench_.line_address(), names);
  receivers_->StartListPolling(plan, radio::PlanRadioClients(*ini_));
}

// Copies the filter fields into receive_, where a packet is judged. atoi takes leading digits, so
// "12a" counts as 12, and an empty or wordy field as 0. The validator set in BuildForm keeps out
// signs, * and /.
void TGpnE::ReadFilter() {
  receive_.filter_on = CheckBoxFilter->isChecked();
  receive_.filter_year = std::atoi(EditFilter1->text().toStdString().c_str());
  receive_.filter_number = std::atoi(EditFilter2->text().toStdString().c_str());
}

void TGpnE::ViewPacketAtRow(int row) {
  // Row 0 holds the titles.
  if (row <= 0 || row >= radio::RadioReceivePath::kRows) return;
  const radio::ReceivedRow& at = receive_.row(row);
  // An empty packet marks a row that holds nothing to view.
  if (at.packet.Length() == 0) return;
  TFormViewPacket* viewer = radio_viewer_ui::ShowPacketViewer(this, at.packet, settings_.password);
  // The viewer is given the packet and password alone; time and level are texts of the grid row,
  // so they are filled in afterwards.
  viewer->LabelTime->setText(foundation::U(at.cells[1]));
  viewer->LabelLevel->setText(foundation::U(at.cells[2]));
}

void TGpnE::ShowRow(int row) {
  const auto& cells = receive_.row(row).cells;
  // The grid owns its items and setItem deletes the one it replaces, so a pointer taken earlier
  // from item() is invalid after this.
  for (int c = 0; c < 7; ++c) StringGrid1->setItem(row, c, new QTableWidgetItem(foundation::U(cells[c])));
}

// Runs in the window's thread and empties the ring completely, so one call may serve several
// notices and a later one may find nothing. That is harmless: it just refreshes the counter.
void TGpnE::TakePackets() {
  BUFFER_PACKET packet;
  while (ring_.Pop(packet)) {
    // Read before ReceivePacket moves on, because the former current row has to lose its marker
    // and get its plain number back. It is 0 before the first packet, when there is no such row.
    const int before = receive_.current_row();
    // A packet that is turned down gets no row in the grid.
    if (!receive_.ReceivePacket(packet, radio::LocalTDateTimeNow())) continue;
    if (before > 0) StringGrid1->item(before, 0)->setText(QString::number(before));
    ShowRow(receive_.current_row());
    if (mNewPacket->isChecked()) StringGrid1->setCurrentCell(receive_.current_row(), 0);
  }
  LabelPacketCounter->setText(QString::number(receive_.received_count()));
}

void TGpnE::Timer1Timer() {
  // Sending waits until 30 ticks were spent off the state page.
  if (send_path_.busy_countdown > 0 && PageControl1->currentWidget() != TabSheetState) --send_path_.busy_countdown;
  // Replaces the quality text taken from bench_ in the constructor; without a receiver host that
  // first text stays.
  if (receivers_) StatusBar1[2]->setText(foundation::U(
      "Качество РУФ обмена : " + std::to_string(static_cast<int>(receivers_->MainQuality())) + " %"));
}

// Rewrites the titles and the row numbers. Besides showing them, it guarantees that column 0 has
// items, on which TakePackets and ReplayPackets rely.
void TGpnE::FormResize() {
  const char* const titles[] = {"№", "Время", "Уровень", "ID", " Данные", " Пров.", "Приемник"};
  for (int c = 0; c < 7; ++c) StringGrid1->setItem(0, c, new QTableWidgetItem(foundation::U(titles[c])));
  for (int r = 1; r < StringGrid1->rowCount(); ++r)
    StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
}

void TGpnE::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FormResize();
}

// Asks for a block number with the dialog's own retransmitter panel hidden, as the number asked
// for is the retransmitter itself. Cancel gives an empty optional, not a zero address.
std::optional<radio::RETRANS_ADDR> TGpnE::ChooseRetransmitter(const radio::RETRANS_ADDR& current) {
  TAskId dialog(this);
  dialog.setWindowTitle(foundation::U("Выберите ретранслятор"));
  dialog.SetBlockId(current.Id.Value());
  dialog.PanelRetrans->hide();
  if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return radio::MakeRetransAddr(dialog.GetBlockId().Value(), 0);
}

// Supplies the dialogs for a task built elsewhere: radio::AddTaskFromPacket decides which to ask,
// and each answers with an empty optional on cancel. The callbacks are used during this call, so
// the local struct suffices.
int TGpnE::AddTaskFromPacket(const TTDVE& route, std::span<const uint8_t> packet,
                             const radio::RETRANS_ADDR& retrans) {
  radio::TaskFromPacketDialogs dialogs;
  dialogs.AskNewId = [this](uint32_t proposed,
                            const radio::RETRANS_ADDR& r) -> std::optional<radio::TaskIdChoice> {
    TAskId dialog(this);
    dialog.SetBlockId(proposed);
    dialog.FrameRetrans1->SetRetransAddr(r);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    return radio::TaskIdChoice{dialog.GetBlockId().Value(), dialog.FrameRetrans1->GetRetransAddr()};
  };
  dialogs.AskParams = [this](std::span<const uint8_t> p, const std::string& password,
                             const radio::RETRANS_ADDR& r) -> std::optional<radio::TaskParamsChoice> {
    TTdvkPar dialog(this);
    dialog.SetParams(p, password);
    dialog.SetRetransAddr(r);
    if (foundation::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
    radio::TaskParamsChoice choice;
    // GetParams is handed a buffer of exactly 20 bytes that starts as the packet: a 12-byte packet
    // leaves 8 zeros at the end, a longer one is cut.
    choice.params.assign(p.begin(), p.begin() + std::min<size_t>(p.size(), 20));
    choice.params.resize(20, 0);
    dialog.GetParams(choice.params, choice.password);
    choice.retrans = dialog.GetRetransAddr();
    return choice;
  };
  return radio::AddTaskFromPacket(tasks_, route, packet, retrans, dialogs);
}

void TGpnE::mTdveListClick() {
  TTdveLst list(this, ini_);
  foundation::ExecModal(list);
}

void TGpnE::mPasswordClick() {
  std::string text = settings_.password;
  if (InputString("Пароль", text, 0, false, false) != IDOK) return;
  settings_.password = text;
  // Each path holds its own copy, filled in FormCreate. All have to change together, or sending,
  // tasks and receiving would work with different passwords.
  send_path_.password = tasks_.password = receive_.password = text;
}

void TGpnE::pmNaladchikClick() {
  std::string text = settings_.naladchik;
  if (InputStringWithPrompt("Фамилия", "Введите фамилию наладчика...", text, 400, 0, false, false) != IDOK) return;
  settings_.naladchik = text;
}

void TGpnE::pmPassFTPClick() {
  // Starts empty, so the stored password is not put into the input box.
  std::string text;
  if (InputStringWithPrompt("FTP ormix", "Введите пароль доступа...", text, 400, 0, false, true) != IDOK) return;
  settings_.ftp_password = text;
}

void TGpnE::mPeriodClick() {
  std::string text = std::to_string(settings_.period);
  if (InputStringWithPrompt("Период опроса", "Введите значение в миллисекундах (50...1000)", text, 400, 4, true,
                            false) != IDOK)
    return;
  const int value = std::atoi(text.c_str());
  // 50 and 1000 themselves are accepted; 20, or a text without digits, leaves the old period.
  if (value >= 50 && value <= 1000) settings_.period = value;
}

void TGpnE::mRtrAskRadioClick() {
  // Queues a request and returns; the Timer2 tick works on the queue.
  tasks_.QueueRetransParamsRequest(send_path_.DefaultSendInfo(), radio::ClearRetransAddr());
}

void TGpnE::mOprosTdveClick() {
  settings_.opros_tdve = mOprosTdve->isChecked();
  // Checking starts the polling at once, while unchecking changes just the setting.
  if (settings_.opros_tdve) StartListPolling();
}

void TGpnE::mShowSendClick() { SetPageVisible(TabSheetSend, mShowSend->isChecked()); }

namespace {
int GpnEBox(const std::string& text, const std::string& caption, unsigned flags) {
  DialogRequest box;
  box.caption = caption;
  box.text = text;
  box.flags = flags;
  return foundation::RunDialog(box).button;
}
}  // namespace

void TGpnE::mSaveToFileClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = "Файлы радиопакетов (*.rpk)|*.rpk";
  ask.value = "rpk";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  // The packets come from the store file, not from the rows of the grid.
  if (radio::SavePacketFile(packets_path_, chosen.value) == radio::PacketSaveResult::kCreateFailed)
    GpnEBox("Не удается создать файл...", chosen.value, MB_OK | MB_ICONERROR);
}

void TGpnE::mOpenFileClick() {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = "Файлы радиопакетов (*.rpk)|*.rpk|Файлы данных (*.dat)|*.dat";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return;
  ReplayPackets(chosen.value);
}

// Plays a file back through the receive path. An rpk file fills the grid with its own time stamps;
// other data is only dispatched and then becomes the current store. A file that does not open
// changes nothing.
void TGpnE::ReplayPackets(const std::string& path) {
  radio::OpenedPacketFile file;
  const radio::PacketOpenResult result = radio::OpenPacketFile(path, file);
  if (result != radio::PacketOpenResult::kOpened) {
    GpnEBox(radio::PacketOpenErrorText(result), path, MB_OK | MB_ICONERROR);
    return;
  }
  if (!file.rpk) {
    // Raw records go to the open windows only; the file then becomes the
    // current packet store.
    for (const auto& p : file.packets) receive_.DispatchPacket(p.packet, false, radio::ClearRetransAddr());
    std::string bytes;
    // The store is replaced only after the whole file has been read, so a failed read leaves it as
    // it was.
    if (sys::ReadWholeFile(path, bytes)) sys::WriteFileAtomically(packets_path_, bytes);
    return;
  }
  // The loop below handles window events, so without this a menu click could start a second replay
  // inside the first.
  for (QMenu* menu : {mFile, mView, mSettings, mRun, mJournal}) menu->setEnabled(false);
  for (const auto& p : file.packets) {
    // Read anew on each turn, since processEvents can let TakePackets run and move the current
    // row.
    const int before = receive_.current_row();
    if (receive_.ReceivePacket(p.packet, p.time, false)) {
      if (before > 0) StringGrid1->item(before, 0)->setText(QString::number(before));
      ShowRow(receive_.current_row());
    }
    // Keeps the window painting during a long file.
    QCoreApplication::processEvents();
  }
  LabelPacketCounter->setText(QString::number(receive_.received_count()));
  for (QMenu* menu : {mFile, mView, mSettings, mRun, mJournal}) menu->setEnabled(true);
}

// Reads the block's counters over the line that its receiver polls, so that receiver is paused
// first. If it cannot be paused the read is refused; without a receiver host there is nothing to
// pause.
void TGpnE::mStatRFClick() {
  radio::TdveSender* paused = nullptr;
  if (receivers_) {
    paused = send_path_.PauseReceiverOf(send_path_.DefaultSendInfo());
    if (!paused) {
      GpnEBox("Нет доступа к потоку...", "ВНИМАНИЕ", MB_OK | MB_ICONWARNING);
      return;
    }
  }
  const auto stats = radio::ReadRadioStatistics(bench_);
  // Comes before the test for a failed read, or the early return would leave the receiver paused.
  if (paused) paused->SetPauseRequest(false);
  if (!stats) {
    StatusBar1[0]->setText(foundation::U("Не удается прочитать данные ..."));
    return;
  }
  GpnEBox(radio::RadioStatisticsText(stats->good, stats->bad_crc, stats->lost),
          "Статистика радиоприема в блоке ТДВ-Э", MB_OK | MB_ICONINFORMATION);
}

// Rows of receive_ and of the grid have to be emptied together, because ViewPacketAtRow takes a
// grid row as an index into receive_. Titles and row numbers stay.
void TGpnE::mSGClearClick() {
  receive_.ClearRows();
  for (int r = 1; r < StringGrid1->rowCount(); ++r) {
    StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    for (int c = 1; c < 7; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem());
  }
  StringGrid1->setCurrentCell(1, 0);
}

// Shows the indicators derived from a state byte: green for lit, grey for the rest.
void TGpnE::ShowTdveState(uint8_t state) {
  const auto view = radio::TdveStateIndicators(state);
  for (int i = 0; i < 8; ++i) {
    QPalette palette = StateBits[i]->palette();
    palette.setColor(QPalette::Window, view.lit[i] ? QColor(0x00, 0xFF, 0x00) : QColor(0x80, 0x80, 0x80));
    StateBits[i]->setPalette(palette);
  }
  StateBits[0]->setText(foundation::U(view.tamper_cover));
  StateBits[2]->setText(foundation::U(view.tamper_external));
}

// The counterpart of FormCreate: a setting loaded into a widget there has to be read back here, or
// the user's change is lost. It is called from done or, failing that, from the destructor; closed_
// makes it run once. The timers stop first, so no tick meets the queue being cleared.
void TGpnE::FormClose() {
  closed_ = true;
  Timer1->stop();
  Timer2->stop();
  settings_.new_packet = mNewPacket->isChecked();
  settings_.log = mLog->isChecked();
  settings_.beep = mBeep->isChecked();
  settings_.send_end = mSendEND->isChecked();
  settings_.auto_window = mAutoWindow->isChecked();
  settings_.clear_log_on_start = mClearLogOnStart->isChecked();
  settings_.fr1 = mFr1->isChecked();
  settings_.opros_tdve = mOprosTdve->isChecked();
  settings_.need_retrans = mNeedRetrans->isChecked();
  settings_.panel_tasks = mPanelTasks->isChecked();
  settings_.panel_graph = mPanelGraph->isChecked();
  for (int c = 0; c < 6; ++c) settings_.col_width[c] = StringGrid1->columnWidth(c);
  settings_.filter = CheckBoxFilter->isChecked();
  // Taken as ReadFilter parsed them, so a field without a leading number is stored as 0.
  settings_.filter1 = receive_.filter_year;
  settings_.filter2 = receive_.filter_number;
  if (ini_) {
    foundation::StoreForm(*ini_, this);
    settings_.Store(*ini_);
  }
  tasks_.ClearTasks();
}

// The close button, the exit item and Escape all end in QDialog::done, so the question about
// unfinished frequency tasks stands here. Both boxes must be answered with yes; returning without
// the base call keeps the window open.
void TGpnE::done(int result) {
  if (tasks_.HasPendingFrequencyRestore()) {
    const std::string first =
        "Есть незавершенные задания по установке стандартной частоты...\nЕсли завершить программу прямо сейчас, то "
        "радиоблок(и) могут стать недоступными...\nДействительно завершить программу?...";
    DialogRequest ask;
    ask.caption = "Внимание";
    ask.text = first;
    ask.flags = MB_YESNO | MB_ICONWARNING;
    if (foundation::RunDialog(ask).button != IDYES) return;
    // Drops the three closing dots, single bytes in UTF-8, so the text ends in "программу? Вы
    // уверены?...".
    ask.text = first.substr(0, first.size() - 3) + " Вы уверены?...";
    if (foundation::RunDialog(ask).button != IDYES) return;
  }
  if (!closed_) FormClose();
  QDialog::done(result);
}

namespace radio_ui {

// Blocks until the window is closed. A call made while one is open returns Rejected and leaves the
// open window alone.
int ShowTdveWorkbench(QWidget* owner, int32_t site_index, uint8_t line_address) {
  if (GpnE) return QDialog::Rejected;
  auto form = std::make_unique<TGpnE>(owner, line_address, site_index);
  GpnE = form.get();
  const int result = foundation::ExecModal(*form);
  // Destroyed before GpnE is cleared, so a new window is refused until the old one has stopped its
  // threads and freed its members.
  form.reset();
  GpnE = nullptr;
  return result;
}

void RegisterRadio() {
  SetRadioServerTester(&radio_server_ui::TestRadioServer);
  devkit::AddLineBlockWindow(kGpnETdveKind, devkit::LineBlockCommand::kTest, &ShowTdveWorkbench);
  devkit::AddWindowOpener(kGpnETdveInstrumentType, [](QWidget* main_window, rs_device&, int32_t line) {
    // This opener knows no site, hence -1: the window then works with an empty site name and
    // source 0. The line number is cut to one byte.
    ShowTdveWorkbench(main_window, -1, static_cast<uint8_t>(line));
  });
}

}  // namespace radio_ui
