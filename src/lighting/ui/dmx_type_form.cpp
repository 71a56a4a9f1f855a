/*
 * Lets the user pick one of five step actions and edit the single parameter that belongs to it in
 * one shared text field. Time, Pause and Target hold the values; choosing an action writes the
 * matching one into the field, and typing is parsed back into it at once. OK parses again only if
 * the text was typed or a kept pause is too long for a fade, and a refused text keeps the dialog
 * open. The caller must set the values before SetStepType, which fills the field from them.
 */
#include "lighting/ui/dmx_type_form.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/float_pattern.h"
#include "foundation/number_text.h"
#include "foundation/ui/qt_text.h"
#include "lighting/dmx_frame.h"
#include "lighting/dmx_typed_fields.h"

namespace lighting_ui {

TFormDmxType* FormDmxType = nullptr;

namespace {

// The index becomes the button id and so the value StepType returns; the order must match the
// action numbers in lighting.
const char* const kDmxTypeItems[5] = {
    "SET - Применить кадр и выдержать паузу ",
    "TIME - Применить кадр в заданное время",
    "PAUSE - Выдержать паузу и применить кадр",
    "FADER - Эффект плавного перехода к кадру за время",
    "GOTO - Перейти к другому кадру",
};

// "0.000 c" with the system's decimal separator.
std::string DmxTypePauseText(double seconds) {
  // The pattern yields a point, which is then exchanged: 1.5 becomes "1,500 c" where the separator
  // is a comma.
  std::string text = foundation::FormatFloatPattern("0.000", seconds);
  std::replace(text.begin(), text.end(), '.', foundation::SystemDecimalSeparator());
  return text + " c";
}

}  // namespace

TFormDmxType::TFormDmxType(QWidget* owner) : QDialog(owner) {
  setObjectName("FormDmxType");
  setWindowTitle(foundation::U("Тип DMX кадра"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* root = new QVBoxLayout(this);
  auto* box = new QGroupBox(this);
  box->setObjectName("RadioGroup1");
  auto* items = new QVBoxLayout(box);
  group_ = new QButtonGroup(this);
  for (int k = 0; k < 5; ++k) {
    RadioGroup1[static_cast<size_t>(k)] = new QRadioButton(foundation::U(kDmxTypeItems[k]), box);
    // The explicit id ties the button to its action number; ids that Qt assigns itself are
    // negative.
    group_->addButton(RadioGroup1[static_cast<size_t>(k)], k);
    items->addWidget(RadioGroup1[static_cast<size_t>(k)]);
  }
  root->addWidget(box);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  root->addWidget(Edit1);
  auto* buttons = new QHBoxLayout;
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  ButtonCancel = new QPushButton(foundation::U("Отмена"), this);
  ButtonCancel->setObjectName("ButtonCancel");
  buttons->addStretch();
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonCancel);
  root->addLayout(buttons);
  connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // idClicked comes from the user's clicks, not from setChecked, which is why SetStepType
  // refreshes the field itself.
  connect(group_, &QButtonGroup::idClicked, this, [this] { RadioGroup1Click(); });
  // Only what the engineer types is taken: the texts the dialog puts in
  // itself are not parsed back.
  connect(Edit1, &QLineEdit::textEdited, this, [this] { Edit1Change(); });
  FormDmxType = this;
}

TFormDmxType::~TFormDmxType() {
  if (FormDmxType == this) FormDmxType = nullptr;
}

// Gives -1 while no button is checked, as after construction; the switches below then take their
// default branch.
int TFormDmxType::StepType() const { return group_->checkedId(); }

// A number outside 0 to 4 leaves the choice as it was, but the field is still refilled from the
// stored values.
void TFormDmxType::SetStepType(int action) {
  if (action >= 0 && action < 5) RadioGroup1[static_cast<size_t>(action)]->setChecked(true);
  RadioGroup1Click();
}

void TFormDmxType::RadioGroup1Click() {
  switch (StepType()) {
    case lighting::kDmxTime: Edit1->setText(foundation::U(lighting::DmxTimeText(Time))); break;
    // Frames are shown counting from one, so Target 0 reads "1". Widening before the addition
    // keeps the largest int32_t from overflowing.
    case lighting::kDmxGoto: Edit1->setText(QString::number(static_cast<long long>(Target) + 1)); break;
    case lighting::kDmxSet:
    case lighting::kDmxPause:
    case lighting::kDmxFader: Edit1->setText(foundation::U(DmxTypePauseText(Pause))); break;
    default: break;
  }
  Edit1->setVisible(true);
  // setText does not emit textEdited, so the flag stays false until the user types again.
  edited_ = false;
}

// Writes only the value of the chosen action, and only after a successful read; a refusal leaves
// the old value in place. With no action chosen there is nothing to read and the result is true.
bool TFormDmxType::TakeTyped(std::string* refusal) {
  const std::string text = Edit1->text().toStdString();
  switch (StepType()) {
    case lighting::kDmxTime: {
      const std::optional<double> time = lighting::ReadDmxTypedTime(text, refusal);
      if (!time) return false;
      Time = *time;
      return true;
    }
    case lighting::kDmxGoto: {
      const std::optional<int32_t> target = lighting::ReadDmxTypedTarget(text, refusal);
      if (!target) return false;
      // Stored as returned, without subtracting one here, although the field shows Target + 1.
      Target = *target;
      return true;
    }
    case lighting::kDmxSet:
    case lighting::kDmxPause:
    case lighting::kDmxFader: {
      // A fade has its own upper limit, so the same text can be accepted for PAUSE and refused for
      // FADER.
      const std::optional<double> pause = lighting::ReadDmxTypedPause(
          text, refusal, StepType() == lighting::kDmxFader ? lighting::kDmxLongestFade : lighting::kDmxLongestPause);
      if (!pause) return false;
      Pause = *pause;
      return true;
    }
    default: return true;
  }
}

// While the operator types, each text that is a value of the field is
// taken; a text that is not (yet) leaves the last value and is refused by
// OK.
void TFormDmxType::Edit1Change() {
  // Set even when the text is refused, so that OK reads it again and can show the reason dropped
  // here.
  edited_ = true;
  std::string refusal;
  TakeTyped(&refusal);
}

void TFormDmxType::ButtonOKClick() {
  std::string refusal;
  // A pause kept from another kind of step is checked as a fade too: a
  // FADER longer than 65,535 s would only fail when the script plays.
  const bool long_fade = StepType() == lighting::kDmxFader && Pause > lighting::kDmxLongestFade;
  // Untouched text is not parsed, which keeps digits the field cannot show: a Pause of 0.0004
  // reads "0.000 c" yet stays 0.0004 after OK.
  if ((edited_ || long_fade) && !TakeTyped(&refusal)) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", refusal, MB_OK | MB_ICONWARNING);
    return;
  }
  accept();
}

}  // namespace lighting_ui
