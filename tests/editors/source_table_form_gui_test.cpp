// The source-table editor window offscreen: its menus, captions and keys,
// row commands with the column types, the clipboard and blocks, saving with
// a roll-back copy, and the translation by a stand-in translator program
// that fails with its error file, succeeds, hangs or is missing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>

#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "editors/source_table.h"
#include "editors/ui/source_table_dialogs.h"
#include "editors/ui/source_table_form.h"
#include "editors_site_fixture.h"
#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/text_view_form.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "support/main_window_stand_in.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

using editorstest::SiteFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

std::string Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

std::vector<std::string> Column(const QTableWidget* grid, int column) {
  std::vector<std::string> cells;
  for (int r = 0; r < grid->rowCount(); ++r) cells.push_back(Cell(grid, r, column));
  return cells;
}

std::string Row(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
  return line;
}

std::vector<std::string> Titles(const QList<QAction*>& actions) {
  std::vector<std::string> titles;
  for (const QAction* a : actions) titles.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return titles;
}

// The visible text viewers, by caption.
std::vector<TTextViewForm*> TextViewers() {
  std::vector<TTextViewForm*> viewers;
  for (QWidget* w : QApplication::allWidgets()) {
    if (auto* v = qobject_cast<TTextViewForm*>(w); v && v->isVisible()) viewers.push_back(v);
  }
  return viewers;
}

class SourceTableWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_types_ = editors::SourceColumnTypes();
    PositionFileName = site.File("position.ini");
    ProgramLogFileName = site.File("ormix.log");
    QApplication::clipboard()->clear();
  }
  void TearDown() override {
    foundation::SetModalRunner(nullptr);
    for (TTextViewForm* v : TextViewers()) v->close();
    if (form_) {
      form_->setAttribute(Qt::WA_DeleteOnClose, false);
      delete form_.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    editors::SourceColumnTypes() = saved_types_;
  }
  TTreskForm* Open() {
    form_ = new TTreskForm(nullptr, 0);
    form_->show();
    return form_;
  }
  // Closes the window as the engineer does; true when it went.
  bool Close() {
    form_->close();
    const bool gone = !form_->isVisible();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return gone;
  }
  // Two rows written as the editor writes them.
  void WriteTwoRows() {
    editors::SourceTable table;
    table.rows() = {editors::SourceRow{"1", "", "0102", "Насос", "5", "ЕГЗ", "", "", "", "", "", "", "", ""},
                    editors::SourceRow{"2", "", "0103", "Задвижка", "6", "ЛБН", "", "", "", "", "", "", "", "ок"}};
    WriteFileBytes(site.File("object.txt"), table.FileBytes());
  }

  SiteFolder site;
  testsupport::ScriptedDialogs dialogs;
  QPointer<TTreskForm> form_;

 private:
  std::array<editors::SourceColumnType, editors::kSourceColumns> saved_types_;
};

