#pragma once
// TSetupForm ("Настройки программы"): the settings dialog of the main
// window's "Настройки ..." (aSetup). It edits the [SETUP] values of
// SSetupValues (shell/settings.h); OK checks them (a message box and the
// dialog stays open when one is wrong) and accepts. The adapter for
// limited broadcasts is picked from the computer's adapters (the first
// entry leaves the choice to the system); a new choice is applied by OK,
// and when that fails its reason is shown and the dialog stays open.

#include <QDialog>

#include "shell/settings.h"

class QCheckBox;
class QComboBox;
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
  QComboBox* BroadcastInterfaceCombo = nullptr;  // item data: the adapter name
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  std::string broadcast_interface_;  // the setting the dialog started with
};
