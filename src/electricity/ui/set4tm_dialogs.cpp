/*
 * Implements two dialogs that hold choices for their caller and exchange nothing with a meter
 * themselves. The interface dialog treats loose radio buttons as three groups and reports each
 * choice as an index; every change of speed or parity, by click or by call, rechecks whether OK
 * may be pressed. The search dialog keeps its speeds and parities in check lists and converts them
 * to and from bit masks, so the order of the list items fixes the meaning of each bit.
 */
#include "electricity/ui/set4tm_dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "ui_set4_find_par_form.h"
#include "ui_set4_par_form.h"

TSet4Par* Set4Par = nullptr;
TSet4FindPar* Set4FindPar = nullptr;

namespace {

// A radio group: the buttons in item order; exactly one (or none) checked.
template <size_t N>
int CheckedIndex(const std::array<QRadioButton*, N>& buttons) {
  for (size_t i = 0; i < N; ++i)
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

// An index outside the group, such as -1, matches no button, so each one is asked to be unchecked.
template <size_t N>
void CheckOnly(const std::array<QRadioButton*, N>& buttons, int index) {
  for (size_t i = 0; i < N; ++i) buttons[i]->setChecked(static_cast<int>(i) == index);
}

// The order in the array defines the index that callers see, so it must stay in step with the
// form's captions.
std::array<QRadioButton*, 6> BaudButtons(Ui::TSet4Par& ui) {
  return {ui.Baud0, ui.Baud1, ui.Baud2, ui.Baud3, ui.Baud4, ui.Baud5};
}
std::array<QRadioButton*, 2> ParityButtons(Ui::TSet4Par& ui) { return {ui.Parity0, ui.Parity1}; }
std::array<QRadioButton*, 3> ChannelButtons(Ui::TSet4Par& ui) { return {ui.Chan0, ui.Chan1, ui.Chan2}; }

void FillCheckList(QListWidget* list, std::initializer_list<const char*> items) {
  for (const char* text : items) {
    // Passing the list as parent both appends the item and gives the list ownership. The check
    // state has to be set as well, since an item without one shows no box.
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void SetMask(QListWidget* list, uint8_t mask) {
  // The shift binds tighter than the &, so this tests bit i. Bits beyond the last item are
  // ignored.
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState((mask >> i & 1) ? Qt::Checked : Qt::Unchecked);
}

uint8_t GetMask(const QListWidget* list) {
  uint8_t mask = 0;
  // The mask has eight bits, so items past the eighth are left out. After SetMask(252) on six
  // items this returns 60: bits 2 to 5 remain, while bits 6 and 7 had no item to hold them.
  for (int i = 0; i < list->count() && i < 8; ++i)
    if (list->item(i)->checkState() == Qt::Checked) mask |= static_cast<uint8_t>(1u << i);
  return mask;
}

}  // namespace

TSet4Par::TSet4Par(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TSet4Par>()) {
  ui_->setupUi(this);
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
  // Each group behaves as one radio group of its own; the first two start
  // with nothing chosen.
  auto group = [this](auto buttons) {
    for (QRadioButton* button : buttons) {
      // clicked comes from the operator and not from setChecked, so unchecking the others here
      // does not call the handler again. The button array is captured by value because the
      // parameter is gone once the constructor returns.
      connect(button, &QRadioButton::clicked, this, [this, buttons, button] {
        for (QRadioButton* other : buttons) other->setChecked(other == button);
        UpdateOk();
      });
    }
  };
  group(BaudButtons(*ui_));
  group(ParityButtons(*ui_));
  group(ChannelButtons(*ui_));
  connect(ui_->BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TSet4Par::~TSet4Par() {
  if (Set4Par == this) Set4Par = nullptr;
}

int TSet4Par::BaudIndex() const { return CheckedIndex(BaudButtons(*ui_)); }
int TSet4Par::ParityIndex() const { return CheckedIndex(ParityButtons(*ui_)); }
int TSet4Par::ChannelIndex() const { return CheckedIndex(ChannelButtons(*ui_)); }
// setChecked does not emit clicked, so OK has to be updated explicitly after a choice made in
// code.
void TSet4Par::SelectBaud(int index) {
  CheckOnly(BaudButtons(*ui_), index);
  UpdateOk();
}
void TSet4Par::SelectParity(int index) {
  CheckOnly(ParityButtons(*ui_), index);
  UpdateOk();
}
// The channel plays no part in enabling OK, so no update is needed.
void TSet4Par::SelectChannel(int index) { CheckOnly(ChannelButtons(*ui_), index); }

void TSet4Par::UpdateOk() { ui_->BitBtnOk->setEnabled(BaudIndex() >= 0 && ParityIndex() >= 0); }

TSet4FindPar::TSet4FindPar(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TSet4FindPar>()) {
  ui_->setupUi(this);
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
  FillCheckList(ui_->CheckListBoxBaud, {"300", "600", "1200", "2400", "4800", "9600"});
  FillCheckList(ui_->CheckListBoxParity, {"NONE", "EVEN", "ODD", "MARK"});
  connect(ui_->ButtonStandart, &QPushButton::clicked, this, [this] { ButtonStandartClick(); });
  connect(ui_->BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TSet4FindPar::~TSet4FindPar() {
  if (Set4FindPar == this) Set4FindPar = nullptr;
}

void TSet4FindPar::SetBaudMask(uint8_t mask) { SetMask(ui_->CheckListBoxBaud, mask); }
void TSet4FindPar::SetParityMask(uint8_t mask) { SetMask(ui_->CheckListBoxParity, mask); }
uint8_t TSet4FindPar::GetBaudMask() const { return GetMask(ui_->CheckListBoxBaud); }
uint8_t TSet4FindPar::GetParityMask() const { return GetMask(ui_->CheckListBoxParity); }

void TSet4FindPar::ButtonStandartClick() {
  ui_->UpDownAdr->setValue(1);
  ui_->EditTimeOut->setText("150");
  ui_->CheckBoxBaud->setChecked(true);
  ui_->CheckBoxParity->setChecked(true);
  // 5 is binary 101, which ticks items 0 and 2, NONE and ODD. 252 is binary 11111100, which leaves
  // 300 and 600 unticked and ticks 1200 to 9600. Reordering either list would change what these
  // numbers select.
  SetParityMask(5);
  SetBaudMask(252);
}