TEST_F(SourceTableWindow, MenusCaptionsAndTheLoadedTable) {
  WriteTwoRows();
  TTreskForm* form = Open();
  EXPECT_EQ(form->windowTitle().toStdString(), "Исходные данные для \"Дом на линии\" [2 строк]");
  ASSERT_EQ(form->Grid->columnCount(), 14);
  for (int c = 0; c < 14; ++c)
    EXPECT_EQ(form->Grid->horizontalHeaderItem(c)->text().toStdString(), editors::kSourceGridTitles[c]);
  EXPECT_EQ(form->Grid->horizontalHeaderItem(9)->text().toStdString(), "Направ./Номер шлейфа с 1");
  EXPECT_EQ(Row(Column(form->Grid, 3)), "Насос\tЗадвижка");
  EXPECT_EQ(Cell(form->Grid, 1, 13), "ок");
  EXPECT_FALSE(form->Modified());

  EXPECT_EQ(Titles(form->menuBar()->actions()),
            (std::vector<std::string>{"Файл", "Редактирование", "Настройки", "Помощь"}));
  EXPECT_EQ(Titles(form->FileMenu->actions()),
            (std::vector<std::string>{"Сохранить", "Транслировать старым способом", "Транслировать таблицу", "-",
                                      "Закрыть"}));
  EXPECT_EQ(Titles(form->EditMenu->actions()),
            (std::vector<std::string>{"Добавить строку", "Вставить строку", "Удалить строку", "-",
                                      "Копировать всю таблицу в буфер обмена",
                                      "Вставить таблицу из буфера обмена"}));
  EXPECT_EQ(Titles(form->SettingsMenu->actions()),
            (std::vector<std::string>{"Шрифт...", "Новая прошивка пульта УВЛ", "Проверка на повторяемость имен",
                                      "Цветная таблица"}));
  EXPECT_EQ(Titles(form->HelpMenu->actions()),
            (std::vector<std::string>{"Показать руководство по заполнению таблицы..."}));
  EXPECT_EQ(Titles(form->PopupMenu->actions()).front(), "Копировать блок");
  EXPECT_EQ(form->aAddRow->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Insert));
  EXPECT_EQ(form->aInsertRow->shortcut(), QKeySequence(Qt::Key_Insert));
  EXPECT_EQ(form->aDeleteRow->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
  EXPECT_TRUE(form->aNewUvlFirmware->isChecked());
  EXPECT_TRUE(form->aNewUvlFirmware->toolTip().contains(QString::fromUtf8("Неисправность дымового датчика")));
  EXPECT_FALSE(form->aCheckNames->isChecked());
  EXPECT_TRUE(form->ToolBar->actions().contains(form->aTranslateOld));
  EXPECT_EQ(form->Grid->verticalHeader()->defaultSectionSize(), form->Grid->font().pointSize() + 12);

  // A click in the grid tells the place, counted from 1.
  emit form->Grid->cellClicked(1, 3);
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "Строка: 2  Колонка: 4");
  form->Grid->setCurrentCell(1, 3);
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form);
    testsupport::Screenshot(*form, "source_table_editor");
  }

  // Closing an unchanged table asks nothing.
  EXPECT_TRUE(Close());
  EXPECT_NE(site.OperatorLog().find("Выход из редактора таблицы объекта \"Дом на линии\""), std::string::npos);
}

TEST_F(SourceTableWindow, MissingFileOpensOneRowAndRowCommandsFollowTheColumnTypes) {
  dialogs.Expect("Не могу загрузить исходную таблицу !\nОшибка открытия файла: " + site.File("object.txt"), IDOK);
  TTreskForm* form = Open();
  ASSERT_EQ(form->Grid->rowCount(), 1);
  EXPECT_EQ(Row(Column(form->Grid, 0)), "");
  EXPECT_FALSE(form->Modified());

  // A click on the header of column 0 sets it to count from 100 (the
  // column-type dialog, answered here), column 3 to a fixed text.
  auto answer = [](int fill, const char* text) {
    return [fill, text](QDialog& dialog) {
      auto& types = dynamic_cast<TTreskColForm&>(dialog);
      types.FillRadios[static_cast<size_t>(fill)]->setChecked(true);
      types.TextEdit->setText(QString::fromUtf8(text));
      types.OkButton->click();
      return static_cast<int>(dialog.result());
    };
  };
  foundation::SetModalRunner(answer(2, "100"));
  emit form->Grid->horizontalHeader()->sectionClicked(0);
  foundation::SetModalRunner(answer(1, "ЕГЗ"));
  emit form->Grid->horizontalHeader()->sectionClicked(5);
  EXPECT_EQ(editors::SourceColumnTypes()[0].fill, editors::SourceColumnFill::kAutoIncrement);
  EXPECT_EQ(editors::SourceColumnTypes()[5].text, "ЕГЗ");

  // Deleting the only row empties it; the rows added after it count on
  // from its empty cell and take the column text.
  form->DeleteRowExecute();
  ASSERT_EQ(form->Grid->rowCount(), 1);
  for (int i = 0; i < 4; ++i) form->aAddRow->trigger();
  EXPECT_EQ(Column(form->Grid, 0), (std::vector<std::string>{"", "1", "2", "3", "4"}));
  EXPECT_EQ(Column(form->Grid, 5), (std::vector<std::string>{"", "ЕГЗ", "ЕГЗ", "ЕГЗ", "ЕГЗ"}));
  EXPECT_EQ(form->Grid->currentRow(), 4);
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(form->windowTitle().toStdString(), "Исходные данные для \"Дом на линии\" [5 строк] *");

  // Insert on row 3 of five doubles it; delete on it takes it out again.
  form->Grid->setCurrentCell(2, 0);
  form->aInsertRow->trigger();
  EXPECT_EQ(Column(form->Grid, 0), (std::vector<std::string>{"", "1", "2", "2", "3", "4"}));
  form->aDeleteRow->trigger();
  EXPECT_EQ(Column(form->Grid, 0), (std::vector<std::string>{"", "1", "2", "3", "4"}));

  // Del empties the selected cells.
  form->Grid->setCurrentCell(4, 0);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(form->Grid, &del);
  EXPECT_EQ(Cell(form->Grid, 4, 0), "");

  // Closing a changed table asks; No leaves the file alone.
  dialogs.Expect("Таблица изменилась, сохранить ?", IDNO);
  EXPECT_TRUE(Close());
  EXPECT_FALSE(sys::FileExists(site.File("object.txt")));
}

