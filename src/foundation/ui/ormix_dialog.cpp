#include "foundation/ui/ormix_dialog.h"

#include <QEvent>
#include <QPointer>

ormix_dialog::ormix_dialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

ormix_dialog::~ormix_dialog() = default;

bool ormix_dialog::event(QEvent* event) {
  if (event->type() != QEvent::Close) return QDialog::event(event);
  QPointer<ormix_dialog> guard(this);
  ++close_events_;
  const bool handled = QDialog::event(event);
  if (guard) --close_events_;
  return handled;
}

void ormix_dialog::done(int result) {
  if (close_events_ > 0 || closing_for_done_ || !isVisible()) {
    // Inside the close event (QDialog's closeEvent rejects, a window's own
    // closeEvent may end it): a close that done() started ends with the
    // result it asked for. A window not on screen has nothing to close.
    if (closing_for_done_ && !ended_in_close_) {
      ended_in_close_ = true;
      result = asked_result_;
    }
    QDialog::done(result);
    return;
  }
  QPointer<ormix_dialog> guard(this);
  closing_for_done_ = true;
  asked_result_ = result;
  ended_in_close_ = false;
  setResult(result);
  const bool closed = close();
  if (!guard) return;
  closing_for_done_ = false;
  // The close event refused: the window stays open.
  if (!closed) return;
  // A closeEvent that accepted without QDialog's: the window is hidden,
  // the result and the signals are still owed.
  if (!ended_in_close_) QDialog::done(result);
}
