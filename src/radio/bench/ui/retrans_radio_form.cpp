/*
 * Lets an operator edit five radio numbers, each in a spin box whose tooltip gives the formula or
 * list that turns the number into physical units. The caller fills the form with SetSettings and,
 * once the dialog is accepted, takes the result from GetSettings. The settings last given stay in
 * given_, which carries the fields that have no box through to the result. OK and Cancel only
 * close the dialog; neither puts the boxes back.
 */
#include "radio/bench/ui/retrans_radio_form.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"

namespace {

QSpinBox* RetransRadioSpin(QWidget* owner, const char* name, int low, int high, const char* suffix_note) {
  auto* spin = new QSpinBox(owner);
  spin->setObjectName(name);
  spin->setRange(low, high);
  spin->setToolTip(foundation::U(suffix_note));
  return spin;
}

// The lime goes into the palette either way and the fill flag alone decides whether it is painted,
// so a later call with stored false makes the heading plain again.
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
  LabelTrans = new QLabel(foundation::U("Передатчик"), this);
  LabelTrans->setObjectName("LabelTrans");
  form->addRow(LabelTrans);
  TrackBarPower = RetransRadioSpin(this, "TrackBarPower", 0, 7, "P x 3 - 21 дБ");
  form->addRow(foundation::U("Мощность"), TrackBarPower);
  TrackBarDev = RetransRadioSpin(this, "TrackBarDev", 0, 15, "D x 15 + 15 кГц");
  form->addRow(foundation::U("Девиация"), TrackBarDev);
  LabelFr = new QLabel(foundation::U("Частота"), this);
  LabelFr->setObjectName("LabelFr");
  form->addRow(LabelFr);
  // The bounds hold the carrier within 430.2425..439.755 MHz: N = 97 gives (0.02425 + 43) x 10,
  // and N = 1600 gives 434.
  UpDownF = RetransRadioSpin(this, "UpDownF", 97, 3902, "(N x 0.00025 + 43) x 10 МГц");
  form->addRow(foundation::U("Делитель"), UpDownF);
  LabelRec = new QLabel(foundation::U("Приемник"), this);
  LabelRec->setObjectName("LabelRec");
  form->addRow(LabelRec);
  // Counts from 1, unlike the other boxes with a short list: 1 is 67 kHz, 6 is 400 kHz.
  TrackBarBw = RetransRadioSpin(this, "TrackBarBw", 1, 6, "67, 134, 200, 270, 340, 400 кГц");
  form->addRow(foundation::U("Полоса"), TrackBarBw);
  TrackBarLNA = RetransRadioSpin(this, "TrackBarLNA", 0, 3, "-20, -14, -6, 0 дБ");
  form->addRow(foundation::U("Усиление"), TrackBarLNA);
  top->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
  buttons->button(QDialogButtonBox::Cancel)->setText(foundation::U("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
}

void TRadioSetup::SetSettings(const radio::RetransRadioSettings& s) {
  given_ = s;
  // setValue clamps to the box's range, so a bandwidth given as 0 is shown, and later returned, as
  // 1.
  TrackBarPower->setValue(s.power);
  TrackBarDev->setValue(s.deviation);
  UpDownF->setValue(s.divider);
  TrackBarBw->setValue(s.bandwidth);
  TrackBarLNA->setValue(s.gain);
  RetransRadioHeading(LabelTrans, s.power_stored);
  RetransRadioHeading(LabelFr, s.divider_stored);
  RetransRadioHeading(LabelRec, s.receiver_stored);
}

radio::RetransRadioSettings TRadioSetup::GetSettings() const {
  // Starting from the given copy keeps the stored flags and whatever else has no box.
  radio::RetransRadioSettings s = given_;
  s.power = TrackBarPower->value();
  s.deviation = TrackBarDev->value();
  s.divider = UpDownF->value();
  s.bandwidth = TrackBarBw->value();
  s.gain = TrackBarLNA->value();
  return s;
}