TEST_F(SourceTableWindow, ABrokenFileIsReportedAndLeftAlone) {
  const struct {
    const char* bytes;
    const char* reason;
  } cases[] = {{"", "Заголовок таблицы не найден"},
               {"Борт №\r\n1\t2\t3\r\n", "Неверное число колонок в строке 2: 3 (должно быть 14)"}};
  for (const auto& c : cases) {
    const std::string bytes = cp::Utf8ToCp1251(c.bytes);
    WriteFileBytes(site.File("object.txt"), bytes);
    dialogs.Expect(std::string("Не могу загрузить исходную таблицу !\n") + c.reason, IDOK);
    TTreskForm* form = Open();
    EXPECT_EQ(form->Grid->rowCount(), 1) << c.reason;
    EXPECT_FALSE(form->Modified());
    EXPECT_TRUE(Close());
    EXPECT_EQ(site.Read("object.txt"), bytes);
  }
}

TEST_F(SourceTableWindow, AnAutoIncrementColumnStartsAnEmptyTable) {
  editors::SourceColumnTypes()[0] = {editors::SourceColumnFill::kAutoIncrement, "100"};
  WriteFileBytes(site.File("object.txt"), cp::Utf8ToCp1251("Борт №\r\n"));
  TTreskForm* form = Open();
  form->AddRowExecute();
  form->AddRowExecute();
  EXPECT_EQ(Column(form->Grid, 0), (std::vector<std::string>{"100", "101", "102"}));
}

