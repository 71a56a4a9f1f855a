/*
 * Builds the window of an eight-input temperature hub in code and keeps it in step with a core
 * object. Each poll ticks the core, and Show copies its texts, lamp states and link quality into
 * the widgets. Settings travel apart from the polls: they are shown after opening, edited freely
 * by the operator, and sent only by the write button, after which ShowSettings redraws them. The
 * constructor prepares the core's separator and wait function, creates the widgets, then opens the
 * core and starts polling.
 */
#include "lines/ui/zsf_test_form.h"
#include "devkit/ui/pumped_waits.h"
#include "foundation/dialog_seam.h"
#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/widget_functions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

TZSFTestForm* ZSFTestForm = nullptr;

namespace {
using foundation::U;
}  // namespace

TZSFTestForm::TZSFTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "Концентратор температурных датчиков ЗСФ", lines::ZsfTest::kTimerMs), core_(address) {
  foundation::ShowOnTaskbar(this);  // a taskbar button of its own
  // The separator and the wait function are given to the core before Open, so that the opening
  // reads can already use them.
  core_.decimal_separator = foundation::SystemDecimalSeparator();
  core_.wait = [](int ms) {
    QElapsedTimer timer;
    // Processing events here keeps the window responsive, but also lets its slots run while a core
    // call is still waiting.
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
  };
  // The pictures are made once and shared by the lamps; ShowLed chooses among them by the core's
  // state.
  Img_LED_off = lines::LampPicture(QColor(90, 90, 90), 16);
  Img_LED_on = lines::LampPicture(QColor(0, 220, 0), 16);
  Img_LED_W = lines::LampPicture(QColor(255, 255, 255), 16);
  Img_LED_KZ = lines::LampPicture(QColor(255, 0, 255), 16);
  Img_LED_E = lines::LampPicture(QColor(255, 0, 0), 16);

  // Row 0 holds the headings and input i sits in row i + 1. Two headings span two columns, as
  // state and temperature each have a lamp beside their text.
  auto* inputs = new QGridLayout;
  inputs->addWidget(new QLabel(U("Вход"), this), 0, 0);
  inputs->addWidget(new QLabel(U("Состояние"), this), 0, 1, 1, 2);
  inputs->addWidget(new QLabel(U("АЦП"), this), 0, 3);
  inputs->addWidget(new QLabel(U("Температура"), this), 0, 4, 1, 2);
  for (int i = 0; i < 8; ++i) {
    // Object names count from 1 while the arrays count from 0, so Vinp[0] is named "Vinp1".
    auto make = [this](const char* prefix, int n) {
      auto* label = new QLabel(this);
      label->setObjectName(QString("%1%2").arg(prefix).arg(n));
      return label;
    };
    Vinp[i] = make("Vinp", i + 1);
    inp[i] = make("inp", i + 1);
    K[i] = make("K", i + 1);
    V[i] = make("V", i + 1);
    S[i] = make("S", i + 1);
    // The minimum widths keep room for the texts, which are still empty when the window is laid
    // out.
    Vinp[i]->setMinimumWidth(80);
    V[i]->setMinimumWidth(170);
    lines::ShowPicture(inp[i], Img_LED_off, "Img_LED_off");
    lines::ShowPicture(S[i], Img_LED_off, "Img_LED_off");
    inputs->addWidget(new QLabel(QString("T%1").arg(i + 1), this), i + 1, 0);
    inputs->addWidget(inp[i], i + 1, 1);
    inputs->addWidget(Vinp[i], i + 1, 2);
    inputs->addWidget(K[i], i + 1, 3);
    inputs->addWidget(S[i], i + 1, 4);
    inputs->addWidget(V[i], i + 1, 5);
  }
  L_UL = new QLabel(this);
  L_UL->setObjectName("L_UL");
  Pulse = new QLabel(this);
  Pulse->setObjectName("Pulse");
  lines::ShowPicture(Pulse, Img_LED_off, "Img_LED_off");

  auto* quality = new QGroupBox(U("Качество связи"), this);
  CGauge1 = new QProgressBar(quality);
  CGauge1->setObjectName("CGauge1");
  CGauge1->setRange(0, 100);
  CGauge1->setValue(0);
  auto* quality_layout = new QHBoxLayout(quality);
  quality_layout->addWidget(CGauge1);
  quality_layout->addWidget(Pulse);

  auto* accounting = new QGroupBox(U("Учетные данные"), this);
  // Two similar names for different rows: LSerNum shows the serial number, LabelSerNum the
  // electronic number.
  LSerNum = new QLabel(accounting);
  LSerNum->setObjectName("LSerNum");
  LabelDate = new QLabel(accounting);
  LabelDate->setObjectName("LabelDate");
  LabelSerNum = new QLabel(accounting);
  LabelSerNum->setObjectName("LabelSerNum");
  auto* accounting_layout = new QGridLayout(accounting);
  accounting_layout->addWidget(new QLabel(U("Серийный номер"), accounting), 0, 0);
  accounting_layout->addWidget(LSerNum, 0, 1);
  accounting_layout->addWidget(new QLabel(U("Дата производства"), accounting), 1, 0);
  accounting_layout->addWidget(LabelDate, 1, 1);
  accounting_layout->addWidget(new QLabel(U("Электронный номер"), accounting), 2, 0);
  accounting_layout->addWidget(LabelSerNum, 2, 1);

  auto* settings = new QGroupBox(U("Настройки"), this);
  FLTR = new QCheckBox(U("Фильтр температатур"), settings);
  FLTR->setObjectName("FLTR");
  StatusM = new QLabel(settings);
  StatusM->setObjectName("StatusM");
  CB_POROG = new QComboBox(settings);
  CB_POROG->setObjectName("CB_POROG");
  CB_POROG->setToolTip(U("Установка порга RUF47"));
  // The order of the items matters, because the core's threshold index is used directly as the
  // combo box index, both when showing and when writing.
  for (const std::string& item : lines::ZsfTest::ThresholdItems()) CB_POROG->addItem(U(item));
  BTN_WR_MODE = new QPushButton(U("Записать настройки"), settings);
  BTN_WR_MODE->setObjectName("BTN_WR_MODE");
  auto* settings_layout = new QVBoxLayout(settings);
  settings_layout->addWidget(FLTR);
  auto* modes = new QGridLayout;
  for (int i = 0; i < 8; ++i) {
    CB[i] = new QCheckBox(settings);
    CB[i]->setObjectName(QString("CB%1").arg(i + 1));
    // Fills columns first, four boxes to each: i = 5 goes to row 1, column 1.
    modes->addWidget(CB[i], i % 4, i / 4);
  }
  settings_layout->addLayout(modes);
  settings_layout->addWidget(StatusM);
  settings_layout->addWidget(CB_POROG);
  settings_layout->addWidget(BTN_WR_MODE);
  connect(BTN_WR_MODE, &QPushButton::clicked, this, [this] { BTN_WR_MODEClick(); });

  auto* right = new QVBoxLayout;
  right->addWidget(accounting);
  right->addWidget(quality);
  right->addWidget(settings);
  right->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addLayout(inputs);
  left->addWidget(L_UL);
  left->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(right);
  // Passing the window makes this its top layout; the layouts created above without a parent get
  // their owner by being added to it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(StatusBar);

  // The opening reads (identity, serial numbers, settings) take the
  // program's events while a silent block is awaited, as the ticks do.
  std::string caption;
  // The caption is filled through a reference and used on the next line, so this relies on the
  // call returning only after the opening has finished.
  devkit::RunWithPumpedWaits(*this, [this, &caption] { caption = core_.Open(); });
  setWindowTitle(U(caption));
  LSerNum->setText(U(core_.serial_number_text()));
  LabelDate->setText(U(core_.date_text()));
  LabelSerNum->setText(U(core_.eser_text()));
  for (int i = 0; i < 8; ++i) {
    CB[i]->setVisible(core_.modes_visible());
    CB[i]->setText(U("Режим входа T") + QString::number(i + 1));
    CB[i]->setEnabled(core_.modes_enabled());
  }
  StatusM->setText(U(core_.modes_status()));
  ShowSettings();
  StartPolling();
}

