#pragma once
// The dialogs of electricity meters read through a radio retransmitter's
// wired port: "Настройка чтения электросчётчиков" (the meter type, the
// reading period and up to four Mercury 203 serial numbers of one
// retransmitter) and "Выбор электросчётчика" (one of the meters known for a
// retransmitter, or another serial number typed in). Neither talks to a
// device or a file: the caller fills them from the retransmitter's record
// ("merc203.ini", foundation/merc_fields.h), shows them and reads them back
// on OK.

#include <QDialog>

#include <optional>
#include <string>

#include "foundation/merc_fields.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TFormMercRadioSet final : public QDialog {
 public:
  explicit TFormMercRadioSet(QWidget* owner);
  ~TFormMercRadioSet() override;

  // Appends a serial number while fewer than 4 are listed; "Добавить" is
  // enabled exactly while fewer than 4 are.
  void AddSerial(const std::string& text);
  void ButtonAddClick();
  void ButtonDelClick();
  void ListBoxSNClick();
  void ComboBoxMeterChange();

  // The caller's fill from a record (the period 0xFFFF offered as 60, the
  // valid serial numbers listed) and the record of the dialog's values
  // (the period as shown; serial numbers only for the Mercury 203), none
  // while the period field holds no whole number of 0..65535. OK takes a
  // typed period of 1..65535 only: a 0 is refused with the range, never
  // sent as another number.
  void Fill(const std::string& retransmitter, const MercRadioRecord& record);
  std::optional<MercRadioRecord> Record() const;

  QLabel* LabelRetrId = nullptr;
  QComboBox* ComboBoxMeter = nullptr;
  QLineEdit* EditPeriod = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QListWidget* ListBoxSN = nullptr;
  QLineEdit* EditSerNum = nullptr;
  QPushButton* ButtonAdd = nullptr;
  QPushButton* ButtonDel = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;

 private:
  void UpdateButtons();
};

class TFormSelMerc final : public QDialog {
 public:
  explicit TFormSelMerc(QWidget* owner);
  ~TFormSelMerc() override;

  // The valid serial numbers of the record as the choices (the first one
  // shown).
  void Fill(const MercRadioRecord& record);
  // The serial number chosen or typed, as a Mercury address; false (the
  // bytes untouched) when the text is no serial number (OK then shows the
  // range and keeps the dialog open).
  bool Chosen(uint8_t address[4]) const;

  QComboBox* ComboBox1 = nullptr;
  QPushButton* ButtonOk = nullptr;
  QPushButton* ButtonCancel = nullptr;
};

extern TFormMercRadioSet* FormMercRadioSet;
extern TFormSelMerc* FormSelMerc;
