#pragma once
// A poll window that updates its module's firmware through registers
// 4087-4089: the checked image is accepted by the operator (AcceptFw4087Image),
// the window's controls go off, and the kit's Fw4087Update runs a step per
// 20-ms tick of "TimerUpd" under the progress window. At the end the
// controls come back; a failure is shown in the box "ВНИМАНИЕ", a finished
// update is followed by the window's own read of the module. Closing the
// window ends a running update.

#include <memory>
#include <string>

#include "devkit/fw4087_update.h"
#include "devkit/ui/poll_window.h"

class QTimer;

namespace devkit {

class TFw4087PollWindow : public TPollWindow {
 public:
  TFw4087PollWindow(QWidget* owner, PollWindowSetup setup, Qt::WindowFlags flags = Qt::WindowFlags());
  ~TFw4087PollWindow() override;

  bool Updating() const { return engine_ != nullptr; }
  // One step of the running update.
  void UpdateStep();

  QTimer* TimerUpd = nullptr;

 protected:
  // Starts the update of a checked image: false when the operator refuses
  // it (nothing is sent).
  bool BeginFw4087Update(const Fw4087Verdict& verdict, const Fw4087Profile& profile, const Fw4087Image& image,
                         int32_t length, Fw4087Port port);
  // Ends a running update (the window closes): the steps stop and the
  // progress window goes.
  void EndFw4087Update();

  // The window's controls off during the update, on after it.
  virtual void EnableControls(bool on) = 0;
  // The update's messages.
  virtual void ShowUpdateMessage(const std::string& text) = 0;
  // After a finished update.
  virtual void Fw4087Finished() = 0;

 private:
  std::unique_ptr<Fw4087Update> engine_;
};

}  // namespace devkit
