/*
 * Edits four six-bit masks and four numbers in a dialog, without sending them anywhere. A caller
 * fills the mask frames through Frames and SetMask and the numbers through SetPositions, runs the
 * dialog, and reads them back with GetMask and Positions.
 */
#include "electricity/ui/m230_ind_params_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui_m230_ind_params_form.h"

TM230IParams* M230IParams = nullptr;

TFrameM230pi::TFrameM230pi(QWidget* parent) : QWidget(parent) {
  setMinimumSize(171, 206);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  layout->addWidget(GroupBox1);
  auto* boxes = new QVBoxLayout(GroupBox1);
  static const char* const kCaptions[6] = {"Сумма", "Тариф 1", "Тариф 2", "Тариф 3", "Тариф 4", "Потери"};
  for (int k = 0; k < 6; ++k) {
    // The loop index is the mask bit, the caption's place and the number in the object name, so
    // the captions cannot be reordered alone.
    CheckBoxes[static_cast<size_t>(k)] = new QCheckBox(kCaptions[k], GroupBox1);
    CheckBoxes[static_cast<size_t>(k)]->setObjectName(QString("CheckBox%1").arg(k));
    boxes->addWidget(CheckBoxes[static_cast<size_t>(k)]);
  }
  boxes->addStretch(1);
}

// The shift binds tighter than the and. Mask 0x13 checks boxes 0, 1 and 4: "Сумма", "Тариф 1" and
// "Тариф 4".
void TFrameM230pi::SetMask(uint8_t mask) {
  for (size_t k = 0; k < 6; ++k) CheckBoxes[k]->setChecked(mask >> k & 1);
}

// Bits without a box are lost on a round trip: SetMask(0xFF) followed by GetMask gives 0x3F.
uint8_t TFrameM230pi::GetMask() const {
  uint8_t mask = 0;
  for (size_t k = 0; k < 6; ++k)
    if (CheckBoxes[k]->isChecked()) mask |= static_cast<uint8_t>(1u << k);
  return mask;
}

TM230IParams::TM230IParams(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TM230IParams>()) {
  ui_->setupUi(this);
  QFont font("Tahoma");
  font.setPointSize(8);
  setFont(font);
  ui_->FrameM230piAA->GroupBox1->setTitle("A+ автоматический режим");
  ui_->FrameM230piRA->GroupBox1->setTitle("R+ автоматический режим");
  ui_->FrameM230piAM->GroupBox1->setTitle("A+ ручной режим");
  ui_->FrameM230piRM->GroupBox1->setTitle("R+ ручной режим");
  // The buttons only set the dialog's result; the edited values stay in the controls for the
  // caller to read while the dialog lives.
  connect(ui_->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TM230IParams::~TM230IParams() {
  // Leaves the global alone if it already points to another dialog.
  if (M230IParams == this) M230IParams = nullptr;
}

std::array<TFrameM230pi*, 4> TM230IParams::Frames() const {
  return {ui_->FrameM230piAA, ui_->FrameM230piRA, ui_->FrameM230piAM, ui_->FrameM230piRM};
}

std::array<int, 4> TM230IParams::Positions() const {
  return {ui_->UpDownPeriod1->value(), ui_->UpDownPeriod2->value(), ui_->UpDownPeriod3->value(),
          ui_->UpDownPeriod4->value()};
}

void TM230IParams::SetPositions(const std::array<uint8_t, 4>& times) {
  ui_->UpDownPeriod1->setValue(times[0]);
  ui_->UpDownPeriod2->setValue(times[1]);
  ui_->UpDownPeriod3->setValue(times[2]);
  ui_->UpDownPeriod4->setValue(times[3]);
}
