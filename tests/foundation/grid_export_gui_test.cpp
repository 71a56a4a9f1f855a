// The grids' exports (a text file and a workbook, read back with openpyxl)
// and the owner-draw painters' colours.
#include "foundation/ui/grid_export.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/ui/gradients.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/scoped_locale.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using testsupport::TempDir;

// Builds a grid whose column count comes from the first row, so there must be at least one row.
// The application has to exist before a widget is made, and the grid owns the items put into it.
std::unique_ptr<QTableWidget> Grid(const std::vector<std::vector<const char*>>& rows) {
  testsupport::EnsureApp();
  auto grid = std::make_unique<QTableWidget>(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      grid->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(QString::fromUtf8(rows[r][c])));
  return grid;
}

// Numbers get the comma; text cells, a point inside them included, are
// written as the grid shows them.
TEST(GridExport, FileReplacesTheOldOneWithCommasAndSeparators) {
  TempDir dir;
  // The second column tells numbers from texts: 1.5 and -.25 are numbers, the latter without a
  // leading digit, while 1.2.3 has two points and must stay a text.
  const auto grid = Grid({{"Параметр", "Значение"}, {"U", "1.5"}, {"a;b", "1.2.3"}, {"Длит.,с", "-.25"}});
  struct Case {
    bool csv;
    const char* title;
    const char* told;
    const char* expected;
    // The answer to the last question also decides the export's result: true for IDYES, false for
    // IDNO, although the file is saved in both cases.
    int open_answer;
  };
  const Case cases[] = {
      {true, "Экспорт данных в CSV файл", "Отчет сохранен в виде файла \nдля Microsoft Excel или OpenOffice...",
       "Параметр;Значение\r\nU;1,5\r\na;b;1.2.3\r\nДлит.,с;-,25\r\n", IDNO},
      {false, "Экспорт данных в текстовый файл", "Отчет сохранен в виде текстового файла...",
       "Параметр\tЗначение\r\nU\t1,5\r\na;b\t1.2.3\r\nДлит.,с\t-,25\r\n", IDYES},
  };
  const std::string opener = dir.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir.File("args.txt")));
  // The opener is a script that writes down its arguments, so opening a file leaves a trace the
  // test can read and no real program starts.
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  for (const Case& c : cases) {
    const std::string name = dir.File(c.csv ? "отчёт.csv" : "отчёт.txt");
    // The old contents are longer than the new ones, so a file overwritten in place without being
    // cut would show a leftover tail.
    testsupport::WriteFileBytes(name, "old contents that are longer than the new ones......................");
    testsupport::ScriptedDialogs dialogs;
    // The dialogs are scripted in the order the export shows them: the file choice, the notice
    // that the report was saved, then the question whether to open it.
    dialogs.Expect("", IDOK, name);
    dialogs.Expect(c.told, IDOK);
    dialogs.Expect("Открыть сохраненный файл ?", c.open_answer);
    EXPECT_EQ(ExportGridToFile(nullptr, grid.get(), c.csv), c.open_answer == IDYES);
    EXPECT_EQ(testsupport::ReadFileBytes(name), c.expected);
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(dialogs.Shown()[0].kind, "savefile");
    EXPECT_EQ(dialogs.Shown()[0].caption, c.title);
    EXPECT_EQ(dialogs.Shown()[1].caption, "Сообщение");
    EXPECT_EQ(dialogs.Shown()[2].caption, name);
  }
  const auto args = testsupport::ReadRecordedArguments(dir.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  // The CSV case answered no and the text case yes, so the recorded argument has to be the text
  // file's path.
  EXPECT_EQ(args->at(0), dir.File("отчёт.txt"));

  // Cancelled: false, nothing written. A folder that cannot take the file:
  // false, and the operator is told that the report was not saved.
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDCANCEL);
  EXPECT_FALSE(ExportGridToFile(nullptr, grid.get(), true));
  // The folder in this path is never created, so the file cannot be created either.
  const std::string unwritable = dir.File("нет/a.csv");
  dialogs.Expect("", IDOK, unwritable);
  dialogs.Expect("Ошибка записи в файл \"" + unwritable + "\" !", IDOK);
  EXPECT_FALSE(ExportGridToFile(nullptr, grid.get(), true));
  // One dialog belongs to the cancelled export, which ends without a message, and two to the
  // failed one: the file choice and the error at index 2.
  ASSERT_EQ(dialogs.Shown().size(), 3u);
  EXPECT_EQ(dialogs.Shown()[2].text, "Ошибка записи в файл \"" + unwritable + "\" !");
}

