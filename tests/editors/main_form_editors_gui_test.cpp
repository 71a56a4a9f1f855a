// The configuration menu of the main window opens the site-file editors on
// the selected site, and their status bars follow the main window's status
// line.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <string>

#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "editors/ui/restore_form.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "shell/ui/main_form.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

template <typename T>
T* OpenWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<T*>(w); form && form->isVisible()) return form;
  }
  return nullptr;
}

TEST(MainFormEditors, ConfigurationMenuOpensTheEditorsOnTheSelectedSite) {
  testsupport::EnsureApp();
  testsupport::TempDir prog;
  testsupport::WriteFileBytes(prog.File("ormix.iss"), "");
  sys::MakeFolders(prog.path() + "site1");
  testsupport::WriteFileBytes(prog.File("ormix.ini"),
                              cp::Utf8ToCp1251("[SETUP]\r\n[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом на линии\r\n"
                                               "CONNECTION=0\r\nRS232=1\r\n"));
  testsupport::WriteFileBytes(prog.File("site1/object.cfg"), "");
  testsupport::WriteFileBytes(prog.File("site1/object.leg"), cp::Utf8ToCp1251("0,0,Подъезд\r\n"));
  testsupport::WriteFileBytes(prog.File("site1/object.trs"), "  1,  2,  3,  4, 15\r\n");
  auto form = std::make_unique<TMainForm>(prog.path());
  form->Startup();
  form->show();
  form->SelectSite(0);
  testsupport::ScriptedDialogs dialogs;

  QMenu* menu = form->TopMenu(TMainForm::kConfigMenu);
  ASSERT_NE(menu, nullptr);
  struct Entry {
    const char* name;
    const char* caption;
  } entries[] = {{"aLegendEdit", "Редактор легенд ..."},
                 {"aTraceEdit", "Редактор связей ..."},
                 {"aProgramEdit", "Редактор программ ..."},
                 {"aCfgRestore", "Восстановление конфигурации ..."}};
  for (const Entry& e : entries) {
    auto* action = form->findChild<QAction*>(e.name);
    ASSERT_NE(action, nullptr) << e.name;
    EXPECT_EQ(action->text().toStdString(), e.caption);
    EXPECT_TRUE(menu->actions().contains(action)) << e.name;
  }

  form->findChild<QAction*>("aLegendEdit")->trigger();
  auto* legends = OpenWindow<TLegEditForm>();
  ASSERT_NE(legends, nullptr);
  EXPECT_EQ(legends->windowTitle().toStdString(), "Легенды: \"Дом на линии\"");
  EXPECT_FALSE(legends->OkButton->isHidden());
  // The status bar copies the main window's status line within a second.
  form->SetStatusText(QString::fromUtf8("Таблица прочитана"));
  auto* timer = legends->findChild<QTimer*>("StatusTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 1000);
  QElapsedTimer waited;
  waited.start();
  while (legends->StatusBar->currentMessage().isEmpty() && waited.elapsed() < 3000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(legends->StatusBar->currentMessage().toStdString(), "Таблица прочитана");
  legends->close();

  form->findChild<QAction*>("aTraceEdit")->trigger();
  auto* links = OpenWindow<TTraceEditForm>();
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(links->Grid->rowCount(), 1);
  links->close();

  form->findChild<QAction*>("aProgramEdit")->trigger();
  auto* program = OpenWindow<TProgEditForm>();
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->windowTitle().toStdString(), "Программа объекта \"Дом на линии\": object.src");
  program->close();

  form->findChild<QAction*>("aCfgRestore")->trigger();
  auto* restore = OpenWindow<TCfgRestoreForm>();
  ASSERT_NE(restore, nullptr);
  EXPECT_TRUE(restore->Radios[1][0]->isEnabled());
  EXPECT_FALSE(restore->Radios[4][0]->isEnabled());
  restore->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  form.reset();
  SiteCount = 0;
}

}  // namespace
