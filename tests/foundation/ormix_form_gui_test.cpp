// The base tool window: a top-level window owned by its owner, built with
// its message, error and progress panels hidden.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QPointer>

#include <memory>

#include "foundation/ui/ormix_form.h"
#include "support/qt_app.h"

namespace {

TEST(OrmixForm, IsAnOwnedWindowWithItsPanelsHidden) {
  testsupport::EnsureApp();
  auto owner = std::make_unique<QWidget>();
  QPointer<TOrmixForm> form = new TOrmixForm(owner.get());
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->parentWidget(), owner.get());
  EXPECT_FALSE(form->isVisible());
  ASSERT_NE(form->ClientArea(), nullptr);

  form->show();
  EXPECT_TRUE(form->ClientArea()->isVisible());
  for (QFrame* panel : {form->MessagePanel(), form->ErrorPanel(), form->ProgressPanel()}) {
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible()) << panel->objectName().toStdString();
  }
  // The window goes with its owner.
  owner.reset();
  EXPECT_TRUE(form.isNull());
}

TEST(OrmixForm, MayHaveNoOwner) {
  testsupport::EnsureApp();
  TOrmixForm form(nullptr);
  EXPECT_TRUE(form.isWindow());
  EXPECT_EQ(form.parentWidget(), nullptr);
  EXPECT_TRUE(form.MessagePanel()->isHidden());
}

}  // namespace
