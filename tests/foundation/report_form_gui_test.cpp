// The report window, offscreen: its controls and texts, filling and sorting
// the table, the column search, the keys, the text file, the clipboard and
// the workbook (read back with openpyxl).
#include "foundation/ui/report_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/program_globals.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scoped_locale.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using testsupport::TempDir;

// Gives each test a new report window with its own position file. The window can free itself when
// closed, so the fixture holds it through a QPointer and not as a plain owner.
class ReportFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    // Set before the window is made, so that its placement is kept in the temporary folder and the
    // closing test can read it back from there.
    PositionFileName = dir_.File("position.ini");
    form_ = new TReportForm(nullptr);
  }
  void TearDown() override {
    // If the test closed the window, the QPointer is already null and this does nothing; a raw
    // pointer would be deleted twice.
    delete form_.data();
  }

  // Three columns (name, count, time) and four rows.
  void Fill() {
    // The kind given with each column decides how a header click compares its cells: as text, as
    // integers or as times.
    form_->SetColumn(0, TReportForm::kSortText, "Объект");
    form_->SetColumn(1, TReportForm::kSortInteger, "Устройств");
    form_->SetColumn(2, TReportForm::kSortTime, "Время");
    // The cells include awkward input on purpose: an empty count, a count that is no number, and
    // times written with one, two and three fields.
    const struct {
      const char* name;
      const char* count;
      const char* time;
    } rows[] = {{"Банк", "12", "10"}, {"Аптека", "", "1:05"}, {"Школа", "7", "0:30:15"}, {"Вокзал", "x", "2"}};
    for (int i = 0; i < 4; ++i) {
      // No row is added beforehand; writing a cell creates the row it belongs to.
      form_->SetCellText(i, 0, rows[i].name);
      form_->SetCellText(i, 1, rows[i].count);
      form_->SetCellText(i, 2, rows[i].time);
    }
  }
  // Reads the texts from top to bottom as displayed, so a sort or a deletion can be checked by
  // comparing one list.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int i = 0; i < form_->ListView->topLevelItemCount(); ++i) {
      texts.push_back(form_->ListView->topLevelItem(i)->text(column).toStdString());
    }
    return texts;
  }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    // sendEvent delivers at once and straight to the list, so the effect can be checked on return
    // and keyboard focus plays no part.
    QApplication::sendEvent(form_->ListView, &event);
  }

  // Members are destroyed in reverse order and after TearDown, so both folders outlast the window.
  testsupport::ScopedDataFolder folders_;
  TempDir dir_;
  QPointer<TReportForm> form_;
};

TEST_F(ReportFormTest, ControlsTextsAndScreenshot) {
  EXPECT_EQ(ReportForm, form_.data());
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Отчет"));
  const struct {
    QToolButton* button;
    const char* caption;
    const char* hint;
  } buttons[] = {
      {form_->TitleButton, "Заголовок", "Изменение заголовка сводки"},
      {form_->SaveAsTextButton, "Сохранить...", "Сохранить сводку как текст, разделенный символом табуляции"},
      {form_->CopyToClipButton, "В буфер", "Копировать сводку в буфер обмена"},
      {form_->ToExcelButton, "В Excel", "Показать сводку в Excel..."},
  };
  for (const auto& b : buttons) {
    EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
    EXPECT_TRUE(b.button->autoRaise()) << b.caption;
  }
  EXPECT_EQ(form_->ListView->columnCount(), 0) << "no columns before the caller's";
  EXPECT_EQ(form_->ListView->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(form_->StatusPanel0->width(), 380);
  EXPECT_EQ(form_->StatusPanel1->width(), 50);
  Fill();
  form_->AutoSizeColumns();
  const QFontMetrics metrics(form_->ListView->font());
  // The expected width is the larger of the caption plus 10 and the cell text plus 14, each
  // measured in its own font. With a caption of 50 pixels and a cell of 48, that is max(60, 62) =
  // 62.
  EXPECT_EQ(form_->ListView->columnWidth(0),
            std::max(QFontMetrics(form_->ListView->header()->font()).horizontalAdvance(QString::fromUtf8("Объект")) +
                         10,
                     metrics.horizontalAdvance(QString::fromUtf8("Аптека")) + 14));
  form_->show();
  EXPECT_FALSE(testsupport::Screenshot(*form_, "report_window").empty());
}

TEST_F(ReportFormTest, CellsMakeTheirRowsAndRecords) {
  form_->SetColumn(0, 0, "A");
  form_->SetColumn(2, 0, "C");  // column 1 made on the way
  EXPECT_EQ(form_->ListView->columnCount(), 3);
  // The list is empty here, so writing to row 10 has to create rows 0 to 10, eleven in all.
  form_->SetCellText(10, 1, "x");
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 11);
  EXPECT_EQ(form_->ListView->topLevelItem(10)->text(1), "x");
  // Each row carries a zero-filled record of kRowDataSize (18) bytes, reached through a pointer
  // into the row's own storage. Index 17 below is its last byte, and reading it through a second
  // call shows that the pointer is not to a copy.
  uint8_t* record = form_->RowData(3);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(record, record + TReportForm::kRowDataSize), std::vector<uint8_t>(18, 0));
  record[17] = 0x5A;
  EXPECT_EQ(form_->RowData(3)[17], 0x5A) << "the record stays with its row";
  form_->SetCellInt(2, 2, -15);
  EXPECT_EQ(form_->ListView->topLevelItem(2)->text(2), "-15");
  // A column added after the rows: their cells in it are not set.
  form_->SetColumn(3, 0, "D");
  // Columns 0 to 3 exist now, so this write aims one past the last; cell 3 of the same row must
  // still read as empty.
  form_->SetCellText(0, 4, "late");
  EXPECT_EQ(form_->ListView->topLevelItem(0)->text(3), "");
  // A negative row is ignored: the count below stays at 11.
  form_->SetCellText(-1, 0, "nothing");
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 11);
  // Clear drops the columns along with the rows, unlike the Delete key, which leaves the columns
  // in place.
  form_->Clear();
  EXPECT_EQ(form_->ListView->columnCount(), 0);
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 0);
}

