/*
 * Runs the talk window for one unit address: it starts and stops an audio thread, turns clicks and
 * keys into requests to it, and shows its levels, direction and 1 kHz measurement. talk_ exists
 * from StartTalk to StopTalk, and handlers that need the thread test it first. Control goes to the
 * thread as flags and queued commands; its state comes back by a 100 ms poll, and its callbacks
 * are passed to the GUI thread as queued calls. Thresholds and talk settings are kept in one
 * section of ParamsIni. A small adapter at the end offers the window as a line tool.
 */
#include "intercom/ui/speak_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "controllers/fnv_m_connection.h"
#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/stored_number.h"
#include "foundation/typed_number.h"
#include "foundation/ui/window_params.h"
#include "intercom/remote_talk.h"
#include "link/controller_connection.h"
#include "services/current_connection.h"

namespace {

constexpr const char* kSpeakSection = "FormSpeak";

QString SpeakText(const std::string& text) { return QString::fromStdString(text); }

// Without ParamsIni the given default is returned, so the window also works with no settings
// loaded.
int ReadSpeakSetting(const char* key, int value) { return ParamsIni ? ParamsIni->ReadInteger(kSpeakSection, key, value) : value; }
void WriteSpeakSetting(const char* key, int value) {
  if (ParamsIni) ParamsIni->WriteInteger(kSpeakSection, key, value);
}

void SpeakWarn(const std::string& text) {
  foundation::MessageBoxCaption("ВНИМАНИЕ", text, MB_OK | MB_ICONWARNING);
}

}  // namespace

// Gives null when there is no current connection or it is of another class. The window still opens
// then, but StartTalk returns at once.
TFNV_MConnection* TalkConnection() { return dynamic_cast<TFNV_MConnection*>(CurrentConnection); }

