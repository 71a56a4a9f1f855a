// The controller family's entries in the main window's controller menu: the
// spy windows are made on first use for the main window and go with it; the
// journal and settings entries need a connection.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

#include "controllers/ui/controllers_windows.h"
#include "controllers/ui/spy_forms.h"
#include "link/exchange_spy.h"
#include "shell/ui/main_form.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// Starts a main window on a temporary program folder and follows the two spy windows from unbuilt,
// through shown and listening, to gone with their owner. In between, two entries triggered without
// a connection must each bring up a box.
TEST(MainFormControllers, MenuEntriesOpenTheFamilysWindows) {
  testsupport::EnsureApp();
  testsupport::TempDir prog;
  // The empty marker file keeps the data folder inside this temporary folder.
  testsupport::WriteFileBytes(prog.File("ormix.iss"), "");
  auto form = std::make_unique<TMainForm>(prog.path());
  form->Startup();
  ASSERT_NE(form->FnvMenu, nullptr);
  auto action = [&](const char* name) { return form->findChild<QAction*>(name); };
  for (const char* name : {"aJurView", "aFnvParams", "aSpyForm", "aFnvSpyForm"}) {
    QAction* a = action(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_TRUE(form->FnvMenu->actions().contains(a)) << name;
  }
  // The start builds neither hidden spy.
  EXPECT_FALSE(controllers_ui::SpyFormsMade());
  // Asking for the form is what makes it, so this has to follow the SpyFormsMade() check.
  ASSERT_NE(controllers_ui::FnvSpyForm(), nullptr);
  EXPECT_EQ(controllers_ui::FnvSpyForm()->parentWidget(), form.get());
  EXPECT_FALSE(controllers_ui::FnvSpyForm()->isVisible());
  EXPECT_FALSE(spy::ControllerSpyActive()) << "a hidden spy does not listen";
  action("aFnvSpyForm")->trigger();
  EXPECT_TRUE(controllers_ui::FnvSpyForm()->isVisible());
  EXPECT_TRUE(spy::ControllerSpyActive());
  action("aSpyForm")->trigger();
  EXPECT_TRUE(spy::LineSpyActive());
  ASSERT_NE(controllers_ui::SpyForm(), nullptr);
  EXPECT_TRUE(controllers_ui::SpyForm()->isVisible());

  {
    testsupport::ScriptedDialogs dialogs;
    // The answer is scripted before the trigger, because the box comes up inside trigger().
    dialogs.Expect("Нет подключения к ФНВ", IDOK);
    action("aJurView")->trigger();
    dialogs.Expect("Нет подключения к ФНВ", IDOK);
    action("aFnvParams")->trigger();
  }

  // Qt deletes child widgets with their parent, so the form must go before the checks below.
  form.reset();
  EXPECT_EQ(controllers_ui::FnvSpyForm(), nullptr) << "the spies go with the main window";
  EXPECT_EQ(controllers_ui::SpyForm(), nullptr) << "no spy is made without its owner";
  EXPECT_FALSE(spy::ControllerSpyActive());
  EXPECT_FALSE(spy::LineSpyActive());
  // SiteCount is global and outlives the form, so it is cleared for later tests.
  SiteCount = 0;
}

}  // namespace
