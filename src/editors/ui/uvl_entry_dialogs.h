#pragma once
// The three dialogs that edit one record of the panel's tables in place:
// "Изменить пожарный" (fire record), "Изменить охранный" (guard record) and
// "Изменение строки описания" (message). OK (modal result 1) rewrites the
// record, Cancel leaves it untouched.

#include <QDialog>

#include "site/panel_tables.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TUVL01Form : public QDialog {
 public:
  TUVL01Form(QWidget* owner, SUvlFireRecord* record);
  void OKButtonClick();
  void ApplyEnableRules();

  QCheckBox* TypeBoxes[4] = {};  // "Температурный", "Дымовой", "Ручной", "Тепловой"
  QLineEdit* LaddrEdit = nullptr;
  QLineEdit* FragEdit = nullptr;
  QLineEdit* PiketEdit = nullptr;
  QCheckBox* GalCB = nullptr;
  QLineEdit* MessEdit = nullptr;
  QLineEdit* TempEdit = nullptr;
  QLineEdit* GistEdit = nullptr;
  QCheckBox* MaskBoxes[8] = {};
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  SUvlFireRecord* record_;
};

class TUVL02Form : public QDialog {
 public:
  TUVL02Form(QWidget* owner, SUvlGuardRecord* record);
  void OKButtonClick();
  void ApplyEnableRules();

  QCheckBox* TypeBoxes[3] = {};  // "Охранный мкв.", "Контактный", "Резерв"
  QLineEdit* LaddrEdit = nullptr;
  QLineEdit* FragEdit = nullptr;
  QLineEdit* PiketEdit = nullptr;
  QCheckBox* GalCB = nullptr;
  QLineEdit* MessEdit = nullptr;
  QCheckBox* DirectionBoxes[8] = {};  // by bit: 7..4 the left channel, 3..0 the right
  QCheckBox* ContactBoxes[8] = {};
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  SUvlGuardRecord* record_;
};

class TUVLMessForm : public QDialog {
 public:
  TUVLMessForm(QWidget* owner, bool capitals_allowed, SUvlMessRecord* record);
  void OKButtonClick();

  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  SUvlMessRecord* record_;
};
