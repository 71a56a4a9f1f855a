/*
 * Builds the controller window and stands between the operator and the worker thread that talks to
 * the controller. Buttons, menus and Timer3 do not talk to the line themselves: they put numbered
 * jobs with a value byte into the worker's task queue or set its fields. Results come back through
 * Synchronize, which runs a call by way of gate_, and the handlers then copy the worker's fields
 * into labels, into the Units rows behind the grid, or on to the tab objects. BuildWindow has to
 * finish before FormCreate, which loads the stored settings, configures the worker and starts it
 * last. FormClose undoes this in a fixed order and leaves Worker empty.
 */
#include "intercom/ui/vti_form.h"

#include <algorithm>
#include <filesystem>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/process_functions.h"
#include "foundation/program_globals.h"
#include "foundation/stored_number.h"
#include "foundation/text_hex.h"
#include "foundation/ui/grid_fit.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "foundation/ui/wait_cursor.h"
#include "foundation/ui/window_params.h"
#include "foundation/ui/widget_functions.h"
#include "intercom/vti_frames.h"
#include "intercom/vti_texts.h"
#include "intercom/ui/unit_firmware_commands.h"
#include "intercom/ui/generator_command.h"
#include "intercom/ui/unit_commands_menu.h"
#include "intercom/ui/unit_tabs.h"
#include "intercom/ui/vti_server_commands.h"
#include "link/serial_log.h"
#include "services/current_connection.h"
#include "services/program_helpers.h"

// The destructor clears this pointer only when it still points at the window being destroyed, so a
// second window cannot reset the first one's entry.
TFormVti* FormVti = nullptr;

namespace {

constexpr const char* kVtiFormSection = "FormVti";

// Takes the red part from the low byte and the blue part from the third byte, the reverse of the
// usual RRGGBB reading: 255 gives pure red, 65280 gives pure green and 16711680 gives pure blue.
// The top byte is ignored.
QColor VtiFormColour(uint32_t windows_colour) {
  return QColor(static_cast<int>(windows_colour & 0xFF), static_cast<int>((windows_colour >> 8) & 0xFF),
                static_cast<int>((windows_colour >> 16) & 0xFF));
}

// Replaces the frame's whole style sheet on each call, so any other styling put on the lamp would
// be lost. The colour is a name that Qt style sheets know, such as "lime".
void VtiFormLamp(QFrame* lamp, const char* colour) {
  lamp->setStyleSheet(QString("background-color: %1; border: 1px solid gray; border-radius: 6px;").arg(colour));
}

}  // namespace

TFormVti::TFormVti(QWidget* owner, uint8_t port_number)
    : QDialog(owner),
      PortNumber(port_number),
      gate_([this](std::function<void()> call) {
        // The queued connection makes the call run in the window's own thread from its event loop,
        // whichever thread posted it. With the window as context object, Qt drops calls still
        // queued when the window is destroyed.
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
      }),
      connection_(CurrentConnection) {
  setObjectName("FormVti");
  foundation::ShowOnTaskbar(this);  // a taskbar button of its own
  Log = std::make_unique<SERIAL_LOG>(DataFolder + "Vti.log");
  Log->show_characters = 1;
  // The worker's recordings and work files go to "Audio/" of the program's
  // shared data folder, or of the program folder when that cannot be had.
  AudioFolder = GetAppDataFolder(true, "ormix", ProgramFolder);
  // The separator must be there before "Audio/" is appended, or the two names would run together
  // into one folder name.
  AddTrailingBackslash(AudioFolder);
  AudioFolder += "Audio/";
  // With the error code argument a folder that cannot be created raises no exception, and the
  // window still opens. A folder that already exists is no error either.
  std::error_code made;
  std::filesystem::create_directories(AudioFolder, made);
  // The object outlives its closing. From then on Worker is empty, which is why handlers such as
  // QueueIfIdle and ShowInformation test it first.
  setAttribute(Qt::WA_DeleteOnClose, false);
  BuildWindow();
  FormCreate();
}

// Covers a window destroyed without having been closed. After a normal close the closed_ flag
// turns this second FormClose into a no-op.
TFormVti::~TFormVti() {
  FormClose();
  if (FormVti == this) FormVti = nullptr;
}

