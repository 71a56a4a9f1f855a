/*
 * Drives two modeless windows that work on the state of the owning TFormKvf and keep no copy of
 * the configuration. The guide moves through steps 1 to 6, and each step shows a picture and has
 * the owner apply that step's preset. The calibration window polls the owner's ADC from a timer
 * and shows the codes with the stored zero and divider applied. Its buttons write a new zero or
 * divider into the owner's configuration and then copy it to the matching input frame. The zero
 * has to be set before the divider, because the divider is computed from the stored zero.
 */
#include "logger/ui/kvf_service_forms.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

#include "foundation/program_globals.h"
#include "foundation/typed_number.h"
#include "foundation/ui/picture_file.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/window_params.h"
#include "logger/kvf_service.h"
#include "logger/ui/kvf_form.h"
#include "logger/ui/kvf_frame_widgets.h"

namespace logger_ui {

// Only builds the widgets: the picture and the text stay empty, and no preset is applied, until
// ShowStep is called.
TFormEzmTest::TFormEzmTest(TFormKvf* owner) : ormix_dialog(owner, Qt::Window), kvf_(owner) {
  setObjectName(QStringLiteral("FormEzmTest"));
  setWindowTitle(foundation::U("Тестирование ЕЗМ-GSM"));
  // Closing destroys the object, so it must be created with new, and a pointer kept elsewhere is
  // dangling after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(640, 520);
  auto* column = new QVBoxLayout(this);
  Panel1 = new QLabel(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setWordWrap(true);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignCenter);
  column->addWidget(Image1, 1);
  column->addWidget(Panel1);
  auto* panel2 = new QWidget(this);
  panel2->setObjectName(QStringLiteral("Panel2"));
  auto* row = new QHBoxLayout(panel2);
  ButtonBack = new QPushButton(foundation::U("< Назад"), panel2);
  ButtonBack->setObjectName(QStringLiteral("ButtonBack"));
  ButtonNext = new QPushButton(foundation::U("Далее >"), panel2);
  ButtonNext->setObjectName(QStringLiteral("ButtonNext"));
  row->addStretch();
  row->addWidget(ButtonBack);
  row->addWidget(ButtonNext);
  column->addWidget(panel2);
  connect(ButtonBack, &QPushButton::clicked, this, [this] { ButtonBackClick(); });
  connect(ButtonNext, &QPushButton::clicked, this, [this] { ButtonNextClick(); });
}

TFormEzmTest::~TFormEzmTest() = default;

// The parts are joined without a separator, so ProgramFolder must already end in one; step 3 gives
// ProgramFolder + "Ezm/ezm3.bmp".
std::string TFormEzmTest::StepPicture(int n) { return ProgramFolder + "Ezm/ezm" + std::to_string(n) + ".bmp"; }

void TFormEzmTest::ShowStep(int n) {
  // Out-of-range steps restart the guide: 0, -2 and 7 all show step 1, so step_ stays within 1..6
  // for the Back and Next handlers.
  if (n <= 0 || n > 6) n = 1;
  step_ = n;
  const std::string path = StepPicture(n);
  QPixmap picture;
  // Exactly one of the two labels is filled and the other is cleared, so neither an old picture
  // nor an old error text survives a change of step.
  if (foundation::LoadPictureFile(path, picture)) {
    Image1->setPixmap(picture);
    Panel1->clear();
  } else {
    Image1->clear();
    Panel1->setText(foundation::U("Не yайден файл:\n" + path + "..."));
  }
  // Runs even when the picture could not be loaded: the preset belongs to the step, not to its
  // illustration.
  if (kvf_) kvf_->ApplyTestPreset(n);
}

void TFormEzmTest::showEvent(QShowEvent* event) {
  LoadFormParams(this);
  QDialog::showEvent(event);
}

void TFormEzmTest::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  QDialog::closeEvent(event);
}