TEST(ReportCompareRows, KindsAndDirections) {
  // "%f" reads a point on a Russian desktop too.
  testsupport::ScopedLocale russian_numbers(LC_NUMERIC, testsupport::kRussianLocale);
  // Text that is no number counts as 0, so "abc" is above "-1" and "" equals "0". A time with one
  // field is in hours: "1:00:00" equals "1", "0:59:59" is below it, and "1:05" is below "10". An
  // unknown kind, 9 here, makes any two texts equal.
  const struct {
    const char* a;
    const char* b;
    int kind;
    int ascending;  // sign for direction +1
  } cases[] = {
      {"10", "9", TReportForm::kSortInteger, 1}, {"", "0", TReportForm::kSortInteger, 0},
      {"abc", "-1", TReportForm::kSortInteger, 1}, {"1:05", "10", TReportForm::kSortTime, -1},
      {"0:59:59", "1", TReportForm::kSortTime, -1}, {"1:00:00", "1", TReportForm::kSortTime, 0},
      {"2,5", "2.4", TReportForm::kSortFloat, -1},  // "%f" stops at the comma: 2 < 2.4
      {"x", "0", TReportForm::kSortFloat, 0}, {"1e3", "999.5", TReportForm::kSortFloat, 1},
      {"1.5", "1.2", TReportForm::kSortFloat, 1}, {" -0.25", "-0.5", TReportForm::kSortFloat, 1},
      {"b", "a", TReportForm::kSortText, 1}, {"a", "a", TReportForm::kSortText, 0},
      {"b", "a", 9, 0},
  };
  // Just the sign of the comparison matters, so results are reduced to -1, 0 or 1 before they are
  // checked.
  auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(ReportCompareRows(c.a, c.b, c.kind, 1)), c.ascending) << c.a << " " << c.b << " " << c.kind;
    // Turning the direction round negates the sign; equal rows stay equal both ways.
    EXPECT_EQ(sign(ReportCompareRows(c.a, c.b, c.kind, -1)), -c.ascending) << c.a << " " << c.b;
  }
}

