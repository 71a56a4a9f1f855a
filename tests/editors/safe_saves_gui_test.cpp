// The editor windows' OK with a disk that fills up half-way through the
// write: the window stays open with its edits, the current file is kept byte
// for byte with its roll-back copy in "OLD/", and the box says why.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <string>
#include <vector>

#include "editor_site.h"
#include "editors/ui/legends_editor_form.h"
#include "editors/ui/links_editor_form.h"
#include "editors/ui/program_editor_form.h"
#include "editors/ui/special_edit_form.h"
#include "editors/ui/table_editor_form.h"
#include "editors/ui/visard_form.h"
#include "site/legend_list.h"
#include "site/trace_list.h"
#include "services/file_backup.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/write_fault.h"

namespace {

// One editor window and the failing save the test puts it through. The test body makes writes to
// `file` fail, expects `box`, runs `edit_and_ok` and then looks at the window that came back;
// `name` only labels a failed check.
struct WindowSaver {
  const char* name;
  const char* file;
  // Part of the expected box text. The file's path and the reason are checked separately, on the
  // text that was shown.
  const char* box;
  // Opens the window, changes something and presses OK; the window.
  std::function<QWidget*()> edit_and_ok;
};

// The list is built while the tests are being registered, before there is a QApplication. That
// works because the lambdas only create their windows when a test calls them, after SetUp.
const std::vector<WindowSaver>& WindowSavers() {
  static const std::vector<WindowSaver> savers = {
      {"legends editor", "object.leg", "Ошибка записи легенд в",
       [] {
         auto* form = new TLegEditForm(nullptr, true, 0, 0);
         form->show();
         form->legends().Add(9, 3, "Новая легенда");
         form->legends().SetModified(true);
         EXPECT_FALSE(form->OkClick());
         return static_cast<QWidget*>(form);
       }},
      {"links editor", "object.trs", "Ошибка записи связей в",
       [] {
         auto* form = new TTraceEditForm(nullptr, true, 0, 0);
         form->show();
         // No link is changed: the modified mark alone makes OK write the file.
         form->links().SetModified(true);
         form->OkClick();
         return static_cast<QWidget*>(form);
       }},
      {"equipment-table editor, legends", "object.leg", "Ошибка записи легенд в",
       [] {
         auto* form = new TCfgEditForm(nullptr, true, 0, 0);
         form->show();
         form->data().Legends.Add(9, 3, "Новая легенда");
         form->data().Legends.SetModified(true);
         form->OKButtonClick();
         // The mark has to survive the failed save, or a later OK could take the edits for saved
         // ones.
         EXPECT_TRUE(form->data().Legends.IsModified());
         return static_cast<QWidget*>(form);
       }},
      {"program editor, text", "object.src", "Ошибка записи в файл",
       [] {
         auto* form = new TProgEditForm(nullptr, true, 0, 0);
         form->show();
         auto* editor = qobject_cast<QsciScintilla*>(form->Memo);
         // ASSERT_NE would not compile here, since it returns void from a lambda that returns a
         // window; hence the checks of `editor` below.
         EXPECT_NE(editor, nullptr);
         if (editor) editor->insertAt(QString::fromUtf8("; правка\r\n"), 0, 0);
         form->SaveClick();
         if (editor) EXPECT_TRUE(editor->isModified());
         return static_cast<QWidget*>(form);
       }},
      {"controller and panel editor, panel table 01", "object.01", "Ошибка записи таблицы УВЛ 01 в",
       [] {
         // The panel tables are saved on every "О&К" and are not looked at
         // by the leaving question: a closed window would drop their edits.
         auto* form = new TSpecialEditForm(nullptr, false, 0);
         form->show();
         // No zones: their address checks have boxes of their own.
         form->data().Zones.Clear();
         form->OKButtonClick(true);
         return static_cast<QWidget*>(form);
       }},
      {"program generator, macro list", "object.tml", "Ошибка записи файла макросов",
       [] {
         auto* form = new TVisardForm(nullptr, 0);
         form->show();
         // Row 0 is made current before the click, so that Delete has a macro to act on and OK has
         // a change to write.
         form->ListBox->setCurrentRow(0);
         form->DeleteButton->click();
         form->OKButton->click();
         return static_cast<QWidget*>(form);
       }},
  };
  return savers;
}

class SafeWindowSaves : public ::testing::TestWithParam<WindowSaver> {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // object.leg and object.trs are also in the list but are not written here, so EditorSite has
    // to supply them; the test stops if its file is empty.
    for (const char* name : {"object.tml", "object.ohr", "object.01"})
      testsupport::WriteFileBytes(site_.File(name), testsupport::ReadFileBytes(site_.Golden(name)));
    testsupport::WriteFileBytes(site_.File("object.src"), "MOV MEM(1), 0\r\nEND\r\n");
  }
  testsupport::EditorSite site_;
};

TEST_P(SafeWindowSaves, AFailedWriteKeepsTheFileAndTheWindow) {
  const WindowSaver& saver = GetParam();
  const std::string path = site_.File(saver.file);
  const std::string before = testsupport::ReadFileBytes(path);
  ASSERT_FALSE(before.empty()) << saver.file;
  // A QPointer turns null when its widget is destroyed, so a window that closed and deleted itself
  // is noticed without touching freed memory.
  QPointer<QWidget> window;
  {
    // The fault and the scripted answers last only to the end of this block, so the files are
    // compared with normal disk behaviour back in place.
    testsupport::ScopedWriteFault full_disk(path, 10);
    testsupport::ScriptedDialogs dialogs;
    dialogs.Expect(std::string(saver.box), IDOK);
    window = saver.edit_and_ok();
    // This must be an ASSERT: back() on an empty list is undefined.
    ASSERT_FALSE(dialogs.Shown().empty());
    const std::string told = dialogs.Shown().back().text;
    EXPECT_NE(told.find("Файл \"" + path + "\" не записан"), std::string::npos) << told;
    EXPECT_NE(told.find("Недостаточно места на диске."), std::string::npos) << told;
  }
  // A delete-on-close window is removed by a deferred event, and no event loop runs here. Without
  // this call a window that had wrongly closed would still exist, and the null check would pass.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(window.isNull()) << saver.name;
  EXPECT_TRUE(window->isVisible()) << saver.name;
  EXPECT_EQ(testsupport::ReadFileBytes(path), before) << saver.name;
  // Copy 1 must equal the old contents too, which shows it was taken from the file before the
  // failed write.
  EXPECT_EQ(testsupport::ReadFileBytes(services::RollBackCopyPath(path, 1)), before) << saver.name;
  // The test deletes the window itself, so delete-on-close is cleared first to keep a close during
  // destruction from asking for a second deletion.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  delete window.data();
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, SafeWindowSaves, ::testing::ValuesIn(WindowSavers()),
                         [](const ::testing::TestParamInfo<WindowSaver>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and `name` has blanks and commas. The index is used instead:
                           // the links editor, second in the list, is Window1, and reordering the
                           // list renumbers the tests.
                           return "Window" + std::to_string(info.index);
                         });

}  // namespace
