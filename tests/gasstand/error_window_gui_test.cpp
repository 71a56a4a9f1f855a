// The stand's alarm window: its texts, the picture blinking with the
// timer, one window at most, and closing (button or close box) frees it
// and clears the pointer.

#include "gasstand/ui/error_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "support/qt_app.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

using namespace gasstand_ui;

TEST(IrbasErrorWindow, ShowsTheFaultBlinksAndFreesItselfWhenClosed) {
  testsupport::EnsureApp();
  QWidget owner;
  owner.show();
  TIrbasError* w = ShowIrbasError(&owner, "Нарушена герметиченость!", "Проверьте уплотнения");
  ASSERT_EQ(IrbasError, w);
  EXPECT_EQ(w->windowTitle().toStdString(), "Ошибка калибровки");
  EXPECT_EQ(w->Label4->text().toStdString(), "ВНИМАНИЕ!");
  EXPECT_EQ(w->Label1->text().toStdString(), "Нарушена герметиченость!");
  EXPECT_EQ(w->LabelStopped->text().toStdString(), "Калибровка прервана!...");
  EXPECT_EQ(w->Label2->text().toStdString(), "Проверьте уплотнения");
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->Timer1->interval(), 500);
  EXPECT_FALSE(testsupport::Screenshot(*w, "gasstand_irbas_error").empty());
  // The timer makes the picture blink.
  const bool shown = w->Image1->isVisible();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return w->Image1->isVisible() != shown; }));
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return w->Image1->isVisible() == shown; }));
  // A second fault takes the one window.
  EXPECT_EQ(ShowIrbasError(&owner, "Неисправен датчик давления!", "x"), w);
  EXPECT_EQ(w->Label1->text().toStdString(), "Неисправен датчик давления!");

  QPointer<TIrbasError> guard(w);
  w->Button1->click();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return guard.isNull(); }));
  EXPECT_EQ(IrbasError, nullptr);

  // The close box frees it the same way.
  guard = ShowIrbasError(&owner, "a", "b");
  guard->close();
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return guard.isNull(); }));
  EXPECT_EQ(IrbasError, nullptr);
}

}  // namespace