TEST_F(SourceTableWindow, SavingClipboardAndBlocks) {
  WriteTwoRows();
  const std::string before = site.Read("object.txt");
  TTreskForm* form = Open();

  // An empty clipboard, then the whole table copied and pasted back: the
  // header texts become row 1.
  dialogs.Expect("В буфере обмена текстовых данных не найдено !", IDOK);
  form->aPasteTable->trigger();
  EXPECT_FALSE(form->Modified());
  form->aCopyTable->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), editors::SourceTableClipboardText(form->Table()));
  form->aPasteTable->trigger();
  ASSERT_EQ(form->Grid->rowCount(), 3);
  EXPECT_EQ(Cell(form->Grid, 0, 0), "Серийный №");
  EXPECT_EQ(Cell(form->Grid, 2, 3), "Задвижка");
  EXPECT_TRUE(form->Modified());

  // A block of two cells copied to the last row's column 12 is clipped at
  // the last column.
  form->Grid->setCurrentCell(1, 3);
  form->Grid->setRangeSelected(QTableWidgetSelectionRange(1, 3, 2, 4), true);
  form->UpdatePopupItems();
  EXPECT_TRUE(form->aCopyBlock->isEnabled());
  EXPECT_FALSE(form->aPasteBlock->isEnabled());
  form->aCopyBlock->trigger();
  form->Grid->clearSelection();
  form->Grid->setCurrentCell(2, 13);
  form->UpdatePopupItems();
  EXPECT_FALSE(form->aCopyBlock->isEnabled());
  EXPECT_TRUE(form->aPasteBlock->isEnabled());
  form->aPasteBlock->trigger();
  EXPECT_EQ(Cell(form->Grid, 2, 13), "Насос");
  EXPECT_EQ(Cell(form->Grid, 2, 3), "Задвижка");

  // Saving: a roll-back copy of the old file, the new file byte for byte,
  // the operator log.
  form->Grid->item(0, 0)->setText("");
  ASSERT_TRUE(form->SaveExecute());
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(form->windowTitle().toStdString(), "Исходные данные для \"Дом на линии\" [3 строк]");
  EXPECT_EQ(ReadFileBytes(site.Old("object.txt", 1)), before);
  const std::string saved = site.Read("object.txt");
  EXPECT_EQ(saved, cp::Utf8ToCp1251(
                       "Борт №\tНомер ЗВД\tПикет 0102\tНазвание\tАдрес\tТип устр.\tФрагмент\tЛев.пор./ Нал. АОЗ\t"
                       "Прав.пор/К-во ДД\tНаправ./Номер КД(1:5)\tСвязь ФНВ\tЗона АОЗ\tЗона ЗМИ\tПримеч.\r\n"
                       "\tне заполняем\tПикет 0102\tНазвание\tАдрес\tТип устройства\tФрагмент\tЛев.пор./Нал. АОЗ\t"
                       "Прав.пор./К-во ДД\tНаправ./Номер шлейфа с 1\tСвязь ФНВ\tЗона АОЗ\tне заполняем\tПримечание\r\n"
                       "1\t\t0102\tНасос\t5\tЕГЗ\t\t\t\t\t\t\t\t\r\n"
                       "2\t\t0103\tЗадвижка\t6\tЛБН\t\t\t\t\t\t\t\tНасос\r\n"));
  EXPECT_NE(site.OperatorLog().find("Сохранение таблицы объекта \"Дом на линии\""), std::string::npos);

  // A file that cannot be written is reported and the table stays changed;
  // closing then keeps the window open.
  form->Grid->item(0, 1)->setText("x");
  std::remove(site.File("object.txt").c_str());
  sys::MakeFolders(site.File("object.txt/inner"));
  dialogs.Expect("Ошибка записи в файл \"" + site.File("object.txt") + "\" !", IDOK);
  EXPECT_FALSE(form->SaveExecute());
  EXPECT_TRUE(form->Modified());
  dialogs.Expect("Таблица изменилась, сохранить ?", IDYES);
  dialogs.Expect("Ошибка записи в файл", IDOK);
  EXPECT_FALSE(Close());
}

TEST_F(SourceTableWindow, ColumnWidthsAndFontAreKeptForTheNextEditor) {
  WriteTwoRows();
  // A stored width of 4 or less keeps the designed width.
  WriteFileBytes(PositionFileName, "[TTreskForm]\r\nPARAM4=200\r\nPARAM5=4\r\n");
  TTreskForm* form = Open();
  EXPECT_EQ(form->Grid->columnWidth(3), 200);
  EXPECT_EQ(form->Grid->columnWidth(4), 60);
  form->Grid->setColumnWidth(3, 333);
  QFont font = form->Grid->font();
  font.setPointSize(font.pointSize() + 5);
  foundation::SetModalRunner([&font](QDialog& dialog) {
    dynamic_cast<QFontDialog&>(dialog).setCurrentFont(font);
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  });
  form->aFont->trigger();
  EXPECT_EQ(form->Grid->font().pointSize(), font.pointSize());
  EXPECT_TRUE(Close());

  form = Open();
  EXPECT_EQ(form->Grid->columnWidth(3), 333);
  EXPECT_EQ(form->Grid->columnWidth(4), 60);
  EXPECT_EQ(form->Grid->font().pointSize(), font.pointSize());
  EXPECT_EQ(form->Grid->verticalHeader()->defaultSectionSize(), font.pointSize() + 12);
}

