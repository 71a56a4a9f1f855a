/*
 * Shows the live state of one relay unit and passes the operator's relay clicks to it. The
 * constructor builds the widgets, opens the core and starts the polling. From then on each timer
 * tick lets core_ do one step, and the window copies what the core holds into its labels, buttons
 * and gauge. The window decides nothing about the unit itself: values, colours, captions and panel
 * texts come from core_, and a click is shown as done only if the core accepts it.
 */
#include "multiline/ui/tuor_test_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"
#include "lines/ui/line_block_form.h"

TTestTuor* TestTuor = nullptr;

namespace {

devkit::PollWindowSetup TuorFrameSetup() {
  devkit::PollWindowSetup setup;
  setup.timer_name = "Timer1";
  setup.status_bar_name = "StatusBar";
  setup.timer_ms = multiline::TuorTest::kTimerMs;
  setup.panel_widths = {200, 200, 220};
  setup.holds_connection = true;
  return setup;
}

// A relay's contacts: COM switched to NO (on) or to NC (off).
QPixmap TuorRelayPicture(bool on) {
  // Both states share the pivot at (6, 18), the centre of the left circle. The lever ends at (40,
  // 6) beside the upper right contact when on, and at (40, 30) beside the lower one when off.
  QPixmap picture(48, 36);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(on ? QColor(0, 150, 0) : QColor(90, 90, 90), 3));
  painter.drawLine(6, 18, on ? 40 : 40, on ? 6 : 30);
  painter.setBrush(Qt::black);
  painter.drawEllipse(2, 14, 8, 8);
  painter.drawEllipse(38, 2, 8, 8);
  painter.drawEllipse(38, 26, 8, 8);
  return picture;
}

void TuorShowField(QLabel* label, const multiline::TuorField& field) {
  label->setText(foundation::U(field.text));
  lines::PaintBackground(label, field.colour);
}

}  // namespace

// The order matters: all widgets exist before core_.Open() runs, the serial number is taken after
// it, and polling starts last because a tick writes to every label made here.
TTestTuor::TTestTuor(QWidget* owner, uint8_t address) : devkit::TPollWindow(owner, TuorFrameSetup()), core_(address) {
  using foundation::U;
  Timer1 = PollTimer();
  StatusBar = StatusPanels();

  auto* inputs = new QGroupBox(U("Входы IN"), this);
  auto* input_layout = new QGridLayout(inputs);
  for (int k = 0; k < 4; ++k) {
    input_layout->addWidget(new QLabel(QString("IN%1").arg(k + 1), inputs), 0, k);
    IN[k] = new QLabel(inputs);
    IN[k]->setObjectName(QString("IN%1").arg(k + 1));
    IN[k]->setMinimumWidth(80);
    IN[k]->setAlignment(Qt::AlignCenter);
    input_layout->addWidget(IN[k], 1, k);
  }

  Rele_On_Image = new QLabel(this);
  Rele_On_Image->setObjectName("Rele_On_Image");
  lines::ShowPicture(Rele_On_Image, TuorRelayPicture(true), "Rele_On_Image");
  // The two images are never shown themselves. They stay hidden as sources whose pixmaps
  // ShowRelays copies into the picture of each relay.
  Rele_On_Image->hide();
  Rele_Off_Image = new QLabel(this);
  Rele_Off_Image->setObjectName("Rele_Off_Image");
  lines::ShowPicture(Rele_Off_Image, TuorRelayPicture(false), "Rele_Off_Image");
  Rele_Off_Image->hide();

  auto* relays = new QGroupBox(U("Управление реле"), this);
  auto* relay_layout = new QGridLayout(relays);
  for (int k = 0; k < 4; ++k) {
    relay_layout->addWidget(new QLabel(U("Реле %1").arg(k + 1), relays), 0, k);
    Image_Rele[k] = new QLabel(relays);
    Image_Rele[k]->setObjectName(QString("Image_Rele%1").arg(k + 1));
    Image_Rele[k]->setFixedSize(48, 36);
    relay_layout->addWidget(Image_Rele[k], 1, k);
    relay_layout->addWidget(new QLabel(QStringLiteral("COM  NO  NC"), relays), 2, k);
    Rele_But[k] = new QPushButton(relays);
    Rele_But[k]->setObjectName(QString("Rele%1_But").arg(k + 1));
    Rele_But[k]->setCheckable(true);
    Rele_But[k]->setProperty("tag", k + 1);
    // k is captured by value, so each button keeps its own number. Relays count from 1 outside and
    // from 0 in the arrays: button 0 calls Rele_ButClick(1).
    connect(Rele_But[k], &QPushButton::clicked, this, [this, k] { Rele_ButClick(k + 1); });
    relay_layout->addWidget(Rele_But[k], 3, k);
  }

  Uipl = new QLabel(this);
  Uipl->setObjectName("Uipl");
  auto* lid = new QGroupBox(U("Крышка  блока"), this);
  TAMP = new QLabel(lid);
  TAMP->setObjectName("TAMP");
  (new QVBoxLayout(lid))->addWidget(TAMP);
  auto* temperature = new QGroupBox(U("Текущая температура"), this);
  TEMPER = new QLabel(temperature);
  TEMPER->setObjectName("TEMPER");
  (new QVBoxLayout(temperature))->addWidget(TEMPER);
  auto* serial = new QGroupBox(U("Сериальный номер"), this);
  SN = new QLineEdit(serial);
  SN->setObjectName("SN");
  SN->setReadOnly(true);
  SN->setToolTip(U("Сериальный номер датчика температуры"));
  (new QVBoxLayout(serial))->addWidget(SN);
  auto* quality = new QGroupBox(U("Качество связи"), this);
  CGauge1 = new QProgressBar(quality);
  CGauge1->setObjectName("CGauge1");
  CGauge1->setRange(0, 100);
  CGauge1->setValue(0);
  (new QVBoxLayout(quality))->addWidget(CGauge1);
  for (QLabel* label : {Uipl, TAMP, TEMPER}) {
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(100);
  }

  auto* row = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{lid, temperature, serial, quality}) row->addWidget(w);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(inputs);
  layout->addWidget(relays);
  layout->addWidget(Uipl);
  layout->addLayout(row);
  layout->addWidget(StatusBar);

  setWindowTitle(U(core_.Open()));
  SN->setText(U(core_.serial().text));
  lines::PaintBackground(SN, core_.serial().colour);
  ShowPanels();
  StartPolling();
}

