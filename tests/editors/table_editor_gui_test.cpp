// The equipment-table editor window offscreen on the golden site: what it
// shows at opening, the rows it adds, inserts and deletes, saving with
// roll-back copies, the device pages and the report.

#include <QApplication>
#include <QPointer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "editor_site.h"
#include "editors/ui/contact_filter_form.h"
#include "foundation/ui/modal_runner.h"
#include "editors/ui/table_editor_form.h"
#include "platform/codepage.h"
#include "services/file_backup.h"
#include "site/legend_list.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::ScriptedDialogs;

class TableEditorWindow : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
  void TearDown() override {
    foundation::SetModalRunner(nullptr);
    if (form_) {
      form_->setAttribute(Qt::WA_DeleteOnClose, false);
      delete form_.data();
    }
  }
  TCfgEditForm* Open(bool editable = true, int level = 0) {
    form_ = new TCfgEditForm(nullptr, editable, level, 0);
    form_->setAttribute(Qt::WA_DeleteOnClose, false);
    form_->show();
    return form_;
  }
  QTreeWidgetItem* Item(int index) { return form_->ListView->topLevelItem(index); }
  QString Text(int index, int column) { return Item(index)->text(column); }
  void Select(int row) { form_->FocusRow(row); }
  std::string OperatorLog() { return cp::Cp1251ToUtf8(ReadFileBytes(site_.data().File("operator.log"))); }
  QWidget* Page(int type) { return form_->PageControl->widget(type); }

  testsupport::EditorSite site_;
  QPointer<TCfgEditForm> form_;
};

TEST_F(TableEditorWindow, OpensWithCaptionsColumnsAndStateTexts) {
  Open();
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Редактор конфигурации: Дом  "));
  EXPECT_EQ(form_->ListGroupBox->title(), QString::fromUtf8("Конфигурация [20]"));
  QStringList captions;
  for (int i = 0; i < form_->ListView->columnCount(); ++i) captions << form_->ListView->headerItem()->text(i);
  EXPECT_EQ(captions.join("|"), QString::fromUtf8("№|Адрес|Тип|Статус|Темп.|Входы|Название|Связь %|Сбоев"));
  ASSERT_EQ(form_->ListView->topLevelItemCount(), 20);
  EXPECT_EQ(Text(0, 6), QString::fromUtf8("Подъезд 1, этаж 1"));
  EXPECT_EQ(Text(1, 3), QString::fromUtf8("ВО"));
  EXPECT_EQ(Text(4, 3), QString::fromUtf8("СО"));
  EXPECT_EQ(Text(9, 3), QString::fromUtf8("НО"));
  EXPECT_EQ(Text(2, 4), "-5");
  EXPECT_EQ(Text(5, 6), "?");
  EXPECT_EQ(Item(1)->data(0, Qt::UserRole + 2).toInt(), 4);  // poll off
  EXPECT_EQ(Item(9)->data(0, Qt::UserRole + 2).toInt(), 5);
  EXPECT_EQ(Item(6)->data(0, Qt::UserRole + 2).toInt(), 3);  // line interface unit dialling
  EXPECT_EQ(Item(0)->data(0, Qt::UserRole + 1).toInt(), 1);  // armed
  EXPECT_EQ(Item(5)->data(0, Qt::UserRole + 1).toInt(), 0);
  EXPECT_TRUE(form_->OKButton->isVisible());
  EXPECT_FALSE(form_->BreakButton->isEnabled());
  EXPECT_TRUE(form_->PageControl->isEnabled());
  // Not connected: the controller actions are off, the handles reset is on.
  EXPECT_FALSE(form_->aRegenAll->isEnabled());
  EXPECT_FALSE(form_->aON->isEnabled());
  EXPECT_FALSE(form_->AutoRegenAllBox->isEnabled());
  EXPECT_TRUE(form_->aAllAozZero->isEnabled());
  EXPECT_EQ(form_->aRegenAll->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(form_->aAddString->shortcut(), QKeySequence("Ctrl+A"));
  EXPECT_NE(OperatorLog().find("Редактор конфигурации ФНВ: Дом"), std::string::npos);

  // A device page: the zone unit of row 12 with its zone labels.
  Select(12);
  EXPECT_EQ(form_->PageControl->currentIndex(), 24);
  EXPECT_EQ(form_->AddrEdit->value(), 13);
  auto* zone1 = Page(24)->findChild<QLabel*>("Label1");
  ASSERT_NE(zone1, nullptr);
  EXPECT_EQ(zone1->text(), QString::fromUtf8("Зона 1"));
  EXPECT_TRUE(Page(24)->findChild<QCheckBox*>("Left1")->isChecked());
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form_);
    EXPECT_FALSE(testsupport::Screenshot(*form_, "editors_table_editor").empty());
  }
}

