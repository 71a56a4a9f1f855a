/*
 * Measures a UDP link by request and echo, paced by a timer. A tick first takes the reply to the
 * previous request and refreshes the labels, then numbers, builds and sends the next one, so the
 * request kept between ticks is what ties an answer to its question. The slider sets the tick
 * period in milliseconds, which is also the time a reply has to arrive before a newer request
 * replaces the one it is compared with. The timer already runs when the constructor returns, so a
 * tick without a socket only reports an error.
 */
#include "engineering/ui/zib_eth_test_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <string>

#include "foundation/udp_socket.h"
#include "foundation/ui/qt_text.h"

namespace engineering_ui {

// The widgets and the timer are children of the dialog and the layouts end up under its root
// layout, so Qt deletes them all and the destructor has nothing to do.
TFormZibEthTest::TFormZibEthTest(QWidget* owner) : QDialog(owner) {
  setObjectName("FormZibEthTest");
  setWindowTitle(foundation::U("Тест ETHERNET"));
  auto* root = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  const auto value_label = [this](const char* name) {
    auto* label = new QLabel("---", this);
    label->setObjectName(name);
    return label;
  };
  LabelSent = value_label("LabelSent");
  LabelAnswers = value_label("LabelAnswers");
  LabelQuality = value_label("LabelQuality");
  grid->addWidget(new QLabel(foundation::U("Послано пакетов:"), this), 0, 0);
  grid->addWidget(LabelSent, 0, 1);
  grid->addWidget(new QLabel(foundation::U("Получено ответов:"), this), 1, 0);
  grid->addWidget(LabelAnswers, 1, 1);
  grid->addWidget(new QLabel(foundation::U("Качество связи:"), this), 2, 0);
  grid->addWidget(LabelQuality, 2, 1);
  grid->addWidget(new QLabel(foundation::U("Период:"), this), 3, 0);
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->setRange(20, 500);
  TrackBar1->setPageStep(10);
  TrackBar1->setTickInterval(20);
  TrackBar1->setTickPosition(QSlider::TicksBelow);
  TrackBar1->setValue(100);
  TrackBar1->setToolTip(foundation::U("100 мс"));
  grid->addWidget(TrackBar1, 3, 1);
  root->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addStretch();
  root->addLayout(buttons);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  root->addWidget(StatusBar1);
  setMinimumWidth(320);

  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  // Only the engineer's own moves change the period, not the set-up above.
  connect(TrackBar1, &QSlider::actionTriggered, this, [this] { moved_by_user_ = true; });
  connect(TrackBar1, &QSlider::sliderMoved, this, [this] { moved_by_user_ = true; });
  // Qt emits actionTriggered before the new value is propagated, so the flag is already up when
  // this runs. It is lowered after each change, so one move by the user does not vouch for a later
  // change made by code.
  connect(TrackBar1, &QSlider::valueChanged, this, [this] {
    if (moved_by_user_ || TrackBar1->hasFocus()) TrackBar1Change();
    moved_by_user_ = false;
  });
  Timer1 = new QTimer(this);
  // The slider got its 100 before its signals were connected, so that value never reached the
  // timer. The two starting numbers have to be changed together.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TFormZibEthTest::Timer1Timer);
  Timer1->start();
}

TFormZibEthTest::~TFormZibEthTest() = default;

void TFormZibEthTest::SetStatus(const char* text) { StatusBar1->showMessage(foundation::U(text)); }

void TFormZibEthTest::TrackBar1Change() {
  // Setting the interval of a running QTimer restarts its count, so the next request goes out one
  // full new period after the last slider step.
  Timer1->setInterval(TrackBar1->value());
  TrackBar1->setToolTip(foundation::U(std::to_string(TrackBar1->value()) + " мс"));
}

void TFormZibEthTest::Timer1Timer() {
  if (!Socket) {
    SetStatus("Ошибка UDP ...");
    return;
  }
  // Before the first request there is nothing to match an answer against. The labels therefore
  // keep "---" until the second tick, which shows 1 sent and, if the echo came in time, 1 answer.
  if (counters_.sent > 0) {
    if (!Socket->IsOpen()) {
      SetStatus("UDP не открыт...");
      return;
    }
    // One datagram a tick; an answer to an older request does not count.
    if (const uint32_t waiting = Socket->GetBytesAvailable(); waiting > 0) {
      // The whole datagram is taken; one too long for the buffer is dropped.
      uint8_t answer[512];
      const int size = static_cast<int>(std::min<uint32_t>(waiting, sizeof answer));
      sockaddr_in from{};
      // The order of the two conditions matters: the received length is read only after a
      // successful receive, and it limits the check to the bytes of this datagram, not the whole
      // buffer.
      if (Socket->ReceiveFrom(answer, size, &from) &&
          engineering::IsZibEchoAnswer(std::span<const uint8_t>(answer, Socket->GetLastReceived()), last_)) {
        ++counters_.answers;
        counters_.bytes += engineering::kZibEchoDataSize;
      }
    }
    LabelSent->setText(QString::number(counters_.sent));
    LabelAnswers->setText(QString::number(counters_.answers));
    LabelQuality->setText(foundation::U(engineering::ZibEchoQualityText(counters_)));
  }
  // Raised before the request is built because the count is also passed in as the request's
  // number: the first one gets 1. A send that fails still counts as sent.
  ++counters_.sent;
  last_ = engineering::BuildZibEchoRequest(Mac, counters_.sent);
  if (Socket->SendTo(last_.data(), static_cast<int>(last_.size()), Socket->RemoteSockAddr()))
    StatusBar1->showMessage(foundation::U("Получено данных: " + std::to_string(counters_.bytes)));
  else
    SetStatus("Не удалось послать данные ...");
}

}  // namespace engineering_ui
