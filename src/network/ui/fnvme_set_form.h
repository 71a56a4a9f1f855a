#pragma once
// TFnvMESet ("Настройка ФНВ-МЕ"): a ФНВ-МЕ controller's configuration in a
// grid (text, login, password, addresses, MAC) and its serial port and
// option controls. Every edit collects the new configuration and the
// change marks against the controller's answer; marked grid rows are
// painted yellow, marked controls turn yellow. "&ОК" confirms; the caller
// writes the marked items.

#include <QDialog>
#include <array>

#include "network/fnvme_settings.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

class TFnvMESet final : public QDialog {
 public:
  explicit TFnvMESet(QWidget* owner);

  void FillFromInfo(const network::FnvMeUnit& answer);
  void FillGridFromInfo(const network::FnvMeUnit& answer);
  void ShowVersion(const network::FnvMeVersion& reply);
  // Version 6: the serial port and option controls are hidden.
  void HideSerialControls();
  void CollectChanges();
  void EditBaudValChange();

  // The values the controls show now.
  network::FnvMeEdit Edit() const;
  const network::FnvMeChanges& Changes() const { return changes_; }
  // Sets a grid value (1..9) as the engineer would.
  void SetGridText(int row, const std::string& text);
  std::string GridText(int row) const;
  // The factory set-up of a controller on its default MAC.
  void ApplyFactory(int number, const std::string& ip, bool serial_controls);

  QTableWidget* StringGrid1 = nullptr;
  QGroupBox* RGBaud = nullptr;
  QButtonGroup* BaudButtons = nullptr;
  QGroupBox* GroupBoxBaudVal = nullptr;
  QSpinBox* EditBaudVal = nullptr;
  QGroupBox* RGParity = nullptr;
  QButtonGroup* ParityButtons = nullptr;
  QGroupBox* RGKind = nullptr;
  QButtonGroup* KindButtons = nullptr;
  QCheckBox *CheckBoxAddStop = nullptr, *CheckBoxBroadCast = nullptr, *CheckBoxEnableCom = nullptr,
            *CheckBoxTelnet = nullptr, *CheckBoxDebug = nullptr, *CheckBoxTerminator = nullptr, *CheckBoxDHCP = nullptr;
  QLabel* LabelNote = nullptr;
  QPushButton *ButtonOK = nullptr, *ButtonCancel = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;

 private:
  void PaintMarks();
  network::FnvMeUnit controller_;
  network::FnvMeChanges changes_;
  bool rate_from_field_ = false;
  bool serial_shown_ = true;
  bool filling_ = false;
};
