// The test-finished notice: shown on top of its owner, blinking its
// picture in place each second until the operator closes it by the button or a
// click; then the program-wide reference is empty and a new one can come.

#include "lines/ui/form_res_ok.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "support/qt_app.h"
#include "support/window_test.h"
#include "support/event_pump.h"

namespace {

TEST(TestFinishedNotice, BlinksUntilClosedAndEmptiesItsReference) {
  testsupport::EnsureApp();
  QWidget owner;
  owner.resize(400, 300);
  owner.show();
  TFormResOk* notice = lines::ShowTestFinishedNotice(&owner);
  ASSERT_EQ(FormResOk, notice);
  EXPECT_EQ(lines::ShowTestFinishedNotice(&owner), notice);  // one at a time
  EXPECT_EQ(notice->windowTitle().toStdString(), "Сообщение");
  EXPECT_EQ(notice->Label1->text().toStdString(), "Текущий тест завершен !");
  EXPECT_TRUE(notice->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(notice->isModal());
  EXPECT_EQ(notice->Timer1->interval(), 1000);
  EXPECT_FALSE(testsupport::Screenshot(*notice, "lines_form_res_ok").empty());

  // Left open, it keeps blinking: the picture goes and comes back, in its
  // place (the text beside it does not move).
  QApplication::processEvents();
  const QPoint text_at = notice->Label1->pos();
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return notice->Image1->isHidden(); }));
  QApplication::processEvents();
  EXPECT_EQ(notice->Label1->pos(), text_at);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !notice->Image1->isHidden(); }));
  EXPECT_TRUE(notice->isVisible());

  QPointer<TFormResOk> gone(notice);
  notice->BitBtn1->click();
  EXPECT_EQ(FormResOk, nullptr);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return gone.isNull(); }));

  // A click on the window closes the next one.
  TFormResOk* second = lines::ShowTestFinishedNotice(&owner);
  QPointer<TFormResOk> second_gone(second);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), second->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(second, &press);
  EXPECT_EQ(FormResOk, nullptr);
  EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return second_gone.isNull(); }));
}

}  // namespace
