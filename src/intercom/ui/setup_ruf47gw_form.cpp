/*
 * Tunes a voice gateway's automatic direction switching over a client connection that the form
 * owns. The constructor builds the controls, opens the connection, reads the gateway's settings
 * into sdp_ and only then connects the sliders, so that filling them sends nothing. From then on a
 * slider move goes through SliderChanged, which merges it with the gateway's present values,
 * writes them and redraws from sdp_. A 200 ms timer polls state and level while the gateway is
 * open, and an application-wide event filter turns the Space key into direction commands. If the
 * gateway does not open, the form still works on local values without polling.
 */
#include "intercom/ui/setup_ruf47gw_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "audio/g711.h"
#include "foundation/dialog_seam.h"
#include "foundation/ui/window_params.h"

// Set by the form's constructor and cleared by its destructor; not null means that a form exists.
TSetupRuf47GwForm* SetupRuf47GwForm = nullptr;

namespace {

QString GwText(const char* text) { return QString::fromUtf8(text); }

// The format must take a string and then a long, in that order. Text beyond 511 bytes is cut off,
// and the result is still terminated.
std::string GwFormat(const char* format, const std::string& a, long b) {
  char text[512];
  std::snprintf(text, sizeof text, format, a.c_str(), b);
  return text;
}

void GwErrorBox(const std::string& text) {
  DialogRequest request;
  request.text = text;
  request.flags = MB_OK | MB_ICONERROR;
  foundation::RunDialog(request);
}

QSlider* GwSlider(QWidget* parent, int max, const char* hint) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(0, max);
  slider->setPageStep(10);
  slider->setTickInterval(10);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setToolTip(GwText(hint));
  return slider;
}

}  // namespace

// While a form exists it is only raised: the owner, ray and host passed in are then not used.
void ShowVoiceGatewaySetup(QWidget* owner, uint32_t ray, const std::string& host) {
  if (SetupRuf47GwForm) {
    SetupRuf47GwForm->show();
    SetupRuf47GwForm->raise();
    return;
  }
  auto* form = new TSetupRuf47GwForm(owner, ray, host);
  // Closing has to destroy the form: its destructor clears the pointer, so the next call builds a
  // new form with a new connection. A form that was merely hidden would come back with its timer
  // stopped.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->show();
}

