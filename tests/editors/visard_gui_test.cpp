// The control-program generator window offscreen: its macro list and
// parameters, the device channels dropped on a macro, adding, deleting and
// moving macros, generating with "Создать", and OK saving the list and
// asking the main window to write the program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <string>

#include "editor_site.h"
#include "editors/special_editor.h"
#include "foundation/ui/qt_text.h"
#include "editors/ui/special_edit_widgets.h"
#include "editors/ui/visard_form.h"
#include "platform/codepage.h"
#include "write_requests.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

using foundation::U;

using editorstest::WriteRequests;

class VisardWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    for (const char* name : {"object.tml", "object.ohr"})
      testsupport::WriteFileBytes(site_.File(name), testsupport::ReadFileBytes(site_.Golden(name)));
    testsupport::WriteFileBytes(site_.File("door.prg"), "IF= MEM(%TML*3+1), 0\r\nMOV A, %DA, %DC\r\n");
  }
  void TearDown() override {
    delete form_.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  TVisardForm* Open() {
    form_ = new TVisardForm(nullptr, 0);
    form_->setAttribute(Qt::WA_DeleteOnClose, false);
    form_->show();
    return form_;
  }
  void SelectNode(uint32_t data) {
    QTreeWidget* tree = form_->TreeView;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* device = tree->topLevelItem(i);
      if (device->data(0, editors_ui::kNodeDataRole).toUInt() == data) return tree->setCurrentItem(device);
      for (int j = 0; j < device->childCount(); ++j) {
        if (device->child(j)->data(0, editors_ui::kNodeDataRole).toUInt() == data)
          return tree->setCurrentItem(device->child(j));
      }
    }
    FAIL() << "no node " << data;
  }

  testsupport::EditorSite site_;
  QPointer<TVisardForm> form_;
};

TEST_F(VisardWindow, ShowsTheMacroListAndTheSelectedMacro) {
  TVisardForm* form = Open();
  EXPECT_EQ(form->windowTitle(), U("Генератор программы автоуправления ФНВ \"Дом\""));
  ASSERT_EQ(form->ListBox->count(), 2);
  EXPECT_EQ(form->ListBox->item(0)->text(), U("1. Дверь 1"));
  EXPECT_EQ(form->ListBox->item(1)->text(), U("2. Новый"));
  EXPECT_EQ(form->NameEdit->text(), U("Дверь 1"));
  EXPECT_EQ(form->FileEdit->text(), "door.prg");
  EXPECT_TRUE(form->Memo->toPlainText().startsWith("IF= MEM(%TML*3+1), 0"));
  EXPECT_EQ(form->DeviceLabels[0]->text(), U("Пульт №5, 1"));  // row 5 has no legend
  EXPECT_EQ(form->DeviceLabels[0]->toolTip(), U("номер: 5  канал: 1"));
  EXPECT_EQ(form->DeviceLabels[1]->toolTip(), U("нет"));
  EXPECT_EQ(form->TimerEdit->text(), "5");
  EXPECT_EQ(form->CreateButton->toolTip(), U("Создать программу автоуправления ФНВ по списку макросов"));
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form);
    testsupport::Screenshot(*form, "program_generator");
  }

  // The second macro has no file.
  form->ListBox->setCurrentRow(1);
  EXPECT_EQ(form->Memo->toPlainText(), U("Ошибка открытия файла: "));
}

