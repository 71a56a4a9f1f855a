/*
 * Installs itself as an application-wide event filter for the length of one processEvents call,
 * and swallows the input it holds back by returning true.
 */
#include "devkit/ui/input_hold.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <utility>

namespace devkit {

ExchangeInputHold::ExchangeInputHold(QObject* owner, std::function<bool(QObject*)> allowed)
    : QObject(owner), allowed_(std::move(allowed)) {}

void ExchangeInputHold::RunPendingEvents() {
  QCoreApplication* const app = QCoreApplication::instance();
  if (!app) return;
  app->installEventFilter(this);
  QCoreApplication::processEvents();
  app->removeEventFilter(this);
}

bool ExchangeInputHold::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      // Keys are judged by the key alone: allowed_ is not asked, so even an allowed widget gets
      // only Esc.
      return static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
      // With no predicate set, these events are held for every object.
      return !(allowed_ && allowed_(watched));
    default:
      return false;
  }
}

}  // namespace devkit
