/*
 * Tests a controller's serial port by sending bytes through a TCP connection and expecting each to
 * come back. The first showEvent calls FormCreate, which loads the options, connects and starts a
 * 300 ms timer. Each tick with a live connection judges the reply to the previous byte and then
 * sends the next one, with last_, sent_ and matched_ carrying the state between ticks. FormClose
 * stops the timer, closes the connection and stores the options, from done or from the destructor.
 */
#include "network/ui/fnvme_rs_test_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"
#include "link/link_settings.h"

namespace {

constexpr const char* kFnvMeRsSection = "FnvMeRSTst";

void FnvMeRsPaint(QLabel* label, const char* background, const char* text) {
  label->setStyleSheet(QString("background-color: %1; color: %2;").arg(background, text));
}

}  // namespace

TFnvMeRSTst::TFnvMeRSTst(QWidget* owner, const IpAddress& ip) : QDialog(owner), ip_(ip) {
  setObjectName("FnvMeRSTst");
  setWindowTitle(foundation::U("Тест RS-232 (RS-485) блока ФНВ-МЕ"));
  auto* root = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  QMenu* options = bar->addMenu(foundation::U("Настройки"));
  mSound = options->addAction(foundation::U("Озвучивать"));
  mSound->setObjectName("mSound");
  mSound->setCheckable(true);
  mAuto = options->addAction(foundation::U("Закрыть если исправно"));
  mAuto->setObjectName("mAuto");
  mAuto->setCheckable(true);
  root->setMenuBar(bar);
  Label2 = new QLabel(foundation::U("Замкните перемычкой выход и вход (для RS-232)"), this);
  Label3 = new QLabel(foundation::U("Подключите стенд  (для RS-485)"), this);
  root->addWidget(Label2);
  root->addWidget(Label3);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setMinimumHeight(40);
  root->addWidget(Label1);
  LabelStat = new QLabel(this);
  LabelStat->setObjectName("LabelStat");
  root->addWidget(LabelStat);
  ButtonExit = new QPushButton(foundation::U("Выход"), this);
  ButtonExit->setObjectName("ButtonExit");
  root->addWidget(ButtonExit, 0, Qt::AlignHCenter);
  connect(ButtonExit, &QPushButton::clicked, this, &QDialog::reject);
  auto* status = new QHBoxLayout;
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFrameShape(QFrame::StyledPanel);
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setFrameShape(QFrame::StyledPanel);
  status->addWidget(StatusPanel0, 2);
  status->addWidget(StatusPanel1, 1);
  root->addLayout(status);
  // The default ignores both arguments that Timer1Timer passes and sounds the system beep.
  Beep = [](int, int) { QApplication::beep(); };
  timer_ = new QTimer(this);
  timer_->setInterval(300);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TFnvMeRSTst::~TFnvMeRSTst() { FormClose(); }

void TFnvMeRSTst::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once; created_ keeps the connecting and the option loading to
  // the first time.
  if (!created_) FormCreate();
}

void TFnvMeRSTst::FormCreate() {
  // FormClose looks at this too: a dialog that was never shown has not loaded its options, and
  // storing them would overwrite the saved ones.
  created_ = true;
  if (ParamsIni) foundation::LoadForm(*ParamsIni, kFnvMeRsSection, this);
  mSound->setChecked(!ParamsIni || ParamsIni->ReadBool(kFnvMeRsSection, "Sound", true));
  mAuto->setChecked(!ParamsIni || ParamsIni->ReadBool(kFnvMeRsSection, "Auto", true));
  const std::string ip = IpToStr(ip_);
  StatusPanel1->setText(foundation::U(ip));
  const std::string local = link_layer::LocalBindAddress();
  const bool ok = local.empty() || local == "0.0.0.0" ? client_.Connect(ip.c_str(), Port)
                                                      : client_.ConnectFrom(local.c_str(), 0, ip.c_str(), Port);
  if (ok) {
    client_.DiscardInput();
    StatusPanel0->setText(foundation::U("Окрыт TCP порт 3001..."));
  } else {
    StatusPanel0->setText(foundation::U("Не удалось открыть TCP порт 3001..."));
  }
  // Started after a failed connection too; the tick then shows that there is none.
  timer_->start();
}

void TFnvMeRSTst::Timer1Timer() {
  if (!client_.IsConnected()) {
    StatusPanel0->setText(foundation::U("Нет подключения..."));
    return;
  }
  bool got = false;
  uint8_t byte = 0;
  // Receive is called only after Wait reports something, so a silent line does not hold up the
  // window's thread.
  if (client_.Wait(true, false, false, 1)) {
    if (client_.GetBytesAvailable() > 0) {
      got = client_.Receive(&byte, 1);
    } else if (!client_.Receive(&byte, 1)) {
      // Readable with nothing waiting: the controller closed the connection.
      client_.Close();
      return;
    } else {
      got = true;
    }
  }
  if (!got) {
    FnvMeRsPaint(Label1, "#ff0000", "#000000");
    Label1->setText(foundation::U("Ошибка..Нет ответа по RS-232..."));
    // Input still waiting is dropped, as a late byte would otherwise be compared with the next one
    // sent and put the following replies one step behind.
    client_.DiscardInput();
  } else if (byte == last_) {
    FnvMeRsPaint(Label1, "#00ff00", "#0000ff");
    Label1->setText("OK");
    ++matched_;
    if (mSound->isChecked() && Beep) Beep(3000, 50);
    // matched_ is a total and is not reset by an error, so with the option on the eleventh match
    // closes the dialog.
    if (mAuto->isChecked() && matched_ > 10) {
      if (Beep) Beep(1000, 300);
      accept();
      return;
    }
  } else {
    FnvMeRsPaint(Label1, "#ff0000", "#000000");
    Label1->setText(foundation::U("Ошибка..Несовпадение..."));
    client_.DiscardInput();
  }
  // Written before the next byte is counted, so a byte still under way does not show as an error:
  // 5 sent and 4 matched gives 1.
  LabelStat->setText(foundation::U("Послано в RS-232 байтов: " + std::to_string(sent_) +
                                   " Ошибок: " + std::to_string(sent_ - matched_)));
  // Advanced before sending, so last_ holds the byte whose echo the next tick expects. A changing
  // value also tells a fresh echo from an old one.
  ++last_;
  client_.Send(&last_, 1);
  ++sent_;
}

// The usual way out gets here twice, first from done and then from the destructor; closed_ lets
// only the first call do the work.
void TFnvMeRSTst::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (timer_) timer_->stop();
  client_.Close();
  if (created_ && ParamsIni) {
    foundation::StoreForm(*ParamsIni, kFnvMeRsSection, this);
    ParamsIni->WriteBool(kFnvMeRsSection, "Sound", mSound->isChecked());
    ParamsIni->WriteBool(kFnvMeRsSection, "Auto", mAuto->isChecked());
  }
}

void TFnvMeRSTst::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFnvMeRSTst::done(int result) {
  // Comes before the base call, so the form is stored while the window is still open.
  FormClose();
  QDialog::done(result);
}