TEST_F(SourceTableWindow, TheGuideOpensThroughTheMainWindow) {
  WriteTwoRows();
  TTreskForm* form = Open();
  testsupport::MainWindowStandIn main_window;
  form->aGuide->trigger();
  EXPECT_EQ(main_window.guide_requests, 1);
  EXPECT_TRUE(dialogs.Shown().empty());
}

// "Транслировать таблицу": the overwrite question, then whether to make
// the channels and the map, handed with the panel firmware flag to the
// generator that the channel tree's family registers.
TEST_F(SourceTableWindow, TranslationHandsTheTableToTheChannelGenerator) {
  struct Call {
    int site = -1;
    bool channels_and_map = false;
    bool old_panel_firmware = false;
  };
  static std::vector<Call> calls;
  calls.clear();
  // A main window built by an earlier test of this program registered the
  // program's families, the channel tree's generator with them; this test's
  // generator stands in for it (a window built later registers it again).
  devkit::ForgetFamily("channels");
  devkit::RegisterFamily("generator-test", [] {
    devkit::AddSourceTableGenerator([](QWidget*, int32_t site, bool channels_and_map, bool old_panel_firmware) {
      calls.push_back({site, channels_and_map, old_panel_firmware});
      return true;
    });
  });
  struct Forget {
    ~Forget() { devkit::ForgetFamily("generator-test"); }
  } forget;
  WriteTwoRows();
  TTreskForm* form = Open();
  // No to the overwrite: nothing runs.
  dialogs.Expect("Все файлы конфигурации объекта \"Дом на линии\" будут перезаписаны !\nПродолжить ?", IDNO);
  form->aTranslate->trigger();
  EXPECT_TRUE(calls.empty());
  // Yes, and the channels and map: Yes; the new panel firmware (checked).
  dialogs.Expect("будут перезаписаны", IDYES);
  dialogs.Expect("Создать каналы и карту для АРМ GorKev ?", IDYES);
  form->aTranslate->trigger();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].site, 0);
  EXPECT_TRUE(calls[0].channels_and_map);
  EXPECT_FALSE(calls[0].old_panel_firmware);
  // The old panel firmware, without channels and map; a changed table is
  // saved first.
  form->aNewUvlFirmware->trigger();
  form->Grid->item(0, 3)->setText("Насос 2");
  dialogs.Expect("будут перезаписаны", IDYES);
  dialogs.Expect("Создать каналы и карту для АРМ GorKev ?", IDNO);
  form->aTranslate->trigger();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].channels_and_map);
  EXPECT_TRUE(calls[1].old_panel_firmware);
  EXPECT_FALSE(form->Modified());
  EXPECT_NE(site.Read("object.txt").find(cp::Utf8ToCp1251("Насос 2")), std::string::npos);
}

// "Цветная таблица" (checked at first): each row in the colour of its
// device or sensor type, repainted when the type is typed; unchecked, the
// grid draws itself.
TEST_F(SourceTableWindow, RowsAreColouredByTheirType) {
  editors::SourceTable table;
  table.rows() = {editors::SourceRow{"1", "", "0102", "Холл", "5", "Е1", "", "", "", "", "", "", "", ""},
                  editors::SourceRow{"2", "", "0103", "Подвал", "6", "ЛБН-С", "", "", "", "", "", "", "", ""},
                  editors::SourceRow{"3", "", "0104", "Шлейф", "", "Т", "", "", "", "1", "", "", "", ""},
                  editors::SourceRow{"4", "", "0105", "Прочее", "7", "ХЗ", "", "", "", "", "", "", "", ""}};
  WriteFileBytes(site.File("object.txt"), table.FileBytes());
  TTreskForm* form = Open();
  ASSERT_TRUE(form->aColorTable->isCheckable());
  EXPECT_TRUE(form->aColorTable->isChecked());
  auto colour = [form](int row, int column) { return form->Grid->item(row, column)->background().color(); };
  const struct {
    int row;
    QColor colour;
  } expected[] = {{0, QColor(0xA7, 0xC4, 0xFE)}, {1, QColor(0x47, 0xF9, 0x43)}, {2, QColor(0xFC, 0x4F, 0x41)},
                  {3, QColor(0xFF, 0xFF, 0xFF)}};
  for (const auto& e : expected)
    for (int c : {0, 5, 13}) EXPECT_EQ(colour(e.row, c), e.colour) << e.row << "," << c;
  {
    const testsupport::ScopedViewCutsFail every_column_in_view;  // mended: a cut by the view fails
    testsupport::ShowLaidOut(form);
    testsupport::Screenshot(*form, "source_table_coloured");
  }
  // The type typed anew: the row takes the new colour; the table is changed.
  form->Grid->item(3, 5)->setText("ЛБН-С");
  EXPECT_EQ(colour(3, 0), QColor(0x47, 0xF9, 0x43));
  EXPECT_TRUE(form->Modified());
  // Unchecked: no row colours.
  form->aColorTable->trigger();
  EXPECT_FALSE(form->aColorTable->isChecked());
  for (int r = 0; r < 4; ++r) EXPECT_EQ(form->Grid->item(r, 0)->background().style(), Qt::NoBrush) << r;
  form->aColorTable->trigger();
  EXPECT_EQ(colour(0, 0), QColor(0xA7, 0xC4, 0xFE));
  EXPECT_TRUE(dialogs.Shown().empty());
}