// The order matters: widgets come first because ShowThresholds, ShowStatus and Timer1Timer write
// to them, then the stored settings, then the key filter over the finished set of children, and
// the timer last. No talk is started here.
TFormSpeak::TFormSpeak(QWidget* owner, uint8_t address, TFNV_MConnection* connection)
    : ormix_dialog(owner), connection_(connection), address_(address) {
  setObjectName("FormSpeak");
  setWindowTitle(QString::fromUtf8("Разговор"));
  // The test-control command without a talk makes one attempt, no question.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  ComboBoxPu = new QComboBox(this);
  // StartTalk takes the index of the chosen line as the panel number, so the lines have to stay in
  // numeric order from 0.
  for (int i = 0; i < 4; ++i) ComboBoxPu->addItem(QString::fromUtf8("ПУ %1").arg(i));
  BitBtnStart = new QPushButton(QString::fromUtf8("Старт"), this);
  BitBtnStop = new QPushButton(QString::fromUtf8("Стоп"), this);
  SpeedButtonSpeak = new QToolButton(this);
  SpeedButtonSpeak->setText(QString::fromUtf8("Говорить"));
  SpeedButtonListen = new QToolButton(this);
  SpeedButtonListen->setText(QString::fromUtf8("Слушать"));
  SpeedButtonPlay = new QToolButton(this);
  SpeedButtonPlay->setText(QString::fromUtf8("Файл"));
  SpeedButtonOpen = new QToolButton(this);
  SpeedButtonOpen->setText("...");
  SpeedButtonTestControl = new QToolButton(this);
  SpeedButtonTestControl->setText(QString::fromUtf8("Тест-контроль"));
  for (QWidget* w : std::initializer_list<QWidget*>{ComboBoxPu, BitBtnStart, BitBtnStop, SpeedButtonSpeak,
                                                    SpeedButtonListen, SpeedButtonPlay, SpeedButtonOpen,
                                                    SpeedButtonTestControl})
    top->addWidget(w);
  layout->addLayout(top);

  auto* info = new QHBoxLayout;
  LabelInfo = new QLabel(this);
  LabelInfo->setAlignment(Qt::AlignCenter);
  LabelInfo->setAutoFillBackground(true);
  LabelInfo->setMinimumHeight(32);
  ImageRec = new QLabel("REC", this);
  ImageRec->setStyleSheet("color: red; font-weight: bold");
  ImageAuto = new QLabel("AUTO", this);
  ImageAuto->setStyleSheet("color: green; font-weight: bold");
  // A click on the automatic-switching mark ends the recording, as the
  // menu's "Остановить запись" does.
  ImageAuto->installEventFilter(this);
  info->addWidget(LabelInfo, 1);
  info->addWidget(ImageRec);
  info->addWidget(ImageAuto);
  layout->addLayout(info);

  auto* levels = new QGridLayout;
  ProgressBarMic = new QProgressBar(this);
  ProgressBarSpk = new QProgressBar(this);
  for (QProgressBar* bar : {ProgressBarMic, ProgressBarSpk}) {
    // The same upper limit to which Timer1Timer cuts both levels.
    bar->setRange(0, 32767);
    bar->setTextVisible(false);
  }
  levels->addWidget(new QLabel(QString::fromUtf8("Микрофон"), this), 0, 0);
  levels->addWidget(ProgressBarMic, 0, 1);
  levels->addWidget(new QLabel(QString::fromUtf8("Громкоговоритель"), this), 1, 0);
  levels->addWidget(ProgressBarSpk, 1, 1);
  layout->addLayout(levels);

  Panel1kHz = new QFrame(this);
  Panel1kHz->setFrameShape(QFrame::StyledPanel);
  auto* tone = new QGridLayout(Panel1kHz);
  ProgressBar1khz = new QProgressBar(Panel1kHz);
  ProgressBarMin = new QProgressBar(Panel1kHz);
  ProgressBarMax = new QProgressBar(Panel1kHz);
  for (QProgressBar* bar : {ProgressBar1khz, ProgressBarMin, ProgressBarMax}) {
    // All three bars share the scale 0..500, so the measured tone can be compared by eye with the
    // limits below it, and ThresholdBarClick can turn a click position into a value.
    bar->setRange(0, 500);
    bar->setTextVisible(false);
  }
  // Progress bars and labels have no clicked signal, so eventFilter picks up the mouse presses on
  // them.
  ProgressBarMin->installEventFilter(this);
  ProgressBarMax->installEventFilter(this);
  LabelMin = new QLabel(Panel1kHz);
  LabelMax = new QLabel(Panel1kHz);
  LabelMin->installEventFilter(this);
  LabelMax->installEventFilter(this);
  Label1khz = new QLabel("-", Panel1kHz);
  Shape1 = new QFrame(Panel1kHz);
  Shape1->setFixedSize(20, 20);
  Shape1->setAutoFillBackground(true);
  tone->addWidget(new QLabel(QString::fromUtf8("1 кГц"), Panel1kHz), 0, 0);
  tone->addWidget(ProgressBar1khz, 0, 1);
  tone->addWidget(Label1khz, 0, 2);
  tone->addWidget(Shape1, 0, 3);
  tone->addWidget(LabelMin, 1, 0);
  tone->addWidget(ProgressBarMin, 1, 1);
  tone->addWidget(LabelMax, 2, 0);
  tone->addWidget(ProgressBarMax, 2, 1);
  layout->addWidget(Panel1kHz);

  StatusBar = new QStatusBar(this);
  for (QLabel*& panel : StatusPanels) {
    panel = new QLabel(StatusBar);
    StatusBar->addWidget(panel, 1);
  }
  layout->addWidget(StatusBar);

  PopupMenu = new QMenu(this);
  pmAuto = PopupMenu->addAction(QString::fromUtf8("Автоматическое переключение (A)"));
  pmAuto->setCheckable(true);
  pmStartRecording = PopupMenu->addAction(QString::fromUtf8("Начать запись (R)"));
  pmStopRec = PopupMenu->addAction(QString::fromUtf8("Остановить запись"));
  PopupMenu->addSeparator();
  pm8kwavWave = PopupMenu->addAction(QString::fromUtf8("Воспроизвести файл *8k.wav"));
  pm8kwavWave->setCheckable(true);
  pmSelFile = PopupMenu->addAction(QString::fromUtf8("Выбрать звуковой файл ..."));
  PopupMenu->addSeparator();
  pmShow1khz = PopupMenu->addAction(QString::fromUtf8("Измерение 1 кГц"));
  pmShow1khz->setCheckable(true);
  mStandartPorogs = PopupMenu->addAction(QString::fromUtf8("Стандартные пороги"));
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The marks are refreshed just before the menu opens, because the A key changes auto_ and the
  // file source can change while the menu is closed.
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    pmAuto->setChecked(auto_);
    pmStartRecording->setEnabled(Talking());
    pm8kwavWave->setChecked(talk_ && talk_->FileSource());
    PopupMenu->popup(mapToGlobal(at));
  });

  connect(BitBtnStart, &QPushButton::clicked, this, [this] { StartTalk(); });
  connect(BitBtnStop, &QPushButton::clicked, this, [this] { StopTalk(); });
  // Choosing a direction by button takes the running talk out of automatic switching. auto_ is
  // left alone, so the stored setting and the next talk keep the automatic mode if it was on.
  connect(SpeedButtonSpeak, &QToolButton::clicked, this, [this] {
    if (!talk_) return;
    talk_->AutoSwitch = false;
    talk_->SpeakRequest = true;
  });
  connect(SpeedButtonListen, &QToolButton::clicked, this, [this] {
    if (!talk_) return;
    talk_->AutoSwitch = false;
    talk_->ListenRequest = true;
  });
  connect(SpeedButtonPlay, &QToolButton::clicked, this, [this] { PlayFileClick(); });
  connect(pm8kwavWave, &QAction::triggered, this, [this] { PlayFileClick(); });
  connect(SpeedButtonOpen, &QToolButton::clicked, this, [this] { SelectFile(); });
  connect(pmSelFile, &QAction::triggered, this, [this] { SelectFile(); });
  // The Ctrl state is read at the moment of the click and selects the other test command.
  connect(SpeedButtonTestControl, &QToolButton::clicked, this,
          [this] { TestControl(QApplication::keyboardModifiers() & Qt::ControlModifier); });
  connect(pmAuto, &QAction::triggered, this, [this] { ToggleAuto(); });
  connect(pmStartRecording, &QAction::triggered, this, [this] { StartRecording(); });
  connect(pmStopRec, &QAction::triggered, this, [this] { StopRecordingRequest(); });
  connect(pmShow1khz, &QAction::triggered, this, [this] { Toggle1kHz(); });
  connect(mStandartPorogs, &QAction::triggered, this, [this] { StandardThresholds(); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // Opening: the talk stream's stop frame once, placement and settings.
  if (connection_) {
    // No audio thread of this window exists yet, so the frame is written straight to the
    // connection.
    connection_->StreamPurge();
    const auto stop = intercom::TalkCommandFrame(intercom::kTalkStop, 0);
    connection_->StreamWrite(stop.data(), static_cast<int32_t>(stop.size()));
  }
  LoadFormParams(this);
  pmShow1khz->setChecked(ParamsIni && ParamsIni->ReadBool(kSpeakSection, "Show1khz", false));
  // A stored value outside the bars' scale is pulled to its end: 900 becomes 500. Without a stored
  // value the limits are 140 and 280, as in StandardThresholds.
  MinThreshold = std::clamp(ReadSpeakSetting("Min", 140), 0, 500);
  MaxThreshold = std::clamp(ReadSpeakSetting("Max", 280), 0, 500);
  auto_ = ParamsIni ? ParamsIni->ReadBool(kSpeakSection, "Auto", true) : true;
  Panel1kHz->setVisible(pmShow1khz->isChecked());
  ShowThresholds();
  BitBtnStop->setEnabled(false);
  SpeedButtonSpeak->setEnabled(false);
  SpeedButtonListen->setEnabled(false);
  SpeedButtonTestControl->setVisible(false);
  ShowStatus(0, "Адрес: " + std::to_string(address_) + " ПУ: " + std::to_string(panel_));
  // The window's keys reach it first wherever the focus is: a focused
  // "Стоп" would otherwise take the space bar and end the talk.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  // Shows the idle state at once instead of after the first 100 ms.
  Timer1Timer();
  Timer1->start();
}

// A talk still running is ended here, while the child widgets StopTalk writes to and the
// sound_file_ the thread was given still exist.
TFormSpeak::~TFormSpeak() {
  Timer1->stop();
  if (talk_) StopTalk();
}

// The talk ends before sound_file_ is cleared, because the thread holds a pointer to it. After a
// close the next file playback has to load a file again.
void TFormSpeak::closeEvent(QCloseEvent* event) {
  if (talk_) StopTalk();
  SaveFormParams(this);
  sound_file_.Clear();
  QDialog::closeEvent(event);
}

// With no folder set the name stays relative, so it is looked up from the process's current
// directory.
std::string TFormSpeak::InFolder(const char* name) const {
  return folder_.empty() ? std::string(name) : (std::filesystem::path(folder_) / name).string();
}

// Panel 0 holds the address and panel number, 1 the microphone, 2 the loudspeaker, 3 the tone
// value or the result of a test command. The index is not checked.
void TFormSpeak::ShowStatus(int panel, const std::string& text) { StatusPanels[panel]->setText(SpeakText(text)); }

void TFormSpeak::ShowThresholds() {
  ProgressBarMin->setValue(MinThreshold);
  ProgressBarMax->setValue(MaxThreshold);
  LabelMin->setText(QString("Min: %1").arg(MinThreshold));
  LabelMax->setText(QString("Max: %1").arg(MaxThreshold));
}

// Does nothing when a talk already runs or there is no connection. The thread object is given its
// settings, folder, sound file and callbacks before Resume.
void TFormSpeak::StartTalk() {
  if (talk_ || !connection_) return;
  // An empty selection has index -1 and counts as panel 0.
  panel_ = static_cast<uint8_t>(std::max(0, ComboBoxPu->currentIndex()));
  ShowStatus(0, "Адрес: " + std::to_string(address_) + " ПУ: " + std::to_string(panel_));
  talk_ = std::make_unique<intercom::TFnvmAudioThread>(connection_, address_, panel_);
  // Negative stored numbers are raised to 0 before the cast; -1 would otherwise become 4294967295.
  talk_->Level = static_cast<uint32_t>(std::max(0, ReadSpeakSetting("Level", 2000)));
  talk_->Delay = static_cast<uint32_t>(
      ParamsIni ? foundation::ReadStoredBounded(*ParamsIni, kSpeakSection, "Delay", 2000, 0, intercom::kLongestTalkDelay)
                : 2000);
  // A stored value below 256 is raised to 256.
  talk_->ReturnLevel = static_cast<uint32_t>(std::max(256, ReadSpeakSetting("ReturnLevel", 1024)));
  talk_->Analysis1kHz = pmShow1khz->isChecked();
  talk_->AutoSwitch = auto_;
  talk_->SetRecordingFolder(folder_);
  // Only the address is passed: the buffer belongs to the window and has to outlive the thread's
  // use of it.
  talk_->SetSoundFile(&sound_file_);
  // A queued call may run after the window is gone. The QPointer has turned null by then and the
  // call does nothing. Using qApp as context brings the call to the GUI thread, the only one where
  // widgets may be touched.
  QPointer<TFormSpeak> self(this);
  talk_->On1kHz = [self](double value) {
    QMetaObject::invokeMethod(qApp, [self, value] {
      if (self) self->Show1kHz(value);
    }, Qt::QueuedConnection);
  };
  talk_->OnRecorded = [self] {
    QMetaObject::invokeMethod(qApp, [self] {
      if (self) self->SaveRecording();
    }, Qt::QueuedConnection);
  };
  // The sound card's devices belong to this thread's event loop.
  talk_->Capture().OpenAndStart();
  talk_->Playback().OpenAndStart();
  // Comes after the settings, the callbacks and the opening of both devices, so the thread starts
  // with all of them in place.
  talk_->Resume();
  BitBtnStart->setEnabled(false);
  BitBtnStop->setEnabled(true);
  SpeedButtonSpeak->setEnabled(true);
  SpeedButtonListen->setEnabled(true);
  SpeedButtonTestControl->setVisible(true);
  ShowStatus(3, "");
}

// Ends the talk in a fixed order: the settings are read from talk_ while it exists, the thread is
// waited for, the devices are closed, a recording is saved, and only then is the object destroyed.
// A call without a talk does nothing, so the Stop button, Escape, closing and the destructor can
// all lead here.
void TFormSpeak::StopTalk() {
  if (!talk_) return;
  WriteSpeakSetting("Level", static_cast<int>(talk_->Level.load()));
  WriteSpeakSetting("Delay", static_cast<int>(talk_->Delay.load()));
  WriteSpeakSetting("ReturnLevel", static_cast<int>(talk_->ReturnLevel.load()));
  if (ParamsIni) ParamsIni->WriteBool(kSpeakSection, "Auto", auto_);
  // Taken before the thread is told to end, since the answer decides whether to save afterwards.
  const bool was_recording = talk_->Recording();
  talk_->TerminateAndWait();
  talk_->Capture().StopAndClose();
  talk_->Playback().StopAndClose();
  // OnRecorded may queue the same save. Once one has succeeded, recording_started_ is false and
  // the later call returns at once.
  if (was_recording) SaveRecording();
  talk_.reset();
  BitBtnStart->setEnabled(true);
  BitBtnStop->setEnabled(false);
  SpeedButtonSpeak->setEnabled(false);
  SpeedButtonListen->setEnabled(false);
  SpeedButtonTestControl->setVisible(false);
  ProgressBar1khz->setValue(0);
  Label1khz->setText("-");
  // Starts at 1 to leave the address and panel number on show.
  for (int i = 1; i < 4; ++i) ShowStatus(i, "");
}

// Runs on the GUI thread, by way of the queued On1kHz call. The integer and the ToneMeasured flag
// are what ToneLevel hands out, and StopTalk does not reset them, so the last value can still be
// read after the talk.
void TFormSpeak::Show1kHz(double value) {
  Shown1kHzValue = intercom::Shown1kHz(value);
  ToneMeasured = true;
  ShowStatus(3, "1 кГц: " + std::to_string(Shown1kHzValue));
  // Only the bar is limited: a value of 620 fills it to 500 while the label shows 620.
  ProgressBar1khz->setValue(std::clamp(Shown1kHzValue, 0, 500));
  Label1khz->setText(QString::number(Shown1kHzValue));
  QPalette palette = Shape1->palette();
  palette.setColor(QPalette::Window,
                   Shown1kHzValue < MinThreshold || Shown1kHzValue > MaxThreshold ? QColor(Qt::red) : QColor(0, 255, 0));
  Shape1->setPalette(palette);
}

// Called for a recording the thread reports as finished and for one cut off by StopTalk. The flag
// is dropped only when a file name comes back, so after a failed save a later call tries again
// with the same start time.
void TFormSpeak::SaveRecording() {
  if (!recording_started_) return;
  const std::string wav = intercom::SaveTalkRecording(folder_, recording_start_);
  if (!wav.empty()) recording_started_ = false;
}

void TFormSpeak::StartRecording() {
  if (!talk_) return;
  const std::time_t now = std::time(nullptr);
  // localtime returns a pointer to a shared buffer, so the result is copied at once. The time and
  // the flag are set ahead of the request because SaveRecording needs both.
  recording_start_ = *std::localtime(&now);
  recording_started_ = true;
  talk_->StartRecordingRequest = true;
}

void TFormSpeak::StopRecordingRequest() {
  if (talk_) talk_->StopRecordingRequest = true;
}

// Works as a toggle: while a file is the source it asks the thread to stop it, otherwise it asks
// for a start.
void TFormSpeak::PlayFileClick() {
  if (!talk_) {
    SpeakWarn("Не запущен поток работы с аудооборудованием...");
    return;
  }
  if (talk_->FileSource()) {
    talk_->FileStopRequest = true;
    return;
  }
  // A file already loaded is used again. Otherwise a random one is taken from Wave, and Audio is
  // tried only when Wave gives none.
  if (sound_file_.size() == 0 && !sound_file_.LoadRandom(InFolder("Wave")) && !sound_file_.LoadRandom(InFolder("Audio"))) {
    SpeakWarn("Не найдены файлы *8k.wav в подкаталоге Wave");
    return;
  }
  talk_->FileStartRequest = true;
}

void TFormSpeak::SelectFile() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Выбор звукового файла в формате mLaw";
  request.text = "Файл в формате mLaw 8 кГц (*8k.wav)|*8k.wav";
  request.value = InFolder("Wave");
  const DialogAnswer answer = foundation::RunDialog(request);
  // Cancelling or an empty name leaves the loaded file and any playback as they were.
  if (answer.button != IDOK || answer.value.empty()) return;
  if (talk_) talk_->FileStopRequest = true;
  // If the chosen file does not load, a random one from Wave and then from Audio takes its place.
  // Playback is requested only during a talk and when something was loaded.
  if (!sound_file_.Load(answer.value) && !sound_file_.LoadRandom(InFolder("Wave"))) sound_file_.LoadRandom(InFolder("Audio"));
  if (talk_ && sound_file_.size() > 0) talk_->FileStartRequest = true;
}

