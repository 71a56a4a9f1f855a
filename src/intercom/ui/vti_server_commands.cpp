/*
 * Builds the menu items and panels into the form it is given and turns their clicks into numbered
 * tasks for the form's worker. A handler that starts a sound or a talk first puts settings, file
 * pointer or unit list into the worker and adds the task last, so that the worker finds its input
 * complete. SoundFile and TrainPanels are owned here and shared with the worker by pointer. The
 * dispatch link runs in its own thread and reaches this object through a gate that queues calls to
 * it. StopCdpLink takes that link down in a fixed order, and Close does so once before the object
 * goes.
 */
#include "intercom/ui/vti_server_commands.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <filesystem>

#include "foundation/secret_store.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/message_log.h"
#include "foundation/program_globals.h"
#include "foundation/stored_number.h"
#include "foundation/ui/qt_text.h"
#include "intercom/remote_talk.h"
#include "intercom/sd_job.h"
#include "intercom/talk_playback.h"
#include "intercom/ui/central_dispatch_form.h"
#include "intercom/ui/packet_stat_form.h"
#include "intercom/ui/playback_chart.h"
#include "intercom/ui/playback_forms.h"
#include "intercom/ui/remote_talk_form.h"
#include "intercom/ui/remote_talk_setup_form.h"
#include "intercom/ui/train_config_form.h"
#include "intercom/ui/vti_form.h"
#include "platform/ticks.h"

using foundation::U;

namespace {

constexpr const char* kDistSpk = "DistSpk";

// ParamsIni may be null. The fallback then stands, so callers need no check of their own.
std::string IniText(const char* key, const std::string& fallback) {
  return ParamsIni ? ParamsIni->ReadString(kDistSpk, key, fallback) : fallback;
}

// The stored number is passed on without bounds, unlike the delay and jitter below.
int IniInt(const char* key, int fallback) { return ParamsIni ? ParamsIni->ReadInteger(kDistSpk, key, fallback) : fallback; }

// The stored delay and jitter bound the talk: within what the settings
// dialog lets through, a text that is no number alone the default.
int StoredDelay(int fallback) {
  return ParamsIni ? foundation::ReadStoredBounded(*ParamsIni, kDistSpk, "Delay", fallback, 0, intercom::kLongestTalkDelay)
                   : fallback;
}
int StoredJitter() {
  return ParamsIni ? foundation::ReadStoredBounded(*ParamsIni, kDistSpk, "Jitter", 2000, 0, intercom::kLongestTalkJitter)
                   : 2000;
}

// The names are simply joined, so DataFolder has to end with its own separator. The constructor
// reads this file and Close writes it.
std::string DefaultSrv() { return DataFolder + "Default.srv"; }

}  // namespace

