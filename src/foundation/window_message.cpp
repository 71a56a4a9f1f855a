/*
 * Delivers a message number and two integer parameters to a QObject through Qt's event queue,
 * under one event type registered on first use.
 */
#include "foundation/window_message.h"

#include <QCoreApplication>
#include <QObject>

TWindowMessageEvent::TWindowMessageEvent(uint32_t message, intptr_t wparam, intptr_t lparam)
    : QEvent(EventType()), message_(message), wparam_(wparam), lparam_(lparam) {}

QEvent::Type TWindowMessageEvent::EventType() {
  // A static local is initialised once even when threads race for it, so senders and receivers see
  // the same number.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool foundation::PostWindowMessage(QObject* window, uint32_t message, intptr_t wparam, intptr_t lparam) {
  if (window == nullptr) return false;
  // postEvent takes ownership of the event, so it has to come from the heap and must not be used
  // afterwards.
  QCoreApplication::postEvent(window, new TWindowMessageEvent(message, wparam, lparam));
  return true;
}
