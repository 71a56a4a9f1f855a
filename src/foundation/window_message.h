#pragma once
// A window message posted to a QObject, in place of PostMessage: the event
// carries the message identifier and its two parameters, and the receiver
// handles it on its own thread in event() or customEvent().

#include <QEvent>
#include <cstdint>

class QObject;

class TWindowMessageEvent final : public QEvent {
 public:
  TWindowMessageEvent(uint32_t message, intptr_t wparam, intptr_t lparam);

  // The event type of every posted window message.
  static QEvent::Type EventType();

  uint32_t Message() const { return message_; }
  intptr_t WParam() const { return wparam_; }
  intptr_t LParam() const { return lparam_; }

 private:
  uint32_t message_;
  intptr_t wparam_;
  intptr_t lparam_;
};

namespace foundation {

// Queues the message for `window` and returns at once; callable from any
// thread. False for a null window.
bool PostWindowMessage(QObject* window, uint32_t message, intptr_t wparam = 0, intptr_t lparam = 0);

}  // namespace foundation