void TFormEzmTest::keyPressEvent(QKeyEvent* event) {
  // Escape is routed through close() so that closeEvent runs and the window parameters are saved.
  // QDialog's own Escape handling calls reject(), which hides the dialog without a close event.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

TFormKvfKalib::TFormKvfKalib(TFormKvf* owner) : ormix_dialog(owner, Qt::Window), kvf_(owner) {
  setObjectName(QStringLiteral("FormKvfKalib"));
  setWindowTitle(foundation::U("Калибровка KVF"));
  setAttribute(Qt::WA_DeleteOnClose);
  resize(360, 300);
  auto* column = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  for (int i = 0; i < 2; ++i) {
    top->addWidget(new QLabel(foundation::U(i == 0 ? "АЦП шлейф 1:" : "АЦП шлейф 2:"), this), i, 0);
    LabelAdc[i] = new QLabel(QStringLiteral("-"), this);
    LabelAdc[i]->setObjectName(QStringLiteral("LabelAdc%1").arg(i + 1));
    top->addWidget(LabelAdc[i], i, 1);
  }
  top->addWidget(new QLabel(foundation::U("U питания:"), this), 2, 0);
  LabelSupply = new QLabel(QStringLiteral("-"), this);
  LabelSupply->setObjectName(QStringLiteral("LabelSupply"));
  top->addWidget(LabelSupply, 2, 1);
  LabelBatteryCaption = new QLabel(foundation::U("U батареи:"), this);
  LabelBattery = new QLabel(QStringLiteral("-"), this);
  LabelBattery->setObjectName(QStringLiteral("LabelBattery"));
  top->addWidget(LabelBatteryCaption, 3, 0);
  top->addWidget(LabelBattery, 3, 1);
  // The battery row stays hidden until a timer tick reads a battery voltage successfully.
  LabelBatteryCaption->hide();
  LabelBattery->hide();
  column->addLayout(top);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  for (int i = 0; i < 2; ++i) {
    auto* page = new QWidget(PageControl1);
    page->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
    auto* grid = new QGridLayout(page);
    Edit[i] = new QLineEdit(QStringLiteral("3.3"), page);
    Edit[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
    Edit[i]->setToolTip(foundation::U("Введите значение измеряемого параметра"));
    SpeedButtonNull[i] = new QPushButton(foundation::U("Ноль"), page);
    SpeedButtonNull[i]->setObjectName(QStringLiteral("SpeedButtonNull%1").arg(i + 1));
    SpeedButtonK[i] = new QPushButton(foundation::U("Готово"), page);
    SpeedButtonK[i]->setObjectName(QStringLiteral("SpeedButtonK%1").arg(i + 1));
    grid->addWidget(new QLabel(foundation::U("Калибровка нуля:"), page), 0, 0);
    LabelZero[i] = new QLabel(page);
    LabelZero[i]->setObjectName(QStringLiteral("LabelZero%1").arg(i + 1));
    grid->addWidget(LabelZero[i], 0, 1);
    grid->addWidget(SpeedButtonNull[i], 0, 2);
    grid->addWidget(new QLabel(foundation::U("Делитель:"), page), 1, 0);
    LabelDiv[i] = new QLabel(page);
    LabelDiv[i]->setObjectName(QStringLiteral("LabelDiv%1").arg(i + 1));
    grid->addWidget(LabelDiv[i], 1, 1);
    grid->addWidget(Edit[i], 2, 0);
    grid->addWidget(SpeedButtonK[i], 2, 2);
    grid->addWidget(new QLabel(foundation::U("Значение параметра"), page), 3, 0);
    LabelValue[i] = new QLabel(QStringLiteral("-"), page);
    LabelValue[i]->setObjectName(QStringLiteral("LabelValue%1").arg(i + 1));
    grid->addWidget(LabelValue[i], 3, 1);
    grid->setRowStretch(4, 1);
    PageControl1->addTab(page, foundation::U(i == 0 ? " Шлейф 1 " : " Шлейф 2 "));
    // i is captured by value because the loop variable is gone by the time a button is clicked;
    // each handler keeps its own input index, 0 or 1.
    connect(SpeedButtonNull[i], &QPushButton::clicked, this, [this, i] { SpeedButtonNullClick(i); });
    connect(SpeedButtonK[i], &QPushButton::clicked, this, [this, i] { SpeedButtonKClick(i); });
  }
  column->addWidget(PageControl1, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    StatusPanel[i] = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel[i], i == 0 ? 1 : 0);
  }
  column->addWidget(StatusBar1);
  // Has to follow the creation of the buttons and value labels, which it dereferences. The buttons
  // start disabled, so no calibration can use an ADC code before one has been read.
  SetReadState(false);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // The first reading arrives one interval, about a second, after construction; until then the
  // dashes stay.
  Timer1->start();
}

TFormKvfKalib::~TFormKvfKalib() = default;

void TFormKvfKalib::showEvent(QShowEvent* event) {
  LoadFormParams(this);
  // The stored zero and divider are taken from the owner at each show, while the measured values
  // are left to the timer.
  const logger::KVF_CONFIG& c = kvf_->Config();
  for (int i = 0; i < 2; ++i) {
    LabelZero[i]->setText(QString::number(c.AnZero[i]));
    LabelDiv[i]->setText(foundation::U(KvfFloatText("0.000##", c.AnDiv[i])));
  }
  QDialog::showEvent(event);
}

void TFormKvfKalib::closeEvent(QCloseEvent* event) {
  // WA_DeleteOnClose deletes the window later, from the event loop; stopping the timer prevents
  // another poll of the device in between.
  Timer1->stop();
  SaveFormParams(this);
  QDialog::closeEvent(event);
}

// Enables calibration only while readings are good. Switching off also puts dashes in place of the
// computed values and voltages, but LabelAdc keeps the last code; switching on leaves the texts
// for Timer1Timer to fill.
void TFormKvfKalib::SetReadState(bool on) {
  for (int i = 0; i < 2; ++i) {
    SpeedButtonNull[i]->setEnabled(on);
    SpeedButtonK[i]->setEnabled(on);
  }
  if (on) return;
  for (QLabel* label : {LabelValue[0], LabelValue[1], LabelSupply, LabelBattery}) label->setText(QStringLiteral("-"));
}

// One poll: the ADC read decides whether the tick counts, the battery read is optional, and the
// labels are then filled from the values the owner holds.
void TFormKvfKalib::Timer1Timer() {
  if (!kvf_->ReadAdc()) {
    StatusPanel[0]->setText(foundation::U("Ошибка чтения АЦП..."));
    StatusPanel[1]->clear();
    SetReadState(false);
    // The counter shows successful reads in a row, so a failure starts it again and the next good
    // read shows 1.
    read_counter_ = 0;
    return;
  }
  SetReadState(true);
  // A failed battery read only hides its row; the ADC values of the same tick are still shown and
  // counted.
  if (kvf_->ReadUbat()) {
    LabelBatteryCaption->show();
    LabelBattery->show();
    // The factor 0.001 turns the stored reading into volts: 3300 becomes 3.3 before formatting.
    LabelBattery->setText(foundation::U(KvfFloatText("0.00", kvf_->BatteryMv * 0.001) + " В"));
  } else {
    LabelBatteryCaption->hide();
    LabelBattery->hide();
    LabelBattery->setText(QStringLiteral("-"));
  }
  const logger::KVF_CONFIG& c = kvf_->Config();
  for (int i = 0; i < 2; ++i) {
    LabelAdc[i]->setText(QString::number(kvf_->AdcCode[i]));
    const float value = logger::KvfCalibratedValue(kvf_->AdcCode[i], c.AnZero[i], c.AnDiv[i]);
    // An infinite or NaN result is caught here, so only real numbers reach the formatter.
    LabelValue[i]->setText(std::isfinite(value) ? foundation::U(KvfFloatText("0.00###", value))
                                                : QStringLiteral("error"));
  }
  LabelSupply->setText(foundation::U(KvfFloatText("0.00", kvf_->SupplyMv * 0.001) + " В"));
  StatusPanel[0]->setText(foundation::U("Значение АЦП получено ..."));
  StatusPanel[1]->setText(QString::number(++read_counter_));
}

// Reads the values back from the configuration, so callers must store the new zero or divider
// first. input indexes two-element arrays and must be 0 or 1.
void TFormKvfKalib::ShowInFrame(int input) {
  const logger::KVF_CONFIG& c = kvf_->Config();
  TFrameKvfAnalog* frame = kvf_->FrameKvfAnalog[static_cast<size_t>(input)];
  frame->EditAnZero->setText(QString::number(c.AnZero[input]));
  frame->EditAnK->setText(foundation::U(KvfFloatText("0.000##", c.AnDiv[input])));
}

void TFormKvfKalib::SpeedButtonNullClick(int input) {
  // The ADC code is 16 bits wide; the zero keeps it in its signed field
  // only when it fits (a larger code is not cut into a negative zero).
  const int32_t code = kvf_->AdcCode[input];
  // The check runs on the 32-bit code before the narrowing below: 32767 is accepted, while 40000
  // is refused with a message and leaves the old zero in force.
  if (code < INT16_MIN || code > INT16_MAX) {
    StatusPanel[0]->setText(foundation::U(foundation::FieldRangeMessage(std::to_string(code), INT16_MIN, INT16_MAX)));
    return;
  }
  kvf_->Config().AnZero[input] = static_cast<int16_t>(code);
  LabelZero[input]->setText(QString::number(code));
  ShowInFrame(input);
}

// Takes the typed value as the true one for the last ADC code and derives the divider from that
// code, the stored zero and the typed value. The stored divider changes only if both the input and
// the computation succeed.
void TFormKvfKalib::SpeedButtonKClick(int input) {
  const std::optional<double> reference =
      foundation::ReadFieldDecimal(Edit[input]->text().toStdString(), -DBL_MAX, DBL_MAX);
  if (!reference) return;
  logger::KVF_CONFIG& c = kvf_->Config();
  const std::optional<float> divider = logger::KvfCalibrationDivider(c.AnZero[input], kvf_->AdcCode[input], *reference);
  // No usable divider came out of these inputs; the configuration, the label and the frame all
  // keep the previous one.
  if (!divider) return;
  c.AnDiv[input] = *divider;
  LabelDiv[input]->setText(foundation::U(KvfFloatText("0.000##", *divider)));
  ShowInFrame(input);
}

}  // namespace logger_ui