TEST_F(TableEditorWindow, InsertingShiftsLegendsAndChannelsAndOkKeepsTheOldFile) {
  Open();
  Select(5);
  form_->mInsStringClick();
  EXPECT_EQ(form_->ListGroupBox->title(), QString::fromUtf8("Конфигурация [21]"));
  EXPECT_EQ(form_->FocusedRow(), 5);
  EXPECT_EQ(Text(5, 0), "5");
  EXPECT_EQ(Text(7, 6), QString::fromUtf8("ОМВР диспетчерской"));
  EXPECT_EQ(form_->data().Table.at(5).TYPE, 0);
  EXPECT_EQ(form_->data().Legends.GetText(7, 0), "ОМВР диспетчерской");  // was row 6
  EXPECT_FALSE(form_->data().Legends.Exists(6, 0));
  form_->TimerTimer();  // the caption follows the modified state every second
  EXPECT_EQ(form_->windowTitle().right(1), "*");
  const std::string old_cfg = ReadFileBytes(site_.File("object.cfg"));
  const std::string old_leg = ReadFileBytes(site_.File("object.leg"));
  form_->OKButtonClick();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(ReadFileBytes(site_.File("object.cfg")), ReadFileBytes(testsupport::SourceFile("tests/editors/data/object_inserted.cfg")));
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(site_.File("object.cfg"), 1)), old_cfg);
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(site_.File("object.leg"), 1)), old_leg);
  const std::string log = OperatorLog();
  EXPECT_NE(log.find("Вставлено устройство №5 в таблицу оборудования ФНВ: Дом"), std::string::npos);
  EXPECT_NE(log.find("Изменение легенд объекта: Дом"), std::string::npos);
  EXPECT_NE(log.find("Выход из редактора конфигурации с изменениями: Дом"), std::string::npos);
}

TEST_F(TableEditorWindow, DuplicateAddressesAreRefused) {
  Open();
  Select(3);
  form_->AddrEdit->setValue(1);  // row 0 has address 1
  EXPECT_EQ(form_->data().Table.at(3).ADDR, 1);
  EXPECT_EQ(Text(3, 1), "1");
  const std::string old_cfg = ReadFileBytes(site_.File("object.cfg"));
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Устройства с одинаковыми адресами:\r\n№\tАдрес\tТип\tНазвание\r\n0\t1\t", IDOK);
    form_->OKButtonClick();
  }
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(ReadFileBytes(site_.File("object.cfg")), old_cfg);
  // Esc asks whether to save; No closes without saving.
  ScriptedDialogs dialogs;
  dialogs.Expect("Конфигурация объекта изменилась, сохранить ее ?", IDNO);
  form_->CancelButtonClick();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(ReadFileBytes(site_.File("object.cfg")), old_cfg);
  EXPECT_NE(OperatorLog().find("Выход из редактора конфигурации без изменений: Дом"), std::string::npos);
}

