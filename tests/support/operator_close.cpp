/*
 * Prepares a way of ending a window on the calling thread and returns a function that only posts
 * it, so another thread can trigger it. Call the Esc or button result at most once: postEvent
 * takes ownership of its events.
 */
#include "support/operator_close.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

std::function<void()> PrepareClose(CloseWay way, QWidget* window, QAbstractButton* close_button) {
  switch (way) {
    case CloseWay::kEsc: {
      auto* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      return [window, key] { QCoreApplication::postEvent(window, key); };
    }
    case CloseWay::kCloseButton: {
      // The button's centre in its own coordinates: a 24 by 20 button gives (12, 10).
      const QPointF at(close_button->width() / 2.0, close_button->height() / 2.0);
      const QPointF global = close_button->mapToGlobal(at);
      auto* press =
          new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      auto* release =
          new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      return [close_button, press, release] {
        QCoreApplication::postEvent(close_button, press);
        QCoreApplication::postEvent(close_button, release);
      };
    }
    case CloseWay::kClose:
      break;
  }
  // Queued, so close() runs in the window's thread, from its event loop.
  return [window] { QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection); };
}

}  // namespace testsupport
