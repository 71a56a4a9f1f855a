/*
 * Shows the state of one АОЗ-Р unit as a painted picture and passes the operator's clicks on to
 * it. The exchanges and the decoded state belong to core_; the window calls one of its operations
 * and then repaints from what core_ holds, both on the timer's tick and after a click. The
 * constructor gives core_ its wait function, opens the unit, copies the first state into the
 * controls and starts polling last; the destructor stops the timer before taking the wait function
 * back.
 */
#include "lines/ui/aozr_test_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/ui/qt_text.h"

TAozrTestForm* AozrTestForm = nullptr;

namespace {

// A circle or bar of the unit's picture.
QLabel* AozrShape(QWidget* parent, const char* name, const char* hint, int width, int height) {
  // The label has no text; its look comes from the background that ShowStatus paints.
  auto* shape = new QLabel(parent);
  shape->setObjectName(name);
  shape->setToolTip(foundation::U(hint));
  shape->setFixedSize(width, height);
  return shape;
}

QProgressBar* AozrBar(QWidget* parent, const char* name, const char* hint) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  // QProgressBar ignores a value outside its range, so a reading above 50 would leave the bar
  // where it was.
  bar->setRange(0, 50);
  bar->setValue(0);
  bar->setTextVisible(false);
  // The hint is optional; null leaves the bar without a tool tip.
  if (hint) bar->setToolTip(foundation::U(hint));
  return bar;
}

// The waits hold the window but keep it painted.
void AozrHoldWindow(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    // User input is held back until the wait is over, so a click cannot start another operation in
    // the middle of the one that is waiting.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The short sleep keeps the loop from using a whole processor core. It also sets the grain of
    // the wait: 12 ms asked for end after about 15.
    QThread::msleep(5);
  }
}

}  // namespace