TEST_F(TableEditorWindow, ReadOnlyRollBackCopyAndSorting) {
  const std::string old = services::RollBackCopyPath(site_.File("object.cfg"), 2);
  sys::MakeFolders(services::FolderOfPath(old));
  testsupport::WriteFileBytes(old, ReadFileBytes(site_.File("object.cfg")));
  Open(false, 2);
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Редактор очень старой конфигурации: Дом  "));
  EXPECT_FALSE(form_->OKButton->isVisible());
  EXPECT_FALSE(form_->PageControl->isEnabled());
  EXPECT_FALSE(form_->AddrEdit->isEnabled());
  EXPECT_FALSE(form_->EditMenu->isEnabled());
  // The first click on "Адрес" sorts descending, the second ascending.
  form_->ListViewColumnClick(1);
  EXPECT_EQ(Text(0, 1), "250");
  form_->ListViewColumnClick(1);
  EXPECT_EQ(Text(0, 1), "1");
  EXPECT_EQ(Text(19, 1), "250");
}

TEST_F(TableEditorWindow, AddingRowsStopsAt255AndDeletingTheLastLeavesNoSelection) {
  Open();
  while (form_->data().Table.count() < 255) form_->AddStringButtonClick();
  EXPECT_EQ(form_->ListGroupBox->title(), QString::fromUtf8("Конфигурация [255]"));
  EXPECT_EQ(form_->FocusedRow(), 254);
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Больше устройств не может быть !", IDOK);
    form_->AddStringButtonClick();
  }
  EXPECT_EQ(form_->data().Table.count(), 255);
  form_->mDelStringClick();
  EXPECT_EQ(form_->data().Table.count(), 254);
  EXPECT_EQ(form_->FocusedRow(), -1);
  EXPECT_NE(OperatorLog().find("Удалена строка №254 из таблицы оборудования ФНВ: Дом"), std::string::npos);
}

TEST_F(TableEditorWindow, DevicePagesEditTheFocusedRow) {
  Open();
  // Signals of the remote panel: LEFT 0 shows 256, typing 256 stores 0.
  Select(10);
  EXPECT_EQ(form_->PageControl->currentIndex(), 17);
  auto edits = Page(17)->findChildren<QLineEdit*>();
  ASSERT_EQ(edits.size(), 2);
  EXPECT_EQ(edits[0]->text(), "256");
  emit edits[0]->textEdited("12");
  EXPECT_EQ(form_->data().Table.at(10).LEFT, 12);
  emit edits[0]->textEdited("256");
  EXPECT_EQ(form_->data().Table.at(10).LEFT, 0);
  // A count outside 1..256 or a slip is marked and leaves LEFT as it was
  // (300 was once stored as 44).
  for (const char* typed : {"300", "0", "12x"}) {
    emit edits[0]->textEdited(typed);
    EXPECT_EQ(form_->data().Table.at(10).LEFT, 0) << typed;
    EXPECT_EQ(edits[0]->toolTip().toStdString(),
              std::string("Значение «") + typed + "» не принято: введите число от 1 до 256");
  }
  emit edits[0]->textEdited("12");
  EXPECT_EQ(form_->data().Table.at(10).LEFT, 12);
  EXPECT_EQ(edits[0]->styleSheet().toStdString(), "");
  // Choosing another tab changes only TYPE.
  Select(0);
  const SZvdRow before = form_->data().Table.at(0);
  form_->PageControl->setCurrentIndex(1);
  SZvdRow after = form_->data().Table.at(0);
  EXPECT_EQ(after.TYPE, 1);
  after.TYPE = before.TYPE;
  EXPECT_TRUE(after == before);
  // The call unit's threshold: LEFT 0x80 shows 0, -1 stores 0x7F.
  Select(3);
  form_->PageControl->setCurrentIndex(22);
  SZvdRow row = form_->data().Table.at(3);
  row.LEFT = 0x80;
  form_->data().Table.UpdateRow(3, row);
  form_->ShowCurrentRow();
  auto* threshold = Page(22)->findChildren<QLineEdit*>()[0];
  EXPECT_EQ(threshold->text(), "0");
  emit threshold->textEdited("-1");
  EXPECT_EQ(form_->data().Table.at(3).LEFT, 0x7F);
  // "дымовой" for channel 3 of a contact hub of type 29.
  Select(13);
  auto combos = Page(29)->findChildren<QComboBox*>();
  ASSERT_EQ(combos.size(), 8);
  emit combos[2]->activated(3);
  EXPECT_EQ(form_->data().Table.at(13).LEFT & 0x04, 0x04);
  EXPECT_EQ(form_->data().Table.at(13).RIGHT & 0x04, 0x04);
  emit combos[2]->activated(0);
  EXPECT_EQ(form_->data().Table.at(13).LEFT & 0x04, 0);
  EXPECT_EQ(form_->data().Table.at(13).RIGHT & 0x04, 0);
  EXPECT_EQ(Text(13, 0), "13");
  // An empty name removes the legend; the label shows its default text.
  Select(0);
  form_->PageControl->setCurrentIndex(3);
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "");
    form_->LegendEdit(2);
  }
  EXPECT_FALSE(form_->data().Legends.Exists(0, 2));
  EXPECT_EQ(Page(3)->findChild<QLabel*>("Label2")->text(), QString::fromUtf8("<Канал 2>"));
  EXPECT_TRUE(form_->data().Legends.IsModified());
  // A row of TYPE 34 or above leaves the page as it was.
  Select(19);
  EXPECT_EQ(form_->PageControl->currentIndex(), 3);
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form_);
    EXPECT_FALSE(testsupport::Screenshot(*form_, "editors_table_editor_hub_page").empty());
  }
}

