/*
 * Shows the block's inputs, masks and readings and passes the operator's choices to the core,
 * which holds the state and does the exchanges. The check boxes and unit buttons write straight to
 * core fields, while the type, mask, reset and DXX controls call its methods. The constructor
 * builds the widgets, reads the block's identity, fits the window to it and only then starts
 * polling. Each tick runs the core and redraws from it, and calls ShowIdentity again when the
 * caption or the extended flag has changed.
 */
#include "lines/ui/lbn_test_form.h"
#include "foundation/ui/widget_functions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/ui/qt_text.h"

TLbnTestForm* LbnTestForm = nullptr;

namespace {

// Both tables are read by index: kLbnInputNames in the order of K, M and L, kLbnChannelNames in
// the order of the core's channels. A reordered name would label another input's value.
const char* const kLbnInputNames[9] = {"K1", "K2", "K3", "K4", "K5", "Дым обрыв", "Дым", "K6", "KONT"};
const char* const kLbnChannelNames[lines::LbnTest::kChannels] = {"Контакт 1", "Контакт 2", "Контакт 3",
                                                                  "Контакт 4", "Контакт 5", "KK",
                                                                  "K6",        "DIM"};
const char* const kLbnImageNames[4] = {"Image0", "Image1", "Image2", "Image3"};

// The colour for the unlit state is the caller's, because the lamps rest on the border colour and
// the triggers on the button face.
void LbnPaintRed(QLabel* label, bool red, lines::Colour otherwise) {
  lines::PaintBackground(label, red ? lines::Colour::kRed : otherwise);
}

}  // namespace

