#pragma once
// "Сведения для индивидуального отчёта по счётчику": the texts that head the
// individual verification report of one meter (protocol number, owner,
// maker, verifier, method, reference instruments, flows, pressure losses,
// the verifier's name and the date), kept in section "IREPORT" of the
// per-window settings file, where the report builder reads them after OK.

#include <QDialog>
#include <array>
#include <string>

class QLineEdit;
class QPushButton;
class TFastIniFile;

namespace gasstand_ui {

class TFormIndividualReport final : public QDialog {
 public:
  explicit TFormIndividualReport(QWidget* owner);

  // The number plus one when it is a whole number above 0; otherwise as it
  // is.
  void ButtonNextNumClick();
  // Every field into "IREPORT", then OK.
  void ButtonOkClick();

  QLineEdit *EditNumber = nullptr, *EditOwner = nullptr, *EditOrg = nullptr, *EditPovOrg = nullptr,
            *EditMetod = nullptr, *EditPrib1 = nullptr, *EditPrib2 = nullptr, *EditPrib3 = nullptr,
            *EditRashodQmax = nullptr, *EditRashodQmid = nullptr, *EditRashodQmin = nullptr,
            *EditLostMax = nullptr, *EditLostMid = nullptr, *EditLostMin = nullptr, *EditFio = nullptr,
            *EditDay = nullptr, *EditMonth = nullptr, *EditYear = nullptr;
  QPushButton *ButtonNextNum = nullptr, *ButtonOk = nullptr, *ButtonCancel = nullptr;

 private:
  void FormCreate();
};

}  // namespace gasstand_ui