// Creates the widgets first and the helper objects last, since each helper is handed this window.
// FormCreate relies on all of them being there, for example on Debug->TabSheetDebug.
void TFormVti::BuildWindow() {
  setWindowTitle(foundation::U("ВТИ"));
  resize(980, 560);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  root->setMenuBar(MainMenu1);
  QMenu* file = MainMenu1->addMenu(foundation::U("&Файл"));
  mExit = file->addAction(foundation::U("Выход"), this, [this] { close(); });
  mExit->setObjectName("mExit");
  QMenu* view = MainMenu1->addMenu(foundation::U("&Вид"));
  mMsg = view->addAction(foundation::U("Панель сообщений"), this, [this] { mMsgClick(); });
  mMsg->setObjectName("mMsg");
  mMsg->setCheckable(true);
  mDebugPage = view->addAction(foundation::U("Вкладка \"Отладка\""), this, [this] { mDebugPageClick(); });
  mDebugPage->setObjectName("mDebugPage");
  mDebugPage->setCheckable(true);
  QMenu* setup = MainMenu1->addMenu(foundation::U("&Настройки"));
  mTimeOut = setup->addAction(foundation::U("Таймаут обмена"), this, [this] { mTimeOutClick(); });
  mTimeOut->setObjectName("mTimeOut");
  mAttempts = setup->addAction(foundation::U("Количество попыток"), this, [this] { mAttemptsClick(); });
  mAttempts->setObjectName("mAttempts");
  mDefault = setup->addAction(foundation::U("Настройки по умолчанию"), this, [this] { mDefaultClick(); });
  mDefault->setObjectName("mDefault");
  mShortCut = setup->addAction(foundation::U("Создать ярлык окна на рабочем столе"), this, [this] { mShortCutClick(); });
  mShortCut->setObjectName("mShortCut");
  mLogMenu = MainMenu1->addMenu(foundation::U("Журнал обмена"));
  mLogMenu->setObjectName("mLogMenu");
  mLog = mLogMenu->addAction(foundation::U("Вести журнал обмена (\"Vti.log\")"), this, [this] { mLogClick(); });
  mLog->setObjectName("mLog");
  mLog->setCheckable(true);
  mViewLog = mLogMenu->addAction(foundation::U("Просмотр журнала обмена"), this,
                                 [this] { Log->show(this, "Журнал обмена с устройством ВТИ"); });
  mViewLog->setObjectName("mViewLog");
  mLogClear = mLogMenu->addAction(foundation::U("Очистить журнал обмена"), this, [this] { mLogClearClick(); });
  mLogClear->setObjectName("mLogClear");

  auto* body = new QHBoxLayout;
  body->setContentsMargins(4, 4, 4, 4);
  root->addLayout(body, 1);

  // Panel1: the buttons, the header labels, the lamp and the mode buttons.
  auto* panel1 = new QFrame(this);
  panel1->setObjectName("Panel1");
  panel1->setFixedWidth(170);
  auto* left = new QVBoxLayout(panel1);
  // Two rows: the update and close buttons, then the renew, restart and
  // stop buttons.
  auto* captioned = new QHBoxLayout;
  auto* buttons = new QHBoxLayout;
  // The row a button lands in depends on the order of the calls: while the upper row holds fewer
  // than two buttons it takes the next one, so the first two calls fill it and the later ones go
  // to the lower row. A call inserted at the front would push the close button down.
  const auto tool = [&](QToolButton*& button, const char* name, const char* text, const char* hint) {
    button = new QToolButton(panel1);
    button->setObjectName(name);
    button->setText(foundation::U(text));
    button->setToolTip(foundation::U(hint));
    (captioned->count() < 2 ? captioned : buttons)->addWidget(button);
  };
  tool(SpeedButtonUpdatePO, "SpeedButtonUpdatePO", "Обновить ПО", "Обновить ПО");
  tool(SpeedButtonClose, "SpeedButtonClose", "Закрыть", "Закрыть");
  tool(SpeedButtonRenew, "SpeedButtonRenew", "", "Обновить");
  SpeedButtonRenew->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  tool(SpeedButton1, "SpeedButton1", "", "Перезапуск ВТИ");
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  tool(SpeedButtonStop, "SpeedButtonStop", "Остановить", "Остановить");
  SpeedButtonStop->hide();
  left->addLayout(captioned);
  buttons->addStretch(1);
  left->addLayout(buttons);
  const auto label = [&](QLabel*& target, const char* name, const char* text) {
    target = new QLabel(foundation::U(text), panel1);
    target->setObjectName(name);
    left->addWidget(target);
  };
  label(LabelSN, "LabelSN", "S/N:");
  label(LabelPO, "LabelPO", "ПО:");
  label(LabelHW, "LabelHW", "HW:");
  label(LabelCnt, "LabelCnt", "Уст:");
  label(LabelMaster, "LabelMaster", "Режим:");
  label(LabelErrCnt, "LabelErrCnt", "Неисп:");
  label(LabelAudioMixer, "LabelAudioMixer", "Аудио:");
  label(LabelUM, "LabelUM", "УМ:");
  ShapeOnLine = new QFrame(panel1);
  ShapeOnLine->setObjectName("ShapeOnLine");
  ShapeOnLine->setFixedSize(14, 14);
  VtiFormLamp(ShapeOnLine, "white");
  left->addWidget(ShapeOnLine);
  const auto push = [&](QPushButton*& target, const char* name, const char* text) {
    target = new QPushButton(foundation::U(text), panel1);
    target->setObjectName(name);
    left->addWidget(target);
  };
  push(ButtonMaster, "ButtonMaster", "Мастер");
  push(ButtonSlave, "ButtonSlave", "Slave");
  push(ButtonPaOn, "ButtonPaOn", "УМ вкл");
  push(ButtonPaOff, "ButtonPaOff", "УМ ВЫКЛ");
  left->addStretch(1);
  // Wide enough for the update and close buttons side by side.
  panel1->setFixedWidth(std::max(170, left->sizeHint().width()));
  body->addWidget(panel1);

  // PanelMain: the page control with the unit list.
  auto* splitter1 = new QSplitter(Qt::Horizontal, this);
  splitter1->setObjectName("Splitter1");
  PageControl1 = new QTabWidget(splitter1);
  PageControl1->setObjectName("PageControl1");
  TabSheetLzi = new QWidget;
  TabSheetLzi->setObjectName("TabSheetLzi");
  auto* lzi = new QHBoxLayout(TabSheetLzi);
  auto* splitter2 = new QSplitter(Qt::Horizontal, TabSheetLzi);
  splitter2->setObjectName("Splitter2");
  StringGrid1 = new QTableWidget(1, 8, splitter2);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->horizontalHeader()->setObjectName("HeaderControl1");
  const char* const headers[8] = {"№", "Тип", "S/N", "Состояние", "Позиция", "Поезд", "ПУ", "Изменилось"};
  const int widths[8] = {50, 56, 70, 180, 70, 50, 32, 100};
  for (int i = 0; i < 8; ++i) {
    StringGrid1->setHorizontalHeaderItem(i, new QTableWidgetItem(foundation::U(headers[i])));
    StringGrid1->setColumnWidth(i, widths[i]);
  }
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setWordWrap(false);
  StringGrid1->verticalHeader()->setDefaultSectionSize(22);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The states whole ("Режим MASTER ОПОВЕЩЕНИЕ"): the columns grow to their
  // texts, never narrower than designed; the grid keeps the room for every
  // column beside the log.
  foundation::KeepColumnsFitted(StringGrid1);
  foundation::KeepViewWideForColumns(StringGrid1);
  // Pressing the heading of the train number column asks for job 33 with 254 as the value that
  // QueueIfIdle passes to AddTaskAt. Presses on the other headings do nothing here.
  connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionPressed, this, [this](int section) {
    if (section == 5) QueueIfIdle(33, 254);
  });
  ListBoxLog = new QListWidget(splitter2);
  ListBoxLog->setObjectName("ListBoxLog");
  // With this policy Qt builds the context menu from the widget's own actions, so the two actions
  // added below are the whole menu.
  ListBoxLog->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* log_clear = new QAction(foundation::U("Очистить"), ListBoxLog);
  log_clear->setObjectName("pmVtiLogClear");
  connect(log_clear, &QAction::triggered, ListBoxLog, &QListWidget::clear);
  auto* log_copy = new QAction(foundation::U("Копировать"), ListBoxLog);
  log_copy->setObjectName("pmVtiLogCopy");
  // Copies the whole list, not just the selected line. Each line ends with CR LF, the last one
  // too: "a" and "b" become "a\r\nb\r\n".
  connect(log_copy, &QAction::triggered, this, [this] {
    std::string text;
    for (int i = 0; i < ListBoxLog->count(); ++i) text += ListBoxLog->item(i)->text().toStdString() + "\r\n";
    CopyTextToClipboard(text);
  });
  ListBoxLog->addActions({log_clear, log_copy});
  splitter2->setStretchFactor(0, 3);
  splitter2->setStretchFactor(1, 1);
  lzi->addWidget(splitter2);
  PageControl1->addTab(TabSheetLzi, foundation::U("Список ПУ"));

  // Being a child of the splitter, the panel becomes the pane beside the page control. It stays
  // hidden until FormCreate or mMsgClick shows it according to the menu's check mark.
  PanelMsg = new QWidget(splitter1);
  PanelMsg->setObjectName("PanelMsg");
  auto* msg = new QVBoxLayout(PanelMsg);
  msg->addWidget(new QLabel(foundation::U("Панель сообщений"), PanelMsg));
  ListBoxMsg = new QListWidget(PanelMsg);
  ListBoxMsg->setObjectName("ListBoxMsg");
  ListBoxMsg->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* msg_clear = new QAction(foundation::U("Очистить"), ListBoxMsg);
  msg_clear->setObjectName("pmClearDebug");
  connect(msg_clear, &QAction::triggered, ListBoxMsg, &QListWidget::clear);
  auto* msg_copy = new QAction(foundation::U("Копировать"), ListBoxMsg);
  msg_copy->setObjectName("pmDbgCopy");
  connect(msg_copy, &QAction::triggered, this, [this] {
    std::string text;
    for (int i = 0; i < ListBoxMsg->count(); ++i) text += ListBoxMsg->item(i)->text().toStdString() + "\r\n";
    CopyTextToClipboard(text);
  });
  ListBoxMsg->addActions({msg_clear, msg_copy});
  msg->addWidget(ListBoxMsg);
  PanelMsg->hide();
  body->addWidget(splitter1, 1);

  PanelBar = new QWidget(this);
  PanelBar->setObjectName("PanelBar");
  auto* bar = new QHBoxLayout(PanelBar);
  ProgressBar1 = new QProgressBar(PanelBar);
  ProgressBar1->setObjectName("ProgressBar1");
  bar->addWidget(ProgressBar1);
  PanelBar->hide();
  root->addWidget(PanelBar);

  auto* status = new QFrame(this);
  status->setObjectName("StatusBar1");
  status->setFrameShape(QFrame::StyledPanel);
  auto* panels = new QHBoxLayout(status);
  panels->setContentsMargins(4, 1, 4, 1);
  const int panel_widths[3] = {200, 200, 100};
  for (int i = 0; i < 3; ++i) {
    StatusBar1[i] = new QLabel(status);
    StatusBar1[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusBar1[i]->setMinimumWidth(panel_widths[i]);
    panels->addWidget(StatusBar1[i], i == 2 ? 1 : 0);
  }
  root->addWidget(status);

  connect(SpeedButtonClose, &QToolButton::clicked, this, [this] { close(); });
  connect(SpeedButtonRenew, &QToolButton::clicked, this, [this] { SpeedButtonRenewClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { QueueIfIdle(8); });
  // The stop request is a flag set directly and not a queued job, because a job would wait behind
  // the very one it is meant to end.
  connect(SpeedButtonStop, &QToolButton::clicked, this, [this] {
    if (Worker) Worker->stop_request = true;
  });
  // The value byte carries the choice: job 16 with 1 asks for master and with 0 for slave, and job
  // 17 switches the amplifier on and off in the same way.
  connect(ButtonMaster, &QPushButton::clicked, this, [this] { QueueIfIdle(16, 1); });
  connect(ButtonSlave, &QPushButton::clicked, this, [this] { QueueIfIdle(16, 0); });
  connect(ButtonPaOn, &QPushButton::clicked, this, [this] { QueueIfIdle(17, 1); });
  connect(ButtonPaOff, &QPushButton::clicked, this, [this] { QueueIfIdle(17, 0); });

  Server = new VtiServerCommands(this);
  Firmware = new VtiFirmwareCommands(this);
  Settings = new VtiSettingsTab(this);
  Commands = new VtiUnitCommands(this);
  // Needs both objects: the server commands add their entries to the menu that Commands has
  // created, placed by its mStartSpeak action. It therefore cannot move above either construction.
  Server->AddToUnitMenu(Commands->PopupMenuList, Commands->mStartSpeak);

  // Only prepared here. FormCreate starts it after the worker, so no tick comes before there is a
  // task queue.
  Timer3 = new QTimer(this);
  Timer3->setObjectName("Timer3");
  Timer3->setInterval(200);
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
  Check = new VtiCheckTab(this);
  Debug = new VtiDebugTab(this);
  TestControl = new VtiTestControlTab(this);
  Sd = new VtiSdTab(this);
  Mlaw = new VtiMlawGenerator(this);
}

// Reads the settings before it creates the worker, because the worker takes the timeout in its
// constructor and the number of attempts just after. Without ParamsIni the timeout, the attempts
// and the check marks keep the values they already have.
void TFormVti::FormCreate() {
  LoadFormParams(this);
  if (ParamsIni) {
    ExchangeTimeout = static_cast<uint32_t>(
        devkit::ReadStoredTimeout(*ParamsIni, kVtiFormSection, "TimeOut", 1000, devkit::TimeoutRange{100, 5000}));
    // The bounds 1 and 50 are those the input dialog of mAttemptsClick announces, and the timeout
    // above likewise shares its 100 to 5000 with mTimeOutClick.
    ExchangeAttempts = foundation::ReadStoredBounded(*ParamsIni, kVtiFormSection, "Attempts", 5, 1, 50);
    mLog->setChecked(ParamsIni->ReadBool(kVtiFormSection, "Log", false));
    mMsg->setChecked(ParamsIni->ReadBool(kVtiFormSection, "Msg", false));
    mDebugPage->setChecked(ParamsIni->ReadBool(kVtiFormSection, "DebugPage", false));
    const int width = ParamsIni->ReadInteger(kVtiFormSection, "LogWidth", 0);
    if (width > 0) ListBoxLog->resize(width, ListBoxLog->height());
  }
  PanelMsg->setVisible(mMsg->isChecked());
  // Hiding a tab keeps its page and its index in the page control, so it can come back at the same
  // place. The index is looked up by page and does not depend on the order in which the tabs were
  // added.
  PageControl1->setTabVisible(PageControl1->indexOf(Debug->TabSheetDebug), mDebugPage->isChecked());
  // Outside a service copy a stored "Log" setting is overruled, so the log does not run while its
  // menu is out of sight. This has to come before the check mark is used to switch the log on.
  // Since FormClose stores the check mark, the setting is then saved as off unless the operator
  // turns it on again.
  if (IsServiceCopy()) {
    mLogMenu->menuAction()->setVisible(true);
  } else {
    mLog->setChecked(false);
    mLogMenu->menuAction()->setVisible(false);
  }
  if (mLog->isChecked()) Log->enable(true);

  // All fields are set before Start, while no second thread reads them yet. The worker keeps a
  // plain pointer to Log and to this window, so both must outlive it; FormClose sees to that by
  // waiting for the thread and destroying it first.
  Worker = std::make_unique<intercom::ThreadVti>(ExchangeTimeout, PortNumber);
  Worker->connection = connection_;
  Worker->window = this;
  Worker->work_dir = AudioFolder;
  Worker->log = Log.get();
  Worker->retries = ExchangeAttempts;
  // Chosen before currentChanged is connected, so selecting the first page does not itself set off
  // a rereading.
  PageControl1->setCurrentWidget(TabSheetLzi);
  ResetGrid();
  // Coming back to the unit list reads the train again.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageControl1->currentWidget() == TabSheetLzi) SpeedButtonRenewClick();
  });
  // The worker is started only after the grid has been reset, because its answers are written into
  // the same rows.
  Worker->Start();
  Timer3->start();
}

