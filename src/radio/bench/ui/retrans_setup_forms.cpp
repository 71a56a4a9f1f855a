/*
 * Two dialogs that edit raw radio bytes in spin boxes, built from the same small helpers. In both,
 * the setter keeps what it was given in given_ and fills the boxes, and the getter builds the
 * result from the boxes. TRadioSetup_105 splits one transmitter byte into two boxes and packs it
 * again on the way out. TRetransParams shows a whole block but returns only its leading, editable
 * part, and Changed tells whether that part differs from what was given. The getters ignore how
 * the dialog was closed, so the caller has to check for acceptance first.
 */
#include "radio/bench/ui/retrans_setup_forms.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"

namespace {

QSpinBox* RetransSetupSpin(QWidget* owner, const QString& name, int low, int high) {
  auto* spin = new QSpinBox(owner);
  spin->setObjectName(name);
  spin->setRange(low, high);
  return spin;
}

// Only prepares the lime colour. The label looks plain until SetSettings turns its background fill
// on for a setting that was stored.
QLabel* RetransSetupHeading(QWidget* owner, const char* name, const char* text) {
  auto* label = new QLabel(foundation::U(text), owner);
  label->setObjectName(name);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor(0x00, 0xFF, 0x00));
  label->setPalette(palette);
  return label;
}

// Call it last: the buttons go to the end of the layout, below whatever was added before.
void RetransSetupButtons(QDialog* dialog, QVBoxLayout* top) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
  buttons->button(QDialogButtonBox::Cancel)->setText(foundation::U("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  top->addWidget(buttons);
}

}  // namespace

