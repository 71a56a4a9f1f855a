#include "radiobench/ui/retrans_radio_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "radio/frames/ui/frame_fr.h"
#include "radio/bench/trc_registers.h"

namespace {

QSpinBox* RetransRadioSpin(QWidget* owner, const char* name, int low, int high, const char* suffix_note) {
  auto* spin = new QSpinBox(owner);
  spin->setObjectName(name);
  spin->setRange(low, high);
  spin->setToolTip(foundation::U(suffix_note));
  return spin;
}

void RetransRadioHeading(QLabel* label, bool stored) {
  label->setAutoFillBackground(stored);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor(0x00, 0xFF, 0x00));
  label->setPalette(palette);
}

}  // namespace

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
  const auto row = [](QSpinBox* spin, QLabel* value) {
    auto* line = new QHBoxLayout();
    line->addWidget(spin);
    line->addWidget(value);
    return line;
  };
  LabelTrans = new QLabel(foundation::U("Радиопередатчик"), this);
  LabelTrans->setObjectName("LabelTrans");
  form->addRow(LabelTrans);
  TrackBarPower = RetransRadioSpin(this, "TrackBarPower", 0, 7, "-21 дБ .. 0 дБ");
  LabelPowerValue = value_label("LabelPowerValue");
  form->addRow(foundation::U("Мощность передатчика"), row(TrackBarPower, LabelPowerValue));
  TrackBarDev = RetransRadioSpin(this, "TrackBarDev", 0, 15, "15 кГц .. 240кГц");
  LabelDevValue = value_label("LabelDevValue");
  form->addRow(foundation::U("Девиация частоты"), row(TrackBarDev, LabelDevValue));
  LabelFr = new QLabel(foundation::U("Центральная частота"), this);
  LabelFr->setObjectName("LabelFr");
  form->addRow(LabelFr);
  FrameFreq = new TFrameFr(this);
  FrameFreq->setObjectName("FrameFreq");
  FrameFreq->setTitle(QString());
  UpDownF = FrameFreq->UpDownF;
  LabelFValue = FrameFreq->LabelF;
  form->addRow(FrameFreq);
  LabelRec = new QLabel(foundation::U("Радиоприемник"), this);
  LabelRec->setObjectName("LabelRec");
  form->addRow(LabelRec);
  TrackBarBw = RetransRadioSpin(this, "TrackBarBw", 1, 6, "67 .. 400 кГц");
  LabelBwValue = value_label("LabelBwValue");
  form->addRow(foundation::U("Ширина полосы приемника"), row(TrackBarBw, LabelBwValue));
  TrackBarLNA = RetransRadioSpin(this, "TrackBarLNA", 0, 3, "-20 дБ .. 0 дБ");
  LabelLNAValue = value_label("LabelLNAValue");
  form->addRow(foundation::U("Усиление приемника"), row(TrackBarLNA, LabelLNAValue));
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
  const auto profile = [this](const radio::Trc101Profile& p) {
    TrackBarDev->setValue(p.deviation);
    TrackBarBw->setValue(p.bandwidth);
    TrackBarPower->setValue(p.power);
    TrackBarLNA->setValue(p.lna);
  };
  connect(ButtonDefault, &QPushButton::clicked, this, [profile] { profile(radio::kTrc101Wide); });
  connect(ButtonNarrow, &QPushButton::clicked, this, [profile] { profile(radio::kTrc101Narrow); });
  for (QSpinBox* spin : {TrackBarPower, TrackBarDev, TrackBarBw, TrackBarLNA})
    connect(spin, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ShowValues(); });
  ShowValues();
}

void TRadioSetup::ShowValues() {
  LabelPowerValue->setText(foundation::U(std::to_string(radio::Trc101PowerDb(TrackBarPower->value())) + " дБ"));
  LabelDevValue->setText(foundation::U(std::to_string(radio::Trc101DeviationKhz(TrackBarDev->value())) + " кГц"));
  LabelBwValue->setText(foundation::U(std::to_string(radio::Trc101BandwidthKhz(TrackBarBw->value())) + " кГц"));
  LabelLNAValue->setText(foundation::U(std::to_string(radio::Trc101LnaDb(TrackBarLNA->value())) + " дБ"));
}

void TRadioSetup::SetPowerDeviation(uint8_t tx) {
  TrackBarPower->setValue(radio::Trc101PowerPosition(tx));
  TrackBarDev->setValue(radio::Trc101DeviationPosition(tx));
}

uint8_t TRadioSetup::GetPowerDeviation() const {
  return radio::Trc101TxByte(TrackBarDev->value(), TrackBarPower->value());
}

void TRadioSetup::SetBandwidthLna(uint8_t rx) {
  ReceiverByte = rx;
  TrackBarBw->setValue(radio::Trc101BandwidthPosition(rx));
  TrackBarLNA->setValue(radio::Trc101LnaPosition(rx));
}

uint8_t TRadioSetup::GetBandwidthLna() {
  ReceiverByte = radio::Trc101RxByte(TrackBarBw->value(), TrackBarLNA->value(), ReceiverByte);
  return ReceiverByte;
}

void TRadioSetup::SetFrequencyDivider(int divider) {
  FrameFreq->SetDivider(static_cast<uint16_t>(std::clamp(divider, 97, 3902)));
}

int TRadioSetup::GetFrequencyDivider() const { return FrameFreq->GetDivider(); }

void TRadioSetup::SetSettings(const radio::RetransRadioSettings& s) {
  given_ = s;
  ReceiverByte = s.low_bits;
  TrackBarPower->setValue(s.power);
  TrackBarDev->setValue(s.deviation);
  SetFrequencyDivider(s.divider);
  TrackBarBw->setValue(s.bandwidth);
  TrackBarLNA->setValue(s.gain);
  RetransRadioHeading(LabelTrans, s.power_stored);
  RetransRadioHeading(LabelFr, s.divider_stored);
  RetransRadioHeading(LabelRec, s.receiver_stored);
}

radio::RetransRadioSettings TRadioSetup::GetSettings() const {
  radio::RetransRadioSettings s = given_;
  s.power = TrackBarPower->value();
  s.deviation = TrackBarDev->value();
  s.divider = GetFrequencyDivider();
  s.bandwidth = TrackBarBw->value();
  s.gain = TrackBarLNA->value();
  return s;
}