TEST_F(TableEditorWindow, ReportGoesToTheClipboardAndBulkDialogsChangeTheHubs) {
  testsupport::WriteFileBytes(site_.data().File("CFG.XLS"), "");
  const std::string opener = site_.data().File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(site_.data().File("args.txt")));
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  Open();
  const std::string report = form_->ReportText();
  const std::string golden = ReadFileBytes(testsupport::SourceFile("tests/editors/data/report.txt"));
  // The first line carries the current time.
  ASSERT_NE(report.find("\r\n"), std::string::npos);
  EXPECT_EQ(report.substr(report.find("\r\n")), golden.substr(golden.find("\r\n")));
  EXPECT_EQ(report.rfind("Конфигурация ФНВ объекта \"Дом\" [20 устройств РУФ47]  (", 0), 0u);
  form_->CreateExcelReport();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString().substr(report.find("\r\n")),
            golden.substr(golden.find("\r\n")));
  const auto args = testsupport::ReadRecordedArguments(site_.data().File("args.txt"));
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ((*args)[0], site_.data().File("CFG.XLS"));

  // Filters of all hubs, then the fire flag by channel name.
  foundation::SetModalRunner([](QDialog& dialog) {
    if (auto* form = dynamic_cast<TLbnParamForm*>(&dialog)) {
      EXPECT_FALSE(form->ContactBox->isChecked());
      form->SmokeBox->setChecked(true);
      form->OkButton->click();
      return static_cast<int>(form->result());
    }
    auto* form = dynamic_cast<TLbnChForm*>(&dialog);
    EXPECT_TRUE(form->FireCheckBox->isChecked());
    form->Edit->setText(QString::fromUtf8("Дверь"));
    form->FireCheckBox->setChecked(false);
    form->OKButton->click();
    return static_cast<int>(form->result());
  });
  form_->mAllLBNClick();
  EXPECT_EQ(form_->data().Table.at(0).RIGHT, 0x43);  // 0x03 | smoke filter
  EXPECT_EQ(form_->data().Table.at(8).RIGHT, 0x40);
  form_->mAllLBNChClick();
  EXPECT_EQ(form_->data().Table.at(0).RIGHT, 0x42);  // channel 1 "Дверь подъезда" no longer fire
  EXPECT_EQ(form_->data().Table.at(8).RIGHT, 0x40);
}

}  // namespace

