#include "support/key_chord.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace testsupport {

void PressKeys(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers held) {
  QKeyEvent press(QEvent::KeyPress, key, held);
  QCoreApplication::sendEvent(&widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, held);
  QCoreApplication::sendEvent(&widget, &release);
  if (!LetGoOfKeys()) ADD_FAILURE() << "the keys of the chord stay held for the tests after this one";
}

bool LetGoOfKeys() {
  // The state follows key presses only: a press of no key with nothing held,
  // given to a widget of its own so that no window sees it, clears it.
  QWidget nobody;
  QKeyEvent none(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QCoreApplication::sendEvent(&nobody, &none);
  return QGuiApplication::keyboardModifiers() == Qt::NoModifier &&
         QGuiApplication::queryKeyboardModifiers() == Qt::NoModifier;
}

}  // namespace testsupport
