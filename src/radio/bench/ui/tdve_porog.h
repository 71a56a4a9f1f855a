#pragma once
// The TDV-E reception threshold dialog: one of sixteen threshold items in
// its radio group, OK or cancel.

#include <QDialog>

#include <array>

class QButtonGroup;
class QGroupBox;
class QRadioButton;

class TFormTdvePorog : public QDialog {
 public:
  explicit TFormTdvePorog(QWidget* owner);

  // The checked item, -1 when none.
  int ItemIndex() const;
  void SetItemIndex(int index);

  QGroupBox* RadioGroupPorog;
  std::array<QRadioButton*, 16> PorogItems{};

 private:
  QButtonGroup* porog_buttons_;
};
