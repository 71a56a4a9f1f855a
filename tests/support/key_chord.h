#pragma once
// Key chords sent to a window the way a keyboard gives them: the keys go
// down, the window gets the press, and the keys come up again.
//
// Qt keeps the modifiers of the last key press sent through the application
// as the keyboard's state (QGuiApplication::keyboardModifiers, and
// queryKeyboardModifiers on the offscreen platform), and a sent key release
// does not change it. A bare Ctrl+Shift press sent by one test therefore
// leaves Ctrl and Shift "held" for every later test of the program, and a
// window that stops its polling while a modifier is held stops at once.

#include <Qt>

class QWidget;

namespace testsupport {

// Sends `key` with `held` down to `widget` as one key press, then lets the
// keys go (LetGoOfKeys; a failure of the test when they stay held).
void PressKeys(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers held);

// Lets every key go: the application's keyboard state holds no modifier
// afterwards. True when it does.
bool LetGoOfKeys();

}  // namespace testsupport