TSetupRuf47GwForm::TSetupRuf47GwForm(QWidget* owner, uint32_t ray, const std::string& host, uint16_t port)
    : ormix_dialog(owner), client_(std::make_unique<intercom::TRuf47gwClient>(host, ray, port)) {
  SetupRuf47GwForm = this;
  setObjectName("SetupRuf47GwForm");
  setWindowTitle(GwText("Настройка голосового шлюза"));
  auto* layout = new QVBoxLayout(this);

  auto* settings = new QGroupBox(GwText("Настройки режима автоматического переключения направления звука"), this);
  auto* grid = new QGridLayout(settings);
  ThresholdTB = GwSlider(settings, 200,
                       "Когда уровень звукового сигнала больше указанного значения - происходит переключение "
                       "направления звука - РЗЛ слушает диспетчерскую. Когда меньше - диспетчерская слушает РЗЛ.");
  SignalDeadbandTB = GwSlider(settings, 500,
                            "Сколько времени сигнал должен держаться выше порогового уровня для переключения звука из "
                            "диспетчерской. (Диспетчерская говорит - РЗЛ слушает).");
  SilenceDeadbandTB = GwSlider(settings, 1000,
                             "Сколько времени сигнал должен держаться ниже порогового уровня для переключения звука в "
                             "диспетчерскую. (РЗЛ говорит - диспетчерская слушает).");
  ThresholdLabel = new QLabel(settings);
  SignalDeadbandLabel = new QLabel(settings);
  SilenceDeadbandLabel = new QLabel(settings);
  grid->addWidget(new QLabel(GwText(" Пороговый уровень наличия звукового сигнала. По умолчанию  100"), settings), 0, 0, 1, 2);
  grid->addWidget(ThresholdTB, 1, 0);
  grid->addWidget(ThresholdLabel, 1, 1);
  grid->addWidget(new QLabel(GwText(" Интервал появления сигнала (мс). По умолчанию 20 мс"), settings), 2, 0, 1, 2);
  grid->addWidget(SignalDeadbandTB, 3, 0);
  grid->addWidget(SignalDeadbandLabel, 3, 1);
  grid->addWidget(new QLabel(GwText(" Интервал пропадания сигнала (мс). По умолчанию 300 мс"), settings), 4, 0, 1, 2);
  grid->addWidget(SilenceDeadbandTB, 5, 0);
  grid->addWidget(SilenceDeadbandLabel, 5, 1);
  auto* note = new QLabel(GwText("ВНИМАНИЕ: подобранные настройки действуют НА СЛЕДУЮЩИЙ разговор. После подбора настроек "
                            "необходимо установить их в параметрах шлюза H.323"),
                          settings);
  note->setWordWrap(true);
  grid->addWidget(note, 6, 0, 1, 2);
  layout->addWidget(settings);

  auto* state = new QGroupBox(GwText("Состояние"), this);
  auto* state_grid = new QGridLayout(state);
  StateLabel = new QLabel(GwText("неизвестное состояние"), state);
  StateLabel->setToolTip(GwText("Состояние шлюза H.323"));
  InfoLabel = new QLabel(GwText("Управление разговором недоступно"), state);
  InfoLabel->setToolTip(GwText("Для перевода в режим ручного переключения направления разговора используйте клавишу пробел."));
  LevelGauge = new QProgressBar(state);
  // Matches the scale made in TimerTimer, where the inverted mu-law code of a sample that is not
  // negative lies between 0 and 127.
  LevelGauge->setRange(0, 127);
  LevelGauge->setTextVisible(false);
  VersionLabel = new QLabel(GwText("Версия шлюза неизвестна"), state);
  VersionLabel->setToolTip(GwText("Для поддержки всех функций требуется шлюз версии 1.3.0 или старше"));
  state_grid->addWidget(StateLabel, 0, 0, 1, 2);
  state_grid->addWidget(InfoLabel, 1, 0, 1, 2);
  state_grid->addWidget(new QLabel(GwText("Уровень звука"), state), 2, 0);
  state_grid->addWidget(LevelGauge, 2, 1);
  state_grid->addWidget(VersionLabel, 3, 0, 1, 2);
  layout->addWidget(state);

  auto* buttons = new QHBoxLayout;
  DefaultButton = new QPushButton(GwText("&По умолчанию"), this);
  DefaultButton->setToolTip(GwText("Установить все настройки по умолчанию"));
  CloseButton = new QPushButton(GwText("&Закрыть"), this);
  buttons->addWidget(DefaultButton);
  buttons->addStretch(1);
  buttons->addWidget(CloseButton);
  layout->addLayout(buttons);
  connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButtonClick(); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

  // Created before the connection is tried, because the destructor and closeEvent stop it even if
  // it was never started.
  Timer = new QTimer(this);
  Timer->setInterval(200);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });

  // Opening: the gateway, its version and settings, one state poll.
  if (client_->Open()) {
    setWindowTitle(QString::fromStdString(GwFormat("Настройка голосового шлюза %s:4000 луч %ld", host, ray)));
    VersionLabel->setText(QString::fromStdString("Версия шлюза: " + client_->Version()));
  } else {
    setWindowTitle(QString::fromStdString(GwFormat("Шлюз ruf05gateway по адресу %s:4000 луч %ld не найден !", host, ray)));
    GwErrorBox("Не могу подключиться к шлюзу IP телефонии: " + client_->ConnectionText());
  }
  if (client_->IsOpen()) {
    // If this read fails, sdp_ keeps its initial 50, 100 and 500, and polling starts all the same.
    intercom::GatewaySdp read;
    if (client_->GetSdp(read))
      sdp_ = read;
    else
      GwErrorBox("Ошибка чтения параметров шлюза: " + std::to_string(client_->LastReplyCode()) + " !");
    InfoLabel->setText(GwText("Включен автоматический режим управления направлением разговора."));
    // Polls once directly, so the state is shown without waiting for the first tick.
    TimerTimer();
    Timer->start();
  }
  // The sliders take the values first; only then do their moves send.
  ShowValues();
  for (QSlider* slider : {ThresholdTB, SignalDeadbandTB, SilenceDeadbandTB})
    connect(slider, &QSlider::valueChanged, this, [this] { SliderChanged(); });
  // Installed on the application, since Space would otherwise go to whichever button or slider has
  // the focus.
  qApp->installEventFilter(this);
  LoadFormParams(this);
}

// The filter goes first, so that no key event reaches a form being taken apart. The global pointer
// is cleared only if it still names this form, because constructing another one overwrites it.
TSetupRuf47GwForm::~TSetupRuf47GwForm() {
  qApp->removeEventFilter(this);
  Timer->stop();
  client_->Close();
  if (SetupRuf47GwForm == this) SetupRuf47GwForm = nullptr;
}

void TSetupRuf47GwForm::closeEvent(QCloseEvent* event) {
  Timer->stop();
  SaveFormParams(this);
  QDialog::closeEvent(event);
}