// The form's main menu, layout and message list are used here, so they have to be built before
// this object. The connections name this object as their context, and Qt drops them when it is
// destroyed.
VtiServerCommands::VtiServerCommands(TFormVti* form) : QObject(form), form_(form) {
  SoundFile = intercom::MakeSoundFile();
  if (ParamsIni) MLawFileName = ParamsIni->ReadString("FormVti", "MLawFile", "");
  RunModal = [](QDialog& dialog) { return dialog.exec(); };
  // The menu is found by its exact caption, ampersand included. If the caption changes, the item
  // is not created and mDistSpeakSetup stays null.
  for (QAction* menu : form->MainMenu1->actions()) {
    if (menu->menu() && menu->text() == U("&Настройки")) {
      // Stays null when the defaults item is not found; insertAction then appends the new item at
      // the end.
      QAction* before = nullptr;
      for (QAction* item : menu->menu()->actions())
        if (item->text() == U("Настройки по умолчанию")) before = item;
      mDistSpeakSetup = new QAction(U("Дистанционный разговор..."), this);
      connect(mDistSpeakSetup, &QAction::triggered, this, [this] { mDistSpeakSetupClick(); });
      menu->menu()->insertAction(before, mDistSpeakSetup);
    }
  }
  mRun = form->MainMenu1->addMenu(U("Выполнить"));
  mPlayMlaw = mRun->addAction(U("Воспроизвести звуковой файл на ВТИ ..."), this, [this] { mPlayMlawClick(); });
  mPlaySoundOnLzi = mRun->addAction(U("Воспроизвести звуковой файл на ЛЗИ ..."), this, [this] { mPlaySoundOnLziClick(); });
  // This action is created without a place in the "Выполнить" menu; AddToUnitMenu puts it into the
  // unit list's pop-up menu.
  mStartDistSpeak = new QAction(U("Начать дистанционный разговор"), this);
  mStartDistSpeak->setObjectName("mStartDistSpeak");
  // currentRow is -1 when no cell is current. The maximum makes that row 0, the leading cab's
  // controller.
  connect(mStartDistSpeak, &QAction::triggered, this,
          [this] { StartDistSpeak(std::max(form_->StringGrid1->currentRow(), 0)); });
  mStopPlayMLaw = mRun->addAction(U("Остановить воспроизведение файла"), this, [this] { mStopPlayMLawClick(); });
  QMenu* cdp = mRun->addMenu(U("Работа с сервером ЦДП"));
  mCdpStart = cdp->addAction(U("Старт"), this, [this] { StartCdpLink(); });
  mCdpStop = cdp->addAction(U("Стоп"), this, [this] { StopCdpLink(); });
  QMenu* stat = mRun->addMenu(U("Статистика пакетов"));
  mStatRx = stat->addAction(U("Приём"), this, [this] { ShowStatistic(true); });
  mStatTx = stat->addAction(U("Передача"), this, [this] { ShowStatistic(false); });
  // Offered once the controller's firmware is known to have them.
  mCdpServer = cdp->menuAction();
  mStatPackets = stat->menuAction();
  // Has to follow the two assignments above, because it uses both pointers without a check.
  EnableServerMenus(0);
  mFromServer = mRun->addAction(U("Настройка конфигурации \"От сервера\""), this, [this] { mFromServerClick(); });
  // With the error code passed in, a failed file check counts as "not there" instead of throwing
  // out of the constructor.
  std::error_code ec;
  if (std::filesystem::exists(DefaultSrv(), ec)) TrainPanels.LoadFromFile(DefaultSrv());

  PanelSound = new QWidget(form);
  PanelSound->setObjectName("PanelSound");
  auto* sound = new QHBoxLayout(PanelSound);
  BitBtnPlay500 = new QPushButton(U(" 500 Гц"), PanelSound);
  BitBtnPlay500->setToolTip(U("Проиграть частоту 500 Гц в ретрансляционную систему"));
  BitBtnNoise = new QPushButton(U(" Шум"), PanelSound);
  BitBtnNoise->setToolTip(U("Проиграть белый шум в ретрансляционную систему"));
  BitBtnPlaySdFile = new QPushButton(U("Файл"), PanelSound);
  BitBtnPlaySdFile->setToolTip(U("Проиграть звуковой файл SD уарты по номеру в ретрансляционную систему"));
  EditFileNum = new QSpinBox(PanelSound);
  // Number 0 is left out because StopSd sends it as the stop order. The upper end fits the
  // uint16_t that PlaySd takes.
  EditFileNum->setRange(1, 32767);
  EditFileNum->setValue(ParamsIni ? intercom::LoadSdFileNumber(*ParamsIni) : 1);
  BitBtnStopPlay = new QPushButton(U("Стоп"), PanelSound);
  CheckBoxSoundToRTR = new QCheckBox(U("Ретрансляционная система"), PanelSound);
  CheckBoxSoundToRTR->setChecked(true);
  CheckBoxSoundToKabina = new QCheckBox(U("Кабина"), PanelSound);
  CheckBoxSoundToKabina->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtnPlay500, BitBtnNoise, BitBtnPlaySdFile, EditFileNum,
                                                    BitBtnStopPlay, CheckBoxSoundToRTR, CheckBoxSoundToKabina})
    sound->addWidget(w);
  sound->addStretch();
  // The two test sounds go the same way as a file chosen by number, under the fixed numbers 317
  // and 316, and so obey the same output boxes.
  connect(BitBtnPlay500, &QPushButton::clicked, this, [this] { PlaySd(317); });
  connect(BitBtnNoise, &QPushButton::clicked, this, [this] { PlaySd(316); });
  connect(BitBtnPlaySdFile, &QPushButton::clicked, this,
          [this] { PlaySd(static_cast<uint16_t>(EditFileNum->value())); });
  connect(BitBtnStopPlay, &QPushButton::clicked, this, [this] { StopSd(); });
  if (auto* root = qobject_cast<QBoxLayout*>(form->layout())) root->insertWidget(1, PanelSound);

  // The level of a talk being recorded, shown only while it runs.
  PanelRec = new QWidget(form);
  PanelRec->setObjectName("PanelRec");
  auto* rec = new QHBoxLayout(PanelRec);
  ProgressBarSound = new QProgressBar(PanelRec);
  ProgressBarSound->setObjectName("ProgressBarSound");
  ProgressBarSound->setRange(0, 255);
  ProgressBarSound->setTextVisible(false);
  LabelRec = new QLabel(PanelRec);
  LabelRec->setObjectName("LabelRec");
  rec->addWidget(ProgressBarSound, 1);
  rec->addWidget(LabelRec);
  PanelRec->hide();
  if (auto* root = qobject_cast<QBoxLayout*>(form->layout())) root->insertWidget(1, PanelRec);

  PanelChart = new VtiPlaybackChart(form);
  PanelChart->hide();
  PanelChart->OnPlay = [this] { PlayChartClick(); };
  PanelChart->OnStop = [this] { mStopPlayMLawClick(); };
  // Each insertion pushes the later widgets down. With one item or more in the layout beforehand,
  // PanelSound goes to 1, PanelRec takes 1 and moves it to 2, and PanelChart takes 2 and moves it
  // to 3. From the top the order is recording level, chart, sound tests.
  if (auto* root = qobject_cast<QBoxLayout*>(form->layout())) root->insertWidget(2, PanelChart);
  pmChart = new QAction(U("Панель воспроизведения файла на ВТИ"), this);
  connect(pmChart, &QAction::triggered, this, [this] { PanelChart->setVisible(!PanelChart->isVisible()); });
  if (form->ListBoxMsg) form->ListBoxMsg->addAction(pmChart);
  ChartTimer = new QTimer(this);
  ChartTimer->setInterval(200);
  // The samples are fetched by polling five times a second, so the worker does not touch the
  // widget. While the panel is hidden or there is no worker, nothing is fetched.
  connect(ChartTimer, &QTimer::timeout, this, [this] {
    if (PanelChart->isVisible() && form_->Worker) PanelChart->AddSamples(form_->Worker->chart.TakeAll());
  });
  ChartTimer->start();
  const bool shown = ParamsIni && ParamsIni->ReadBool("FormVti", "PanelSound", false);
  PanelSound->setVisible(shown);
  // The same stored flag sets the panel and its tick, so the two start in step, and toggled keeps
  // them so. Without a "&Вид" menu mPanelSound stays null, and Close then stores false.
  for (QAction* menu : form->MainMenu1->actions()) {
    if (menu->menu() && menu->text() == U("&Вид")) {
      mPanelSound = menu->menu()->addAction(U("Панель звуковых тестов"));
      mPanelSound->setCheckable(true);
      mPanelSound->setChecked(shown);
      connect(mPanelSound, &QAction::toggled, PanelSound, &QWidget::setVisible);
    }
  }
}