TRadioSetup_105::TRadioSetup_105(QWidget* owner) : QDialog(owner) {
  setObjectName("RadioSetup_105");
  setWindowTitle(foundation::U("Настройка приемопередатчика  TRC105"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  LabelTrans = RetransSetupHeading(this, "LabelTrans", "Передатчик");
  form->addRow(LabelTrans);
  TrackBarFilter = RetransSetupSpin(this, "TrackBarFilter", 0, 15);
  form->addRow(foundation::U("Фильтр передатчика"), TrackBarFilter);
  TrackBarPower = RetransSetupSpin(this, "TrackBarPower", 0, 7);
  form->addRow(foundation::U("Мощность"), TrackBarPower);
  LabelSet2 = RetransSetupHeading(this, "LabelSet2", "Настройка 2");
  EditSet2 = RetransSetupSpin(this, "EditSet2", 0, 255);
  form->addRow(LabelSet2, EditSet2);
  LabelSet3 = RetransSetupHeading(this, "LabelSet3", "Настройка 3");
  EditSet3 = RetransSetupSpin(this, "EditSet3", 0, 255);
  form->addRow(LabelSet3, EditSet3);
  // Fills the given array with three byte boxes and returns their row for the form to take in.
  // Index 0, 1, 2 stands for R, P, S, the order SetSettings and GetSettings rely on; with the
  // prefix "EditWake" the boxes are named EditWakeR, EditWakeP and EditWakeS.
  const auto triple = [this](std::array<QSpinBox*, 3>& spins, const char* prefix) {
    auto* row = new QHBoxLayout();
    const char* const names[3] = {"R", "P", "S"};
    for (int i = 0; i < 3; ++i) {
      row->addWidget(new QLabel(names[i], this));
      spins[i] = RetransSetupSpin(this, QString("%1%2").arg(prefix, names[i]), 0, 255);
      row->addWidget(spins[i]);
    }
    return row;
  };
  LabelFr = RetransSetupHeading(this, "LabelFr", "Несущая частота (PLL)");
  form->addRow(LabelFr, triple(EditCarrier, "EditCarrier"));
  LabelWake = RetransSetupHeading(this, "LabelWake", "Частота пробуждения (PLL)");
  form->addRow(LabelWake, triple(EditWake, "EditWake"));
  top->addLayout(form);
  RetransSetupButtons(this, top);
}

void TRadioSetup_105::SetSettings(const radio::Trc105Settings& s) {
  given_ = s;
  // Filter and power share the byte tx, so each is taken out of it separately.
  TrackBarFilter->setValue(radio::Trc105TxFilter(s.tx));
  TrackBarPower->setValue(radio::Trc105Power(s.tx));
  EditSet2->setValue(s.second);
  EditSet3->setValue(s.third);
  for (int i = 0; i < 3; ++i) {
    EditCarrier[i]->setValue(s.carrier[i]);
    EditWake[i]->setValue(s.wake[i]);
  }
  LabelTrans->setAutoFillBackground(s.tx_stored);
  LabelSet2->setAutoFillBackground(s.second_stored);
  LabelSet3->setAutoFillBackground(s.third_stored);
  LabelFr->setAutoFillBackground(s.carrier_stored);
  LabelWake->setAutoFillBackground(s.wake_stored);
}

radio::Trc105Settings TRadioSetup_105::GetSettings() const {
  // The stored flags have no box and go back as they were given.
  radio::Trc105Settings s = given_;
  // Puts both boxes back into one byte; the byte as given goes in too, as the base for the
  // packing.
  s.tx = radio::Trc105TxByte(TrackBarFilter->value(), TrackBarPower->value(), given_.tx);
  // The casts lose nothing, since these boxes are limited to 0..255.
  s.second = static_cast<uint8_t>(EditSet2->value());
  s.third = static_cast<uint8_t>(EditSet3->value());
  for (int i = 0; i < 3; ++i) {
    s.carrier[i] = static_cast<uint8_t>(EditCarrier[i]->value());
    s.wake[i] = static_cast<uint8_t>(EditWake[i]->value());
  }
  return s;
}

TRetransParams::TRetransParams(QWidget* owner) : QDialog(owner) {
  setObjectName("RetransParams");
  setWindowTitle(foundation::U("Настройка ретранслятора "));
  auto* top = new QVBoxLayout(this);
  auto* grid = new QGridLayout();
  for (int i = 0; i < radio::kRetransParamsRead; ++i) {
    const int address = radio::kRetransParamsAddress + i;
    // Nine rows to a column pair, label left and box right: i = 8 ends the first pair at row 8, i
    // = 9 starts the second at row 0, columns 2 and 3. The label shows the address in decimal,
    // while the box shows the value in hex.
    grid->addWidget(new QLabel(foundation::U("Байт " + std::to_string(address)), this), i % 9, (i / 9) * 2);
    EditBytes[i] = RetransSetupSpin(this, QString("EditByte%1").arg(address), 0, 255);
    EditBytes[i]->setDisplayIntegerBase(16);
    EditBytes[i]->setPrefix("0x");
    // Only 15..25 go back; the rest is shown as read.
    EditBytes[i]->setEnabled(i < radio::kRetransParamsWritten);
    grid->addWidget(EditBytes[i], i % 9, (i / 9) * 2 + 1);
  }
  top->addLayout(grid);
  RetransSetupButtons(this, top);
}

void TRetransParams::SetBytes(std::span<const uint8_t> bytes) {
  // Filling first means a short read leaves 0xFF in the tail and nothing from an earlier call;
  // bytes beyond the block are ignored.
  given_.fill(0xFF);
  for (size_t i = 0; i < given_.size() && i < bytes.size(); ++i) given_[i] = bytes[i];
  // A disabled box still takes a value set from code, so the read-only tail is shown too.
  for (size_t i = 0; i < given_.size(); ++i) EditBytes[i]->setValue(given_[i]);
}

std::vector<uint8_t> TRetransParams::GetBytes() const {
  std::vector<uint8_t> out;
  for (int i = 0; i < radio::kRetransParamsWritten; ++i) out.push_back(static_cast<uint8_t>(EditBytes[i]->value()));
  return out;
}

// Compares values and not keystrokes: a byte edited and then typed back counts as unchanged. Right
// after SetBytes this is false, because a byte always fits its box unclamped.
bool TRetransParams::Changed() const {
  for (int i = 0; i < radio::kRetransParamsWritten; ++i)
    if (EditBytes[i]->value() != given_[i]) return true;
  return false;
}
