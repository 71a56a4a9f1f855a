// The configuration menu of the main window opens the site-file editors on
// the selected site, and their status bars follow the main window's status
// line; the controller and panel editor opens whole and as the zone editor.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "editors/ui/restore_form.h"
#include "editors/ui/source_table_form.h"
#include "editors/ui/special_edit_form.h"
#include "instruments/device_windows.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "shell/ui/main_form.h"
#include "site/site_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

// Starts the real main window over a temporary program folder with one site, triggers the
// configuration actions one after another and checks the window that each opens. An action hands
// back no window, so two helpers search the application's visible top-level widgets, one by type
// and one by object name. The site files must be written before start-up and the site selected
// before the first action. Each editor is closed before the next is opened. At the end pending
// deletions are flushed, the main window is destroyed and the global site count is reset.
template <typename T>
T* OpenWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // The cast gives null for windows of another type. The visibility test passes over a closed
    // window that is still waiting for its deletion.
    if (auto* form = qobject_cast<T*>(w); form && form->isVisible()) return form;
  }
  return nullptr;
}

// Returns the first visible match or null. The caller casts the result without a type check, so
// the name has to identify the form's class.
QWidget* OpenNamed(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  }
  return nullptr;
}

TEST(MainFormEditors, ConfigurationMenuOpensTheEditorsOnTheSelectedSite) {
  testsupport::EnsureApp();
  testsupport::TempDir prog;
  testsupport::WriteFileBytes(prog.File("ormix.iss"), "");
  // The folder name is appended directly, so path() has to end with a separator.
  sys::MakeFolders(prog.path() + "site1");
  // CfgPath ties the site to the folder just made, and NAME is the text that the editors' titles
  // must repeat. The file is in code page 1251, hence the conversion.
  testsupport::WriteFileBytes(prog.File("ormix.ini"),
                              cp::Utf8ToCp1251("[SETUP]\r\n[OBJECT1]\r\nCfgPath=site1\r\nNAME=Дом на линии\r\n"
                                               "CONNECTION=0\r\nRS232=1\r\n"));
  // The file exists although it is empty, and no load error is scripted for it.
  testsupport::WriteFileBytes(prog.File("site1/object.cfg"), "");
  testsupport::WriteFileBytes(prog.File("site1/object.leg"), cp::Utf8ToCp1251("0,0,Подъезд\r\n"));
  testsupport::WriteFileBytes(prog.File("site1/object.trs"), "  1,  2,  3,  4, 15\r\n");
  auto form = std::make_unique<TMainForm>(prog.path());
  form->Startup();
  form->show();
  // The actions work on the selected site, so this precedes every trigger.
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
                 {"aTreskEdit", "Исходная таблица для настройки ФНВ-RS/ТП/Ethernet"},
                 {"aCfgRestore", "Восстановление конфигурации ..."},
                 {"aCfgEdit2", "Редактор ФНВ и УВЛ ..."},
                 {"aZonesEdit", "Редактор зон ФНВ ..."},
                 {"aOhrVisardEdit", "Генератор программы автоуправления ..."}};
  // Finding the action under the form is not enough: it also has to be in the configuration menu
  // itself.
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
  // The main window opens the current legends with saving allowed, so the OK button is there.
  EXPECT_FALSE(legends->OkButton->isHidden());
  // The status bar copies the main window's status line within a second.
  form->SetStatusText(QString::fromUtf8("Таблица прочитана"));
  auto* timer = legends->findChild<QTimer*>("StatusTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 1000);
  QElapsedTimer waited;
  waited.start();
  // The timer fires only while events are processed, so the loop pumps them for up to 50 ms at a
  // time. The time limit turns a message that never arrives into a failed check below, not an
  // endless wait.
  while (legends->StatusBar->currentMessage().isEmpty() && waited.elapsed() < testsupport::kHungTestMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  EXPECT_EQ(legends->StatusBar->currentMessage().toStdString(), "Таблица прочитана");
  legends->close();

  form->findChild<QAction*>("aTraceEdit")->trigger();
  auto* links = OpenWindow<TTraceEditForm>();
  ASSERT_NE(links, nullptr);
  // The single row matches the single line of object.trs.
  EXPECT_EQ(links->Grid->rowCount(), 1);
  links->close();

  form->findChild<QAction*>("aProgramEdit")->trigger();
  auto* program = OpenWindow<TProgEditForm>();
  ASSERT_NE(program, nullptr);
  // This test writes no object.src; the editor opens all the same and names the file in its title.
  EXPECT_EQ(program->windowTitle().toStdString(), "Программа объекта \"Дом на линии\": object.src");
  program->close();

  // The source-table editor; its guide is opened by the main window.
  testsupport::WriteFileBytes(prog.File("site1/object.txt"), cp::Utf8ToCp1251("Борт №\r\n"));
  form->findChild<QAction*>("aTreskEdit")->trigger();
  auto* source = OpenWindow<TTreskForm>();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->windowTitle().toStdString(), "Исходные данные для \"Дом на линии\" [1 строк]");
  dialogs.Expect("Файл руководства по заполнению исходной таблицы \"" + prog.File("doc/pelvoka.pdf") + "\" не найден",
                 IDOK);
  // The guide does not exist yet, so the action must show the box with the full path. It is
  // triggered again on the same window once the file is there, which shows that the file is looked
  // up at each call.
  source->aGuide->trigger();
  sys::MakeFolders(prog.File("doc"));
  // The opener is a script that only records its arguments, so a few bytes will do for the guide.
  testsupport::WriteFileBytes(prog.File("doc/pelvoka.pdf"), "%PDF");
  testsupport::WriteShellScript(prog.File("opener.sh"), testsupport::RecordArgumentsScript(prog.File("args.txt")));
  {
    // The block limits the changed environment to this one launch.
    testsupport::ScopedEnv opener("ORMIX_OPENER", prog.File("opener.sh"));
    source->aGuide->trigger();
    const auto args = testsupport::ReadRecordedArguments(prog.File("args.txt"));
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, std::vector<std::string>{prog.File("doc/pelvoka.pdf")});
  }
  source->close();

  form->findChild<QAction*>("aCfgRestore")->trigger();
  auto* restore = OpenWindow<TCfgRestoreForm>();
  ASSERT_NE(restore, nullptr);
  EXPECT_TRUE(restore->Radios[1][0]->isEnabled());
  EXPECT_FALSE(restore->Radios[4][0]->isEnabled());
  restore->close();

  // The panel instrument's window is registered with the instrument registry.
  EXPECT_NE(instruments::FindDeviceWindowOpener(12), nullptr);

  // The controller and panel editor, whole and as the zone editor.
  for (const char* name : {"aCfgEdit2", "aZonesEdit"}) {
    form->findChild<QAction*>(name)->trigger();
    // static_cast checks nothing at run time; the object name alone vouches for the type.
    auto* special = static_cast<TSpecialEditForm*>(OpenNamed("TSpecialEditForm"));
    ASSERT_NE(special, nullptr) << name;
    EXPECT_EQ(special->windowTitle().toStdString(), "Редактор ФНВ \"Дом на линии\" [0]");
    EXPECT_EQ(special->PageControl->isTabVisible(0), std::string(name) == "aCfgEdit2");
    special->close();
    // Frees the first window before the second action runs, so the next pass starts without it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The closed editors are deleted while the main window still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  form.reset();
  // The count is global and outlives the window; zero keeps this site from showing up in later
  // tests of the same process.
  SiteCount = 0;
}

}  // namespace