TEST_F(ReportFormTest, HeaderClicksSortDescendingThenAscending) {
  Fill();
  // The direction is static and shared by all report windows, so its value here depends on which
  // tests ran earlier in the process.
  const int start = TReportForm::SortDirection();
  ASSERT_TRUE(start == 1 || start == -1);
  // Bring the shared direction to its program-start value first.
  if (start == 1) form_->ListViewColumnClick(0, false);
  // A click sorts by the current direction and then flips it. From -1, the three clicks below sort
  // descending, ascending, descending, and leave +1 behind.
  ASSERT_EQ(TReportForm::SortDirection(), -1);
  form_->ListView->header()->sectionClicked(1);  // integers: "" and "x" count as 0
  // Both "" and "x" count as 0, so the expected order relies on equal rows keeping their earlier
  // order, "Аптека" before "Вокзал".
  EXPECT_EQ(Column(1), (std::vector<std::string>{"12", "7", "", "x"}));
  // Emitting the header's signal tests the connection to the handler too; the next click calls the
  // handler directly, where false means that Shift is not held.
  form_->ListView->header()->sectionClicked(2);  // times, ascending now
  EXPECT_EQ(Column(2), (std::vector<std::string>{"0:30:15", "1:05", "2", "10"}));
  form_->ListViewColumnClick(0, false);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Школа", "Вокзал", "Банк", "Аптека"}));
  EXPECT_EQ(TReportForm::SortDirection(), 1);
  // The direction is passed in here, so the result does not depend on the shared one.
  form_->SortByColumn(0, 1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Аптека", "Банк", "Вокзал", "Школа"}));
}

TEST_F(ReportFormTest, ShiftClickSearchesFromTheFirstRow) {
  Fill();
  form_->show();
  const int direction = TReportForm::SortDirection();
  testsupport::ScriptedDialogs dialogs;
  for (int i = 0; i < 2; ++i) {
    // "0:" occurs in "0:30:15" alone: "10" has no colon, and "1:05" has the zero after it. The
    // second round starts with that row already current, so a search that went on from there would
    // not show the same behaviour as one from the top.
    dialogs.Expect("", IDOK, "0:");
    form_->ListViewColumnClick(2, true);
    QTreeWidgetItem* current = form_->ListView->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QString::fromUtf8("Школа")) << "the same row each time";
    EXPECT_TRUE(current->isSelected());
  }
  EXPECT_EQ(dialogs.Shown()[0].kind, "input");
  EXPECT_EQ(dialogs.Shown()[0].caption, "Искать");
  EXPECT_EQ(dialogs.Shown()[0].max_length, 50);
  EXPECT_EQ(TReportForm::SortDirection(), direction) << "a search does not sort";
  // Case-sensitive: "школа" is not found, and nothing changes.
  dialogs.Expect("", IDOK, "школа");
  // The current row is moved away from "Школа" first; otherwise a search that ignored case would
  // land on the same row and go unnoticed.
  form_->ListView->setCurrentItem(form_->ListView->topLevelItem(0));
  form_->ListViewColumnClick(0, true);
  EXPECT_EQ(form_->ListView->currentItem(), form_->ListView->topLevelItem(0));
}

TEST_F(ReportFormTest, DeleteRemovesTheSelectedRowsAndEscCloses) {
  Fill();
  form_->show();
  // Makes row 1 current and selected; the next line adds row 3 to the selection without moving the
  // current row, so "Аптека" and "Вокзал" are deleted together.
  form_->ListView->setCurrentItem(form_->ListView->topLevelItem(1));
  form_->ListView->topLevelItem(3)->setSelected(true);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Банк", "Школа"}));
  ASSERT_NE(form_->ListView->currentItem(), nullptr);
  EXPECT_TRUE(form_->ListView->currentItem()->isSelected()) << "the focused row is selected again";
  // Deleting everything covers the case where no row is left to take the focus.
  form_->ListView->selectAll();
  Key(Qt::Key_Delete);
  EXPECT_EQ(form_->ListView->topLevelItemCount(), 0);
  EXPECT_EQ(form_->ListView->columnCount(), 3) << "the columns stay";
  Key(Qt::Key_Escape);
  // A deferred deletion waits for an event loop, and none is running in the test, so the posted
  // event is delivered by hand before the pointers are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form_.isNull()) << "closing frees the window";
  EXPECT_EQ(ReportForm, nullptr);
  // Its placement was kept.
  EXPECT_NE(testsupport::ReadFileBytes(PositionFileName).find("[ReportForm]"), std::string::npos);
}

