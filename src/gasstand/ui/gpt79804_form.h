#pragma once
// The GPT79804 safety tester window ("Прибор GPT79804"): a free command
// line with the list of commands and replies, the four test steps of the
// production safety check, "CLEAR", "ERR ?" and "MEAS?".

#include <cstdint>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "gasstand/gpt79804.h"

class QAction;
class SERIAL_LOG;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace gasstand_ui {

class TFormGPT79804 : public devkit::TPollWindow {
 public:
  TFormGPT79804(QWidget* owner, uint8_t port);
  ~TFormGPT79804() override;

  // Applies the serial parameters once (115200 baud, 8N1).
  bool OpenPort();
  // A command button: set-up first (unless `setup` is false), panel 1
  // cleared, the command sent, panel 1 = the reply.
  void SendCommand(const std::string& command, bool setup = true);
  void RunStep(gasstand::Gpt79804Step step);
  // "Таймаут": the operator's time-out in ms.
  void TimeOutClick();

  gasstand::Gpt79804Link& Link() { return link_; }

  QLineEdit* EditCmd = nullptr;
  QPushButton* ButtonSend = nullptr;
  QListWidget* ListBoxCmd = nullptr;
  QAction* pmName = nullptr;  // the list's pop-up "Очистить"
  QPushButton* ButtonT1 = nullptr;
  QPushButton* ButtonT2 = nullptr;
  QPushButton* ButtonT3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QAction* mTimeOut = nullptr;
  QAction* mShowErrors = nullptr;

 protected:
  void Tick() override {}
  void FormClose() override;

 private:
  void ReportError(const std::string& text);
  void LoadSettings();

  uint8_t port_;
  bool port_ready_ = false;
  gasstand::Gpt79804Link link_;
  std::unique_ptr<SERIAL_LOG> log_;
};

std::unique_ptr<QDialog> MakeGpt79804Window(QWidget* owner, const std::string& address, uint8_t port);
// Joins the program: the main window's "Прибор GPT79804 ...".
void RegisterGpt79804();

}  // namespace gasstand_ui
