/*
 * These tests run the desktop helpers that open a file in an external program, copy text or a grid
 * to the clipboard, and find the window that owns a widget. The opener tests point ORMIX_OPENER at
 * a shell script in a temporary directory; the script records its arguments, which the test reads
 * back and compares. Failures come back as a message box, so its text and answer are scripted
 * before the call. The clipboard and owner tests need a running Qt application, which EnsureApp
 * provides first.
 */
#include "foundation/ui/shell_functions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QTableWidget>

#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadRecordedArguments;
using testsupport::RecordArgumentsScript;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteShellScript;

class OpenFileInViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::EnsureApp(); }
  TempDir dir;
  testsupport::ScriptedDialogs dialogs;
};

TEST_F(OpenFileInViewerTest, FileNameWithBlankReachesOpenerAsOneArgument) {
  WriteShellScript(dir.File("opener"), RecordArgumentsScript(dir.File("args")));
  ScopedEnv env("ORMIX_OPENER", dir.File("opener"));
  // The blanks and the non-Latin letters would split or garble the name if it went through a shell
  // command line unquoted.
  const std::string file = dir.File("отчёт за май.pdf");
  EXPECT_TRUE(OpenFileInViewer(file));
  auto got = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::vector<std::string>{file});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // wait cursor gone again
}

TEST_F(OpenFileInViewerTest, QuotedPathReachesOpenerWithoutQuotes) {
  WriteShellScript(dir.File("opener"), RecordArgumentsScript(dir.File("args")));
  ScopedEnv env("ORMIX_OPENER", dir.File("opener"));
  EXPECT_TRUE(OpenFileInViewer("\"/tmp/a b.txt\""));
  auto got = ReadRecordedArguments(dir.File("args"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::vector<std::string>{"/tmp/a b.txt"});
}

TEST_F(OpenFileInViewerTest, EmptyPathDoesNothing) {
  // The opener path names no file, so an attempt to start it would fail with a message; no dialog
  // is scripted for that.
  ScopedEnv env("ORMIX_OPENER", dir.File("missing"));
  EXPECT_FALSE(OpenFileInViewer(""));
}

TEST_F(OpenFileInViewerTest, FailureShowsQuotedPathAndCode) {
  WriteShellScript(dir.File("opener"), "exit 3\n");
  {
    ScopedEnv env("ORMIX_OPENER", dir.File("opener"));
    dialogs.Expect(
        "Ошибка просмотра файла \"/tmp/a b.xyz\"\nВероятно, у Вас не установлена программа для просмотра "
        "документов данного типа [3]",
        IDOK);
    EXPECT_FALSE(OpenFileInViewer("/tmp/a b.xyz"));
  }
  // The opener is missing here rather than failing, so the code is 2, not the script's exit status
  // 3. The expected text stops before the code, which is why the code is looked up separately in
  // the last dialog.
  ScopedEnv env("ORMIX_OPENER", dir.File("missing"));
  dialogs.Expect("Ошибка просмотра файла \"/tmp/x.pdf\"\nВероятно", IDOK);
  EXPECT_FALSE(OpenFileInViewer("\"/tmp/x.pdf\""));
  EXPECT_NE(dialogs.Shown().back().text.find("[2]"), std::string::npos);
}

TEST(Clipboard, TextAndGrid) {
  testsupport::EnsureApp();
  EXPECT_EQ(CopyTextToClipboard("Привет, мир"), 1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Привет, мир"));

  QTableWidget grid(2, 2);
  const char* cells[2][2] = {{"a", "b"}, {"c", "d"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) grid.setItem(r, c, new QTableWidgetItem(cells[r][c]));
  CopyGridToClipboard(&grid);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("a\tb\r\nc\td\r\n"));

  QTableWidget sparse(1, 3);
  // Cells 0 and 1 have no item at all. They must still give empty fields, so z keeps its column
  // behind two tabs.
  sparse.setItem(0, 2, new QTableWidgetItem("z"));
  CopyGridToClipboard(&sparse);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("\t\tz\r\n"));
}

TEST(GetOwnerForm, FirstWindowUpTheChain) {
  testsupport::EnsureApp();
  QDialog form;
  QWidget panel(&form);
  QLabel label(&panel);
  EXPECT_EQ(GetOwnerForm(&label), &form);
  EXPECT_EQ(GetOwnerForm(&form), &form);
  // A plain QObject has no window above it, so the search ends in null, as it does for a null
  // start.
  QObject plain;
  EXPECT_EQ(GetOwnerForm(&plain), nullptr);
  EXPECT_EQ(GetOwnerForm(nullptr), nullptr);
}

}  // namespace
