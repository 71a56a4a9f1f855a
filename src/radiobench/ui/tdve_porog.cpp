/*
 * Lets the user pick one of sixteen threshold codes with radio buttons and hands the number back
 * through ItemIndex; the dialog itself sends nothing to the receiver.
 */
#include "radiobench/ui/tdve_porog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/ui/qt_text.h"

namespace {

// The item index is the threshold code; codes 0 and 1 both read 0,21 В.
constexpr const char* kPorogItemTexts[16] = {
    "0 - 0,21 В",  "1 - 0,21 В",  "2 - 0,42 В",  "3 - 0,63 В",  "4 - 0,83 В",  "5 - 1,04 В",
    "6 - 1,25 В",  "7 - 1,46 В",  "8 - 1,67 В",  "9 - 1,88 В",  "10 - 2,08 В", "11 - 2,29 В",
    "12 - 2,50 В", "13 - 2,71 В", "14 - 2,92 В", "15 - 3,13 В"};

}  // namespace

TFormTdvePorog::TFormTdvePorog(QWidget* owner) : QDialog(owner) {
  setObjectName("FormTdvePorog");
  setWindowTitle(foundation::U("Настройка порога блока ТДВ-Э"));
  auto* top = new QVBoxLayout(this);
  RadioGroupPorog = new QGroupBox(foundation::U("Порог приемника"), this);
  RadioGroupPorog->setObjectName("RadioGroupPorog");
  auto* grid = new QGridLayout(RadioGroupPorog);
  porog_buttons_ = new QButtonGroup(this);
  for (int i = 0; i < static_cast<int>(PorogItems.size()); ++i) {
    PorogItems[static_cast<size_t>(i)] = new QRadioButton(foundation::U(kPorogItemTexts[i]), RadioGroupPorog);
    PorogItems[static_cast<size_t>(i)]->setObjectName(QString("PorogItem%1").arg(i));
    // The id is the code itself, so checkedId() needs no translation; ids the group assigns on its
    // own are negative.
    porog_buttons_->addButton(PorogItems[static_cast<size_t>(i)], i);
    // Two columns of eight, filled downwards: item 3 stands in row 3 of column 0, item 11 in row 3
    // of column 1.
    grid->addWidget(PorogItems[static_cast<size_t>(i)], i % 8, i / 8);
  }
  top->addWidget(RadioGroupPorog);
  // "Записать" is the default button; Esc cancels.
  ButtonSetPorog = new QPushButton(foundation::U("Записать"), this);
  ButtonSetPorog->setObjectName("ButtonSetPorog");
  ButtonSetPorog->setDefault(true);
  connect(ButtonSetPorog, &QPushButton::clicked, this, &QDialog::accept);
  top->addWidget(ButtonSetPorog, 0, Qt::AlignHCenter);
}

// Stays readable after the dialog has closed, for as long as the object exists.
int TFormTdvePorog::ItemIndex() const { return porog_buttons_->checkedId(); }

// An index outside 0 to 15 is ignored and the earlier choice stays, so -1 does not clear it.
// Checking one button releases the others, as the group is exclusive.
void TFormTdvePorog::SetItemIndex(int index) {
  if (index >= 0 && index < static_cast<int>(PorogItems.size())) PorogItems[static_cast<size_t>(index)]->setChecked(true);
}
