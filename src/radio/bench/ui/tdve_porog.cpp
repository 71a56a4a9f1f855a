/*
 * Lets the operator pick one threshold from a set of numbered radio buttons. The button group does
 * the bookkeeping: each button is registered under its own index, so the checked id is directly
 * the threshold number. The caller preselects with SetItemIndex and reads ItemIndex after
 * acceptance. Nothing is checked at first, so the caller must be ready for -1 even after OK.
 */
#include "radio/bench/ui/tdve_porog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"

TFormTdvePorog::TFormTdvePorog(QWidget* owner) : QDialog(owner) {
  setObjectName("FormTdvePorog");
  setWindowTitle(foundation::U("Настройка порога ТДВ-Э"));
  auto* top = new QVBoxLayout(this);
  RadioGroupPorog = new QGroupBox(foundation::U("Порог"), this);
  RadioGroupPorog->setObjectName("RadioGroupPorog");
  auto* grid = new QGridLayout(RadioGroupPorog);
  porog_buttons_ = new QButtonGroup(this);
  for (int i = 0; i < static_cast<int>(PorogItems.size()); ++i) {
    PorogItems[static_cast<size_t>(i)] = new QRadioButton(QString::number(i), RadioGroupPorog);
    PorogItems[static_cast<size_t>(i)]->setObjectName(QString("PorogItem%1").arg(i));
    // The id has to equal the position in PorogItems, since ItemIndex returns it as it is.
    porog_buttons_->addButton(PorogItems[static_cast<size_t>(i)], i);
    // Fills downwards, eight to a column: item 10 lands in row 2, column 1.
    grid->addWidget(PorogItems[static_cast<size_t>(i)], i % 8, i / 8);
  }
  top->addWidget(RadioGroupPorog);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("Buttons");
  buttons->button(QDialogButtonBox::Ok)->setObjectName("ButtonOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("ButtonCancel");
  buttons->button(QDialogButtonBox::Cancel)->setText(foundation::U("Отмена"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  top->addWidget(buttons);
}

int TFormTdvePorog::ItemIndex() const { return porog_buttons_->checkedId(); }

void TFormTdvePorog::SetItemIndex(int index) {
  // An index out of range, -1 included, leaves the present choice standing.
  if (index >= 0 && index < static_cast<int>(PorogItems.size())) PorogItems[static_cast<size_t>(index)]->setChecked(true);
}