// Runs its body once, whether it is reached through done or the destructor. The timer stops first
// so that it queues nothing more, then the server commands close, then the gate, then the worker.
// The settings are saved last, when no worker call can change the window any more.
void TFormVti::FormClose() {
  if (closed_) return;
  closed_ = true;
  Timer3->stop();
  if (Server) Server->Close();
  // No synchronized call runs any more: a worker waiting in one goes on
  // and meets the termination.
  gate_.Close();
  if (Worker) {
    Worker->Terminate();
    // Blocks the window's thread until the worker has ended. Were the gate still open, the worker
    // could be waiting for this thread to run its call while this thread waits for the worker, and
    // neither would go on.
    Worker->WaitFor();
    Worker.reset();
  }
  SaveFormParams(this);
  if (Debug) Debug->Save();
  if (ParamsIni) {
    // The values go back from the members and not from the worker, which is already destroyed
    // here. The dialogs keep the two in step by setting both.
    ParamsIni->WriteInteger(kVtiFormSection, "TimeOut", static_cast<int>(ExchangeTimeout));
    ParamsIni->WriteInteger(kVtiFormSection, "Attempts", ExchangeAttempts);
    ParamsIni->WriteBool(kVtiFormSection, "Log", mLog->isChecked());
    ParamsIni->WriteBool(kVtiFormSection, "Msg", mMsg->isChecked());
    ParamsIni->WriteBool(kVtiFormSection, "DebugPage", mDebugPage->isChecked());
    ParamsIni->WriteInteger(kVtiFormSection, "LogWidth", ListBoxLog->width());
  }
}