TLbnTestForm::TLbnTestForm(QWidget* owner, uint8_t address)
    : TLineBlockForm(owner, "ЛБН без ID", lines::LbnTest::kTimerMs), core_(address) {
  using foundation::U;
  foundation::ShowOnTaskbar(this);  // a taskbar button of its own
  // The index is the state number from the core: 0 green, 1 yellow, 2 red, 3 grey. It must keep
  // step with kLbnImageNames, which records the same picture by name.
  Image = {lines::LampPicture(QColor(0, 200, 0)), lines::LampPicture(QColor(255, 255, 0)),
           lines::LampPicture(QColor(255, 0, 0)), lines::LampPicture(QColor(160, 160, 160))};

  auto* inputs = new QGroupBox(U("Входы ЛБН"), this);
  auto* grid = new QGridLayout(inputs);
  grid->addWidget(new QLabel(U("Без маски"), inputs), 1, 0);
  grid->addWidget(new QLabel(U("Маска"), inputs), 2, 0);
  grid->addWidget(new QLabel(U("С маской"), inputs), 3, 0);
  // Input n takes grid column n + 1, since column 0 holds the row titles. Its rows are the
  // caption, the raw state, the mask and the trigger after masking.
  for (int n = 0; n < 9; ++n) {
    auto* caption = new QLabel(U(kLbnInputNames[n]), inputs);
    caption->setAlignment(Qt::AlignCenter);
    K[n] = new QLabel(inputs);
    K[n]->setObjectName(QString("K%1").arg(n + 1));
    K[n]->setAlignment(Qt::AlignCenter);
    M[n] = new QPushButton(inputs);
    M[n]->setObjectName(QString("M%1").arg(n + 1));
    M[n]->setFlat(true);
    M[n]->setIconSize(QSize(24, 24));
    // Tags count from 1, and MClick receives the same number: M[0] has tag 1 and calls MClick(1).
    M[n]->setProperty("tag", n + 1);
    connect(M[n], &QPushButton::clicked, this, [this, n] { MClick(n + 1); });
    L[n] = new QLabel(U(kLbnInputNames[n]), inputs);
    L[n]->setObjectName(QString("L%1").arg(n + 1));
    L[n]->setAlignment(Qt::AlignCenter);
    lines::PaintBackground(L[n], lines::Colour::kButtonFace);
    grid->addWidget(caption, 0, n + 1);
    grid->addWidget(K[n], 1, n + 1);
    grid->addWidget(M[n], 2, n + 1);
    grid->addWidget(L[n], 3, n + 1);
  }

  auto* controls = new QGroupBox(U("Управление"), this);
  auto* control_layout = new QHBoxLayout(controls);
  LP = new QLabel(U("Левый"), controls);
  LP->setObjectName("LP");
  LL = new QLabel(U("Правый"), controls);
  LL->setObjectName("LL");
  BUZZ = new QLabel(U("Звук"), controls);
  BUZZ->setObjectName("BUZZ");
  C1 = new QCheckBox(U("Звук"), controls);
  C1->setObjectName("C1");
  C2 = new QCheckBox(U("Правый светодиод"), controls);
  C2->setObjectName("C2");
  C3 = new QCheckBox(U("Левый светодиод"), controls);
  C3->setObjectName("C3");
  for (QLabel* lamp : {LP, LL, BUZZ}) {
    lamp->setAlignment(Qt::AlignCenter);
    lamp->setMinimumWidth(60);
    lines::PaintBackground(lamp, lines::Colour::kActiveBorder);
  }
  // The three boxes only set flags in the core; nothing is sent from here.
  connect(C1, &QCheckBox::toggled, this, [this](bool on) { core_.buzzer = on; });
  connect(C2, &QCheckBox::toggled, this, [this](bool on) { core_.right_led = on; });
  connect(C3, &QCheckBox::toggled, this, [this](bool on) { core_.left_led = on; });
  Button1 = new QPushButton(U("Сброс"), controls);
  Button1->setObjectName("Button1");
  Button1->setToolTip(U("Нажать и подержать 2 сек"));
  // The reset lasts as long as the button is held, so it follows pressed and released; a clicked
  // signal would come only after the release.
  connect(Button1, &QPushButton::pressed, this, [this] { core_.SetResetHeld(true); });
  connect(Button1, &QPushButton::released, this, [this] { core_.SetResetHeld(false); });
  // The element type is spelled out because a list of different widget pointer types gives the
  // compiler no common type to deduce. The order puts each check box beside its lamp: left, right,
  // then sound.
  for (QWidget* w : std::initializer_list<QWidget*>{C3, LP, C2, LL, C1, BUZZ, Button1}) control_layout->addWidget(w);

  TrackBar = new QSlider(Qt::Horizontal, this);
  TrackBar->setObjectName("TrackBar");
  TrackBar->setRange(100, 2000);
  TrackBar->setSingleStep(100);
  TrackBar->setPageStep(100);
  TrackBar->setValue(100);
  // Connected after setValue, so the initial value does not reach TrackBarChange by signal; the
  // constructor calls it directly further down.
  connect(TrackBar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });

  TypeGroup = new QGroupBox(U("Уcтановка типа ЛБН"), this);
  TypeGroup->setObjectName("TypeGroup");
  auto* type_layout = new QVBoxLayout(TypeGroup);
  ID_36 = new QRadioButton(U("5 контактов + Дым"), TypeGroup);
  ID_36->setObjectName("ID_36");
  ID_36->setToolTip(U("5 контактных шлейфов и 1 дымовой с питанием"));
  ID_37 = new QRadioButton(U("АОЗ"), TypeGroup);
  ID_37->setObjectName("ID_37");
  ID_37->setToolTip(U("АОЗ + 2 конт + 1 дым"));
  ID_38 = new QRadioButton(U("Постановщик"), TypeGroup);
  ID_38->setObjectName("ID_38");
  ID_38->setToolTip(U("3 конт + Индикатор + конпка постановки + Дым"));
  const std::pair<QRadioButton*, uint8_t> types[] = {{ID_36, 36}, {ID_37, 37}, {ID_38, 38}};
  for (const auto& [radio, type] : types) {
    type_layout->addWidget(radio);
    // A plain copy for the lambda, as C++17 does not let a lambda capture a structured binding.
    const uint8_t chosen = type;
    // The clicked signal comes from the operator only. ShowIdentity ticks these buttons with
    // setChecked, which does not emit it, so showing the block's type never requests a type
    // change.
    connect(radio, &QRadioButton::clicked, this, [this, chosen] { core_.RequestType(chosen); });
  }

  UnitGroup = new QGroupBox(U("Единицы измерения"), this);
  UnitGroup->setObjectName("UnitGroup");
  auto* unit_layout = new QVBoxLayout(UnitGroup);
  const char* const unit_names[4] = {"сопротивление [Ом]", "Ток [мА]", "Напряжение [В]", "Код АЦП"};
  // The button's index is cast to the core's Unit, so unit_names must follow the order of that
  // enum.
  for (int u = 0; u < 4; ++u) {
    UnitRadio[u] = new QRadioButton(U(unit_names[u]), UnitGroup);
    UnitRadio[u]->setObjectName(QString("Unit%1").arg(u));
    unit_layout->addWidget(UnitRadio[u]);
    // Choosing another unit fires toggled twice, once for the button going off and once for the
    // one going on; only the latter sets the unit.
    connect(UnitRadio[u], &QRadioButton::toggled, this, [this, u](bool on) {
      if (on) core_.unit = static_cast<lines::LbnTest::Unit>(u);
    });
  }
  // Runs after the connections, so that ticking the button also sets the core's unit through the
  // toggled handler. The window and the core thus start on the same unit.
  UnitRadio[lines::LbnTest::kAdcCode]->setChecked(true);

  ChannelGroup = new QGroupBox(U("Показания каналов"), this);
  ChannelGroup->setObjectName("ChannelGroup");
  auto* channel_layout = new QGridLayout(ChannelGroup);
  for (int c = 0; c < lines::LbnTest::kChannels; ++c) {
    channel_layout->addWidget(new QLabel(U(kLbnChannelNames[c]), ChannelGroup), c, 0);
    Channel[c] = new QLabel(QStringLiteral("---"), ChannelGroup);
    Channel[c]->setObjectName(QString("Channel%1").arg(c + 1));
    Channel[c]->setMinimumWidth(110);
    channel_layout->addWidget(Channel[c], c, 1);
  }

  DxxGroup = new QGroupBox(U("Установка  DXX "), this);
  DxxGroup->setObjectName("DxxGroup");
  auto* dxx_layout = new QGridLayout(DxxGroup);
  ADC_DXX = new QLabel(DxxGroup);
  ADC_DXX->setObjectName("ADC_DXX");
  Ed_DXX = new QLineEdit(DxxGroup);
  Ed_DXX->setObjectName("Ed_DXX");
  Calc_DXX = new QPushButton(U("Расчет DXX"), DxxGroup);
  Calc_DXX->setObjectName("Calc_DXX");
  Calc_DXX->setToolTip(U("Нажать когда шлейф собран, и стоит оконечный резитор 33К (Значение DIM должно быть в "
                         "пределах 180 - 240)"));
  KEY_SET_DXX = new QPushButton(U("Установить DXX"), DxxGroup);
  KEY_SET_DXX->setObjectName("KEY_SET_DXX");
  KEY_SET_DXX->setToolTip(U("Нажать после Расчета DXX"));
  connect(Calc_DXX, &QPushButton::clicked, this, [this] { Calc_DXXClick(); });
  connect(KEY_SET_DXX, &QPushButton::clicked, this, [this] { KEY_SET_DXXClick(); });
  dxx_layout->addWidget(ADC_DXX, 0, 0, 1, 2);
  dxx_layout->addWidget(Ed_DXX, 1, 0);
  dxx_layout->addWidget(Calc_DXX, 1, 1);
  dxx_layout->addWidget(KEY_SET_DXX, 2, 1);

  SmokeGroup = new QGroupBox(this);
  SmokeGroup->setObjectName("SmokeGroup");
  auto* smoke_layout = new QVBoxLayout(SmokeGroup);
  TempLabel = new QLabel(SmokeGroup);
  TempLabel->setObjectName("TempLabel");
  TamperLabel = new QLabel(SmokeGroup);
  TamperLabel->setObjectName("TamperLabel");
  ULabel = new QLabel(SmokeGroup);
  ULabel->setObjectName("ULabel");
  for (QLabel* label : {TempLabel, TamperLabel, ULabel}) smoke_layout->addWidget(label);

  CancelButton = new QPushButton(U("&Закрыть"), this);
  CancelButton->setObjectName("CancelButton");
  connect(CancelButton, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

  auto* right = new QVBoxLayout;
  right->addWidget(TypeGroup);
  right->addWidget(UnitGroup);
  right->addWidget(DxxGroup);
  auto* middle = new QHBoxLayout;
  middle->addWidget(ChannelGroup);
  middle->addWidget(SmokeGroup, 1);
  middle->addLayout(right);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(TrackBar, 1);
  bottom->addWidget(CancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(inputs);
  layout->addWidget(controls);
  layout->addLayout(middle);
  layout->addLayout(bottom);
  layout->addWidget(StatusBar);
  // Gives the timer the slider's 100 ms and sets the slider's hint before polling starts.
  TrackBarChange();

  // Lets the core run pending Qt events from inside its own calls. Handlers of this form can
  // therefore run before such a call returns, which is why the widgets are all built before
  // ReadIdentity.
  core_.process_messages = [] { QApplication::processEvents(); };
  core_.ReadIdentity();
  ShowIdentity();
  ShowFrame(core_.frame());
  StartPolling();
}

// Stops the ticks and takes the event callback away from the core before the members are
// destroyed.
TLbnTestForm::~TLbnTestForm() {
  Timer->stop();
  core_.process_messages = nullptr;
}

// Fits the window to the block the core has identified. It may run many times, so it sets each
// visibility both ways and can undo an earlier choice.
void TLbnTestForm::ShowIdentity() {
  using foundation::U;
  setWindowTitle(U(core_.caption()));
  const bool k6 = core_.k6_shown();
  // Indexes 7 and 8 are the inputs "K6" and "KONT"; both follow the one k6_shown() flag.
  for (int n : {7, 8}) {
    K[n]->setVisible(k6);
    M[n]->setVisible(k6);
    L[n]->setVisible(k6);
  }
  Channel[lines::LbnTest::kK6]->setVisible(k6);
  const bool extended = core_.extended();
  TamperLabel->setVisible(extended);
  ULabel->setVisible(extended);
  for (QRadioButton* radio : {ID_36, ID_37, ID_38}) radio->setEnabled(extended);
  TypeGroup->setVisible(extended);
  UnitGroup->setVisible(extended);
  ChannelGroup->setVisible(extended);
  // An id other than 36, 37 or 38 leaves the buttons as they were.
  if (extended) {
    if (core_.id() == 36) ID_36->setChecked(true);
    if (core_.id() == 37) ID_37->setChecked(true);
    if (core_.id() == 38) ID_38->setChecked(true);
  }
  DxxGroup->setVisible(core_.dxx_group());
  // An empty text leaves the field alone, so what the operator typed stays; any other text
  // replaces it.
  if (!core_.dxx_text().empty()) Ed_DXX->setText(U(core_.dxx_text()));
}

void TLbnTestForm::ShowImages(const std::array<int, 9>& states, bool masks) {
  for (int n = 0; n < 9; ++n) {
    const int s = states[n];
    if (s < 0 || s > 3) continue;
    if (masks) {
      // The masks are buttons and take an icon, so the picture's name is stored here by hand;
      // ShowPicture does the same for labels, under another property name.
      M[n]->setIcon(Image[s]);
      M[n]->setProperty("picture", kLbnImageNames[s]);
    } else {
      lines::ShowPicture(K[n], Image[s], kLbnImageNames[s]);
    }
  }
}

void TLbnTestForm::TimerTimer() {
  using foundation::U;
  // The flag and a copy of the caption are taken before Tick, which may change them. Comparing
  // them afterwards keeps ShowIdentity, which can overwrite the DXX field, from running on every
  // tick.
  const bool was_extended = core_.extended();
  const std::string caption = core_.caption();
  core_.Tick();
  if (core_.caption() != caption || core_.extended() != was_extended) ShowIdentity();
  ShowImages(core_.raw_states(), false);
  ShowImages(core_.mask_states(), true);
  LbnPaintRed(LP, core_.lp_red(), lines::Colour::kActiveBorder);
  LbnPaintRed(LL, core_.ll_red(), lines::Colour::kActiveBorder);
  LbnPaintRed(BUZZ, core_.buzz_red(), lines::Colour::kActiveBorder);
  ULabel->setText(U(core_.voltage_text()));
  // An empty text leaves the last reading on the label; before the first one it shows "---".
  for (int c = 0; c < lines::LbnTest::kChannels; ++c)
    if (!core_.channel_texts()[c].empty()) Channel[c]->setText(U(core_.channel_texts()[c]));
  ADC_DXX->setText(U(core_.adc_dxx_text()));
  // A set trigger turns its label red, and a cleared one returns it to the button face.
  for (int n = 0; n < 9; ++n) LbnPaintRed(L[n], core_.triggers()[n], lines::Colour::kButtonFace);
  // The text, hint and colour change together, or all stay as they were when there is no
  // temperature text. The lid below follows the same rule.
  if (!core_.temperature_text().empty()) {
    TempLabel->setText(U(core_.temperature_text()));
    TempLabel->setToolTip(U(core_.temperature_hint()));
    lines::PaintBackground(TempLabel, core_.temperature_colour());
  }
  SmokeGroup->setTitle(U(core_.smoke_caption()));
  if (!core_.lid_text().empty()) {
    TamperLabel->setText(U(core_.lid_text()));
    lines::PaintBackground(TamperLabel, core_.lid_colour());
  }
  ShowFrame(core_.frame());
}

// The tag is the one-based input number. The core decides the mask's next step, and its note goes
// to the status bar at once; the mask picture is redrawn by a later tick.
void TLbnTestForm::MClick(int tag) {
  QApplication::beep();
  core_.MaskClick(tag);
  StatusBar->showMessage(foundation::U(core_.status_note()));
}

// The slider's value is the poll period in milliseconds: at 500 the timer fires about twice a
// second, and a larger value polls more slowly.
void TLbnTestForm::TrackBarChange() {
  Timer->setInterval(TrackBar->value());
  TrackBar->setToolTip(foundation::U("Частота опроса ЛБН: %1 мсек.").arg(TrackBar->value()));
}

// The result only fills the field. It goes to RequestDxx when the other button is pressed, so the
// operator can still edit it.
void TLbnTestForm::Calc_DXXClick() { Ed_DXX->setText(QString::number(core_.CalcDxx())); }

// The core checks the typed text and answers with the reason for a refusal. An empty answer means
// the request was taken, and no message is shown.
void TLbnTestForm::KEY_SET_DXXClick() {
  const std::string refusal = core_.RequestDxx(Ed_DXX->text().toStdString());
  if (refusal.empty()) return;
  foundation::MessageBoxCaption("Неправильные данные", refusal, MB_OK | MB_ICONWARNING);
}