namespace {

TEST_F(TableEditorWindow, AHandEditedTableFileIsReportedAndWhatWasReadShown) {
  std::string bytes = ReadFileBytes(site_.File("object.cfg"));
  const size_t at = bytes.find("#  3,");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 5, "#3\r\n#  3,");  // a row line too short to parse
  testsupport::WriteFileBytes(site_.File("object.cfg"), bytes);
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Ошибка загрузки конфигурации ! (" + site_.File("object.cfg") + ")", IDOK);
    Open();
  }
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 3);
  EXPECT_EQ(form_->ListGroupBox->title(), QString::fromUtf8("Конфигурация [3]"));
  EXPECT_FALSE(form_->data().Modified());
}

TEST_F(TableEditorWindow, ColumnWidthsAndPanelWidthAreKeptBetweenOpenings) {
  Open();
  // Wider than the names and the addresses need: kept as they are.
  form_->ListView->setColumnWidth(1, 333);
  form_->ListView->setColumnWidth(6, 1500);
  form_->findChild<QWidget*>("RightPanel")->setFixedWidth(612);
  delete form_.data();
  Open();
  EXPECT_EQ(form_->ListView->columnWidth(1), 333);
  EXPECT_EQ(form_->ListView->columnWidth(6), 1500);
  EXPECT_EQ(form_->findChild<QWidget*>("RightPanel")->width(), 612);
}

// A device's name typed again on its page keeps the legend where it stands
// in "object.leg" (so in the controller's legend memory too); the same name
// changes nothing. A ';', which would begin a comment in that file, is told
// and becomes a blank, so the whole name comes back from the file.
TEST_F(TableEditorWindow, TypedNamesKeepTheLegendsPlaceAndTheirFile) {
  Open();
  Select(0);
  TLegendList& legends = form_->data().Legends;
  ASSERT_EQ(legends.at(1).row, 0);
  ASSERT_EQ(legends.at(1).channel, 1);
  const uint16_t crc = legends.Crc(true);
  const int count = legends.count();
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "Дверь подъезда");
    form_->LegendEdit(1);
  }
  EXPECT_FALSE(legends.IsModified());
  EXPECT_EQ(legends.Crc(true), crc);
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("", IDOK, "Дверь; подвал");
    dialogs.Expect("Символ \";\" в названии недопустим", IDOK);
    form_->LegendEdit(1);
  }
  ASSERT_EQ(legends.count(), count);
  EXPECT_EQ(legends.at(1).row, 0);
  EXPECT_EQ(legends.at(1).channel, 1);
  EXPECT_EQ(legends.GetText(0, 1), "Дверь  подвал");
  EXPECT_TRUE(legends.IsModified());
  ASSERT_TRUE(legends.SaveToFile(site_.File("object.leg")));
  TLegendList back(300);
  ASSERT_TRUE(back.LoadFromFile(site_.File("object.leg")));
  EXPECT_EQ(back.GetText(0, 1), "Дверь  подвал");
  EXPECT_EQ(back.at(1).channel, 1);
}

// A hand-damaged "object.cfg" reads the rows before its first bad line: the
// box says which line and that a save keeps only those rows.
TEST_F(TableEditorWindow, ADamagedTableFileSaysWhatASaveWouldKeep) {
  std::string bytes = ReadFileBytes(site_.File("object.cfg"));
  const size_t at = bytes.find("#  3,");
  ASSERT_NE(at, std::string::npos);
  const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(at), '\n'));
  bytes.replace(at, 5, "#3\r\n#  3,");
  testsupport::WriteFileBytes(site_.File("object.cfg"), bytes);
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Ошибка в строке " + std::to_string(line) + ": прочитано 3 строк; при записи останутся только они",
                   IDOK);
    Open();
  }
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 3);
  // A file that is missing says only that it could not be loaded.
  form_->setAttribute(Qt::WA_DeleteOnClose, false);
  delete form_.data();
  std::remove(site_.File("object.cfg").c_str());
  {
    ScriptedDialogs dialogs;
    dialogs.Expect("Ошибка загрузки конфигурации !", IDOK);
    Open();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text.find("при записи"), std::string::npos);
  }
}

}  // namespace