void VtiServerCommands::PlayChartClick() {
  std::error_code ec;
  // The order of the tests matters: a loaded sound is not read again, and LoadSoundFile is tried
  // only on a path that is a regular file. If that loading fails, the file dialog follows without
  // a message.
  if (intercom::SoundLoaded(*SoundFile) ||
      (std::filesystem::is_regular_file(MLawFileName, ec) && intercom::LoadSoundFile(*SoundFile, MLawFileName))) {
    StartVtiPlayback();
    return;
  }
  mPlayMlawClick();
}

void VtiServerCommands::PlaySd(uint16_t number) {
  // A click while task 22 is among the tasks is dropped, not kept for later.
  if (!form_->Worker || form_->Worker->tasks.Contains(22)) return;
  // With both boxes ticked the flags are 0x80 + 0x40 + 0x20 = 0xE0, with the cab alone 0xA0. With
  // neither, 0x80 remains and the order is still sent.
  const uint8_t flags = static_cast<uint8_t>(0x80 | (CheckBoxSoundToRTR->isChecked() ? 0x40 : 0) |
                                             (CheckBoxSoundToKabina->isChecked() ? 0x20 : 0));
  form_->Worker->tasks.AddPlayback(number, flags);
}

void VtiServerCommands::StopSd() {
  // The stop is a playback order like any other, with number and flags 0, and it passes the same
  // test for task 22 as PlaySd.
  if (form_->Worker && !form_->Worker->tasks.Contains(22)) form_->Worker->tasks.AddPlayback(0, 0);
}

