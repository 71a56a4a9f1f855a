/*
 * Runs a firmware update one step at a time from a GUI timer, so the window goes on handling
 * events between steps. An accepted verdict builds the engine and starts the timer; each tick
 * advances the engine until it reports something other than running, which tears it down and gives
 * the controls back. Whether engine_ is set is the one mark of a running update.
 */
#include "devkit/ui/fw4087_window.h"

#include <QTimer>

#include "foundation/dialog_seam.h"
#include "platform/ticks.h"
#include "services/progress_seam.h"

namespace devkit {

TFw4087PollWindow::TFw4087PollWindow(QWidget* owner, PollWindowSetup setup, Qt::WindowFlags flags)
    : TPollWindow(owner, std::move(setup), flags) {
  TimerUpd = new QTimer(this);
  TimerUpd->setObjectName("TimerUpd");
  TimerUpd->setInterval(20);
  connect(TimerUpd, &QTimer::timeout, this, [this] { UpdateStep(); });
}

TFw4087PollWindow::~TFw4087PollWindow() = default;

bool TFw4087PollWindow::BeginFw4087Update(const Fw4087Verdict& verdict, const Fw4087Profile& profile,
                                          const Fw4087Image& image, int32_t length, Fw4087Port port) {
  // A refusal returns before the controls, the engine or the timer are touched.
  if (!AcceptFw4087Image(verdict)) return false;
  EnableControls(false);
  const Fw4087Reports reports = WindowFw4087Reports([this](const std::string& text) { ShowUpdateMessage(text); },
                                                    [this](int panel, const std::string& text) { SetPanel(panel, text); });
  engine_ = std::make_unique<Fw4087Update>(profile, image, length, std::move(port), reports, &sys::GetTickCount64);
  TimerUpd->start();
  return true;
}

void TFw4087PollWindow::UpdateStep() {
  if (!engine_) {
    TimerUpd->stop();
    return;
  }
  const Fw4087Update::Outcome outcome = engine_->Step();
  if (outcome == Fw4087Update::Outcome::kRunning) return;
  TimerUpd->stop();
  const int error = engine_->error();
  // The error code is read first because it comes from the engine. The engine goes before the box
  // or Fw4087Finished, so Updating() is already false while either runs.
  engine_.reset();
  EnableControls(true);
  if (outcome == Fw4087Update::Outcome::kFailed) {
    foundation::MessageBoxCaption("ВНИМАНИЕ", Fw4087ErrorText(error), MB_OK | MB_ICONERROR);
  } else if (outcome == Fw4087Update::Outcome::kDone) {
    Fw4087Finished();
  }
}

void TFw4087PollWindow::EndFw4087Update() {
  TimerUpd->stop();
  if (engine_) {
    ShowProgress(0, "");
    engine_.reset();
  }
}

}  // namespace devkit
