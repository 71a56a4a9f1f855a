/*
 * Edits a transceiver's settings in a dialog whose sliders and frequency frame themselves hold the
 * values. A caller fills it either with a whole record (SetSettings, GetSettings) or with packed
 * bytes and a divider through the separate set and get pairs, and reads it back after the dialog
 * is accepted; accepting sends and stores nothing by itself. Slider moves refresh the value labels
 * through ShowValues, with the conversions left to the radio::Trc101 functions. ReceiverByte and
 * given_ carry over what the controls do not show.
 */
#include "radiobench/ui/retrans_radio_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/ui/frame_fr.h"
#include "radio/bench/trc_registers.h"

namespace {

// A track bar of `low`..`high` between the texts of its two ends (objects
// "<name>Low" and "<name>High").
QSlider* RetransRadioBar(QWidget* owner, const char* name, int low, int high, QWidget** box_out, const char* low_text,
                         const char* high_text) {
  // The caller gets two pointers: the slider as the result, to read and set, and through box_out
  // the box holding slider and labels, to put into a layout.
  auto* box = new QWidget(owner);
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QSlider(Qt::Horizontal, box);
  bar->setObjectName(name);
  bar->setRange(low, high);
  // The default page step is 10, with which one click beside the handle would cross the whole
  // range of three of the four bars.
  bar->setPageStep(1);
  bar->setTickPosition(QSlider::TicksBelow);
  auto* from = new QLabel(foundation::U(low_text), box);
  from->setObjectName(QString(name) + "Low");
  auto* to = new QLabel(foundation::U(high_text), box);
  to->setObjectName(QString(name) + "High");
  line->addWidget(from);
  line->addWidget(bar, 1);
  line->addWidget(to);
  *box_out = box;
  return bar;
}

// A section title on white.
QLabel* RetransRadioHeading(QWidget* owner, const char* name, const char* text) {
  auto* label = new QLabel(foundation::U(text), owner);
  label->setObjectName(name);
  // Without this the label would not paint its Window colour, and RetransSetupLit would have no
  // visible effect.
  label->setAutoFillBackground(true);
  RetransSetupLit(label, false);
  return label;
}

}  // namespace

// Green when lit, white when not. Only the Window colour is replaced, in a copy of the label's
// palette, so its other colours stay.
void RetransSetupLit(QLabel* label, bool lit) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, lit ? QColor(0x00, 0xFF, 0x00) : QColor(Qt::white));
  label->setPalette(palette);
}

