#pragma once
// The two small dialogs that ask the values written into radio gas meters.
// TFGazCor asks three percentages, one per flow point (its callers fill and
// read the edits, and may retitle the window and the groups for other
// triples). TFormIrbasP computes the pressure correction of a meter from
// the mean barometric and excess pressure at its place of use and keeps the
// entries between uses. Both answer QDialog::Accepted for their first
// button.

#include <QDialog>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class TFGazCor;
class TFormIrbasP;
}  // namespace Ui

class TFGazCor final : public QDialog {
 public:
  explicit TFGazCor(QWidget* owner);
  ~TFGazCor() override;

  QGroupBox *GroupBoxQmin = nullptr, *GroupBoxQmid = nullptr, *GroupBoxQmax = nullptr;
  QLineEdit *EditMin = nullptr, *EditMid = nullptr, *EditMax = nullptr;
  QPushButton *ButtonOK = nullptr, *ButtonCancel = nullptr;

 private:
  std::unique_ptr<Ui::TFGazCor> ui_;
};

class TFormIrbasP final : public QDialog {
 public:
  explicit TFormIrbasP(QWidget* owner);
  ~TFormIrbasP() override;

  // The correction in percent, (Kp - 1) x 100, of the entries shown.
  double P = 0;

  // Recalculates from the entries (every edit and unit change calls it).
  void EditPBarometricChange();
  // "1,0": normal pressure, no excess pressure.
  void Button1Click();

  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label7 = nullptr;
  QLineEdit *EditPBarometric = nullptr, *EditPIzb = nullptr;
  QComboBox *ComboBoxBarometric = nullptr, *ComboBoxIzb = nullptr;
  QLabel *LabelPAbs = nullptr, *LabelKP = nullptr;
  QPushButton *Button1 = nullptr, *ButtonOK = nullptr, *ButtonCancel = nullptr;

 protected:
  // The entries are kept whatever the dialog's result.
  void done(int result) override;

 private:
  void FormCreate();
  void FormClose();

  std::unique_ptr<Ui::TFormIrbasP> ui_;
};
