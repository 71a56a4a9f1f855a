/*
 * Builds the level-electrode window in code, without a layout file, and colours it from the core's
 * state. The constructor creates the widgets, opens the core and starts polling. On a timer tick
 * the core runs first, and Show then paints the electrodes, rods, levels and lamps from its
 * arrays. The colours are decided in the core, so the window holds no level logic of its own. The
 * one action that goes back to the block is a double click on the serial number, caught by the
 * event filter.
 */
#include "lines/ui/uo_test_form.h"
#include "foundation/message_log.h"
#include "lines/memory_cells.h"
#include "foundation/ui/qt_text.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

TUoTestForm* UoTestForm = nullptr;

namespace {

using foundation::U;

QLabel* SmallLabel(QWidget* parent, const QString& name, const char* text, const char* hint) {
  auto* label = new QLabel(U(text), parent);
  label->setObjectName(name);
  label->setToolTip(U(hint));
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(28, 20);
  return label;
}

}  // namespace

TUoTestForm::TUoTestForm(QWidget* owner, uint8_t address) : TLineBlockForm(owner, "УО", lines::UoTest::kTimerMs),
                                                             core_(address) {
  lines::PaintBackground(this, lines::Colour::kGrayText);
  static const char* const kElectrodeHints[4] = {"Электрод первого уровня", "Электрод второго уровня",
                                                 "Электрод третьего уровня", "Электрод чевертого уровня"};
  auto* rods = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    const char* hint = i < 4 ? kElectrodeHints[i] : "Общий (самый длинный)";
    const std::string text = std::to_string(i + 1);
    e[i] = SmallLabel(this, QString("e%1").arg(i + 1), text.c_str(), hint);
    rods->addWidget(e[i], 0, i, Qt::AlignHCenter);
  }
  // Rod 1 the longest of the four level rods, the common rods longer still.
  static const int kRodLength[7] = {150, 120, 90, 60, 180, 180, 180};
  // Six electrodes are labelled but seven rods are drawn: the last one stands in column 6 with no
  // label above it.
  static const int kRodColumn[7] = {0, 1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 7; ++i) {
    s[i] = new QFrame(this);
    s[i]->setObjectName(QString("s%1").arg(i + 1));
    s[i]->setFrameShape(QFrame::Box);
    s[i]->setFixedSize(10, kRodLength[i]);
    rods->addWidget(s[i], 1, kRodColumn[i], Qt::AlignHCenter | Qt::AlignTop);
  }
  static const char* const kLevelText[4] = {"Нет воды", "Уровень 1", "Уровень 2", "Уровень 3"};
  static const char* const kLevelHint[4] = {
      "", "Уровень с гистерезисом срабатывет при затоплении 2-ого электрода отпускается при осушении 1-ого",
      "Уровень с гистерезисом срабатывет при затоплении 3-ого электрода отпускается при осушении 2-ого",
      "Уровень с гистерезисом срабатывет при затоплении 4-ого электрода отпускается при осушении 3"};
  auto* levels = new QVBoxLayout;
  // Added from index 3 down to 0, so the highest level stands on top as in a tank, while u[i]
  // still matches core_.levels()[i].
  for (int i = 3; i >= 0; --i) {
    u[i] = new QLabel(U(kLevelText[i]), this);
    u[i]->setObjectName(QString("u%1").arg(i + 1));
    u[i]->setToolTip(U(kLevelHint[i]));
    u[i]->setAlignment(Qt::AlignCenter);
    u[i]->setMinimumWidth(110);
    levels->addWidget(u[i]);
  }
  Tmpr = new QLabel(U("TMPR"), this);
  Tmpr->setObjectName("Tmpr");
  Tmpr->setToolTip(U("Состояние тамперного контакта (крышки корпуса)"));
  Tmpr->setAlignment(Qt::AlignCenter);
  levels->addWidget(Tmpr);
  LinkLamp = new QLabel(U("РУФ-47"), this);
  LinkLamp->setObjectName("LinkLamp");
  LinkLamp->setAlignment(Qt::AlignCenter);
  levels->addWidget(LinkLamp);
  levels->addStretch(1);

  SerNumGroup = new QGroupBox(U("Сер.Номер"), this);
  LabelDate = new QLabel(SerNumGroup);
  LabelDate->setObjectName("LabelDate");
  LabelSerNum = new QLabel(SerNumGroup);
  LabelSerNum->setObjectName("LabelSerNum");
  // QLabel has no double click signal, so the window filters the label's events to catch one.
  LabelSerNum->installEventFilter(this);
  auto* serial = new QVBoxLayout(SerNumGroup);
  serial->addWidget(LabelDate);
  serial->addWidget(LabelSerNum);

  auto* top = new QHBoxLayout;
  top->addLayout(rods);
  top->addLayout(levels);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(SerNumGroup);
  layout->addWidget(StatusBar);

  // Starting colours: the constructor calls ShowFrame and not Show, so these stay until the first
  // timer tick paints the core's colours.
  for (QLabel* label : e) lines::PaintBackground(label, lines::Colour::kActiveBorder);
  for (QFrame* rod : s) lines::PaintBackground(rod, lines::Colour::kWhite);
  for (QLabel* label : u) lines::PaintBackground(label, lines::Colour::kActiveBorder);
  lines::PaintBackground(LinkLamp, lines::Colour::kYellow);

  // The core is opened before its frame is shown, and polling starts once the window is complete,
  // since a tick touches all of these widgets.
  setWindowTitle(QString::fromStdString(core_.Open()));
  ShowFrame(core_.frame());
  StartPolling();
}

TUoTestForm::~TUoTestForm() = default;

void TUoTestForm::TimerTimer() {
  core_.Tick();
  Show();
}

void TUoTestForm::Show() {
  for (int i = 0; i < 6; ++i) lines::PaintBackground(e[i], core_.electrodes()[i]);
  for (int i = 0; i < 7; ++i) lines::PaintBackground(s[i], core_.rods()[i]);
  for (int i = 0; i < 4; ++i) lines::PaintBackground(u[i], core_.levels()[i]);
  Tmpr->setText(QString::fromStdString(core_.temperature_text()));
  lines::PaintBackground(Tmpr, core_.temperature_colour());
  const lines::LineBlockFrame& frame = core_.frame();
  lines::PaintBackground(LinkLamp, frame.lamp_colour());
  LinkLamp->setToolTip(QString::fromStdString(frame.lamp_hint()));
  // Until the serial number has been read, both labels keep what they show instead of taking texts
  // that do not exist yet.
  if (frame.serial_read()) {
    LabelDate->setText(QString::fromStdString(frame.serial_date_text()));
    LabelSerNum->setText(QString::fromStdString(frame.serial_text()));
  }
  ShowFrame(frame);
}

void TUoTestForm::LabelSerNumDblClick() {
  // A failure is reported at once; after a success the label is not touched here, and a new text
  // reaches it when the next tick runs Show.
  if (!core_.frame().WriteNewSerialNumber())
    ShowErrorMessage("%s", lines::SerialNotWrittenText(core_.frame().eser_write()).c_str());
}

bool TUoTestForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelSerNum && event->type() == QEvent::MouseButtonDblClick) {
    LabelSerNumDblClick();
    // True ends the double click here; other events go on to the base class.
    return true;
  }
  return TLineBlockForm::eventFilter(watched, event);
}