// The translator: a site folder and a program folder with blanks in their
// paths, and a stand-in "pelvoka.exe" that records its arguments.
class SourceTableTranslation : public SourceTableWindow {
 protected:
  void SetUp() override {
    SourceTableWindow::SetUp();
    site_folder_ = site.File("site one/");
    sys::MakeFolders(site_folder_);
    SiteRecords[0].Folder = site_folder_;
    ProgramFolder = site.File("program folder/");
    sys::MakeFolders(ProgramFolder);
    editors::SourceTable table;
    table.rows() = {editors::SourceRow{"1", "", "0102", "Насос", "5", "ЕГЗ", "", "", "", "", "", "", "", ""}};
    WriteFileBytes(SiteFile("object.txt"), table.FileBytes());
    for (const char* name : {"object.leg", "object.01"}) WriteFileBytes(SiteFile(name), std::string("old ") + name);
  }
  std::string SiteFile(const std::string& name) const { return site_folder_ + name; }
  // The stand-in: records its arguments, runs `body` in the folder of the
  // table it was given, exits with `code`.
  void Translator(const std::string& body, int code) {
    testsupport::WriteShellScript(ProgramFolder + "pelvoka.exe",
                                  "printf '%s\\n' \"$@\" > '" + site.File("args.txt") + "'\ncd \"$(dirname \"$1\")\"\n" +
                                      body + "\nexit " + std::to_string(code) + "\n");
  }
  std::vector<std::string> Arguments() const {
    std::vector<std::string> lines;
    std::string text = ReadFileBytes(site.File("args.txt"));
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  std::string site_folder_;
};

TEST_F(SourceTableTranslation, AFailureShowsTheErrorFileWithTheCode) {
  Translator(cp::Utf8ToCp1251("printf 'Строка 2: неверный адрес\\r\\n' > object.err"), 5);
  TTreskForm* form = Open();
  form->aCheckNames->setChecked(true);
  form->aNewUvlFirmware->setChecked(false);
  form->Grid->item(0, 3)->setText("Вентилятор");

  // No stops before anything happens.
  dialogs.Expect("Все файлы конфигурации объекта \"Дом на линии\" будут перезаписаны !\nПродолжить ?", IDNO);
  form->aTranslateOld->trigger();
  EXPECT_FALSE(sys::FileExists(site.File("args.txt")));
  EXPECT_TRUE(form->Modified());

  dialogs.Expect("Все файлы конфигурации объекта", IDYES);
  form->aTranslateOld->trigger();
  // The changed table was saved first; the path with blanks came as one
  // argument.
  EXPECT_FALSE(form->Modified());
  EXPECT_NE(cp::Cp1251ToUtf8(ReadFileBytes(SiteFile("object.txt"))).find("Вентилятор"), std::string::npos);
  EXPECT_EQ(Arguments(), (std::vector<std::string>{SiteFile("object.txt"), "ormix", "povtor", "oldUVL"}));
  EXPECT_NE(ReadFileBytes(ProgramLogFileName).find(ProgramFolder + "pelvoka.exe"), std::string::npos);
  // The site files got their roll-back copies.
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(SiteFile("object.leg"), 1)), "old object.leg");
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(SiteFile("object.01"), 1)), "old object.01");
  // The error file is shown under the code, then deleted.
  const auto viewers = TextViewers();
  ASSERT_EQ(viewers.size(), 1u);
  EXPECT_EQ(viewers[0]->windowTitle().toStdString(), "Ошибка пелвоки: 5 !  [" + SiteFile("object.err") + "]");
  EXPECT_EQ(viewers[0]->Memo->toPlainText().toStdString(), "Строка 2: неверный адрес\n");
  EXPECT_FALSE(sys::FileExists(SiteFile("object.err")));
  testsupport::Screenshot(*viewers[0], "source_table_translator_error");

  // A second translation keeps no new roll-back copies.
  viewers[0]->close();
  WriteFileBytes(SiteFile("object.leg"), "translated");
  dialogs.Expect("Все файлы конфигурации объекта", IDYES);
  form->aTranslateOld->trigger();
  EXPECT_EQ(ReadFileBytes(services::RollBackCopyPath(SiteFile("object.leg"), 1)), "old object.leg");
}