// Covers an object destroyed without a Close before it; after one, the call does nothing.
VtiServerCommands::~VtiServerCommands() { Close(); }

// The spin box and the menu action are read here, so the form's widgets must still exist. closed_
// is set at once, so a second call writes and stops nothing.
void VtiServerCommands::Close() {
  if (closed_) return;
  closed_ = true;
  ChartTimer->stop();
  if (ParamsIni) {
    ParamsIni->WriteBool("FormVti", "PanelSound", mPanelSound && mPanelSound->isChecked());
    ParamsIni->WriteInteger("FormVti", "FileNum", EditFileNum->value());
    // The name of a loaded sound replaces the remembered one. When both are empty nothing is
    // written, and the stored setting keeps its value.
    if (!intercom::SoundName(*SoundFile).empty()) MLawFileName = intercom::SoundName(*SoundFile);
    if (!MLawFileName.empty()) ParamsIni->WriteString("FormVti", "MLawFile", MLawFileName);
  }
  StopCdpLink();
  if (FormVtiFromServer) FormVtiFromServer->close();
  if (PackStat) PackStat->close();
  if (FormLziPlay) FormLziPlay->close();
  // An empty list is not saved, so a file from an earlier run stays as it was.
  if (TrainPanels.Count() > 0) {
    std::string error;
    if (!TrainPanels.SaveToFile(DefaultSrv(), &error)) ShowErrorMessage("%s", error.c_str());
  }
}

// The call is handed to the gate, which queues it to this object. Before the first StartCdpLink
// there is no gate, and the call is dropped.
void VtiServerCommands::Synchronize(const std::function<void()>& call) {
  if (gate_) gate_->Run(call);
}

// An open link window gets each line, even an empty one. Otherwise the text goes to the form's
// message list, where empty lines are left out.
void VtiServerCommands::ShowCdpText(const std::string& text) {
  if (FormVtiCdp) {
    FormVtiCdp->AddExchangeLine(text);
  } else if (!text.empty()) {
    form_->AddMessage(text);
  }
}

// The text is shown first, whatever its code. Codes 101 and 102 ask for a talk, 103 to 106 steer a
// running one, and 250 to 252 and 255 are confirmations. A text with another code is shown and has
// no further effect.
void VtiServerCommands::HandleCdpMessage(const std::string& text) {
  ShowCdpText(text);
  intercom::ThreadVti* worker = form_->Worker.get();
  const int code = intercom::CdpMessageCode(text);
  if (code == 101 || code == 102) {
    uint8_t flags[intercom::kVtiStoredUnits] = {};
    for (int i = 0; i < intercom::kVtiStoredUnits; ++i) flags[i] = form_->Units.UnitStatus[i][0];
    const auto order = intercom::CdpTalkRequest(text, flags, form_->Units.UnitCount, StoredJitter());
    // A refused request is answered to the server and leaves the worker untouched.
    if (!order.start) {
      PostCdpLine(order.reply);
      return;
    }
    if (!worker) return;
    // The current settings are taken as the base, so level, delay and the other fields not
    // assigned below keep their values.
    intercom::VtiTalkSettings settings = worker->talk.Settings();
    settings.codec = order.codec;
    settings.packet_size = order.packet_size;
    settings.jitter = order.jitter;
    settings.save = IniInt("Save", 0) != 0;
    settings.server = IniText("IP", "localhost");
    settings.udp_port = TalkPort;
    worker->talk.SetSettings(settings);
    worker->chart.Clear();
    // The settings above are renewed even when task 40 is already there; a second one is not
    // added.
    if (!worker->tasks.Contains(40)) worker->tasks.AddTaskAt(40, static_cast<uint8_t>(order.address));
    return;
  }
  if (code >= 103 && code <= 106) {
    // Outside worker state 38 these orders are dropped without an answer.
    if (!worker || worker->state.load() != 38) return;
    static const uint8_t kBits[4] = {intercom::kTalkToPanel, intercom::kTalkFromPanel, intercom::kTalkBreak,
                                     intercom::kTalkEsc55};
    // The code picks its request bit by position: 103 gives index 0, kTalkToPanel, and 106 gives
    // index 3, kTalkEsc55.
    worker->talk.Request(kBits[code - 103]);
    return;
  }
  if (code >= 250 && code <= 252) {
    if (FormVtiCdp) FormVtiCdp->Confirm(code);
    return;
  }
  if (code == 255) {
    if (FormVtiCdp) FormVtiCdp->Confirm(255);
    // The tick is renewed whether or not the link window is open, since the talk keeps it and not
    // the window.
    if (worker) worker->talk.keep_alive_tick = sys::GetTickCount();
  }
}

