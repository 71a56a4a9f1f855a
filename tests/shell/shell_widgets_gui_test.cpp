// The pop-up choice window and the list export, offscreen.

#include <QCoreApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/shell_widgets.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

// The modal runner is shared state outside the fixture, so TearDown puts an empty one back;
// otherwise one test's lambda would still answer dialogs in the next.
class ShellWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
  void TearDown() override { shell::SetModalRunner(ModalRunner()); }
};

TEST_F(ShellWidgetsTest, PopupChoiceButtonsChoiceAndEsc) {
  const std::vector<SPopupItem> items = shell::ParsePopupItems("Один,1|Два,2|Три,3");
  TPopupChoiceForm form(nullptr, items, 1, QPoint(500, 400));
  ASSERT_EQ(form.Buttons.size(), 3u);
  EXPECT_EQ(form.height(), 156);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(form.Buttons[static_cast<size_t>(i)]->geometry(), QRect(8, 8 + 48 * i, form.width() - 16, 42));
  }
  // The current item's button is under the cursor.
  EXPECT_TRUE(form.Buttons[1]->geometry().translated(form.pos()).contains(QPoint(500, 400)));
  form.Buttons[2]->click();
  EXPECT_EQ(form.Chosen(), 2);

  // Esc gives the current value back; a click chooses.
  shell::SetModalRunner([](QDialog& dialog) {
    // sendEvent delivers the key at once, so the dialog's result is set before it is read below,
    // with no event loop running. The event can live on the stack because sendEvent takes no
    // ownership.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &esc);
    return dialog.result();
  });
  EXPECT_EQ(PopupChoice("Один,1|Два,2|Три,3", "2"), "2");
  shell::SetModalRunner([](QDialog& dialog) {
    // The reference cast throws std::bad_cast if another kind of dialog reaches the runner.
    dynamic_cast<TPopupChoiceForm&>(dialog).Buttons[0]->click();
    return dialog.result();
  });
  EXPECT_EQ(PopupChoice("Один,1|Два,2|Три,3", "2"), "1");
}

TEST_F(ShellWidgetsTest, ExportListViewInBothFormats) {
  testsupport::TempDir dir;
  QTreeWidget list;
  list.setColumnCount(2);
  list.setHeaderLabels({"№", "Объект"});
  // The tree passed to the constructor owns the item and deletes it.
  auto* item = new QTreeWidgetItem(&list);
  item->setText(0, "1");
  item->setText(1, "Дом");
  testsupport::ScriptedDialogs dialogs;
  for (int format : {0, 1}) {
    const std::string file = dir.File(format == 0 ? "report.csv" : "report.txt");
    // The path is captured by value because the runner stays installed after this pass's local
    // string is gone.
    shell::SetModalRunner([file](QDialog& dialog) {
      auto& chooser = dynamic_cast<QFileDialog&>(dialog);
      chooser.selectFile(QString::fromStdString(file));
      return int(QDialog::Accepted);
    });
    // The message is announced before the export, since it comes up while export_listview runs.
    dialogs.Expect("Отчет сохранен", IDOK);
    ASSERT_TRUE(export_listview(nullptr, &list, format));
    // The file holds CP1251 bytes, so they are converted before the comparison with the UTF-8
    // literals.
    EXPECT_EQ(cp::Cp1251ToUtf8(testsupport::ReadFileBytes(file)),
              format == 0 ? "№;Объект\r\n1;Дом\r\n" : "№\tОбъект\r\n1\tДом\r\n");
  }
  // A cancelled file chooser makes the export return false.
  shell::SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(export_listview(nullptr, &list, 0));
}

TEST_F(ShellWidgetsTest, SelectListViewItemClampsAndSelects) {
  QTreeWidget list;
  list.setColumnCount(1);
  for (const char* text : {"a", "b", "c"}) (new QTreeWidgetItem(&list))->setText(0, text);
  // With three rows the valid indices are 0 to 2, so -5 becomes 0 and 9 becomes 2.
  const std::vector<std::pair<int, int>> cases = {{1, 1}, {-5, 0}, {9, 2}};
  for (const auto& [asked, got] : cases) {
    SelectListViewItem(&list, asked);
    EXPECT_EQ(list.currentItem(), list.topLevelItem(got)) << asked;
    EXPECT_TRUE(list.topLevelItem(got)->isSelected()) << asked;
  }
  SelectListViewItem(nullptr, 0);  // nothing to select: nothing happens
}

}  // namespace