// QDialog brings accept, reject and the closing of a visible window together in done, so the
// worker is stopped on each of these ways out before the dialog is hidden.
void TFormVti::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TFormVti::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Ctrl+Shift+L brings the exchange log menu into view where FormCreate has hidden it. The choice
  // is not stored, so a window opened later decides anew.
  if (event->key() == Qt::Key_L && (event->modifiers() & Qt::ShiftModifier) &&
      (event->modifiers() & Qt::ControlModifier)) {
    mLogMenu->menuAction()->setVisible(true);
    return;
  }
  QDialog::keyPressEvent(event);
}

// The worker's way into the window's thread. Once FormClose has closed the gate the call is not
// run, so a caller must not count on its effects during termination.
void TFormVti::Synchronize(const std::function<void()>& call) { gate_.Run(call); }

void TFormVti::PostCdpLine(const std::string& line) {
  if (Server) Server->PostCdpLine(line);
}

bool TFormVti::CdpWindowOpen() { return Server && Server->CdpWindowOpen(); }

void TFormVti::OnPlaybackState(int code) {
  if (Server) Server->OnPlaybackState(code);
}

void TFormVti::ShowRecordLevel(int level) {
  if (Server) Server->ShowRecordLevel(level);
}

// Writing and reading a panel list end in the same server method. Its last argument tells them
// apart: true after a write, false after a read.
void TFormVti::OnPanelListWritten(uint8_t address, bool ok) {
  if (Server) Server->OnPanelListDone(address, ok, true);
}