// Used after opening and after a successful write, not on polls, so that ticks do not undo edits
// the operator has not yet written.
void TZSFTestForm::ShowSettings() {
  FLTR->setChecked(core_.filter());
  // Bit i of the mask belongs to CB[i]: a mask of 5 ticks CB1 and CB3. While the modes are
  // disabled the ticks are left as they are.
  if (core_.modes_enabled())
    for (int i = 0; i < 8; ++i) CB[i]->setChecked((core_.modes() >> i) & 1);
  CB_POROG->setCurrentIndex(core_.threshold_index());
}

TZSFTestForm::~TZSFTestForm() = default;

// Each picture is passed with its name, and both must be changed together to keep the pair
// matched.
void TZSFTestForm::ShowLed(QLabel* image, lines::ZsfTest::Led led) {
  switch (led) {
    case lines::ZsfTest::Led::kOff: lines::ShowPicture(image, Img_LED_off, "Img_LED_off"); break;
    case lines::ZsfTest::Led::kOn: lines::ShowPicture(image, Img_LED_on, "Img_LED_on"); break;
    case lines::ZsfTest::Led::kWhite: lines::ShowPicture(image, Img_LED_W, "Img_LED_W"); break;
    case lines::ZsfTest::Led::kShort: lines::ShowPicture(image, Img_LED_KZ, "Img_LED_KZ"); break;
    case lines::ZsfTest::Led::kError: lines::ShowPicture(image, Img_LED_E, "Img_LED_E"); break;
  }
}

void TZSFTestForm::TimerTimer() {
  core_.Tick();
  Show();
}

void TZSFTestForm::Show() {
  for (int i = 0; i < 8; ++i) {
    Vinp[i]->setText(U(core_.input_texts()[i]));
    ShowLed(inp[i], core_.input_leds()[i]);
    K[i]->setText(U(core_.adc_texts()[i]));
    // An empty temperature text keeps the last reading, although the lamp beside it still follows
    // the core. The input and ADC texts are replaced even by empty ones.
    if (!core_.temperature_texts()[i].empty()) V[i]->setText(U(core_.temperature_texts()[i]));
    ShowLed(S[i], core_.temperature_leds()[i]);
  }
  L_UL->setText(U(core_.voltage_text()));
  StatusBar->showMessage(U(core_.status_text()));
  CGauge1->setValue(core_.quality());
  ShowLed(Pulse, core_.pulse() ? lines::ZsfTest::Led::kOn : lines::ZsfTest::Led::kOff);
}

void TZSFTestForm::BTN_WR_MODEClick() {
  // Packs the ticks in the bit order ShowSettings unpacks: CB1 and CB4 give 1 | 8 = 9. The cast is
  // there because the OR is computed in a wider type than uint8_t.
  uint8_t modes = 0;
  for (int i = 0; i < 8; ++i)
    if (CB[i]->checkState() == Qt::Checked) modes = static_cast<uint8_t>(modes | (1u << i));
  const std::string refusal = core_.WriteSettings(FLTR->isChecked(), modes, CB_POROG->currentIndex());
  // A refusal is a non-empty text. Returning here skips the redraw, so the operator's choices stay
  // in the widgets and can be corrected.
  if (!refusal.empty()) {
    foundation::MessageBoxText(refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  // The settings as written: the operator's changes over the hub's own.
  ShowSettings();
}
