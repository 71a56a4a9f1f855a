// The loop editors: the page TFEditR2 opens on, the "Стандарт" button, the
// typical types and the mouse on the graph.

#include "network/ui/loop_editor_forms.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

TEST(LoopEditors, NewEditorOpensOnTypicalOnlyForTheTypesOwnThresholds) {
  testsupport::EnsureApp();
  TFEditR2 smoke(nullptr, 60, 212, 132, 5);
  EXPECT_EQ(smoke.PageControl1->currentWidget(), smoke.TabTypical);
  TFEditR2 dry(nullptr, 60, 212, 132, 0);
  EXPECT_EQ(dry.PageControl1->currentWidget(), dry.TabAdvanced);
  // A type 4 loop at its own standard keeps "Стандарт": only 159/196/212 hide it.
  TFEditR2 fire(nullptr, 159, 247, 212, 4);
  EXPECT_FALSE(fire.ButtonStandard->isHidden());
  TFEditR2 plain(nullptr, 159, 212, 196, 0);
  EXPECT_TRUE(plain.ButtonStandard->isHidden());
  // A typical type sets its thresholds; the other page's list keeps its item.
  plain.TypicalClick(5);
  EXPECT_EQ(plain.Lower(), 60);
  EXPECT_EQ(plain.Middle(), 132);
  EXPECT_EQ(plain.Type(), 5);
  EXPECT_EQ(plain.RadioGroupShType->currentIndex(), 0);
  EXPECT_FALSE(plain.ButtonStandard->isHidden());
  plain.PageControl1->setCurrentWidget(plain.TabAdvanced);
  plain.show();
  testsupport::Screenshot(plain, "loop_editor_new");
}

// Opened from the test window the editor shows the loop's measured code on
// its bar, following it; without a measurement the bar stays hidden.
TEST(LoopEditors, NewEditorFollowsTheLiveCodeOfItsLoop) {
  testsupport::EnsureApp();
  TFEditR2 editor(nullptr, 159, 212, 196, 0);
  editor.PageControl1->setCurrentWidget(editor.TabAdvanced);
  editor.show();
  int asked = -1;
  int code = 77;
  editor.LoopIndex = 3;
  editor.LiveCode = [&](int loop) {
    asked = loop;
    return code;
  };
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return editor.ProgressBarLive->isVisible(); }));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(editor.ProgressBarLive->value(), 77);
  code = 200;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return editor.ProgressBarLive->value() == 200; }));
  TFEditR2 alone(nullptr, 159, 212, 196, 0);
  alone.show();
  alone.PageControl1->setCurrentWidget(alone.TabAdvanced);
  bool ticked = false;
  QObject::connect(alone.TimerLive, &QTimer::timeout, [&] { ticked = true; });
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return ticked; }));
  EXPECT_TRUE(alone.ProgressBarLive->isHidden());
}

TEST(LoopEditors, MouseOnTheGraphAndTheOldStandard) {
  testsupport::EnsureApp();
  TFEditR old(nullptr, 100, 200, 150, 1);
  old.GraphPress(0, true);  // above the middle: the upper threshold
  EXPECT_EQ(old.Upper(), 0);
  old.GraphPress(200, true);  // below the middle: the lower threshold
  EXPECT_EQ(old.Lower(), 56);
  old.GraphPress(10, false);  // right button: the middle
  EXPECT_EQ(old.Middle(), 246);
  old.StandardClick();
  EXPECT_EQ(old.Lower(), 159);
  EXPECT_EQ(old.Upper(), 212);
  EXPECT_EQ(old.Middle(), 196);
  EXPECT_EQ(old.RadioGroupShType->count(), 5);
  old.show();
  testsupport::Screenshot(old, "loop_editor_old");
}

}  // namespace
