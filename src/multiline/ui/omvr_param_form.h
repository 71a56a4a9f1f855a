#pragma once
// "Конфигурация ОМВР": the site's ОМВР parameter record and dialling times
// in a dialog; OK writes the fields back into the opener's records.

#include <array>
#include <cstdint>

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TOMVRParamForm : public QDialog {
 public:
  TOMVRParamForm(QWidget* owner, std::array<uint16_t, 3>* dial, std::array<uint8_t, 10>* params);

  void OKButtonClick();

  QLineEdit* AttemptsEdit = nullptr;
  QLineEdit* ZaprosCountEdit = nullptr;
  QLineEdit* ZaprosPauseEdit = nullptr;
  QLineEdit* ZaprosLengthEdit = nullptr;
  QLineEdit* GudokEdit = nullptr;
  QLineEdit* ReceiveTimeOutEdit = nullptr;
  QLineEdit* PauseEdit = nullptr;
  QLineEdit* RazmEdit = nullptr;
  QLineEdit* ZamEdit = nullptr;
  QCheckBox* AONCB = nullptr;
  QCheckBox* AutoReceiveCB = nullptr;
  QCheckBox* CheckHighCB = nullptr;
  QCheckBox* CheckGudokCB = nullptr;
  QCheckBox* SendRBCB = nullptr;
  QCheckBox* HaveParallCB = nullptr;
  QCheckBox* HaveKvantCB = nullptr;
  QRadioButton* BR100 = nullptr;
  QRadioButton* BR600 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  std::array<uint16_t, 3>* dial_;
  std::array<uint8_t, 10>* params_;
};

namespace multiline {
// The main window's "Редактор параметров ОМВР ...": the dialog on the
// site's records; OK stores them with byte 0 = 47 and the site is saved.
void EditOmvrParams(QWidget* main_window, int site_index);
}  // namespace multiline
