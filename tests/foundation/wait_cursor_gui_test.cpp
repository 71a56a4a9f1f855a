/*
 * Checks that a TWaitCursor object shows the wait cursor while it lives and brings back what was
 * there before at the end of its scope. Qt keeps override cursors on a stack shared by the whole
 * application, so each test ends by expecting that stack to be empty; a cursor left on it would
 * carry over into other tests of the process.
 */
#include "foundation/ui/wait_cursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>

#include "support/qt_app.h"

namespace {

// The cursor shape the application shows over its windows now; ArrowCursor
// when nothing overrides it.
Qt::CursorShape CurrentShape() {
  const QCursor* c = QApplication::overrideCursor();
  return c ? c->shape() : Qt::ArrowCursor;
}

TEST(WaitCursor, ShowsTheHourglassForItsScope) {
  testsupport::EnsureApp();
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    TWaitCursor wait;
    EXPECT_EQ(CurrentShape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, NestedGuardRestoresTheHourglass) {
  testsupport::EnsureApp();
  {
    TWaitCursor outer;
    {
      TWaitCursor inner;
      EXPECT_EQ(CurrentShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(CurrentShape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, RestoresAnotherCursorThatWasShowing) {
  testsupport::EnsureApp();
  // Pushed by the test itself, so the test has to pop it too, after the guard has gone.
  QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  {
    TWaitCursor wait;
    EXPECT_EQ(CurrentShape(), Qt::WaitCursor);
  }
  EXPECT_EQ(CurrentShape(), Qt::CrossCursor);
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