// Has two routes. During a talk the command is queued on the audio thread and its answer awaited
// for up to 50 ms; without one it goes directly through the connection. Both end in the same
// status text, such as "CMD8: OK 12,3".
void TFormSpeak::TestControl(bool ctrl) {
  const uint8_t command = ctrl ? 57 : 8;
  bool answered = false;
  uint8_t first = 0, second = 0;
  if (talk_) {
    // Removes an answer left by an earlier command, so that it is not taken for the reply to this
    // one.
    talk_->ClearAnswer();
    talk_->QueueLineCommand(address_, command, 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      if (talk_->AnswerReady()) {
        const auto a = talk_->Answer();
        // An answer counts only if at least one of the two top bits is set: 0x40 is accepted, 0x3F
        // is passed over and the wait goes on.
        if (a[5] & 0xC0) {
          answered = true;
          first = a[3];
          second = a[4];
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else if (connection_) {
    uint16_t a1 = 0xFFFF, a2 = 0xFFFF;
    answered = connection_->DirectLineCommand(address_, 1, command, &a1, &a2);
    // Only the low byte is kept for display: 0x0123 shows as 35.
    first = static_cast<uint8_t>(a1);
    second = static_cast<uint8_t>(a2);
  }
  ShowStatus(3, "CMD" + std::to_string(command) +
                    (answered ? ": OK " + std::to_string(first) + "," + std::to_string(second) : ": Нет ответа"));
}

// Flips the window's own auto_ and copies it to the settings and to a running talk. The tick in
// the menu follows when the menu is next opened.
void TFormSpeak::ToggleAuto() {
  auto_ = !auto_;
  if (ParamsIni) ParamsIni->WriteBool(kSpeakSection, "Auto", auto_);
  if (talk_) talk_->AutoSwitch = auto_;
}

void TFormSpeak::Toggle1kHz() {
  // Goes by the panel, not the menu tick, because a checkable action has already flipped its tick
  // when it is triggered. Setting the tick afterwards also keeps it right when SpeakToolView calls
  // this.
  const bool on = !Panel1kHz->isVisible();
  pmShow1khz->setChecked(on);
  if (ParamsIni) ParamsIni->WriteBool(kSpeakSection, "Show1khz", on);
  if (talk_) {
    talk_->Analysis1kHz = on;
    talk_->Restart1kHzWindow();
  }
  Panel1kHz->setVisible(on);
}

void TFormSpeak::ThresholdBarClick(bool upper, int x) {
  QProgressBar* bar = upper ? ProgressBarMax : ProgressBarMin;
  // Scales the click position to 0..500: x = 100 on a bar 250 wide gives 200. The width is taken
  // as at least 1 to avoid a division by zero.
  const int value = std::clamp(x * 500 / std::max(1, bar->width()), 0, 500);
  (upper ? MaxThreshold : MinThreshold) = value;
  WriteSpeakSetting(upper ? "Max" : "Min", value);
  ShowThresholds();
}

void TFormSpeak::EditThreshold(bool upper) {
  DialogRequest request;
  request.kind = "input";
  request.caption = upper ? "Max" : "Min";
  request.text = "Введите значение 0..499";
  request.value = std::to_string(upper ? MaxThreshold : MinThreshold);
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return;
  const auto value = foundation::ReadFieldInteger(answer.value, 0, 499);
  // Text that gives no number in 0..499 brings up the message, and the old limit stays both on
  // screen and in the settings.
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(answer.value, 0, 499, 0), MB_OK | MB_ICONWARNING);
    return;
  }
  (upper ? MaxThreshold : MinThreshold) = static_cast<int>(*value);
  WriteSpeakSetting(upper ? "Max" : "Min", static_cast<int>(*value));
  ShowThresholds();
}

void TFormSpeak::StandardThresholds() {
  MinThreshold = 140;
  MaxThreshold = 280;
  WriteSpeakSetting("Min", MinThreshold);
  WriteSpeakSetting("Max", MaxThreshold);
  ShowThresholds();
}

// Polls the thread's state for display and requests nothing from it. Without a talk it puts
// everything back to the idle look, which is also how the window clears after StopTalk.
void TFormSpeak::Timer1Timer() {
  auto paint = [this](const QColor& color) {
    QPalette palette = LabelInfo->palette();
    palette.setColor(QPalette::Window, color);
    LabelInfo->setPalette(palette);
  };
  if (!talk_) {
    LabelInfo->clear();
    paint(Qt::white);
    ProgressBarMic->setValue(0);
    ProgressBarSpk->setValue(0);
    ImageRec->setVisible(false);
    ImageAuto->setVisible(false);
    return;
  }
  ImageRec->setVisible(talk_->Recording());
  ImageAuto->setVisible(talk_->AutoSwitch);
  if (talk_->Listening()) {
    LabelInfo->setText(QString::fromUtf8("Слушайте..."));
    paint(QColor(0, 255, 0));
  } else {
    LabelInfo->setText(QString::fromUtf8("Говорите..."));
    paint(Qt::yellow);
  }
  // Dividing by 128 brings the raw level to the bar's scale: 1280000 becomes 10000, and anything
  // from 4194176 up shows as 32767.
  const int mic = static_cast<int>(std::min<uint32_t>(talk_->MicLevel() >> 7, 32767));
  const int spk = static_cast<int>(std::min<uint32_t>(talk_->SpeakerLevel() >> 7, 32767));
  ProgressBarMic->setValue(mic);
  ProgressBarSpk->setValue(spk);
  // The two percentages use different scales: a bar value of 10000 reads as 91% for the microphone
  // and 30% for the loudspeaker.
  ShowStatus(1, "Микрофон: " + std::to_string(mic * 300 / 32767) + "%");
  ShowStatus(2, "Громкоговоритель: " + std::to_string(spk * 100 / 32767) + "%");
}

// Called by Qt for the window's own keys and by eventFilter for keys pressed in a child. Space
// starts a talk or, during one, reverses its direction; unlike the two buttons it leaves
// AutoSwitch as it is. Escape works in two steps: the first press ends the talk, the next closes
// the window.
void TFormSpeak::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      if (!talk_) StartTalk();
      else if (talk_->Listening()) talk_->SpeakRequest = true;
      else talk_->ListenRequest = true;
      return;
    case Qt::Key_Escape:
      if (talk_) StopTalk();
      else close();
      return;
    case Qt::Key_A: ToggleAuto(); return;
    case Qt::Key_R:
      if (!talk_) return;
      if (talk_->Recording()) StopRecordingRequest();
      else StartRecording();
      return;
    default: QDialog::keyPressEvent(event);
  }
}