TEST_F(ReportFormTest, TitleTextFileAndClipboard) {
  Fill();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "Сводка за день");
  form_->TitleButton->click();
  EXPECT_EQ(dialogs.Shown()[0].caption, "Заголовок");
  EXPECT_EQ(dialogs.Shown()[0].value, "Отчет");
  EXPECT_EQ(dialogs.Shown()[0].max_length, 300);
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Сводка за день"));
  // The cancelled dialog still carries a text, which shows that the button decides and the value
  // is then ignored.
  dialogs.Expect("", IDCANCEL, "другой");
  form_->TitleButton->click();
  EXPECT_EQ(form_->windowTitle(), QString::fromUtf8("Сводка за день"));

  // Three columns: a header of three fields, data lines of four, the last empty.
  const std::string table =
      "Объект\tУстройств\tВремя\r\n"
      "Банк\t12\t10\t\r\n"
      "Аптека\t\t1:05\t\r\n"
      "Школа\t7\t0:30:15\t\r\n"
      "Вокзал\tx\t2\t\r\n";
  const std::string file = dir_.File("отчёт.txt");
  // The old content shows that saving replaces the file and does not append to it.
  testsupport::WriteFileBytes(file, "old");
  dialogs.Expect("", IDOK, file);
  form_->SaveAsTextButton->click();
  EXPECT_EQ(testsupport::ReadFileBytes(file), table);
  // Shown() also counts the two title dialogs, the cancelled one included, so the save dialog has
  // index 2. Another dialog added above would shift it.
  const DialogRequest& save = dialogs.Shown()[2];
  EXPECT_EQ(save.kind, "savefile");
  EXPECT_EQ(save.caption, "Сохранить как текст...");
  EXPECT_EQ(save.text, "Текстовый файл (*.txt)|*.txt|Все файлы (*.*)|*.*");
  EXPECT_EQ(save.value, "Report.txt");

  // A folder that cannot take the file: a clear message, nothing written.
  for (const std::string& bad : {dir_.File("нет/r.txt"), dir_.File("busy")}) {
    // The first path fails because its parent folder does not exist, the second because the path
    // itself is a folder.
    if (bad == dir_.File("busy")) {
      ASSERT_EQ(::mkdir(bad.c_str(), 0700), 0);  // a folder where the file should go
    }
    // The order matters: the save dialog takes the bad path first, then the error message takes
    // the second answer.
    dialogs.Expect("", IDOK, bad);
    dialogs.Expect("Ошибка записи файла", IDOK);
    form_->SaveAsTextButton->click();
  }
  // The failed save must not create the missing parent folder either.
  EXPECT_NE(::access(dir_.File("нет").c_str(), F_OK), 0);
  EXPECT_EQ(::access(dir_.File("busy").c_str(), F_OK), 0) << "the folder stays";
  form_->CopyToClipButton->click();
  // The clipboard gets the window title and a blank line before the same table text that the file
  // received.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Сводка за день\r\n\r\n" + table);
}

TEST_F(ReportFormTest, SpreadsheetButtonOpensAWorkbookOfTheTable) {
  Fill();
  // A name longer than kMaxWorkbookName is cut to that length, not refused.
  form_->SetExcelWorkbook(std::string(300, 'r'));
  EXPECT_EQ(form_->ExcelWorkbook().size(), TReportForm::kMaxWorkbookName);
  const std::string opener = dir_.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir_.File("args.txt")));
  // Set before the click, so that the recording script is started in place of a spreadsheet
  // program and notes the path it was given.
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  form_->ToExcelButton->click();
  // rfind with position 0 tests for a prefix, so the data rows after the header are not compared
  // here.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString().rfind("Отчет\r\n\r\nОбъект\tУстройств\tВремя\r\n", 0), 0u)
      << "the table is on the clipboard too";
  const auto args = testsupport::ReadRecordedArguments(dir_.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  const std::string workbook = args->at(0);
  const std::string script = dir_.File("read.py");
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts. It prints repr of each value, which keeps the number 12 apart from the
  // text '12'.
  std::ofstream(script) << R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.title)
for row in ws.iter_rows():
    print(' | '.join(repr(c.value) + ':' + str(c.fill.fgColor.rgb) for c in row))
)";
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, workbook}, dir_.File("out.txt")));
  // The sheet is named after the window title. Cells that read as whole numbers become numbers,
  // even "10" in the time column; "1:05" and "x" stay text, and the empty cell comes back as None.
  // The header row and the first column are grey, the other cells white.
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("out.txt")),
            "Отчет\n"
            "'Объект':FFF7F7F7 | 'Устройств':FFF7F7F7 | 'Время':FFF7F7F7\n"
            "'Банк':FFF7F7F7 | 12:FFFFFFFF | 10:FFFFFFFF\n"
            "'Аптека':FFF7F7F7 | None:FFFFFFFF | '1:05':FFFFFFFF\n"
            "'Школа':FFF7F7F7 | 7:FFFFFFFF | '0:30:15':FFFFFFFF\n"
            "'Вокзал':FFF7F7F7 | 'x':FFFFFFFF | 2:FFFFFFFF\n");
  // The form chose this path itself, so the test removes the workbook explicitly.
  std::remove(workbook.c_str());
}

}  // namespace
