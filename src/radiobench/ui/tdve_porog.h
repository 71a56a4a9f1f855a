#pragma once
// "Настройка порога блока ТДВ-Э": one of sixteen receiver threshold items
// (the index is the threshold code), "Записать" or Esc.

#include <QDialog>

#include <array>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

class TFormTdvePorog : public QDialog {
 public:
  explicit TFormTdvePorog(QWidget* owner);

  // The checked item, -1 when none.
  int ItemIndex() const;
  void SetItemIndex(int index);

  QGroupBox* RadioGroupPorog;
  QPushButton* ButtonSetPorog;
  std::array<QRadioButton*, 16> PorogItems{};

 private:
  QButtonGroup* porog_buttons_;
};