TEST_F(VisardWindow, MacrosAreEditedAddedMovedAndDeleted) {
  TVisardForm* form = Open();
  // A device channel dropped on the door label.
  SelectNode(editors::NodeData(0, 2));
  form->DropOnDevice(1);
  EXPECT_EQ(form->macros().at(0).DA, 0);
  EXPECT_EQ(form->macros().at(0).DC, 2);
  EXPECT_EQ(form->DeviceLabels[0]->toolTip(), U("номер: 0  канал: 2"));
  form->NameEdit->setText(U("Подъезд"));
  EXPECT_EQ(form->ListBox->item(0)->text(), U("1. Подъезд"));
  // A timer no byte holds is marked with its range and not stored (300 was
  // once stored as 44); a byte is stored and clears the mark.
  form->TimerEdit->setText("300");
  EXPECT_EQ(form->macros().at(0).TIMER, 5);
  EXPECT_EQ(form->TimerEdit->toolTip(), U("Значение «300» не принято: введите число от 0 до 255"));
  form->TimerEdit->setText("44");
  EXPECT_EQ(form->macros().at(0).TIMER, 44);
  EXPECT_FALSE(form->TimerEdit->toolTip().contains(U("не принято")));
  // The free values keep their meaning as a hint once a refused value is mended.
  form->Usr2Edit->setText("256");
  EXPECT_EQ(form->macros().at(0).USR2, 0);
  EXPECT_TRUE(form->Usr2Edit->toolTip().contains(U("не принято")));
  form->Usr2Edit->setText("7");
  EXPECT_EQ(form->macros().at(0).USR2, 7);
  EXPECT_EQ(form->Usr2Edit->toolTip(), U("Дополнительный параметр макроса №2"));
  EXPECT_EQ(form->Usr1Edit->toolTip(), U("Дополнительный параметр макроса №1"));
  EXPECT_TRUE(form->macros().IsModified());

  form->AddAozButton->click();
  ASSERT_EQ(form->ListBox->count(), 3);
  EXPECT_EQ(form->ListBox->currentRow(), 2);
  EXPECT_EQ(form->macros().at(2).TAKTIKS, "aoz.prg");
  EXPECT_EQ(form->ListBox->item(2)->text(), U("3. Работа АОЗов"));
  form->UpButton->click();
  EXPECT_EQ(form->ListBox->item(1)->text(), U("2. Работа АОЗов"));
  EXPECT_EQ(form->ListBox->currentRow(), 1);
  form->DeleteButton->click();
  ASSERT_EQ(form->ListBox->count(), 2);
  EXPECT_EQ(form->ListBox->item(1)->text(), U("2. Новый"));
  EXPECT_EQ(form->ListBox->currentRow(), 1);
}

// A macro file with a damaged number is refused naming its line; the
// macros added then are not written over it.
TEST_F(VisardWindow, ADamagedMacroFileIsRefusedAndNotWrittenOver) {
  const std::string damaged = cp::Utf8ToCp1251("  0,\"Дверь\",  7x,\"door.prg\",  5,  1,255,  0, 12,  2,  5,  0,  0\r\n");
  testsupport::WriteFileBytes(site_.File("object.tml"), damaged);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Файл " + site_.File("object.tml") + " не загружен: неверное значение в строке 1: ", IDOK);
  TVisardForm* form = Open();
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(form->ListBox->count(), 0);
  form->AddAozButton->click();
  ASSERT_EQ(form->ListBox->count(), 1);
  dialogs.Expect("Ошибка записи файла макросов \"" + site_.File("object.tml") + "\" !", IDOK);
  form->OKButton->click();
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(testsupport::ReadFileBytes(site_.File("object.tml")), damaged);
  // Closing without saving leaves the file too.
  dialogs.Expect("Макросы объекта изменилась, сохранить их ?", IDNO);
  form->close();
  EXPECT_EQ(testsupport::ReadFileBytes(site_.File("object.tml")), damaged);
}

TEST_F(VisardWindow, CreateWritesTheProgramAndOkSavesAndAsksForTheWrite) {
  WriteRequests requests;
  TVisardForm* form = Open();
  // The second macro has no file: the generation stops with its box.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Ошибка загрузки программы макроса ! ()", IDOK);
  form->CreateButton->click();
  EXPECT_TRUE(testsupport::ReadFileBytes(site_.File("object.src")).empty());
  form->ListBox->setCurrentRow(1);
  form->DeleteButton->click();

  dialogs.Expect("Создать программу ?", IDYES);
  form->OKButton->click();
  EXPECT_FALSE(form->isVisible());
  QCoreApplication::sendPostedEvents(&requests);
  EXPECT_EQ(requests.count, 1);
  const std::string src = cp::Cp1251ToUtf8(testsupport::ReadFileBytes(site_.File("object.src")));
  EXPECT_EQ(src, "IF= MEM(1), 0\r\nMOV A, 5, 0\r\n\r\n;***** КОНЕЦ ПРОГРАММЫ *****\r\nEND\r\n");
  TProgTemplateList saved(256);
  ASSERT_TRUE(saved.LoadFromFile(site_.File("object.tml")));
  EXPECT_EQ(saved.count(), 1);
}

TEST_F(VisardWindow, ClosingWithChangesAsksOnce) {
  TVisardForm* form = Open();
  form->AddButton->click();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("Макросы объекта изменилась, сохранить их ?", IDNO);
  form->CancelButton->click();
  EXPECT_FALSE(form->isVisible());
  TProgTemplateList saved(256);
  ASSERT_TRUE(saved.LoadFromFile(site_.File("object.tml")));
  EXPECT_EQ(saved.count(), 2);
}

}  // namespace