TRadioSetup::TRadioSetup(QWidget* owner) : QDialog(owner) {
  setObjectName("RadioSetup");
  setWindowTitle(foundation::U("Настройка приемопередатчика"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  const auto value_label = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    return label;
  };
  const auto row = [](QWidget* bar, QLabel* value) {
    auto* line = new QHBoxLayout();
    line->addWidget(bar, 1);
    line->addWidget(value);
    return line;
  };
  // Reused for the four bars: each RetransRadioBar call overwrites it, so a box has to go into its
  // row before the next call.
  QWidget* box = nullptr;
  LabelTrans = RetransRadioHeading(this, "LabelTrans", "Радиопередатчик");
  form->addRow(LabelTrans);
  TrackBarPower = RetransRadioBar(this, "TrackBarPower", 0, 7, &box, "-21 дБ", "0 дБ");
  LabelPowerValue = value_label("LabelPowerValue");
  form->addRow(foundation::U("Мощность передатчика"), row(box, LabelPowerValue));
  TrackBarDev = RetransRadioBar(this, "TrackBarDev", 0, 15, &box, "15 кГц", "240кГц");
  LabelDevValue = value_label("LabelDevValue");
  form->addRow(foundation::U("Девиация частоты"), row(box, LabelDevValue));
  LabelFr = RetransRadioHeading(this, "LabelFr", "Центральная частота");
  form->addRow(LabelFr);
  FrameFreq = new TFrameFr(this);
  FrameFreq->setObjectName("FrameFreq");
  // The title is emptied because LabelFr already heads this section.
  FrameFreq->setTitle(QString());
  // UpDownF and LabelFValue point at the frame's own controls; they are not separate widgets.
  UpDownF = FrameFreq->UpDownF;
  LabelFValue = FrameFreq->LabelF;
  form->addRow(FrameFreq);
  LabelRec = RetransRadioHeading(this, "LabelRec", "Радиоприемник");
  form->addRow(LabelRec);
  // Bandwidth positions run from 1 to 6, while the other three bars start at 0.
  TrackBarBw = RetransRadioBar(this, "TrackBarBw", 1, 6, &box, "67 ", "400");
  LabelBwValue = value_label("LabelBwValue");
  form->addRow(foundation::U("Ширина полосы приемника"), row(box, LabelBwValue));
  TrackBarLNA = RetransRadioBar(this, "TrackBarLNA", 0, 3, &box, "-20 дБ", "0 дБ");
  LabelLNAValue = value_label("LabelLNAValue");
  form->addRow(foundation::U("Усиление приемника"), row(box, LabelLNAValue));
  top->addLayout(form);
  auto* profiles = new QHBoxLayout();
  ButtonDefault = new QPushButton(foundation::U("Профиль \"Широкий\""), this);
  ButtonDefault->setObjectName("ButtonDefault");
  ButtonDefault->setToolTip(foundation::U("Основной профиль настроек...(Установите, если сомневаетесь в выборе...)"));
  ButtonNarrow = new QPushButton(foundation::U("Профиль \"Узкий\""), this);
  ButtonNarrow->setObjectName("ButtonNarrow");
  ButtonNarrow->setToolTip(foundation::U("Вспомогательный профиль"));
  profiles->addWidget(ButtonDefault);
  profiles->addWidget(ButtonNarrow);
  top->addLayout(profiles);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("Button2");
  buttons->button(QDialogButtonBox::Ok)->setText(foundation::U("Записать"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
  buttons->button(QDialogButtonBox::Cancel)->setText(foundation::U("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
  // Moves the four sliders and leaves the frequency alone. The labels follow through valueChanged.
  const auto profile = [this](const radio::Trc101Profile& p) {
    TrackBarDev->setValue(p.deviation);
    TrackBarBw->setValue(p.bandwidth);
    TrackBarPower->setValue(p.power);
    TrackBarLNA->setValue(p.lna);
  };
  connect(ButtonDefault, &QPushButton::clicked, this, [profile] { profile(radio::kTrc101Wide); });
  connect(ButtonNarrow, &QPushButton::clicked, this, [profile] { profile(radio::kTrc101Narrow); });
  for (QSlider* bar : {TrackBarPower, TrackBarDev, TrackBarBw, TrackBarLNA})
    connect(bar, &QSlider::valueChanged, this, [this] { ShowValues(); });
  // A slider signals only when its value changes, so the labels need this first call to show the
  // starting positions.
  ShowValues();
}

void TRadioSetup::ShowValues() {
  LabelPowerValue->setText(foundation::U(std::to_string(radio::Trc101PowerDb(TrackBarPower->value())) + " дБ"));
  LabelDevValue->setText(foundation::U(std::to_string(radio::Trc101DeviationKhz(TrackBarDev->value())) + " кГц"));
  LabelBwValue->setText(foundation::U(std::to_string(radio::Trc101BandwidthKhz(TrackBarBw->value())) + " кГц"));
  LabelLNAValue->setText(foundation::U(std::to_string(radio::Trc101LnaDb(TrackBarLNA->value())) + " дБ"));
}

// One byte carries both power and deviation; each position is extracted from it separately.
// GetPowerDeviation is the reverse.
void TRadioSetup::SetPowerDeviation(uint8_t tx) {
  TrackBarPower->setValue(radio::Trc101PowerPosition(tx));
  TrackBarDev->setValue(radio::Trc101DeviationPosition(tx));
}

uint8_t TRadioSetup::GetPowerDeviation() const {
  return radio::Trc101TxByte(TrackBarDev->value(), TrackBarPower->value());
}

// The whole byte is kept besides the two positions, because GetBandwidthLna needs it when it
// builds the new one.
void TRadioSetup::SetBandwidthLna(uint8_t rx) {
  ReceiverByte = rx;
  TrackBarBw->setValue(radio::Trc101BandwidthPosition(rx));
  TrackBarLNA->setValue(radio::Trc101LnaPosition(rx));
}

// Not const: the new byte is built from the two positions and the previous ReceiverByte, then
// replaces it. SetBandwidthLna or SetSettings therefore has to come first for the previous byte to
// be the device's.
uint8_t TRadioSetup::GetBandwidthLna() {
  ReceiverByte = radio::Trc101RxByte(TrackBarBw->value(), TrackBarLNA->value(), ReceiverByte);
  return ReceiverByte;
}

void TRadioSetup::SetFrequencyDivider(int divider) {
  // Clamped before the cast, so a large value cannot wrap: 65636 would become 100 as 16 bits, but
  // gives 3902 here. Likewise 50 gives 97, so GetFrequencyDivider may return another number than
  // was set.
  FrameFreq->SetDivider(static_cast<uint16_t>(std::clamp(divider, 97, 3902)));
}

int TRadioSetup::GetFrequencyDivider() const { return FrameFreq->GetDivider(); }

// Keeps the record for GetSettings and fills the controls from it; a slider limits a position
// outside its range to the nearest end. The three headings are lit separately, each by its own
// stored flag.
void TRadioSetup::SetSettings(const radio::RetransRadioSettings& s) {
  given_ = s;
  ReceiverByte = s.low_bits;
  TrackBarPower->setValue(s.power);
  TrackBarDev->setValue(s.deviation);
  SetFrequencyDivider(s.divider);
  TrackBarBw->setValue(s.bandwidth);
  TrackBarLNA->setValue(s.gain);
  RetransSetupLit(LabelTrans, s.power_stored);
  RetransSetupLit(LabelFr, s.divider_stored);
  RetransSetupLit(LabelRec, s.receiver_stored);
}

radio::RetransRadioSettings TRadioSetup::GetSettings() const {
  // Starts from the record given, so fields without a control, such as low_bits and the stored
  // flags, return unchanged. ReceiverByte is not consulted here.
  radio::RetransRadioSettings s = given_;
  s.power = TrackBarPower->value();
  s.deviation = TrackBarDev->value();
  s.divider = GetFrequencyDivider();
  s.bandwidth = TrackBarBw->value();
  s.gain = TrackBarLNA->value();
  return s;
}
