// The lighting calendar opened by the R-DMX window's "Редактор календаря"
// (F6): the day cells of December 2014, a month that begins on a Sunday,
// one window however often it is asked for, a new one after closing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>

#include "lighting/ui/dmx_form.h"
#include "lighting/ui/lighting_calendar.h"
#include "lighting/ui/register_lighting.h"
#include "support/qt_app.h"
#include "support/window_test.h"

using lighting_ui::TFormAhpCalendar;
using lighting_ui::TFrameMonth;

TEST(LightingCalendar, DecemberTwentyFourteenAndASundayStart) {
  testsupport::EnsureApp();
  QWidget owner;
  TFormAhpCalendar* calendar = lighting_ui::ShowLightingCalendar(&owner);
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->windowTitle().toStdString(), "Календарь управления освещением");
  TFrameMonth& month = *calendar->FrameMonth;
  EXPECT_EQ(month.Year, 2014);
  EXPECT_EQ(month.Month, 12);
  EXPECT_EQ(month.pos(), QPoint(100, 100));
  ASSERT_EQ(month.Days.Count(), 31);
  const struct {
    int day;
    QPoint at;
  } cells[] = {{1, {4, 30}}, {7, {148, 30}}, {8, {4, 54}}, {31, {52, 126}}};
  for (const auto& c : cells) {
    ASSERT_NE(month.Days.Find(c.day), nullptr) << c.day;
    EXPECT_EQ(month.Days.Find(c.day)->pos(), c.at) << c.day;
    EXPECT_EQ(month.Days.Find(c.day)->Label->text().toInt(), c.day);
  }
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*calendar, "lighting_calendar").empty());

  // June 2014 begins on a Sunday; cell names stay unique over the list's life.
  EXPECT_EQ(month.SetMonth(2014, 6), 30);
  EXPECT_EQ(month.Days.Find(1)->pos(), QPoint(148, 30));
  EXPECT_EQ(month.Days.Find(2)->pos(), QPoint(4, 54));
  EXPECT_EQ(month.Days.Get(0)->objectName().toStdString(), "FrameMonthDay32");
  EXPECT_EQ(month.SetMonth(2014, 13), 0);
  EXPECT_EQ(month.Days.Count(), 30) << "no month, nothing changed";
  EXPECT_EQ(month.Days.Get(30), nullptr);
  month.Days.Find(5)->SetMarked(true);
  EXPECT_TRUE(month.Days.Find(5)->Marked);
  calendar->close();
}

TEST(LightingCalendar, OpenedTwiceFromTheDmxWindowShowsOneWindow) {
  testsupport::EnsureApp();
  std::unique_ptr<QDialog> window = lighting_ui::MakeDmxWindow(nullptr, "5", 97);
  auto* form = dynamic_cast<lighting_ui::TDmxForm*>(window.get());
  ASSERT_NE(form, nullptr);
  form->PollTimer()->stop();
  ASSERT_NE(form->mCalendar, nullptr);
  EXPECT_EQ(form->mCalendar->shortcut(), QKeySequence(Qt::Key_F6));
  // Plain widget classes: found by their object name.
  const auto calendars = [&] { return form->findChildren<QWidget*>("FormAhpCalendar"); };
  form->mCalendar->trigger();
  form->mCalendar->trigger();
  ASSERT_EQ(calendars().size(), 1);
  EXPECT_TRUE(calendars()[0]->isVisible());
  calendars()[0]->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(calendars().size(), 0) << "closing frees it";
  form->mCalendar->trigger();
  EXPECT_EQ(calendars().size(), 1) << "a new one after closing";
}