void VtiServerCommands::SendPositionToCdp() {
  if (FormVtiCdp) FormVtiCdp->ButtonSendLonLatClick();
}

void VtiServerCommands::CdpLinkFinished() { form_->AddMessage("Поток ЦДП завершён..."); }

// Without a link the line is dropped; it is not stored for a later one.
void VtiServerCommands::PostCdpLine(const std::string& line) {
  if (CdpLink) CdpLink->PostLine(line);
}

bool VtiServerCommands::CdpWindowOpen() const { return FormVtiCdp != nullptr; }

void VtiServerCommands::StartCdpLink() {
  // A link that still runs is ended first, so a second start acts as a restart and reads the
  // server address anew.
  StopCdpLink();
  // The gate has to exist before the thread starts, because Synchronize drops calls without one.
  // The queued connection makes them run in this object's thread.
  gate_ = std::make_unique<intercom::VtiSyncGate>(
      [this](std::function<void()> call) { QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection); });
  CdpLink = std::make_unique<intercom::TVtiCdpThread>(IniText("IP", "localhost"), CdpPort, ParamsIni ? foundation::ReadSettingSecret(*ParamsIni, kDistSpk, "Pass", "cdp/server", "qzv") : std::string("qzv"));
  // These fields are filled before Start so that the thread finds them set. The train number and
  // the units are a snapshot: a later change in the form does not reach the link from here.
  CdpLink->TrainNumber = form_->Units.TrainNumber;
  CdpLink->RowCount = form_->Units.UnitCount;
  uint8_t flags[intercom::kVtiStoredUnits] = {};
  for (int i = 0; i < intercom::kVtiStoredUnits; ++i) flags[i] = form_->Units.UnitStatus[i][0];
  CdpLink->AvailablePanels = intercom::CdpAvailablePanels(flags, form_->Units.UnitCount);
  CdpLink->window = this;
  CdpLink->Start();
  // The form's callback and the window hold this plain pointer while CdpLink owns the thread.
  // StopCdpLink therefore has to close the window and clear the callback whenever the link goes.
  intercom::TVtiCdpThread* link = CdpLink.get();
  form_->CdpLink = [link](const std::string& line) { link->PostLine(line); };
  auto* window = new TFormVtiCdp(form_, form_->Worker.get(), link);
  window->Refresh = [this](intercom::ThreadVti*& worker, intercom::TVtiCdpThread*& l) {
    worker = form_->Worker.get();
    l = CdpLink.get();
  };
  // Queued, so that the stop runs after the window's own close handling has returned and not in
  // the middle of it.
  window->OnClosed = [this] { QMetaObject::invokeMethod(this, [this] { StopCdpLink(); }, Qt::QueuedConnection); };
  window->show();
}

void VtiServerCommands::StopCdpLink() {
  if (FormVtiCdp) {
    TFormVtiCdp* window = FormVtiCdp;
    // Cleared before closing; otherwise the close would queue another StopCdpLink, which could hit
    // a link started in the meantime.
    window->OnClosed = nullptr;
    window->close();
  }
  if (!CdpLink) return;
  // No synchronized call runs any more: a link waiting in one goes on and
  // meets the termination.
  if (gate_) gate_->Close();
  CdpLink->Terminate();
  // This thread blocks here and can run no queued call. A link still waiting for one would never
  // end, which is why the gate is closed before.
  CdpLink->WaitFor();
  CdpLink.reset();
  form_->CdpLink = nullptr;
  CdpLinkFinished();
}

