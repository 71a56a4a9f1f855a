// The main window's entries of the equipment-table editor: the site menu
// opens the editor on the selected site, editable or read-only, and the
// editor's status bar follows the main window's.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editors/ui/table_editor_form.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "shell/ui/main_form.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Builds a program folder with one site, starts the main window on it and selects that site, so
// that the editor actions have something to open. The editors are not returned by the actions; the
// fixture finds them among the application's top-level windows. The site's files have to be on
// disk before the main window starts, and the window is destroyed before the global site count is
// cleared.
class MainFormTableEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    WriteFileBytes(prog_.File("ormix.iss"), "");
    // The name is appended without a separator, so path() has to end with one for this to be the
    // folder the files below go into.
    sys::MakeFolders(prog_.path() + "site1");
    // The ini text is converted to code page 1251 before it is written; the Cyrillic site name has
    // to survive this to appear in the editor's title.
    WriteFileBytes(prog_.File("ormix.ini"),
                   cp::Utf8ToCp1251("[SETUP]\r\n[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом\r\nCONNECTION=0\r\nRS232=1\r\n"));
    for (const char* name : {"object.cfg", "object.leg"})
      WriteFileBytes(prog_.File(std::string("site1/") + name),
                     ReadFileBytes(testsupport::SourceFile(std::string("tests/site/data/") + name)));
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->show();
    form_->SelectSite(0);
  }
  void TearDown() override {
    form_.reset();  // the editors are its children
    SiteCount = 0;
  }
  // The editor the last command opened.
  TCfgEditForm* Editor() {
    TCfgEditForm* found = nullptr;
    // An editor owned by the main window is still a window of its own, so it is listed here.
    // Hidden ones are skipped, and the result is null when none is visible.
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* editor = dynamic_cast<TCfgEditForm*>(widget); editor && editor->isVisible()) found = editor;
    return found;
  }

  testsupport::TempDir prog_;
  std::unique_ptr<TMainForm> form_;
};

// Opens the same site first for editing and then for viewing; the two modes differ in the data's
// editable flag and in whether the OK button shows.
TEST_F(MainFormTableEditor, SiteMenuOpensTheEditorEditableOrReadOnly) {
  auto* edit = form_->findChild<QAction*>("aCfgEdit");
  auto* view = form_->findChild<QAction*>("aViewObject");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(edit->text(), QString::fromUtf8("Редактор конфигурации ..."));
  EXPECT_EQ(view->text(), QString::fromUtf8("Состояние объекта ..."));
  EXPECT_TRUE(form_->ConfigMenu->actions().contains(edit));
  edit->trigger();
  TCfgEditForm* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("Редактор конфигурации: Дом  "));
  EXPECT_EQ(editor->data().Table.count(), 20);
  EXPECT_TRUE(editor->OKButton->isVisible());
  form_->SetStatusText(QString::fromUtf8("ОК"));
  // The timer handler is called directly, so the status text is copied at once without waiting for
  // a tick.
  editor->TimerTimer();
  EXPECT_EQ(editor->StatusBar->currentMessage(), QString::fromUtf8("ОК"));
  // Closed before the viewer opens, so that the next Editor() call cannot return this window.
  editor->close();

  view->trigger();
  TCfgEditForm* viewer = Editor();
  ASSERT_NE(viewer, nullptr);
  EXPECT_FALSE(viewer->data().editable());
  EXPECT_FALSE(viewer->OKButton->isVisible());
}

}  // namespace