void TFormVti::OnPanelListRead(uint8_t address, bool ok) {
  if (Server) Server->OnPanelListDone(address, ok, false);
}

// Unlike Synchronize this does not wait: the lamp is repainted when the event loop gets to it, and
// the worker goes on at once. The state is copied into the call. A failed link shows red, an
// answer lime and any other state green.
void TFormVti::PostLinkState(int state) {
  QPointer<TFormVti> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, state] {
        if (!self) return;
        VtiFormLamp(self->ShapeOnLine, state == intercom::kVtiLinkFailed     ? "red"
                                       : state == intercom::kVtiLinkAnswered ? "lime"
                                                                              : "green");
      },
      Qt::QueuedConnection);
}

void TFormVti::ShowPortState(const std::string& text) { StatusBar1[0]->setText(foundation::U(text)); }
void TFormVti::ShowOperation(const std::string& text) { StatusBar1[1]->setText(foundation::U(text)); }
// Shares the third status panel with AddMessage, so whichever comes later replaces the other's
// text.
void TFormVti::ShowDetail(const std::string& text) { StatusBar1[2]->setText(foundation::U(text)); }
void TFormVti::SetCaption(const std::string& text) { setWindowTitle(foundation::U(text)); }

// The progress frame of a long job comes with the stop button; the stop
// request is cleared whenever the frame is shown or hidden, so a click
// meant for one job never ends the next.
void TFormVti::ShowProgress(int maximum) {
  if (Worker) Worker->stop_request = false;
  // A range of 0 to 0 would make Qt show an endless busy bar, so a job without steps gets no
  // progress frame at all.
  if (maximum <= 0) return HideProgress();
  SpeedButtonStop->show();
  ProgressBar1->setRange(0, maximum);
  ProgressBar1->setValue(0);
  PanelBar->show();
}

// QProgressBar ignores a value beyond its range and would stay at the previous step. Limiting it
// fills the bar instead: with a maximum of 63, position 64 is shown as 63.
void TFormVti::StepProgress(int position) { ProgressBar1->setValue(std::min(position, ProgressBar1->maximum())); }

void TFormVti::HideProgress() {
  if (Worker) Worker->stop_request = false;
  PanelBar->hide();
  SpeedButtonStop->hide();
}

void TFormVti::ShowSetupBlock(const intercom::VtiMemoryBlock& block) { Settings->ShowSetupBlock(block); }

// The header and the unit list are read afresh, so the window shows what the controller reports
// after the write and not what was typed.
void TFormVti::OnSetupWritten() { SpeedButtonRenewClick(); }

// This and the similar handlers below read the worker's fields without testing Worker, so they may
// be called only while it exists. FormClose closes the gate before it destroys the worker, which
// keeps synchronized calls within that limit.
void TFormVti::ShowSignals() { Check->ShowSignals(Worker->signal); }

void TFormVti::ShowDebugValues() { Debug->ShowDebugValues(Worker->debug_answer); }

void TFormVti::ClearDebugValues() { Debug->ClearDebugValues(); }

// One answer serves two readers: the unit commands look at it for a test result, and the debug tab
// shows it.
void TFormVti::ShowPollResult() {
  Commands->TakeTkResult(Worker->poll_copy);
  Debug->ShowPollResult(Worker->poll_copy);
}

void TFormVti::ShowTestResult(bool ok) { TestControl->ShowTestResult(Worker->test_result, ok); }