void VtiServerCommands::mFromServerClick() {
  // One configuration window exists at a time; a second click brings it to the front, also from
  // the minimized state.
  if (FormVtiFromServer) {
    FormVtiFromServer->showNormal();
    FormVtiFromServer->raise();
    FormVtiFromServer->activateWindow();
    return;
  }
  // The window works on TrainPanels itself, the list that the worker's tasks 41 and 42 use and
  // that Close saves.
  auto* window = new TFormVtiFromServer(form_, &TrainPanels);
  window->WritePanelList = [this](uint8_t address) { WritePanelList(address); };
  window->ReadPanelList = [this](uint8_t address) { ReadPanelList(address); };
  window->ListSlaveVtis = [this] { return ListSlaveVtis(); };
  window->show();
}

void VtiServerCommands::ShowStatistic(bool received) {
  if (!PackStat) {
    PackStat = new TFormPackStat(form_);
    // The window can be destroyed without this object's doing. Resetting the pointer makes the
    // next call create a new one instead of using a dead one.
    connect(PackStat, &QObject::destroyed, this, [this] { PackStat = nullptr; });
  }
  // One window serves both directions, so a call for the other one replaces what it shows. Without
  // a worker it opens with no statistic handed over.
  if (form_->Worker)
    PackStat->ShowStatistic(received ? form_->Worker->talk.received.get() : form_->Worker->talk.sent.get(), received);
  PackStat->show();
}

void VtiServerCommands::EnableServerMenus(uint8_t minor) {
  mCdpServer->setEnabled(minor >= 25);
  mStatPackets->setEnabled(minor >= 25);
}

void VtiServerCommands::AddToUnitMenu(QMenu* popup, QAction* after) {
  const QList<QAction*> items = popup->actions();
  const qsizetype at = items.indexOf(after);
  // insertAction places the item before a given one, so the successor of `after` is looked up.
  // With `after` at index 2 of 5 that is item 3; with `after` last or not found, null appends at
  // the end.
  popup->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, mStartDistSpeak);
}

void VtiServerCommands::WritePanelList(uint8_t address) {
  if (!form_->Worker) return;
  // The worker gets the address of the list and not a copy, so TrainPanels has to outlive the
  // task. It is set before the task is added.
  form_->Worker->panel_list = &TrainPanels;
  form_->Worker->tasks.AddTaskAt(41, address);
}

void VtiServerCommands::ReadPanelList(uint8_t address) {
  if (!form_->Worker) return;
  // Task 42 works on the same list as the window; what was read becomes visible when
  // OnPanelListDone calls ShowList.
  form_->Worker->panel_list = &TrainPanels;
  form_->Worker->tasks.AddTaskAt(42, address);
}

void VtiServerCommands::OnPanelListDone(uint8_t address, bool ok, bool written) {
  const std::string ending = address == 0 ? std::string("Мастер ВТИ") : "Адрес Slave ВТИ в списке: " + std::to_string(address);
  if (!ok) {
    const std::string text = (written ? "Не удалось записать список ПУ...\n" : "Не удалось прочитать список ПУ...\n") + ending;
    ShowErrorMessage("%s", text.c_str());
    return;
  }
  if (FormVtiFromServer) {
    // After writing the window already shows this list, so it is refreshed only after reading.
    if (!written) FormVtiFromServer->ShowList();
    FormVtiFromServer->ShowVtiAddress(address == 0 ? std::string("Мастер ВТИ")
                                                   : "Адрес Slave ВТИ: " + std::to_string(address));
  }
  const std::string text =
      (written ? "Список ПУ успешно записан в ВТИ...\n" : "Список ПУ успешно прочитан из ВТИ...\n") + ending;
  ShowInfoMessage("%s", text.c_str());
}

std::vector<uint8_t> VtiServerCommands::ListSlaveVtis() const {
  std::vector<uint8_t> list;
  // Row 0 is the master and is skipped. A row counts when bits 0x80 and 0x20 are both set: 0xA4
  // passes, 0x80 alone does not. The row number itself is the address returned.
  for (int i = 1; i < form_->Units.Info[0] && i < intercom::kVtiStoredUnits; ++i)
    if ((form_->Units.UnitStatus[i][0] & 0xA0) == 0xA0) list.push_back(static_cast<uint8_t>(i));
  return list;
}

