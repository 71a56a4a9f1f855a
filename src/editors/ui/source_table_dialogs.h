#pragma once
// The source table's small modal dialogs: the column type of the editor's
// grid (TTreskColForm), the options with which the generator builds the
// ".tr" file, the map and the channels from a source table
// (TTreskGorKevForm), and the parameters of importing a controller's table
// from a monitoring-server channel file (TImportTRForm). Their callers read
// the controls after OK.

#include <QDialog>

#include <array>

#include "editors/source_table.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Тип колонки", on a copy of one column type: OK stores the choice and the
// text in the copy; Cancel leaves it alone.
class TTreskColForm : public QDialog {
  Q_OBJECT

 public:
  TTreskColForm(QWidget* owner, editors::SourceColumnType& type);

  void OkClick();

  QGroupBox* ColumnGroup = nullptr;
  std::array<QRadioButton*, 3> FillRadios{};
  QLineEdit* TextEdit = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  editors::SourceColumnType& type_;
};

// The generator's options. Every control is filled from section
// "TreskGorKevForm" of the per-window settings file when the dialog is made
// and written back when it goes, whichever button closed it.
class TTreskGorKevForm : public QDialog {
  Q_OBJECT

 public:
  explicit TTreskGorKevForm(QWidget* owner);
  ~TTreskGorKevForm() override;

  QGroupBox* AddressGroup = nullptr;
  QLineEdit* A1Edit = nullptr;
  QLineEdit* A2Edit = nullptr;
  QGroupBox* FilterGroup = nullptr;
  QLineEdit* FilterA1Edit = nullptr;
  QLineEdit* FilterA2Edit = nullptr;
  QLineEdit* FilterEdit = nullptr;
  QCheckBox* AddCommentsCB = nullptr;
  QCheckBox* OldOprosCB = nullptr;
  QCheckBox* AddDevNameCB = nullptr;
  QCheckBox* AccurateNumerateCB = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};

// "Параметры импорта": where legends come from and whether the physical
// address in square brackets is cut off.
class TImportTRForm : public QDialog {
  Q_OBJECT

 public:
  explicit TImportTRForm(QWidget* owner);

  editors::ImportLegendSource LegendSource() const;
  bool StripAddress() const;

  QGroupBox* LegendGroup = nullptr;
  std::array<QRadioButton*, 3> LegendRadios{};
  QCheckBox* StripAddressCB = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};
