#pragma once
// TSetupForm ("Настройки программы"): the settings dialog of the main
// window's "Настройки ..." (aSetup). It edits the [SETUP] values of
// SSetupValues (shell/settings.h); OK checks them (a message box and the
// dialog stays open when one is wrong) and accepts.

#include <QDialog>

#include "shell/settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TSetupForm final : public QDialog {
  Q_OBJECT

 public:
  TSetupForm(QWidget* owner, const SSetupValues& values);

  // The values as the controls hold them.
  SSetupValues Values() const;
  void OKButtonClick();

  QSpinBox* TestOprosEdit = nullptr;
  QCheckBox* DetectDRBFCB = nullptr;
  QLineEdit* LocalNetInterfaceEdit = nullptr;
  QSpinBox* TcpConnectionTimeoutEdit = nullptr;
  QCheckBox* DebugRS232CB = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
};