void VtiServerCommands::mPlayMlawClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Выбор звукового файла в формате mLaw";
  request.text = "Файл в формате mLaw 8 кГц (*8k.wav)|*8k.wav";
  std::error_code ec;
  // The dialog opens on the loaded sound, else on the remembered file if it still exists, else in
  // the Wave folder.
  request.value = !intercom::SoundName(*SoundFile).empty()               ? intercom::SoundName(*SoundFile)
                  : std::filesystem::is_regular_file(MLawFileName, ec) ? MLawFileName
                                                                       : ProgramFolder + "Wave/";
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  intercom::ThreadVti* worker = form_->Worker.get();
  // A playback in state 35 or 36 is told to stop before LoadSound puts other data into the same
  // SoundFile.
  if (worker && (worker->state.load() == 35 || worker->state.load() == 36)) worker->playback_stop = true;
  if (!intercom::LoadSound(*SoundFile, answer.value, ProgramFolder + "Wave", ProgramFolder + "Audio")) {
    foundation::MessageBoxCaption("Ошибка", "Не удалось загрузить звуковые данные...", MB_OK | MB_ICONERROR);
    return;
  }
  StartVtiPlayback();
}

void VtiServerCommands::StartVtiPlayback() {
  intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker) return;
  PanelChart->PanelPlayFileName->setText(
      U("Файл: " + std::filesystem::path(intercom::SoundName(*SoundFile)).filename().string()));
  // Both sides are cleared, the drawn curve here and the worker's collected samples below, so the
  // last file's samples do not run into the new curve.
  PanelChart->ClearChart();
  worker->sound_file = SoundFile.get();
  worker->work_dir = form_->AudioFolder;
  worker->chart.Clear();
  if (!worker->tasks.Contains(37)) worker->tasks.AddTask(37);
}

void VtiServerCommands::mDistSpeakSetupClick() { ApplySetupDialog(); }

void VtiServerCommands::StartDistSpeak(int row) {
  intercom::ThreadVti* worker = form_->Worker.get();
  // The row travels as a one-byte address, so values above 255 are refused here rather than cut by
  // the cast below.
  if (!worker || row < 0 || row > 255) return;
  worker->chart.Clear();
  // Return level, jitter and codec are not assigned here and keep the values the worker already
  // has.
  intercom::VtiTalkSettings settings = worker->talk.Settings();
  settings.auto_switch = IniInt("Auto", 0) != 0;
  settings.level = IniInt("Level", 2000);
  settings.delay = StoredDelay(500);
  settings.save = IniInt("Save", 0) != 0;
  worker->talk.SetSettings(settings);
  worker->work_dir = form_->AudioFolder;
  if (!worker->tasks.Contains(39)) worker->tasks.AddTaskAt(39, static_cast<uint8_t>(row));
  TFormVtiSpeak window(form_, worker);
  window.setWindowTitle(U(row == 0 ? std::string("Разговор с ВТИ ведущей кабины")
                                   : "Разговор с ПУ по адресу " + std::to_string(row)));
  window.OpenSettings = [this] { ApplySetupDialog(); };
  form_->ShowRemoteTalkRow(true);
  // Blocks until the talk window closes, which keeps the window on the stack valid. The talk row
  // is shown for just that time.
  RunModal(window);
  form_->ShowRemoteTalkRow(false);
}

void VtiServerCommands::ApplySetupDialog() {
  TFormDistSpeakSetup dialog(form_);
  // The dialog is not asked for its values: after OK they are read from the settings. Without a
  // worker it can still be used, but nothing is handed over. The talk window opens the same
  // dialog, so this can run during a talk.
  if (RunModal(dialog) != QDialog::Accepted || !form_->Worker) return;
  intercom::VtiTalkSettings settings = form_->Worker->talk.Settings();
  settings.auto_switch = IniInt("Auto", 0) != 0;
  settings.level = IniInt("Level", 3000);
  settings.delay = StoredDelay(5600);
  settings.return_level = IniInt("ReturnLevel", 800);
  settings.jitter = StoredJitter();
  settings.save = IniInt("Save", 0) != 0;
  form_->Worker->talk.SetSettings(settings);
}

