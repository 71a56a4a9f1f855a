#pragma once
// The small modal dialogs of the panel window: the properties of a fire row
// and of a guard row (on their decoded values), a message's two lines, the
// chooser of a message number and the sort dialog.

#include <QDialog>

#include <string>

#include "site/panel_tables.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace panels {
class UvlPageStore;
}

class TUVL_fire_alarm_form : public QDialog {
 public:
  TUVL_fire_alarm_form(QWidget* owner, const panels::UvlPageStore* messages, SUvlFireValues* values);
  void ApplyEnableRules();
  // False (after the conversion box) when a number field holds no number.
  bool OKButtonClick();

  QCheckBox* TypeBoxes[5] = {};  // bits 0..4
  QLineEdit* AddressEdit = nullptr;
  QCheckBox* MaskBoxes[8] = {};  // by bit
  QLineEdit* TempEdit = nullptr;
  QLineEdit* GistEdit = nullptr;
  QLineEdit* FragEdit = nullptr;
  QLineEdit* PiketEdit = nullptr;
  QCheckBox* GalCB = nullptr;
  QLineEdit* MessEdit = nullptr;
  QPushButton* MessButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  SUvlFireValues* values_;
};

class TUVL_guard_form : public QDialog {
 public:
  TUVL_guard_form(QWidget* owner, const panels::UvlPageStore* messages, SUvlGuardValues* values);
  void ApplyEnableRules();
  void OKButtonClick();

  QCheckBox* TypeBoxes[3] = {};
  QLineEdit* AddressEdit = nullptr;
  QPushButton* DirectionButtons[8] = {};  // by bit, checkable
  QPushButton* OrientationButtons[5] = {};  // up, right, down, left, centre
  QCheckBox* MaskBoxes[8] = {};
  QLineEdit* FragEdit = nullptr;
  QLineEdit* PiketEdit = nullptr;
  QCheckBox* GalCB = nullptr;
  QLineEdit* MessEdit = nullptr;
  QPushButton* MessButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  SUvlGuardValues* values_;
};

class TUVL_message_edit_form : public QDialog {
 public:
  // Lines in 1251.
  TUVL_message_edit_form(QWidget* owner, std::string* line1, std::string* line2);
  void OKButtonClick();

  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  std::string* line1_;
  std::string* line2_;
};

class TUVL_message_select_form : public QDialog {
 public:
  TUVL_message_select_form(QWidget* owner, const panels::UvlPageStore& messages);
  QTreeWidget* List = nullptr;
  int chosen = -1;
};

class TUVL_sort_window : public QDialog {
 public:
  TUVL_sort_window(QWidget* owner, const std::string& info);
  void OKButtonClick();

  QLabel* InfoLabel = nullptr;
  QComboBox* Keys[3] = {};
  QRadioButton* Ascending = nullptr;
  QRadioButton* Descending = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  std::string key;
};
