#pragma once
// "Пароль доступа": collects the access password of a ZIB-5XX controller
// for the ZIB-500 search, which compares it itself. The text last entered
// (also when cancelled) is offered again the next time, kept in memory
// only: a controller password is never written to a settings file.

#include <QDialog>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace engineering_ui {

class TFormZibPass final : public QDialog {
 public:
  explicit TFormZibPass(QWidget* owner);

  std::string Text() const;

  QLineEdit* EditPass = nullptr;
  QCheckBox* CheckBoxShow = nullptr;
  QPushButton *ButtonOK = nullptr, *ButtonCancel = nullptr;

  // The text remembered for the next dialog.
  static std::string& Remembered();

 protected:
  void done(int result) override;
};

// Shows the dialog modally: true with the typed text when confirmed.
bool AskZibPassword(QWidget* owner, std::string& password);

}  // namespace engineering_ui