// A full disk half-way through the export: the report of that name stays
// as it was, no temporary file is left, and the operator is told.
TEST(GridExport, AFullDiskKeepsTheOldFileAndSaysSo) {
  TempDir dir;
  const auto grid = Grid({{"Параметр", "Значение"}, {"U", "1.5"}});
  const std::string name = dir.File("отчёт.csv");
  testsupport::WriteFileBytes(name, "previous report");
  // Set up after the previous report has been written, so that the fault meets the export's
  // writing and not the test's own.
  testsupport::ScopedWriteFault full_disk(name, 5);
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, name);
  dialogs.Expect("Ошибка записи в файл \"" + name + "\" !", IDOK);
  EXPECT_FALSE(ExportGridToFile(nullptr, grid.get(), true));
  // The file choice and the error, and nothing more: a failed export must not go on to offer
  // opening the file.
  EXPECT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(testsupport::ReadFileBytes(name), "previous report");
  // Counts the folder's entries. The old report is the single one expected; a forgotten temporary
  // file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(GridExport, WorkbookShadesHeadingsAndFramesTheGrid) {
  // The application comes before the locale is switched, because creating a QApplication on Unix
  // applies the environment's locale and would undo the switch.
  testsupport::EnsureApp();
  // The numbers keep the point on a Russian desktop too.
  testsupport::ScopedLocale russian_numbers(LC_NUMERIC, testsupport::kRussianLocale);
  TempDir dir;
  const std::string opener = dir.File("opener.sh");
  testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(dir.File("args.txt")));
  testsupport::ScopedEnv env("ORMIX_OPENER", opener);
  const auto grid = Grid({{"", "Ток"}, {"Фаза A", "1.5"}});
  QWidget owner;
  // The sheet has to carry this title, which is the first line the script prints below.
  owner.setWindowTitle(QString::fromUtf8("Счётчик"));
  EXPECT_EQ(ExportGridToExcel(&owner, grid.get(), ""), 1);
  const auto args = testsupport::ReadRecordedArguments(dir.File("args.txt"));
  ASSERT_TRUE(args.has_value());
  // The export picks the workbook's path itself, so the argument handed to the opener is how the
  // test learns where the file is.
  const std::string workbook = args->at(0);
  const std::string script = dir.File("read.py");
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before Python runs it. It prints the borders in the order left, top, bottom, right.
  std::ofstream(script) << R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(ws.title)
for row in ws.iter_rows():
    for c in row:
        print(c.coordinate, repr(c.value), c.fill.fgColor.rgb, c.border.left.style, c.border.top.style,
              c.border.bottom.style, c.border.right.style, c.alignment.horizontal)
)";
  ASSERT_TRUE(testsupport::RunProgram({"/usr/bin/python3", script, workbook}, dir.File("out.txt")));
  // The outer edge of the grid is thick and the inner lines are thin: A1 is thick on the left and
  // top, B2 on the bottom and right. The value printed without quotes shows that 1.5 was stored as
  // a number, not as a text.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("out.txt")),
            "Счётчик\n"
            "A1 None FFF7F7F7 thick thick thin thin center\n"
            "B1 'Ток' FFF7F7F7 thin thick thin thick center\n"
            "A2 'Фаза A' FFF7F7F7 thick thin thick thin center\n"
            "B2 1.5 FFFFFFFF thin thin thick thick center\n");
  // The workbook was not placed in the test's folder by the test, so it is removed by name.
  std::remove(workbook.c_str());
}

TEST(GridPainters, SelectedBodyCellsAndFixedCellsTakeTheirColours) {
  const auto grid = Grid({{"", "Ток"}, {"A", "1,5"}});
  grid->item(1, 0)->setData(Qt::UserRole, QVariant::fromValue<quintptr>(1));
  QImage image(4 * 60, 24, QImage::Format_RGB32);
  // None of the four backgrounds checked below is black, so a cell that was not painted fails its
  // check.
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    DrawParamGridCell(painter, grid.get(), 1, 1, QRect(0, 0, 60, 24), true, true);    // green on blue
    DrawParamGridCell(painter, grid.get(), 1, 1, QRect(60, 0, 60, 24), false, true);  // black on green
    // Column 0 is a fixed cell: the white passed in gives way to the grey 0xEFEFEF expected below,
    // while the body cell on the next line keeps the colour it is given.
    DrawGridCell(painter, grid.get(), 1, 0, QRect(120, 0, 60, 24), false, 0xFFFFFF, false, false);
    DrawGridCell(painter, grid.get(), 1, 1, QRect(180, 0, 60, 24), false, 0x00FFFF, true, false);
  }
  testsupport::SaveArtifactPng(image, "grid_cells");
  // The backgrounds at the top row of each cell (the fading gradient starts
  // at the colour itself).
  EXPECT_EQ(image.pixelColor(1, 0), foundation::WinColor(0xFF0000));
  EXPECT_EQ(image.pixelColor(61, 0), foundation::WinColor(0x00FF00));
  EXPECT_EQ(image.pixelColor(121, 0), foundation::WinColor(0xEFEFEF));
  EXPECT_EQ(image.pixelColor(181, 0), foundation::WinColor(0x00FFFF));
  // Text pixels: green on the selected cell, black elsewhere.
  auto has = [&image](int x0, QColor color) {
    // The search stops at the cell's own 60 columns. The second cell has a green background, which
    // would otherwise pass for the green text of the first.
    for (int y = 0; y < 24; ++y)
      for (int x = x0; x < x0 + 60; ++x)
        if (image.pixelColor(x, y) == color) return true;
    return false;
  };
  EXPECT_TRUE(has(0, foundation::WinColor(0x00FF00)));
  EXPECT_TRUE(has(60, QColor(Qt::black)));
}

}  // namespace