void TFormVti::ShowLevels() { TestControl->ShowLevels(Worker->levels, Worker->ok_flag, Worker->levels_write); }

void TFormVti::ShowLevelsSet() { TestControl->ShowLevelsSet(Worker->levels, Worker->ok_flag); }

void TFormVti::ShowSdCard(uint32_t sectors) { Sd->ShowSdCard(sectors); }

void TFormVti::ShowSdWritePointer(uint16_t pointer) { Sd->ShowSdWritePointer(pointer); }

void TFormVti::AddSdRecord() { Sd->AddSdRecord(Worker->record_index, Worker->sector_read); }

void TFormVti::OnSdRecordRead() { Sd->OnSdRecordRead(); }

void TFormVti::OnFsWritten(int result) { Sd->OnFsWritten(result); }

void TFormVti::OnFsRead(int result) { Sd->OnFsRead(result); }

void TFormVti::EditThreshold(uint8_t address, uint8_t value) { Commands->EditThreshold(address, value); }

void TFormVti::OnThresholdSet(uint8_t address, uint8_t value) { Commands->OnThresholdSet(address, value); }

void TFormVti::ShowRestartResult(const std::string& text) { Commands->ShowRestartResult(text); }

void TFormVti::ShowHwid(uint8_t address, uint8_t hwid, uint8_t audio) { Commands->ShowHwid(address, hwid, audio); }

void TFormVti::AddHwidLine(uint8_t address, uint8_t hwid, uint8_t audio) {
  Commands->AddHwidLine(address, hwid, audio);
}

void TFormVti::ShowVersion() { Commands->ShowVersion(); }

void TFormVti::ShowPanelVersion() { Commands->ShowPanelVersion(); }

void TFormVti::ShowSlaveSetup(uint8_t address, const intercom::VtiMemoryBlock& block) {
  Commands->ShowSlaveSetup(address, block);
}

// The list grows only while the message panel is switched on, but the status panel takes the text
// either way. An empty text adds no line and just clears the status panel. Selecting the new last
// row scrolls it into view.
void TFormVti::AddMessage(const std::string& text) {
  if (mMsg->isChecked() && !text.empty()) {
    ListBoxMsg->addItem(foundation::U(text));
    ListBoxMsg->setCurrentRow(ListBoxMsg->count() - 1);
  }
  StatusBar1[2]->setText(foundation::U(text));
}

void TFormVti::ShowRefusal(const std::string& text) { foundation::MessageBoxText(text, MB_OK | MB_ICONWARNING); }

int32_t TFormVti::ParseNumber(const std::string& text) { return intercom::VtiParseNumber(text); }

// A request is dropped, not postponed, when the worker is busy or a job with the same code is
// already waiting. The value is not compared: if the slave button is pressed while job 16 with
// value 1 still waits, the 0 is lost and the master request stands. Code 33 alone goes through
// AddTaskAt.
void TFormVti::QueueIfIdle(uint8_t code, uint8_t value) {
  if (!Worker || Worker->state != intercom::kVtiStateIdle || Worker->tasks.Contains(code)) return;
  if (code == 33)
    Worker->tasks.AddTaskAt(code, value);
  else
    Worker->tasks.AddTask(code, value);
}

// Empties five of the labels. Those for the fault count, the audio switch and the amplifier keep
// their last text until ShowInformation writes them again.
void TFormVti::ClearHeader() {
  LabelSN->setText(foundation::U("S/N: "));
  LabelPO->setText(foundation::U("ПО: "));
  LabelHW->setText(foundation::U("HW: "));
  LabelCnt->setText(foundation::U("Устр: "));
  LabelMaster->setText(foundation::U("Режим: "));
}

// Queues job 9 even while the worker is busy, unlike QueueIfIdle, since a refresh asked for during
// another job should still follow it. A waiting job 9 is not doubled. The shown train is dropped
// at once and filled again as the answers arrive.
void TFormVti::SpeedButtonRenewClick() {
  ClearHeader();
  if (Worker && !Worker->tasks.Contains(9)) Worker->tasks.AddTask(9);
  Units.UnitCount = 0;
  ResetGrid();
}

// Table row n shows entry n of Units.rows, so the table is resized first and then each row is
// drawn. Changing one without the other would shift states to the wrong units.
void TFormVti::ResetGrid() {
  Units.ResetGrid();
  StringGrid1->setRowCount(static_cast<int>(Units.rows.size()));
  for (int row = 0; row < StringGrid1->rowCount(); ++row) DrawRow(row);
  foundation::FitColumnsNow(StringGrid1);
}

// Copies one entry of Units.rows into the table and quietly ignores a row outside it, so callers
// may pass an address as it comes. Cells are created on first use and reused afterwards. Colour 0
// stands for "none" and gives white. During a remote talk row 0 is white on red whatever its own
// colour is.
void TFormVti::DrawRow(int row) {
  if (row < 0 || row >= static_cast<int>(Units.rows.size())) return;
  const intercom::VtiUnitRow& data = Units.rows[static_cast<size_t>(row)];
  const bool talk = row == 0 && remote_talk_row_;
  const QColor brush = talk ? QColor(Qt::red) : VtiFormColour(data.colour ? data.colour : intercom::kVtiWhite);
  for (int column = 0; column < 8; ++column) {
    auto* item = StringGrid1->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      StringGrid1->setItem(row, column, item);
    }
    item->setText(foundation::U(data.cells[static_cast<size_t>(column)]));
    item->setBackground(brush);
    item->setForeground(talk ? QColor(Qt::white) : QColor(Qt::black));
    item->setTextAlignment(column == 3 ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignRight | Qt::AlignBottom);
  }
  // The loop above has made sure that this cell exists. The empty icon matters as well, because it
  // removes a marker left from an earlier drawing.
  StringGrid1->item(row, 4)->setIcon(data.marker ? style()->standardIcon(QStyle::SP_DialogApplyButton) : QIcon());
}

