#pragma once
// "Megatec ...": the window of a Megatec UPS of the instrument registry.
// Its worker polls the UPS every 500 ms and shows the last answer in the
// memo, the load on its bar and the exchange's state in the status bar; the
// actions hand one command at a time to the worker and stay disabled until
// it was sent.

#include <QDialog>

#include <array>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "engineering/megatec_ups.h"

class QAction;

namespace Ui {
class Tform_megatec;
}

namespace engineering_ui {

class Tform_megatec final : public devkit::TPollWindow {
 public:
  Tform_megatec(QWidget* owner, device_MEGATEC& ups);
  ~Tform_megatec() override;

  // The actions' handlers (also run by their buttons).
  void act_test10Execute();
  void act_toggle_beepExecute();
  void act_test_batterylowExecute();
  void act_test_timeExecute();
  void act_test_cancelExecute();
  void act_shutdownExecute();

  bool ActionsEnabled() const;
  std::string MemoText() const;
  std::string StatusText() const { return status_text_; }
  int LoadValue() const;
  bool WorkerRunning() const { return worker_ && worker_->running(); }
  Ui::Tform_megatec& ui() { return *ui_; }

  QAction* act_test10 = nullptr;
  QAction* act_toggle_beep = nullptr;
  QAction* act_test_batterylow = nullptr;
  QAction* act_test_time = nullptr;
  QAction* act_test_cancel = nullptr;
  QAction* act_shutdown = nullptr;

 protected:
  void Tick() override {}
  void FormClose() override;

 private:
  void Send(const std::string& command);
  void SetActionsEnabled(bool on);
  void TakeReport(const engineering::MegatecWorker::Report& report);

  std::unique_ptr<Ui::Tform_megatec> ui_;
  std::unique_ptr<engineering::MegatecWorker> worker_;
  std::string status_text_;
};

// The registry's window of device_MEGATEC and the instrument class.
void RegisterMegatecWindows();

}  // namespace engineering_ui