bool TFormSpeak::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched != this) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Only the window's four keys are taken from the focused child; others, such as the arrows in
    // the combo box, still reach it.
    if (key == Qt::Key_Space || key == Qt::Key_Escape || key == Qt::Key_A || key == Qt::Key_R) {
      keyPressEvent(static_cast<QKeyEvent*>(event));
      return true;
    }
  }
  // The release of a space bar the window took clicks no button.
  if (event->type() == QEvent::KeyRelease && watched != this &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
    return true;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The bars react only with Ctrl held, so a plain click does not move a limit. The labels
    // beside them open the input dialog without it.
    if ((watched == ProgressBarMin || watched == ProgressBarMax) && (mouse->modifiers() & Qt::ControlModifier)) {
      ThresholdBarClick(watched == ProgressBarMax, static_cast<int>(mouse->position().x()));
      return true;
    }
    if (watched == LabelMin || watched == LabelMax) {
      EditThreshold(watched == LabelMax);
      return true;
    }
    if (watched == ImageAuto) {
      StopRecordingRequest();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

namespace {

class SpeakToolView final : public devkit::LineToolView {
 public:
  SpeakToolView(QWidget* owner, uint8_t address) : form_(std::make_unique<TFormSpeak>(owner, address, TalkConnection())) {
    form_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Shown right away, which Toggle1kHz relies on: isVisible() of the panel is false while its
    // window is hidden, whatever the panel's own setting.
    form_->show();
  }
  QWidget* Window() override { return form_.get(); }
  void StartTalk() override {
    // The measurement is switched on before the talk, because TFormSpeak::StartTalk copies the
    // menu tick into Analysis1kHz. The toggle also stores the choice in the settings.
    if (!form_->Panel1kHz->isVisible()) form_->Toggle1kHz();
    form_->StartTalk();
  }
  // Gives false and leaves the outputs untouched until a first tone value has arrived. Null
  // pointers are skipped, so a caller can ask for just some of the values.
  bool ToneLevel(int* level, int* lower, int* upper) const override {
    if (!form_->ToneMeasured) return false;
    if (level) *level = form_->Shown1kHzValue;
    if (lower) *lower = form_->MinThreshold;
    if (upper) *upper = form_->MaxThreshold;
    return true;
  }

 private:
  // The form turns WA_DeleteOnClose off, so closing the window hides it without deleting the
  // object held here.
  std::unique_ptr<TFormSpeak> form_;
};

}  // namespace

// The window is already on screen when this returns, but the talk waits for StartTalk.
std::unique_ptr<devkit::LineToolView> MakeSpeakToolView(QWidget* owner, uint8_t address) {
  return std::make_unique<SpeakToolView>(owner, address);
}
