/*
 * Runs the window of a remote talk: it turns keys, menu items and clicks on the pictures into
 * requests to the worker's talk object and shows that object's state. The window keeps no
 * direction of its own; it reads the worker's listening flag, and each change of direction goes
 * through Talk or Listen. A 30 ms timer redraws the indicators from the worker, or clears them
 * when no talk runs. However the window is closed, done() stops that timer and then asks a running
 * talk to end. The worker may be null, in which case the controls have no effect on a talk.
 */
#include "intercom/ui/remote_talk_form.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/qt_text.h"
#include "intercom/ui/central_dispatch_form.h"
#include "intercom/vti_thread.h"

using foundation::U;


TFormVtiSpeak::TFormVtiSpeak(QWidget* owner, intercom::ThreadVti* worker) : QDialog(owner), Worker(worker) {
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  layout->setMenuBar(menu);
  QMenu* file = menu->addMenu(U("Файл"));
  mExit = file->addAction(U("Выход"), this, [this] { close(); });
  QMenu* setup = menu->addMenu(U("Настройки"));
  mAuto = setup->addAction(U("Автопереключение направления звука"), this, [this] {
    if (OpenSettings) OpenSettings();
  });
  mSaveSpeak = setup->addAction(U("Записывать разговор"), this, [this] { mSaveSpeakClick(); });
  mSaveSpeak->setCheckable(true);
  // Setting the mark from code does not emit triggered, so mSaveSpeakClick does not run here and
  // neither the settings nor the worker are touched.
  mSaveSpeak->setChecked(ParamsIni && ParamsIni->ReadInteger("DistSpk", "Save", 0) != 0);
  QMenu* sound = menu->addMenu(U("Звук"));
  // Acts only when the direction really changes: F4 while already listening does not reach Listen,
  // so automatic switching stays as it was.
  mReceive = sound->addAction(U("Принимать звук из ВТИ (слушать)"), this, [this] {
    if (!Listening()) Listen();
  });
  mReceive->setShortcut(QKeySequence(Qt::Key_F4));
  mSend = sound->addAction(U("Посылать звук в ВТИ (говорить)"), this, [this] {
    if (Listening()) Talk();
  });
  mSend->setShortcut(QKeySequence(Qt::Key_F5));
  // ENTER is only part of the caption, not a shortcut; the key itself is handled in keyPressEvent.
  mSndENTER = sound->addAction(U("Переключить направление   ENTER"), this, [this] { SwitchDirection(); });
  QMenu* control = menu->addMenu(U("Управление"));
  // Copied into each of the three command actions; Worker is read at the time of the click, not
  // when the menu is built.
  auto request = [this](uint8_t bits) {
    if (Worker) Worker->talk.Request(bits);
  };
  mAmpOff = control->addAction(U("Выключить УМ"), this, [request] { request(intercom::kTalkEscA5); });
  mAmpOff->setShortcut(QKeySequence(Qt::Key_F8));
  mAmpOn = control->addAction(U("Включить УМ"), this, [request] { request(intercom::kTalkEsc5A); });
  mAmpOn->setShortcut(QKeySequence(Qt::Key_F9));
  mOpov = control->addAction(U("Включить оповещение"), this, [request] { request(intercom::kTalkEsc55); });
  mOpov->setShortcut(QKeySequence(Qt::Key_F7));

  layout->addWidget(new QLabel(U("Нажмите и удерживайте пробел и говорите в микрофон; отпустите, чтобы слушать."), this));
  layout->addWidget(new QLabel(U("Esc - завершить разговор."), this));
  auto* group = new QGroupBox(U("Дистанционный разговор"), this);
  auto* g = new QGridLayout(group);
  ShapeMik = new QFrame(group);
  ShapeMik->setFixedSize(24, 24);
  ShapeMik->setStyleSheet("border:2px solid lime;");
  ShapeSpk = new QFrame(group);
  ShapeSpk->setFixedSize(24, 24);
  ShapeSpk->setStyleSheet("border:2px solid yellow;");
  GaugeAudioIn = new QProgressBar(group);
  GaugeAudioIn->setRange(0, 32768);
  GaugeAudioIn->setToolTip(U("Получение звука из переговорного устройства"));
  GaugeAudioOut = new QProgressBar(group);
  GaugeAudioOut->setRange(0, 32768);
  GaugeAudioOut->setToolTip(U("Выдача звука в переговорное устройство"));
  PaintBoxAudio = new TalkStripView(group, &Strip);
  PaintBoxAudio->setFixedSize(intercom::VtiTalkStrip::kColumns, 100);
  // Qt does not clear the background before painting with this attribute, so the view has to fill
  // its whole area itself.
  PaintBoxAudio->setAttribute(Qt::WA_OpaquePaintEvent);
  LabelAudio = new QLabel(group);
  LabelAudio->setAlignment(Qt::AlignCenter);
  LabelAudio->setAutoFillBackground(true);
  // The pictures sit in their frames; a click on one switches the direction
  // its way.
  ImageMic = new QLabel(group);
  ImageMic->setPixmap(TalkPicture(true));
  ImageMic->setAlignment(Qt::AlignCenter);
  ImageMic->setFixedSize(24, 24);
  // A QLabel has no clicked signal, so the presses are caught in eventFilter.
  ImageMic->installEventFilter(this);
  ImageSpk = new QLabel(group);
  ImageSpk->setPixmap(TalkPicture(false));
  ImageSpk->setAlignment(Qt::AlignCenter);
  ImageSpk->setFixedSize(24, 24);
  ImageSpk->installEventFilter(this);
  // Frame and picture share one cell. The picture was created later, so it lies on top and is the
  // one that receives the mouse press.
  g->addWidget(ShapeMik, 0, 0);
  g->addWidget(ImageMic, 0, 0);
  g->addWidget(GaugeAudioIn, 0, 1);
  g->addWidget(ShapeSpk, 1, 0);
  g->addWidget(ImageSpk, 1, 0);
  g->addWidget(GaugeAudioOut, 1, 1);
  g->addWidget(PaintBoxAudio, 2, 0, 1, 2);
  g->addWidget(LabelAudio, 3, 0, 1, 2);
  layout->addWidget(group);
  auto* bottom = new QHBoxLayout();
  SpeedButtonStopSpeak = new QPushButton(U("Завершить разговор"), this);
  connect(SpeedButtonStopSpeak, &QPushButton::clicked, this, [this] { close(); });
  // The window takes every key itself: a focused button would take the
  // space bar (and end the talk on its release) and Enter.
  SpeedButtonStopSpeak->setFocusPolicy(Qt::NoFocus);
  SpeedButtonStopSpeak->setAutoDefault(false);
  PanelRec = new QLabel(U("● Запись"), this);
  PanelRec->setStyleSheet("color:red;");
  PanelRec->setToolTip(U("Выполняется запись"));
  PanelRec->hide();
  bottom->addWidget(SpeedButtonStopSpeak);
  bottom->addWidget(PanelRec);
  bottom->addStretch();
  layout->addLayout(bottom);
  TimerSpeak = new QTimer(this);
  TimerSpeak->setInterval(30);
  connect(TimerSpeak, &QTimer::timeout, this, [this] { TimerSpeakTimer(); });
  TimerSpeak->start();
  // The first pass runs at once so that the indicators and the button's caption are right before
  // the first tick; it uses the widgets made above, so it has to stay last.
  TimerSpeakTimer();
}

