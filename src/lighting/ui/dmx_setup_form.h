#pragma once
// "Настройка параметров DMX": the four timing values of the DMX-512 signal
// (BREAK, MaB, the pause between channels and between packets, in µs) as
// texts; "Стандарт 1991" puts 88, 8, 0 and 0 in. The caller checks and
// writes what changed.

#include <QDialog>

class QLineEdit;

namespace lighting_ui {

class TDmxSetupForm final : public QDialog {
 public:
  explicit TDmxSetupForm(QWidget* owner);
  ~TDmxSetupForm() override;

  void Standard1991Click();

  QLineEdit* EditBreak = nullptr;
  QLineEdit* EditMab = nullptr;
  QLineEdit* EditSymPause = nullptr;
  QLineEdit* EditPause = nullptr;

 protected:
  void done(int result) override;
};

extern TDmxSetupForm* DmxSetupForm;

}  // namespace lighting_ui
