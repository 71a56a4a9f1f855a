// The slave-controller choice and the line threshold dialog of the
// talk-unit windows.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QRadioButton>

#include "intercom/ui/small_dialogs.h"
#include "support/qt_app.h"
#include "support/window_test.h"

namespace {

TEST(SmallDialogsTest, ThresholdItemsAndBytes) {
  testsupport::EnsureApp();
  TFormPorogLzi dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Выбор порога УЛЗ ЛЗИ");
  EXPECT_EQ(dialog.SelectedIndex(), 3) << "0.5* at first";
  dialog.Items[0]->setChecked(true);
  EXPECT_EQ(dialog.GetThreshold(), 24) << "0.0 gives 24";
  dialog.Items[31]->setChecked(true);
  EXPECT_EQ(dialog.Items[31]->text().toStdString(), "4.8");
  EXPECT_EQ(dialog.GetThreshold(), 248);
  dialog.SetThreshold(200);
  EXPECT_EQ(dialog.SelectedIndex(), 25);
  EXPECT_EQ(dialog.Items[25]->text().toStdString(), "3.8");
  dialog.SetThreshold(255);
  EXPECT_EQ(dialog.SelectedIndex(), 31);
  EXPECT_FALSE(testsupport::Screenshot(dialog, "intercom_threshold_dialog").empty());
}

TEST(SmallDialogsTest, SlaveChoiceFallsBackToTheFirstLine) {
  testsupport::EnsureApp();
  TFormSelVti dialog(nullptr);
  dialog.Fill({3, 5}, 7);
  ASSERT_EQ(dialog.ListBox1->count(), 2);
  EXPECT_EQ(dialog.ListBox1->item(1)->text().toStdString(), "Адрес 5");
  EXPECT_EQ(dialog.SelectedAddress(), 3);
  dialog.Fill({3, 5}, 5);
  EXPECT_EQ(dialog.SelectedAddress(), 5);
  dialog.ListBox1->clearSelection();
  EXPECT_EQ(dialog.SelectedAddress(), 0);
}

}  // namespace