TEST_F(SourceTableTranslation, SuccessShowsTheReportAndKeepsTheEquipmentTable) {
  Translator(cp::Utf8ToCp1251(
                 "printf 'zvd' > object.zvd; printf 'prg' > object.prg; printf 'Устройств: 1\\r\\n' > object.cnt"),
             0);
  TTreskForm* form = Open();
  dialogs.Expect("Все файлы конфигурации объекта", IDYES);
  dialogs.Expect("Перенос таблицы оборудования из object.zvd в object.cfg не поддерживается: формат файла внешнего транслятора программе не известен.\nФайл \"" +
                     SiteFile("object.zvd") + "\" оставлен в папке объекта.",
                 IDOK);
  form->aTranslateOld->trigger();
  EXPECT_EQ(Arguments(), (std::vector<std::string>{SiteFile("object.txt"), "ormix"}));
  EXPECT_TRUE(sys::FileExists(SiteFile("object.zvd")));
  EXPECT_EQ(ReadFileBytes(SiteFile("object.prg")), "prg");
  const auto viewers = TextViewers();
  ASSERT_EQ(viewers.size(), 1u);
  EXPECT_EQ(viewers[0]->windowTitle().toStdString(), "Трансляция прошла успешно  [" + SiteFile("object.cnt") + "]");
  EXPECT_EQ(viewers[0]->Memo->toPlainText().toStdString(), "Устройств: 1\n");

  // Without the equipment table the conversion is reported as failed.
  Translator("true", 0);
  for (TTextViewForm* v : TextViewers()) v->close();
  std::remove(SiteFile("object.zvd").c_str());
  dialogs.Expect("Все файлы конфигурации объекта", IDYES);
  dialogs.Expect("Ошибка конвертации файла таблицы оборудования object.zvd в файл object.cfg", IDOK);
  form->aTranslateOld->trigger();
}

TEST_F(SourceTableTranslation, AMissingOrHangingTranslatorIsReported) {
  TTreskForm* form = Open();
  const std::string line = "\"" + ProgramFolder + "pelvoka.exe\" \"" + SiteFile("object.txt") + "\" ormix";
  dialogs.Expect("Все файлы конфигурации объекта", IDYES);
  dialogs.Expect("Ошибка запуска ПЕЛВОКИ \"" + line + "\"!", IDOK);
  form->aTranslateOld->trigger();

  Translator("exec sleep 30", 0);
  form->TranslatorTimeoutMs = 300;
  dialogs.Expect("Все файлы конфигурации объекта", IDYES);
  dialogs.Expect("ПЕЛВОКА не закончила работу за 0 с и остановлена !\n" + line, IDOK);
  form->aTranslateOld->trigger();
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(TextViewers().empty());
}

}  // namespace