TAozrTestForm::TAozrTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "АОЗ-Р без ID", lines::AozrTest::kTimerMs), core_(address) {
  using foundation::U;
  auto* control = new QGroupBox(U("Управление"), this);
  auto* control_layout = new QVBoxLayout(control);
  CheckBox5 = new QCheckBox(U("Левый светодиод"), control);
  CheckBox5->setObjectName("CheckBox5");
  CheckBox6 = new QCheckBox(U("Правый светодиод"), control);
  CheckBox6->setObjectName("CheckBox6");
  CheckBox3 = new QCheckBox(U("Светодиод вызов"), control);
  CheckBox3->setObjectName("CheckBox3");
  CheckBox4 = new QCheckBox(U("Оповещение (звук)"), control);
  CheckBox4->setObjectName("CheckBox4");
  for (QCheckBox* box : {CheckBox5, CheckBox6, CheckBox3, CheckBox4}) control_layout->addWidget(box);
  using Output = lines::AozrTest::Output;
  // clicked comes from the user alone, not from setChecked, so putting the first state into the
  // boxes sends nothing to the unit.
  for (const auto& [box, output] : {std::pair{CheckBox5, Output::kLeftLed}, std::pair{CheckBox6, Output::kRightLed},
                                    std::pair{CheckBox3, Output::kCallLed}, std::pair{CheckBox4, Output::kSounder}})
    connect(box, &QCheckBox::clicked, this, [this, box = box, output = output](bool on) { OutputClick(box, output, on); });

  auto* state = new QGroupBox(U("Текущее состояние АОЗ-Р"), this);
  auto* state_layout = new QVBoxLayout(state);
  Image1 = new QFrame(state);
  Image1->setObjectName("Image1");
  Image1->setFrameShape(QFrame::Box);
  Image1->setMinimumSize(180, 200);
  auto* picture = new QGridLayout(Image1);
  Shape4 = AozrShape(Image1, "Shape4", "Левый светодиод", 18, 18);
  Shape2 = AozrShape(Image1, "Shape2", "Правый светодиод", 18, 18);
  Shape5 = AozrShape(Image1, "Shape5", "Светодиод \"Вызов\"", 18, 18);
  Shape3 = AozrShape(Image1, "Shape3", "Кнопка вызова", 40, 40);
  Shape6 = AozrShape(Image1, "Shape6", "Ручка оповещения о пожаре", 120, 14);
  ULabel = new QLabel(QStringLiteral("?"), Image1);
  ULabel->setObjectName("ULabel");
  ULabel->setToolTip(U("Напряжение в линии РУФ-47"));
  Image = new QLabel(U("((•))"), Image1);
  Image->setObjectName("Image");
  Image->setToolTip(U("Сейчас идет оповещение"));
  Image->hide();
  picture->addWidget(Shape4, 0, 0, Qt::AlignLeft);
  picture->addWidget(Image, 0, 1, Qt::AlignCenter);
  picture->addWidget(Shape2, 0, 2, Qt::AlignRight);
  picture->addWidget(Shape5, 1, 1, Qt::AlignCenter);
  picture->addWidget(Shape3, 2, 1, Qt::AlignCenter);
  picture->addWidget(Shape6, 3, 0, 1, 3, Qt::AlignCenter);
  picture->addWidget(ULabel, 4, 0, 1, 3, Qt::AlignCenter);
  state_layout->addWidget(Image1);

  auto* test = new QGroupBox(U("Тест - контроль"), this);
  auto* test_layout = new QGridLayout(test);
  RunTestControlButton = new QPushButton(U("Выполнить..."), test);
  RunTestControlButton->setObjectName("RunTestControlButton");
  SignalPG = AozrBar(test, "SignalPG", "Величина сигнала с микрофона: норма когда больше 15");
  NoisePG = AozrBar(test, "NoisePG", "Шум с микрофона: норма когда меньше 5");
  LsigT = new QLabel(test);
  LsigT->setObjectName("LsigT");
  LnoiseT = new QLabel(test);
  LnoiseT->setObjectName("LnoiseT");
  test_layout->addWidget(RunTestControlButton, 0, 0, 1, 2);
  test_layout->addWidget(SignalPG, 1, 0);
  test_layout->addWidget(LsigT, 1, 1);
  test_layout->addWidget(NoisePG, 2, 0);
  test_layout->addWidget(LnoiseT, 2, 1);
  connect(RunTestControlButton, &QPushButton::clicked, this, [this] { RunTestControlButtonClick(); });

  auto* detector = new QGroupBox(U("Детектор шума"), this);
  auto* detector_layout = new QHBoxLayout(detector);
  NOISE = new QLabel(U("Детектор шума"), detector);
  NOISE->setObjectName("NOISE");
  BarNoise = AozrBar(detector, "BarNoise", "Шум при срабатывании детектора");
  LNoise = new QLabel(detector);
  LNoise->setObjectName("LNoise");
  detector_layout->addWidget(NOISE);
  detector_layout->addWidget(BarNoise, 1);
  detector_layout->addWidget(LNoise);

  auto* gain = new QGroupBox(U("Усиление микрофона"), this);
  auto* gain_layout = new QHBoxLayout(gain);
  MBoost = new QCheckBox(U("Усиление"), gain);
  MBoost->setObjectName("MBoost");
  gain_layout->addWidget(MBoost);
  connect(MBoost, &QCheckBox::clicked, this, [this] { MBoostClick(); });

  auto* threshold = new QGroupBox(U("Порог пиемника РУФ-47"), this);
  threshold->setObjectName("PorogSOS");
  auto* threshold_layout = new QVBoxLayout(threshold);
  PorogSOS = new QButtonGroup(this);
  const char* const items[3] = {"0.5 В", "1.5 В", "1.8 В"};
  // The button ids 0 to 2 are the item numbers that core_ takes in SetThreshold and returns from
  // threshold_item.
  for (int i = 0; i < 3; ++i) {
    PorogItem[i] = new QRadioButton(U(items[i]), threshold);
    PorogItem[i]->setObjectName(QString("PorogSOS%1").arg(i));
    PorogSOS->addButton(PorogItem[i], i);
    threshold_layout->addWidget(PorogItem[i]);
  }
  // idClicked is not emitted by setChecked, so SelectThreshold can move the mark without writing
  // the threshold again.
  connect(PorogSOS, &QButtonGroup::idClicked, this, [this](int item) { PorogSOSClick(item); });

  CancelButton = new QPushButton(U("&Закрыть"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setToolTip(U("Выход"));
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

  auto* left = new QVBoxLayout;
  left->addWidget(control);
  left->addWidget(gain);
  left->addWidget(threshold);
  left->addStretch(1);
  left->addWidget(CancelButton);
  auto* right = new QVBoxLayout;
  right->addWidget(test);
  right->addWidget(detector);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addWidget(state);
  columns->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(StatusBar);

  // Set before Open, so that any wait core_ makes from its first exchange on keeps the window
  // painted.
  core_.wait = &AozrHoldWindow;
  setWindowTitle(U(core_.Open()));
  // If no status was read, the boxes stay clear and the picture unpainted instead of showing
  // invented values.
  if (core_.status_read()) {
    // The boxes take the output values kept in core_, while the lamps are painted from the status.
    // Later ticks repaint the lamps and leave the boxes alone.
    for (const auto& [box, on] : {std::pair{CheckBox3, core_.call_led}, std::pair{CheckBox4, core_.sounder},
                                  std::pair{CheckBox5, core_.left_led}, std::pair{CheckBox6, core_.right_led}})
      box->setChecked(on);
    ShowStatus();
  }
  SelectThreshold();
  ShowFrame(core_.frame());
  // Last, so that the first tick finds the controls filled and the opening exchange finished.
  StartPolling();
}

TAozrTestForm::~TAozrTestForm() {
  // Stopped first, so that no tick uses core_ while the window is being taken apart.
  Timer->stop();
  core_.wait = nullptr;
}

// Paints the picture from the last status held by core_ and does no exchange itself. Callers check
// status_read() first.
void TAozrTestForm::ShowStatus() {
  using lines::Colour;
  const lines::AozrStatus& s = core_.status();
  Image->setVisible(s.sounder());
  lines::PaintBackground(Shape5, s.call_led() ? Colour::kRed : Colour::kGrey);
  lines::PaintBackground(Shape3, s.call_button() ? Colour::kYellow : Colour::kBlack);
  // The detector's label shows its red background only while triggered.
  NOISE->setAutoFillBackground(s.noise_detector());
  // Painted only while triggered; otherwise the line above has switched the background fill off,
  // and the label looks like plain text.
  if (s.noise_detector()) lines::PaintBackground(NOISE, Colour::kRed);
  NOISE->setProperty("opaque", s.noise_detector());
  lines::PaintBackground(Shape2, s.right_led() ? Colour::kLime : Colour::kGrey);
  lines::PaintBackground(Shape4, s.left_led() ? Colour::kLime : Colour::kGrey);
  lines::PaintBackground(Shape6, s.alarm_handle() ? Colour::kRed : Colour::kBlack);
}

void TAozrTestForm::ShowReading(const lines::AozrReading& reading, QProgressBar* bar, QLabel* text) {
  // An empty text means there is no reading, and the earlier one stays on the screen.
  if (reading.text.empty()) return;
  // A reading can have a text without a value for the bar. The bar then keeps its position while
  // the text and its colour change.
  if (reading.shown) bar->setValue(reading.value);
  text->setText(foundation::U(reading.text));
  lines::PaintBackground(text, reading.colour);
}

void TAozrTestForm::SelectThreshold() {
  const int item = core_.threshold_item();
  // An item outside 0 to 2 leaves the radio buttons as they are, which also protects the index
  // into PorogItem.
  if (item >= 0 && item < 3) PorogItem[item]->setChecked(true);
}

void TAozrTestForm::TimerTimer() {
  // The tick does the exchange; all that follows only shows its outcome, so it has to come first.
  core_.Tick();
  if (core_.status_read()) ShowStatus();
  // Not passed to ShowReading, because here the text's background is left unpainted; the triggered
  // state is shown by the NOISE label instead.
  const lines::AozrReading& detector = core_.detector();
  if (!detector.text.empty()) {
    if (detector.shown) BarNoise->setValue(detector.value);
    LNoise->setText(foundation::U(detector.text));
  }
  ULabel->setText(foundation::U(core_.voltage_text()));
  ShowFrame(core_.frame());
}

// Runs the test to its end and then shows both results, the signal and the noise, each with its
// own bar and coloured text.
void TAozrTestForm::RunTestControlButtonClick() {
  core_.RunTestControl();
  ShowReading(core_.signal(), SignalPG, LsigT);
  ShowReading(core_.noise(), NoisePG, LnoiseT);
  ShowFrame(core_.frame());
}

// Qt has already switched the box when this runs, so a refused write has to switch it back. For
// example, a click that turns the box on and is not written leaves it off again.
void TAozrTestForm::OutputClick(QCheckBox* box, lines::AozrTest::Output output, bool on) {
  std::string refusal;
  const bool written = core_.SetOutput(output, on, &refusal);
  if (!written) {
    // The box shows what the unit was last told, not a wish that never went.
    const QSignalBlocker quiet(box);
    box->setChecked(!on);
  }
  // Repainted before the message below, so that the window behind the modal box already shows the
  // true state.
  if (core_.status_read()) ShowStatus();
  ShowFrame(core_.frame());
  if (!refusal.empty()) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
  }
}

// clicked arrives after the box has changed, so isChecked() is the new setting.
void TAozrTestForm::MBoostClick() { core_.SetGain(MBoost->isChecked()); }

void TAozrTestForm::PorogSOSClick(int item) {
  core_.SetThreshold(item);
  // The mark is set again from core_, so the button selected is the threshold core_ holds and not
  // merely the one clicked.
  SelectThreshold();
}