// setValue emits valueChanged, which calls SliderChanged; showing_ makes that call return at once,
// so redrawing is not mistaken for a move by the operator.
void TSetupRuf47GwForm::ShowValues() {
  showing_ = true;
  ThresholdTB->setValue(sdp_.Threshold);
  SignalDeadbandTB->setValue(sdp_.SignalMs);
  SilenceDeadbandTB->setValue(sdp_.SilenceMs);
  ThresholdLabel->setText(QString::number(sdp_.Threshold));
  SignalDeadbandLabel->setText(QString::number(sdp_.SignalMs));
  SilenceDeadbandLabel->setText(QString::number(sdp_.SilenceMs));
  showing_ = false;
}

// Finds the moved sliders by comparing them with sdp_. Say sdp_ holds 100, 20 and 300, the
// operator sets the silence interval to 350 and the gateway meanwhile holds a threshold of 120:
// then 120, 20 and 350 are sent, and the threshold slider moves to 120.
void TSetupRuf47GwForm::SliderChanged() {
  if (showing_) return;
  const bool open = client_->IsOpen();
  // The values the operator moved go over those the gateway holds now
  // (read just before); the others are shown as it holds them. A failed
  // read sends nothing and the sliders go back to the values last read.
  intercom::GatewaySdp present = sdp_;
  bool read = false;
  bool changed = false;
  auto take = [&](QSlider* slider, int32_t shown, int32_t& value) {
    if (slider->value() == shown) return;
    // The gateway is read once, at the first moved slider, and before the new value is put in: the
    // read fills the whole of present and would overwrite it. changed therefore also serves as the
    // mark that the read has been tried.
    if (!changed && open) {
      read = client_->GetSdp(present);
      if (!read)
        GwErrorBox("Ошибка чтения параметров шлюза: " + std::to_string(client_->LastReplyCode()) + " !");
    }
    changed = true;
    value = slider->value();
  };
  take(ThresholdTB, sdp_.Threshold, present.Threshold);
  take(SignalDeadbandTB, sdp_.SignalMs, present.SignalMs);
  take(SilenceDeadbandTB, sdp_.SilenceMs, present.SilenceMs);
  if (!changed) return;
  if (!open) {
    // With no gateway the new values are kept locally, so that the numbers beside the sliders
    // follow.
    sdp_ = present;
  } else if (read) {
    // sdp_ takes the new values only when the gateway accepts them; after a refusal ShowValues
    // puts the sliders back.
    if (client_->SetSdp(present))
      sdp_ = present;
    else
      GwErrorBox("Ошибка установки параметров шлюза: " + std::to_string(client_->LastReplyCode()) + " !");
  }
  ShowValues();
}

// Each slider that really moves runs its own SliderChanged, so an open gateway gets up to three
// separate writes; one already at its default sends nothing.
void TSetupRuf47GwForm::DefaultButtonClick() {
  ThresholdTB->setValue(100);
  SignalDeadbandTB->setValue(20);
  SilenceDeadbandTB->setValue(300);
}

void TSetupRuf47GwForm::TimerTimer() {
  if (!client_->IsOpen()) return;
  uint8_t state = intercom::kRayUnknown;
  uint32_t level = 0;
  if (client_->GetAd(state, level)) {
    StateLabel->setText(QString::fromStdString(intercom::RayStateText(state)));
    // Limited before narrowing: 40000 would turn into a negative 16-bit sample, whose inverted
    // code lies above the gauge's 127.
    const int16_t sample = static_cast<int16_t>(std::min<uint32_t>(level, 32767));
    // Mu-law makes the gauge roughly logarithmic. Its codes are stored inverted, so silence, 0xFF,
    // becomes 0 and full scale, 0x80, becomes 127. The cast drops the high bits that ~ sets when
    // it widens the byte to int.
    LevelGauge->setValue(static_cast<uint8_t>(~audio::LinearToMulaw(sample)));
    return;
  }
  // Reply 501 gets a text of its own, as it means the gateway does not know the command. After a
  // failed poll the gauge keeps its last level.
  StateLabel->setText(client_->LastReplyCode() == 501
                          ? GwText("Команда GETAD не поддерживается! Ваше ПО шлюза устарело.")
                          : QString::fromStdString(intercom::GatewayReplyText(client_->LastReplyCode())));
}

// Sees the events of the whole application, so it acts only while this window is active or when
// the event is sent to the form itself.
bool TSetupRuf47GwForm::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && (isActiveWindow() || watched == this)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Space) {
      const bool down = event->type() == QEvent::KeyPress;
      // Repeated presses pass and ask for talking again, while repeated releases are skipped so
      // that a held key does not switch to listening. The label changes only once the gateway has
      // accepted the command.
      if (down || !key->isAutoRepeat()) {
        if (client_->IsOpen() && client_->SetDirection(down))
          InfoLabel->setText(down ? GwText("Говорите...") : GwText("Слушайте..."));
      }
      // Space is consumed even with the gateway closed, so it does not press a focused button.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