TFormVtiSpeak::~TFormVtiSpeak() = default;

// Without a worker the answer is false, the same as while talking, so a caller that must tell the
// two apart tests Worker as well.
bool TFormVtiSpeak::Listening() const { return Worker && Worker->talk.listening.load(); }

// A choice made by hand ends automatic switching. The settings go first, so that automatic
// switching is already off when the request is posted. The change goes to the worker only and is
// not written to ParamsIni.
void TFormVtiSpeak::Talk() {
  if (!Worker) return;
  auto settings = Worker->talk.Settings();
  settings.auto_switch = false;
  Worker->talk.SetSettings(settings);
  Worker->talk.Request(intercom::kTalkToPanel);
}

void TFormVtiSpeak::Listen() {
  if (!Worker) return;
  auto settings = Worker->talk.Settings();
  settings.auto_switch = false;
  Worker->talk.SetSettings(settings);
  Worker->talk.Request(intercom::kTalkFromPanel);
}

void TFormVtiSpeak::SwitchDirection() {
  if (Listening()) Talk();
  else Listen();
}

void TFormVtiSpeak::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
      // A held key repeats its press; only the first one may start talking. The key is consumed in
      // either case.
      if (!event->isAutoRepeat() && Listening()) Talk();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      SwitchDirection();
      return;
    // Esc goes on to QDialog, which rejects the dialog and so reaches done().
    default: QDialog::keyPressEvent(event);
  }
}

bool TFormVtiSpeak::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && (watched == ImageMic || watched == ImageSpk)) {
    if (watched == ImageMic && Listening()) Talk();
    // Listening() is also false without a worker, hence the extra test. A click on the picture of
    // the present direction changes nothing, but is still consumed.
    if (watched == ImageSpk && Worker && !Listening()) Listen();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFormVtiSpeak::keyReleaseEvent(QKeyEvent* event) {
  // On some platforms a held key also sends repeated releases; acting on those would cut the
  // speech into pieces.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    if (!Listening()) Listen();
    return;
  }
  QDialog::keyReleaseEvent(event);
}

// The action has already flipped its mark when this runs, so isChecked() is the new state. It is
// stored for later talks and passed to the present worker at once.
void TFormVtiSpeak::mSaveSpeakClick() {
  const bool on = mSaveSpeak->isChecked();
  if (ParamsIni) ParamsIni->WriteString("DistSpk", "Save", on ? "1" : "0");
  if (Worker) Worker->talk.save = on;
}

// Esc, the menu's exit and the button all end here. The stop flag is raised only in state 37, the
// one TimerSpeakTimer treats as a running talk.
void TFormVtiSpeak::done(int result) {
  TimerSpeak->stop();
  if (Worker && Worker->state.load() == 37) Worker->talk.stop = true;
  QDialog::done(result);
}

void TFormVtiSpeak::TimerSpeakTimer() {
  // Counts 0 to 30 and starts again: 31 ticks of 30 ms give a cycle of 930 ms.
  blink_ = blink_ + 1 > 30 ? 0 : blink_ + 1;
  const bool talking = Worker && Worker->state.load() == 37;
  // A null talk tells the indicators that nothing is running; the worker's talk object is not
  // shown outside state 37.
  ShowTalkIndicators({LabelAudio, ShapeMik, ShapeSpk, GaugeAudioIn, GaugeAudioOut, PanelRec, PaintBoxAudio, &Strip},
                     talking ? &Worker->talk : nullptr, blink_);
  SpeedButtonStopSpeak->setText(U(talking ? "Завершить разговор" : "    Закрыть..."));
}