// The flag must change before DrawRow, which reads it to choose the colours. The talk text goes
// only into the table and not into Units.rows, so closing the talk restores the real state simply
// by redrawing. Any other redraw of row 0 meanwhile also brings the state text back, though still
// on red.
void TFormVti::ShowRemoteTalkRow(bool open) {
  remote_talk_row_ = open;
  DrawRow(0);
  if (open && StringGrid1->item(0, 3)) StringGrid1->item(0, 3)->setText(foundation::U("Дистанционный разговор"));
  foundation::FitColumnsNow(StringGrid1);
}

// Shows the controller's information block and adapts the window to it. Byte 0 is the number of
// units, byte 1 the number of faulty ones, 0x5A in byte 2 means master, the serial number starts
// at byte 8, byte 11 is the hardware, and byte 15 holds both the audio switch and the amplifier
// state.
void TFormVti::ShowInformation() {
  if (!Worker) return;
  // Units keeps its own copy of the block, and the labels are filled from that copy. The result
  // tells whether the list of units has to be read again, which is requested at the end.
  const bool changed = Units.TakeInformation(Worker->info);
  const uint8_t* info = Units.Info;
  LabelMaster->setText(foundation::U(std::string("Режим: ") + (info[2] == 0x5A ? "Master" : "Slave")));
  LabelSN->setText(foundation::U("S/N: " + intercom::VtiSerialText(intercom::VtiSerialOf({info + 8, 3}))));
  // The higher part of the version comes second in the block: with 2 in byte 13 and 14 in byte 12
  // the label reads "2.14". Byte 12 alone decides about the test-control tab, so 14 shows it and
  // 13 hides it.
  LabelPO->setText(foundation::U("ПО: " + std::to_string(info[13]) + "." + std::to_string(info[12])));
  LabelHW->setText(foundation::U("HW: " + BytesToHex(info + 11, 1)));
  LabelCnt->setText(foundation::U("Устр: " + std::to_string(info[0])));
  LabelErrCnt->setText(foundation::U("Неисп: " + std::to_string(info[1])));
  LabelAudioMixer->setText(foundation::U("Аудио: " + intercom::VtiSwitchText(info[15])));
  LabelUM->setText(foundation::U("УМ: " + intercom::VtiAmplifierText(info[15])));
  Server->EnableServerMenus(info[12]);
  // What the controller's firmware and mode offer.
  PageControl1->setTabVisible(PageControl1->indexOf(TestControl->TabSheetTK), info[12] > 13);
  // The tests can be started only while the controller is master. On a slave the tab may still be
  // open, but its button panel is disabled.
  TestControl->PanelTkButtons->setEnabled(info[2] == 0x5A);
  Settings->FrameVtiSetup->OfferFirmwareControls(info[11], info[12]);
  // Job 12 gets the unit count as its value. While it waits, Timer3Timer adds no job 13, so the
  // new list is asked for first.
  if (changed) Worker->tasks.AddTask(12, info[0]);
}

// Takes one unit's state into Units and then carries out the effects reported back. The state of
// row 0 is handed over as a local copy that Units may change, and it is stored again at once, so
// it is kept even when a refresh ends the method early.
void TFormVti::ShowPanelRow(uint8_t row, const uint8_t* state4, uint8_t extra) {
  if (!Worker) return;
  uint8_t row0 = Worker->row0_state.load();
  const intercom::VtiRowEffects effects = Units.ShowPanelRow(
      row, state4, extra, row0, static_cast<bool>(CdpLink), QTime::currentTime().toString("hh:mm:ss").toStdString());
  Worker->row0_state = row0;
  // The refresh resets the whole grid, so nothing of this row is drawn and neither the dispatch
  // lines nor the recording request are acted on.
  if (effects.refresh) {
    SpeedButtonRenewClick();
    return;
  }
  const int old_rows = StringGrid1->rowCount();
  StringGrid1->setRowCount(static_cast<int>(Units.rows.size()));
  // Rows just added have no cells until they are drawn. When the table grows from 3 to 5 rows,
  // rows 3 and 4 are drawn here; when it does not grow, the loop does nothing.
  for (int r = old_rows; r < StringGrid1->rowCount(); ++r) DrawRow(r);
  DrawRow(row);
  foundation::FitColumnsNow(StringGrid1);
  for (const std::string& line : effects.dispatch_lines)
    if (CdpLink) CdpLink(line);
  // Recording starts only when the three lowest bits of the row 0 state are all set: 0x0F passes,
  // 0x05 does not. The other two tests keep repeated reports of the same talk from queuing job 18
  // again while it waits or already records.
  if (effects.want_recording && (Worker->row0_state.load() & 7) == 7 &&
      Worker->state != intercom::kVtiStateRecording && !Worker->tasks.Contains(18))
    Worker->tasks.AddTask(18);
}

// The low byte goes first and the high byte second: 0x0305 is turned into text from 5 and 3.
void TFormVti::OnPanelChanges(uint16_t word) {
  ListBoxLog->addItem(foundation::U(intercom::VtiEventText(static_cast<uint8_t>(word & 0xFF),
                                                           static_cast<uint8_t>(word >> 8))));
}

