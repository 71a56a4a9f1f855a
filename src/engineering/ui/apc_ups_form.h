#pragma once
// "Блок бесперебойного питания APC UPS": an APC Smart-UPS watched and
// tested on the current connection, on a serial port of the computer or
// behind a line adapter. The identity and settings are read once (tried
// again every tick until they are), the voltages, load and transfer reason
// every two seconds; the UPS's alerts are listed with their time; the
// panel, power-failure, battery and calibration tests run from their
// buttons and three settings are stepped by theirs.

#include <QDialog>

#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "engineering/apc_session.h"
#include "link/controller_connection.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace Ui {
class TUpsTestForm;
}

namespace engineering_ui {

class TUpsTestForm final : public devkit::TPollWindow {
 public:
  // `port`: the serial port number, or the line address of the line
  // adapter or UPS block.
  TUpsTestForm(QWidget* owner, uint8_t port);
  ~TUpsTestForm() override;

  void TimerTimer();
  void ButtonPanelClick();
  void ButtonPowerFailClick();
  void ButtonBatteryClick();
  void ButtonResultClick();
  void ButtonCalibrateClick();
  void ButtonA11Click();
  void ButtonA12Click();
  void ButtonA13Click();

  engineering::ApcSession& session() { return session_; }
  const std::string& StatusText() const { return status_text_; }
  const std::string& StatusHint() const { return status_hint_; }
  Ui::TUpsTestForm& ui() { return *ui_; }

  QListWidget* ALarmLB = nullptr;
  QProgressBar* P1 = nullptr;
  QProgressBar* P2 = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;

 private:
  void ShowValues();
  void SetStatus(const std::string& text);
  void SetHint(const std::string& hint);
  // The caption with the port the window opened (empty brackets before).
  void ShowPortInCaption();

  std::unique_ptr<Ui::TUpsTestForm> ui_;
  engineering::ApcSession session_;
  std::string status_text_;
  std::string status_hint_ = "ОК.";
  bool started_ = false;
  bool used_ = false;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
};

// The main window's "Тест APC Smart UPS ...", the line search's test of a
// UPS block and its adapter instrument, the equipment table's UPS rows and
// the registry instrument.
void RegisterApcWindows();

}  // namespace engineering_ui