// A tick goes through core_ and the labels, so the timer is stopped before the members are
// destroyed.
TTestTuor::~TTestTuor() { Timer1->stop(); }

void TTestTuor::ShowPanels() {
  SetPanel(0, core_.panel0());
  SetPanel(1, core_.panel1());
  lines::PaintBackground(StatusBar, core_.bar_yellow() ? lines::Colour::kYellow : lines::Colour::kButtonFace);
}

// Repaints all four relays from the core's view, so a button the operator left pressed falls back
// to the state the core reports. A relay in state kNone gets no picture.
void TTestTuor::ShowRelays() {
  for (int k = 0; k < 4; ++k) {
    const multiline::TuorRelayView& view = core_.relays()[k];
    Rele_But[k]->setText(foundation::U(view.caption));
    Rele_But[k]->setChecked(view.down);
    if (view.picture == multiline::TuorRelayView::kNone) {
      Image_Rele[k]->clear();
      Image_Rele[k]->setProperty("ormixPicture", QString());
    } else {
      const bool on = view.picture == multiline::TuorRelayView::kOn;
      const QLabel* source = on ? Rele_On_Image : Rele_Off_Image;
      lines::ShowPicture(Image_Rele[k], source->pixmap(), on ? "Rele_On_Image" : "Rele_Off_Image");
    }
  }
}

void TTestTuor::Timer1Timer() {
  // The core's step comes first; everything below shows its result, and the panels come last so
  // that they carry the texts of this same step.
  core_.Tick();
  ShowRelays();
  for (int k = 0; k < 4; ++k) TuorShowField(IN[k], core_.inputs()[k]);
  TuorShowField(TAMP, core_.lid());
  TuorShowField(TEMPER, core_.temperature());
  TuorShowField(Uipl, core_.voltage());
  CGauge1->setValue(core_.quality());
  ShowPanels();
}

// The button is checkable, so Qt has already toggled it when this runs and isChecked() is the
// state the operator asks for. A refused click is undone by hand; setChecked does not emit
// clicked, so undoing it cannot call this method again. An accepted click repaints all relays at
// once without waiting for the next tick.
void TTestTuor::Rele_ButClick(int relay) {
  if (relay < 1 || relay > 4) return;
  QPushButton* button = Rele_But[relay - 1];
  const bool down = button->isChecked();
  if (!core_.RelayClick(relay, down)) button->setChecked(!down);
  else ShowRelays();
  ShowPanels();
}