// Sets the worker's countdown for the rereading and empties the header, so the old data is not
// taken for that of the restarted controller. ShowInformation fills the labels again.
void TFormVti::OnRestarted() {
  if (Worker) Worker->reread_countdown = 1000;
  ClearHeader();
}

// The address serves directly as the row number. The unit commands receive the number too,
// together with the worker's flag on whether it was really read.
void TFormVti::ShowTrainNumber(uint8_t address, uint16_t number) {
  Units.ShowTrainNumber(address, number);
  DrawRow(address);
  if (Commands && Worker) Commands->TakeTrainNumber(address, number, Worker->train_number_read);
}

// Runs every 200 ms and keeps the unit states current, but only while the worker is idle and the
// unit list is the open page. At most one job 13 waits at a time, so a slow line cannot pile them
// up.
void TFormVti::Timer3Timer() {
  if (!Worker || Worker->state != intercom::kVtiStateIdle) return;
  if (PageControl1->currentWidget() == TabSheetLzi && !Worker->tasks.Contains(12) && !Worker->tasks.Contains(13))
    Worker->tasks.AddTask(13);
}

// Switching the panel off also discards its lines, so it starts empty when it is shown again.
void TFormVti::mMsgClick() {
  PanelMsg->setVisible(mMsg->isChecked());
  if (!mMsg->isChecked()) ListBoxMsg->clear();
}

// Both automatic modes are switched off whether the page is being shown or hidden, so periodic
// debug requests do not go on behind a hidden tab.
void TFormVti::mDebugPageClick() {
  Debug->CheckBoxAuto->setChecked(false);
  Debug->CheckBoxAutoDbg->setChecked(false);
  PageControl1->setTabVisible(PageControl1->indexOf(Debug->TabSheetDebug), mDebugPage->isChecked());
}

// The typed text is checked by VtiTimeoutEntry, which returns either a value or a refusal text.
// After a cancel or a refusal the old timeout stays. A new one goes to the member, which FormClose
// stores, and to the running worker, so no restart is needed.
void TFormVti::mTimeOutClick() {
  std::string value = std::to_string(ExchangeTimeout);
  if (InputStringWithPrompt("Таймаут", "Введите значение 100...5000 [мс]", value, 300, 0, false, false) != 1) return;
  std::string refusal;
  const std::optional<uint32_t> typed = intercom::VtiTimeoutEntry(value, &refusal);
  if (!typed) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  ExchangeTimeout = *typed;
  if (Worker) Worker->timeout_ms = ExchangeTimeout;
}

void TFormVti::mAttemptsClick() {
  std::string value = std::to_string(ExchangeAttempts);
  if (InputStringWithPrompt("Колич. попыток", "Введите значение 1...50", value, 300, 0, false, false) != 1) return;
  std::string refusal;
  const std::optional<int32_t> typed = intercom::VtiAttemptsEntry(value, &refusal);
  if (!typed) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  // Set in two places for the same reason as the timeout: the member is what gets stored, the
  // worker's copy is what the exchange uses.
  ExchangeAttempts = *typed;
  if (Worker) Worker->retries = ExchangeAttempts;
}

void TFormVti::mShortCutClick() {
  TWaitCursor wait;
  // An empty path means that the system knows no desktop folder. The link is then not attempted,
  // and the operator gets the error box just as when its creation fails.
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // The shortcut starts the program straight into this window ("-vti").
  const bool made = !desktop.isEmpty() && CreateShellLink(QCoreApplication::applicationFilePath().toStdString(),
                                                          ProgramFolder, desktop.toStdString() + "/ВТИ.lnk", "",
                                                          "-vti") == S_OK_;
  DialogRequest box;
  if (made) {
    box.caption = "Информация";
    box.text = "Ярлык \"ВТИ\" успешно создан";
    box.flags = MB_OK | MB_ICONINFORMATION;
  } else {
    box.caption = "Ошибка";
    box.text = "Ошибка создания ярлыка \"ВТИ\"";
    box.flags = MB_OK | MB_ICONERROR;
  }
  foundation::RunDialog(box);
}

// Resets the exchange values, the message panel, the log and the sound panel, and leaves the debug
// page as it is. The new values reach the settings file only when the window closes.
void TFormVti::mDefaultClick() {
  ExchangeTimeout = 300;
  ExchangeAttempts = 5;
  if (Worker) {
    Worker->timeout_ms = ExchangeTimeout;
    Worker->retries = ExchangeAttempts;
  }
  // Setting a check mark from code does not emit the triggered signal that the menu handlers are
  // connected to. That is why the panel is hidden, the list cleared and the log switched off
  // explicitly here.
  mMsg->setChecked(false);
  PanelMsg->hide();
  ListBoxMsg->clear();
  mLog->setChecked(false);
  Log->enable(false);
  if (Server && Server->mPanelSound) Server->mPanelSound->setChecked(false);
  if (Server && Server->PanelSound) Server->PanelSound->hide();
}

void TFormVti::mLogClick() { Log->enable(mLog->isChecked()); }

void TFormVti::mLogClearClick() {
  // Remembered before the log is switched off, so that a log that was off stays off after
  // clearing.
  const bool on = Log->on();
  if (on) Log->enable(false);
  // Lets events that are already pending be handled while the log is off, before its contents are
  // removed.
  QCoreApplication::processEvents();
  Log->clear();
  if (on) Log->enable(true);
}