void VtiServerCommands::mPlaySoundOnLziClick() {
  uint8_t flags[intercom::kVtiStoredUnits] = {};
  for (int i = 0; i < intercom::kVtiStoredUnits; ++i) flags[i] = form_->Units.UnitStatus[i][0];
  TFormPuSelect dialog(form_, intercom::SoundName(*SoundFile), flags,
                       std::min(form_->Units.UnitCount, intercom::kVtiStoredUnits));
  if (RunModal(dialog) != QDialog::Accepted) return;
  intercom::VTI_BYTE_LIST selection;
  // No unit chosen or no file named ends the command before the worker is touched.
  if (dialog.GetSelection(selection) == 0 || dialog.FileName.empty()) return;
  intercom::ThreadVti* worker = form_->Worker.get();
  if (!worker) return;
  // The first byte is the count and the addresses follow from index 1: three units give 3 at index
  // 0 and their addresses at 1 to 3. The whole capacity is copied, so no address of an earlier
  // choice remains.
  worker->playback_list[0] = selection.count;
  std::copy(selection.bytes, selection.bytes + intercom::VTI_BYTE_LIST::kCapacity, worker->playback_list + 1);
  // SetPlaybackControl lets 1 to 3 through, so 0 stands for no order and clears one left from the
  // last playback.
  worker->playback_control = 0;
  if (worker->state.load() == 35 || worker->state.load() == 36) worker->playback_stop = true;
  if (!intercom::LoadSound(*SoundFile, dialog.FileName, ProgramFolder + "Wave", ProgramFolder + "Audio")) {
    foundation::MessageBoxCaption("Ошибка", "Не удалось загрузить звуковые данные...", MB_OK | MB_ICONERROR);
    return;
  }
  worker->sound_file = SoundFile.get();
  PanelChart->PanelPlayFileName->setText(
      U("Файл: " + std::filesystem::path(intercom::SoundName(*SoundFile)).filename().string()));
  PanelChart->ClearChart();
  worker->chart.Clear();
  if (!worker->tasks.Contains(38)) worker->tasks.AddTask(38);
}

void VtiServerCommands::OnPlaybackState(int code) {
  if (code == 3) {
    // A window left from an earlier playback is closed before the new one opens. Codes other than
    // 3 and 4 change nothing.
    if (FormLziPlay) FormLziPlay->close();
    auto* window = new TFormLziPlay(form_);
    intercom::VTI_BYTE_LIST list;
    if (form_->Worker) {
      // The count is capped at the capacity so that the text built from the list stays within its
      // bytes.
      list.count = std::min<uint8_t>(form_->Worker->playback_list[0], intercom::VTI_BYTE_LIST::kCapacity);
      std::copy(form_->Worker->playback_list + 1, form_->Worker->playback_list + 65, list.bytes);
    }
    window->LabelOnPu->setText(U("На ПУ: " + intercom::VtiListText(list)));
    window->SetFileName(intercom::SoundName(*SoundFile));
    window->SetPlaybackControl = [this](int c) { SetPlaybackControl(c); };
    window->show();
  } else if (code == 4) {
    if (FormLziPlay) FormLziPlay->close();
  }
}

void VtiServerCommands::ShowRecordLevel(int level) {
  if (level < 0) {
    PanelRec->hide();
    return;
  }
  // A level above 255 shows as a full bar.
  ProgressBarSound->setValue(std::min(level, ProgressBarSound->maximum()));
  // The worker waits in this call: its byte count holds still.
  const uint32_t bytes = form_->Worker ? form_->Worker->recording.bytes : 0;
  // 8000 bytes make one second, and the division drops the rest: 20000 bytes show as 2.
  LabelRec->setText(U(std::to_string(bytes / 8000) + " c"));
  PanelRec->show();
}

void VtiServerCommands::SetPlaybackControl(int code) {
  // Other codes are ignored, so a caller cannot write the 0 that means no order.
  if (code >= 1 && code <= 3 && form_->Worker) form_->Worker->playback_control = static_cast<uint8_t>(code);
}

void VtiServerCommands::mStopPlayMLawClick() {
  // This only raises a flag for the worker; the sound stays loaded, and PlayChartClick can start
  // it again without a dialog.
  if (form_->Worker) form_->Worker->playback_stop = true;
}
