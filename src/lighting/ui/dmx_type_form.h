#pragma once
// "Тип DMX кадра": the action of one lighting script step (SET, TIME,
// PAUSE, FADER or GOTO) and its parameter: the time of day of a TIME step,
// the frame a GOTO step goes on with, or the seconds of the others. The
// caller sets Time, Pause and Target before showing it and reads them back
// after OK; only the engineer's typing is parsed back into them.

#include <QDialog>
#include <array>
#include <cstdint>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lighting_ui {

class TFormDmxType final : public QDialog {
 public:
  explicit TFormDmxType(QWidget* owner);
  ~TFormDmxType() override;

  double Time = 0;   // days; the fraction is the time of day
  double Pause = 0;  // seconds
  int32_t Target = 0;

  void SetStepType(int action);
  int StepType() const;
  // The parameter of the chosen action shown in Edit1.
  void RadioGroup1Click();

  std::array<QRadioButton*, 5> RadioGroup1{};
  QLineEdit* Edit1 = nullptr;
  QPushButton *ButtonOK = nullptr, *ButtonCancel = nullptr;

 private:
  void Edit1Change();
  // The parameter typed in Edit1 for the chosen action; false (with the
  // refusal) when it is no value of the action's field.
  bool TakeTyped(std::string* refusal);
  void ButtonOKClick();
  QButtonGroup* group_ = nullptr;
  bool edited_ = false;  // Edit1 holds text the operator typed
};

extern TFormDmxType* FormDmxType;

}  // namespace lighting_ui
